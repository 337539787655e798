// What the upload derives from a file's name alone, before anything is sent: the content type it
// declares and the filename written into the part's header. Neither may throw, the type must be one
// the media-type parser reads back, and no name may end the quoted filename or the header early.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors.h"
#include "fuzz_check.h"
#include "storage/form_request.h"
#include "storage/media/file_type.h"
#include "storage/media/media_type.h"

namespace lomars::fuzz {
namespace {

void checkType(std::string_view path) {
  const MediaDescriptor type = typeForPath(path);  // documented never to throw
  try {
    require(parseMediaDescriptor(type.toText()) == type, "the declared type reads back the same");
  } catch (const FormatError&) {
    require(false, "the declared type parses");
  }
}

void checkHeaderName(std::string_view name) {
  const std::string written = encodeHeaderName(name);
  require(written.find_first_of("\r\n\"") == std::string::npos,
          "a written name holds no line break and no quote");
  if (name.find_first_of("\r\n\"") == std::string_view::npos)
    require(written == name, "a name with nothing to escape is written as it is");
}

}  // namespace
}  // namespace lomars::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  lomars::fuzz::checkType(path);
  lomars::fuzz::checkHeaderName(path);
  return 0;
}
