// The widths Windows' own table gives characters (Linux asks wcwidth), run under wine.
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lomars::platform {
namespace {

TEST(WindowsCharacterColumns, AsAConsoleDrawsThem) {
  struct Case {
    char32_t code;
    int columns;
  } cases[] = {
      {U'a', 1},      {U'é', 1},      {U'Ω', 1},      {U'\u00A0', 1},  // narrow
      {U'日', 2},     {U'한', 2},     {U'ア', 2},     {U'Ａ', 2},       // CJK, Hangul, kana, full width
      {U'\u3000', 2}, {U'😀', 2},     {0x20000, 2},                     // ideographic space, emoji, plane 2
      {0x0301, 0},    {0x200B, 0},    {0xFE0F, 0},                      // combining acute, zero width space
      {0x07, -1},     {0x9B, -1},     {0xD800, -1},   {0x110000, -1},  // controls, surrogate, beyond
      {0x115F, 2},    {0x1160, 1},    {0x9FFF, 2},    {0xA000, 2},     // the edges of ranges
  };
  for (const Case& c : cases) EXPECT_EQ(characterColumns(c.code), c.columns) << std::hex << static_cast<std::uint32_t>(c.code);
}

}  // namespace
}  // namespace lomars::platform
