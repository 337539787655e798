// Every file lands byte for byte: contents that could confuse a multipart body, sizes around the
// transfer's block boundaries, and one large file.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::UploadFixture;

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t v = generator();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
  }
  return bytes;
}

class Integrity : public UploadFixture {};

TEST_F(Integrity, ManyContentsAndSizesArriveIntact) {
  std::string allBytes;
  for (int i = 0; i < 256 * 4; ++i) allBytes += static_cast<char>(i);
  std::map<std::string, std::string> files = {
      {"empty", ""},
      {"one", "x"},
      {"all-bytes.bin", allBytes},
      {"crlf.txt", "a\r\nb\r\n\r\n--\r\n\n\r"},
      {"looks-like-a-boundary.txt", "\r\n--lomars-libcurl-bnd-AAAA\r\ncontent-type: text/plain\r\n\r\n--lomars-libcurl-bnd---\r\n"},
      {"nested/deeper/file.json", "{\"a\": 1}"},
  };
  for (std::size_t size : {65535u, 65536u, 65537u, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 5u << 20})
    files["sized-" + std::to_string(size)] = randomBytes(size, static_cast<unsigned>(size));

  std::vector<std::string> args;
  for (const auto& [name, bytes] : files) {
    file(name, bytes);
    args.push_back(name);
  }
  auto r = run(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& [name, bytes] : files) {
    auto stored = server.object(name);
    ASSERT_TRUE(stored) << name;
    EXPECT_TRUE(*stored == bytes) << name << ": " << stored->size() << " bytes stored, " << bytes.size() << " sent";
  }
  EXPECT_EQ(server.connections(), 1) << "one run, one connection";
}

TEST_F(Integrity, LargeFileArrivesIntact) {
  const std::size_t size = 300u << 20;
  std::string bytes = randomBytes(size, 7);
  file("large.bin", bytes);
  auto r = run({"large.bin"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto stored = server.object("large.bin");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), size);
  EXPECT_TRUE(*stored == bytes);
}

}  // namespace
}  // namespace lomars
