/*
 * Checks the table of extensions and media types as data, then lookupExtension against it.
 * extensionRows supplies the rows for checks over the whole table: unique lower-case keys, values
 * that come back unchanged from parseMediaDescriptor and toText, and a lookup that finds each key.
 * Fixed pairs and a list of absent extensions pin single answers, so an edit that keeps a row well
 * formed but changes its type still fails.
 */
#include "storage/media/extension_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/media/media_type.h"

namespace lomars {
namespace {

// Plain range comparisons do not depend on the locale, and a byte outside ASCII fails both of them
// whether char is signed or not.
bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// What a token of a lower-case type or subtype may hold.
bool isLowerTokenChar(char c) {
  // A slash, semicolon or space is not in the set, so a value with a second slash or with
  // parameters fails the token check.
  return isLowerAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isLowerToken(std::string_view text) {
  // all_of is true for an empty range; without the first condition a value such as "image/" would
  // pass with no subtype.
  return !text.empty() && std::all_of(text.begin(), text.end(), isLowerTokenChar);
}

TEST(ExtensionTable, RowsHaveUniqueWellFormedKeys) {
  const auto rows = extensionRows();
  // Adding or removing a row means changing this count as well, and the limit of 11 below if a
  // longer key comes in.
  ASSERT_EQ(rows.size(), 996u);
  std::vector<std::string_view> keys;
  int withPunctuation = 0;
  for (const ExtensionRow& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_GE(row.key.size(), 1u);
    EXPECT_LE(row.key.size(), 11u);
    EXPECT_TRUE(std::all_of(row.key.begin(), row.key.end(),
                            [](char c) { return isLowerAlnum(c) || c == '-' || c == '_'; }));
    if (row.key.find_first_of("-_") != std::string_view::npos) ++withPunctuation;
    keys.push_back(row.key);
  }
  // Counted over the whole table; n-gage is one of the three.
  EXPECT_EQ(withPunctuation, 3);
  // adjacent_find compares neighbours only, so the keys are sorted first to bring equal ones
  // together.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key repeats";
}

// typeForPath relies on this: every value parses, carries no parameters and is written back
// exactly as the table holds it.
TEST(ExtensionTable, ValuesParseAndWriteBackUnchanged) {
  for (const ExtensionRow& row : extensionRows()) {
    SCOPED_TRACE(std::string(row.key) + " -> " + std::string(row.value));
    const std::size_t slash = row.value.find('/');
    // Has to end the test here: npos + 1 wraps to 0, and the subtype check below would then look
    // at the whole value.
    ASSERT_NE(slash, std::string_view::npos);
    EXPECT_TRUE(isLowerToken(row.value.substr(0, slash)));
    EXPECT_TRUE(isLowerToken(row.value.substr(slash + 1)));
    const MediaDescriptor parsed = parseMediaDescriptor(row.value);
    EXPECT_TRUE(parsed.parameters().empty());
    EXPECT_EQ(parsed.toText(), row.value);
  }
}

TEST(ExtensionTable, LookupFindsEveryRowByExactKey) {
  for (const ExtensionRow& row : extensionRows()) {
    EXPECT_EQ(lookupExtension(row.key), row.value) << row.key;
  }
  // Lookup does no clean-up of its own: upper case, a leading dot, a trailing space or a newline
  // each make a miss. Cutting the extension out of a path and lower-casing it is left to
  // extensionKey.
  for (std::string_view absent : {"", "PNG", "Png", ".png", "png ", "tar.gz", "jpg\n"}) {
    EXPECT_EQ(lookupExtension(absent), std::nullopt) << absent;
  }
}

TEST(ExtensionTable, FixedRows) {
  const std::vector<std::pair<std::string_view, std::string_view>> fixed = {
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"bmp", "image/bmp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"svg", "image/svg+xml"},
      {"svgz", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"psd", "image/vnd.adobe.photoshop"},
      {"tga", "image/x-tga"},
      {"ktx", "image/ktx"},
      {"glb", "model/gltf-binary"},
      {"gltf", "model/gltf+json"},
      {"obj", "application/x-tgif"},
      {"stl", "application/vnd.ms-pki.stl"},
      {"dae", "model/vnd.collada+xml"},
      {"3ds", "image/x-3ds"},
      {"x3d", "model/x3d+xml"},
      {"wrl", "model/vrml"},
      {"vrml", "model/vrml"},
      {"zip", "application/zip"},
      {"7z", "application/x-7z-compressed"},
      {"rar", "application/x-rar-compressed"},
      {"tar", "application/x-tar"},
      {"bz2", "application/x-bzip2"},
      {"xz", "application/x-xz"},
      {"bin", "application/octet-stream"},
      {"txt", "text/plain"},
      {"text", "text/plain"},
      {"json", "application/json"},
      {"md", "text/markdown"},
      {"markdown", "text/markdown"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"htm", "text/html"},
      {"xml", "application/xml"},
      {"css", "text/css"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/x-wav"},
      {"pdf", "application/pdf"},
      {"wasm", "application/wasm"},
      // The one programming language's source files.
      {"py", "text/x-python"},
  };
  // Values are pinned as they stand, even where they may surprise: obj gives application/x-tgif
  // rather than a model type.
  for (const auto& [key, value] : fixed) {
    EXPECT_EQ(lookupExtension(key), value) << key;
  }
}

// Common extensions that are deliberately left out, so their files go up as raw bytes.
TEST(ExtensionTable, LeavesOutSomeCommonExtensions) {
  // Adding one of these keys to the table would change the type its files are given: sky.hdr, for
  // example, gets application/octet-stream from typeForPath because the lookup finds nothing.
  for (std::string_view key : {"hdr", "exr", "fbx", "usd", "usda", "usdc", "usdz", "ply", "blend",
                               "abc", "gz", "tgz", "zst", "yaml", "yml", "ktx2", "dds", "jxl"}) {
    EXPECT_EQ(lookupExtension(key), std::nullopt) << key;
  }
}

}  // namespace
}  // namespace lomars
