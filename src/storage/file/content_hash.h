#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct XXH3_state_s;   // libxxhash's streaming state, XXH3_state_t

namespace lomars {

// What a run of bytes hashes to: 128 bits, so that two different runs agree by accident with a
// chance of 2^-128, far below any failure of the disk or memory that holds them.
struct ContentDigest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const ContentDigest&) const = default;
};

// XXH3-128 over bytes given block by block. It is not meant to resist someone crafting a collision,
// only to tell apart any two versions of a file that differ; it hashes faster than memory copies, so
// hashing a file as it goes out costs a small fraction of sending it.
class ContentHash {
 public:
  ContentHash();
  ContentHash(ContentHash&&) noexcept = default;
  ContentHash& operator=(ContentHash&&) noexcept = default;
  ~ContentHash();

  void add(const char* data, std::size_t size);
  ContentDigest digest() const;
  // Starts over, as for no bytes at all.
  void reset();

 private:
  struct Free {
    void operator()(XXH3_state_s* state) const;
  };
  std::unique_ptr<XXH3_state_s, Free> state_;
};

}  // namespace lomars
