#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file/local_file.h"
#include "storage/media/media_type.h"
#include "http/http_client.h"

namespace lomars {

// One file of a multipart form. Its content stays in the file until it is sent.
struct FilePart {
  std::string filename;
  MediaDescriptor mediaType;
  std::shared_ptr<const OpenFile> content;
};

// One multipart/form-data request (RFC 7578): form fields first, then file parts, each framed by the
// boundary. It is the request sent: finalize() gives it its body, whose exact length is known before
// the body is produced and is declared up front.
class FormRequest : public HttpRequest {
 public:
  // Follows up to 5 redirects, as a request of this service's clients does.
  FormRequest(std::string method_, std::string url_) {
    method = std::move(method_);
    url = std::move(url_);
    redirectLimit = 5;
  }

  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<FilePart> files;

  // Fixes the boundary, sets the content-type header, the body and its length, and returns the body.
  // Once only. The length doesn't depend on the boundary's random characters.
  BodyStream& finalize();
  bool finalized() const { return formBody_ != nullptr; }

  const std::string& boundary() const { return boundary_; }

 private:
  std::string boundary_;
  std::unique_ptr<BodyStream> formBody_;   // what `body` points to once finalized
};

// 70 characters: a fixed prefix naming this client, then 51 drawn at random from the 66 characters
// that RFC 2046 lets a boundary hold without quoting.
std::string makeBoundary();

// How a field name or filename is written inside its header: line breaks become %0D%0A and double
// quotes %22, so that no name can end the header or the quoted string early.
std::string encodeHeaderName(std::string_view name);

}  // namespace lomars
