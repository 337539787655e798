/*
 * Checks that ContentHash gives XXH3-128 of the bytes added, however they were split between add
 * calls, and that reset discards what came before. digestOf feeds a string in blocks of a chosen
 * size, and the tests compare its results with each other.
 */
#include "storage/file/content_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace lomars {
namespace {

ContentDigest digestOf(const std::string& bytes, std::size_t block) {
  ContentHash hash;
  // The last block is cut to what is left: 300000 bytes in blocks of 65537 end with one of 37852.
  // A block of 0 would not advance.
  for (std::size_t at = 0; at < bytes.size(); at += block) hash.add(bytes.data() + at, std::min(block, bytes.size() - at));
  return hash.digest();
}

TEST(ContentHash, IsXxh3With128Bits) {
  // The empty input's XXH3-128, as published with the algorithm.
  EXPECT_EQ(ContentHash().digest(), (ContentDigest{0x6001C324468D497FULL, 0x99AA06D3014798D8ULL}));
}

TEST(ContentHash, DependsOnTheBytesOnlyNotOnTheBlocks) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 + i / 256);
  ContentDigest whole = digestOf(bytes, bytes.size());
  for (std::size_t block : {1u, 7u, 4096u, 65537u}) EXPECT_EQ(digestOf(bytes, block), whole) << block;

  for (std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_NE(digestOf(changed, 4096), whole) << "one bit at " << at;
  }
  EXPECT_NE(digestOf(bytes.substr(0, bytes.size() - 1), 4096), whole) << "one byte short";
}

TEST(ContentHash, ResetStartsOver) {
  ContentHash hash;
  hash.add("abc", 3);
  hash.reset();
  hash.add("xyz", 3);
  EXPECT_EQ(hash.digest(), digestOf("xyz", 3));
}

}  // namespace
}  // namespace lomars
