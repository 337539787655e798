#include "storage/authorizing_sender.h"

namespace lomars {

HttpResponse AuthorizingSender::send(FormRequest& request, const Progress& progress) {
  checkSettings();
  const std::string& apiKey = settings_.apiKey;
  if (!request.headers.contains("Authorization"))
    request.headers.set("Authorization", "Bearer " + apiKey);
  if (!request.headers.contains("apikey")) request.headers.set("apikey", apiKey);

  std::unique_ptr<BodyStream> body = request.finalize();
  HttpRequest http;
  http.method = request.method;
  http.url = request.url;
  http.headers = request.headers;
  http.originBoundHeaders = {"Authorization", "apikey"};
  http.body = body.get();
  http.contentLength = request.contentLength();
  http.redirectLimit = request.followRedirects ? request.redirectLimit : 0;
  // Connections are always kept for the next request: the HTTP client holds one handle for the run.
  return client_.send(http, progress);
}

}  // namespace lomars
