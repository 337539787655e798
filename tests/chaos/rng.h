#pragma once

#include <cstdint>
#include <string>

namespace lomars::chaos {

// A small generator whose sequence is fixed by its seed on every platform and library, unlike the
// standard distributions, so that a printed seed repeats a run exactly anywhere.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  // Uniform in [low, high], both included.
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    std::uint64_t span = high - low + 1;
    if (span == 0) return next();   // the whole 64-bit range
    return low + next() % span;   // the bias of a modulo is far below anything a run could notice
  }

  // True with probability percent/100.
  bool chance(unsigned percent) { return between(0, 99) < percent; }

  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[between(0, N - 1)];
  }

  std::string bytes(std::size_t size) {
    std::string out(size, '\0');
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word = next();
      for (int b = 0; b < 8; ++b) out[i + b] = static_cast<char>(word >> (8 * b));
    }
    std::uint64_t word = next();
    for (; i < size; ++i, word >>= 8) out[i] = static_cast<char>(word);
    return out;
  }

 private:
  std::uint64_t state_;
};

// The seed of run `index` of a series: run 0 uses the series seed itself, so that a run's printed
// seed given back as the series seed repeats that run first.
inline std::uint64_t runSeed(std::uint64_t seriesSeed, std::uint64_t index) {
  if (index == 0) return seriesSeed;
  Rng mix(seriesSeed ^ (index * 0xd1b54a32d192ed03ull));
  return mix.next();
}

}  // namespace lomars::chaos
