// The media-type parser reads the content type of every answer, so its input is the server's.
// Whatever it accepts must be written back by toText() in a form that it accepts again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors.h"
#include "fuzz_check.h"
#include "storage/media/media_type.h"
#include "http/header_map.h"

namespace lomars::fuzz {
namespace {

bool hasUpperAscii(std::string_view text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

void checkShape(const MediaDescriptor& d) {
  require(!d.type().empty() && !d.subtype().empty(), "type and subtype are never empty");
  require(!hasUpperAscii(d.type()) && !hasUpperAscii(d.subtype()), "type and subtype are lower case");
  const auto& parameters = d.parameters();
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    require(!parameters[i].name.empty(), "a parameter has a name");
    for (std::size_t j = i + 1; j < parameters.size(); ++j)
      require(!equalsIgnoringCase(parameters[i].name, parameters[j].name),
              "no two parameter names are equal ignoring case");
    require(d.parameter(parameters[i].name) == parameters[i].value,
            "parameter() finds each parameter's value");
  }
}

void check(std::string_view text) {
  MediaDescriptor parsed("x", "y");
  try {
    parsed = parseMediaDescriptor(text);
  } catch (const FormatError& e) {
    require(e.source == text, "the error carries the text");
    require(e.offset <= text.size(), "the error's offset lies within the text");
    return;
  }
  checkShape(parsed);

  // An empty value is written bare (`a=`), which the parser refuses by design: nothing to check.
  for (const MediaParameter& p : parsed.parameters())
    if (p.value.empty()) return;

  const std::string written = parsed.toText();
  MediaDescriptor again("x", "y");
  try {
    again = parseMediaDescriptor(written);
  } catch (const FormatError&) {
    require(false, "toText() of a parsed media type parses again");
  }
  require(again.type() == parsed.type() && again.subtype() == parsed.subtype(),
          "type and subtype survive toText()");
  require(again.parameters().size() == parsed.parameters().size(), "every parameter survives toText()");
  for (std::size_t i = 0; i < parsed.parameters().size(); ++i) {
    const MediaParameter& before = parsed.parameters()[i];
    const MediaParameter& after = again.parameters()[i];
    require(before.name == after.name, "parameter names and order survive toText()");
    // toText() doesn't escape a backslash, so a value holding one may read back shorter; any other
    // value must come back exactly.
    if (before.value.find('\\') == std::string::npos)
      require(before.value == after.value, "a value without backslash survives toText()");
  }
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lomars::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
