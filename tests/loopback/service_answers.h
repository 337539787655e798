#pragma once

#include <string>
#include <vector>

#include "loopback/http_message.h"

namespace lomars::testing {

// One answer to send: a scripted one, or one of the service's own below.
struct Answer {
  int status = 200;
  std::string contentType;        // empty: no Content-Type header at all
  std::string body;
  std::vector<Header> headers;    // extra headers, e.g. Location
};

namespace loopback {

// The answers of the real Storage service: refusals come as HTTP 400 (500 for internal faults)
// with a JSON object whose members stand in the order statusCode, error, message, code, and
// whose "statusCode" is a text that differs from the HTTP status.
namespace answers {

Answer stored(const std::string& key);   // 200 {"Id":"<uuid v4>","Key":key}
Answer duplicate();
// The gateway in front of the service, to a request without an "apikey" header: HTTP 401 with
// {"message":"No API key found in request"}, before the service sees the request.
Answer noApiKey();
Answer unauthorized();
Answer invalidJws();  // the service's answer to a bearer token that is no JWT
Answer bucketNotFound();
Answer invalidKey(const std::string& name);
Answer invalidRequest(const std::string& message);
Answer routeNotFound(const std::string& method, const std::string& path);
Answer internalError(const std::string& message);
// Any refusal of the service's shape.
Answer error(int httpStatus, const std::string& statusCode, const std::string& error,
             const std::string& message, const std::string& code);

}  // namespace answers
}  // namespace loopback
}  // namespace lomars::testing
