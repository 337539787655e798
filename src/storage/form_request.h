#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file/local_file.h"
#include "storage/media/media_type.h"
#include "storage/transport/header_map.h"
#include "storage/transport/http_client.h"

namespace lomars {

// One file of a multipart form. Its content stays in the file until it is sent.
struct FilePart {
  std::string fieldName;
  std::string filename;
  MediaDescriptor mediaType;
  std::uint64_t length = 0;
  std::shared_ptr<const OpenFile> content;
};

// One multipart/form-data request (RFC 7578): form fields first, then file parts, each framed by the
// boundary. The body's exact length is known before it is produced, so it is declared up front.
class FormRequest {
 public:
  FormRequest(std::string method_, std::string url_) : method(std::move(method_)), url(std::move(url_)) {}

  std::string method;
  std::string url;
  HeaderMap headers;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<FilePart> files;
  bool finalized = false;
  bool followRedirects = true;
  int redirectLimit = 5;
  bool persistentConnection = true;

  // Fixes the boundary, sets the content-type header and returns the body as a stream. Once only.
  std::unique_ptr<BodyStream> finalize();

  // The exact number of bytes the body has, whatever the boundary's random characters.
  std::uint64_t contentLength() const;

  const std::string& boundary() const { return boundary_; }

 private:
  std::string boundary_;
};

// 70 characters: a fixed prefix naming this client, then 51 drawn at random from the 66 characters
// that RFC 2046 lets a boundary hold without quoting.
std::string makeBoundary();

// How a field name or filename is written inside its header: line breaks become %0D%0A and double
// quotes %22, so that no name can end the header or the quoted string early.
std::string encodeHeaderName(std::string_view name);

}  // namespace lomars
