#include "storage/authorizing_sender.h"

namespace lomars {

namespace {

// How many redirects a storage request follows before the redirect itself is the answer.
constexpr int redirectLimit = 5;

}  // namespace

HttpResponse AuthorizingSender::send(FormRequest& request, const Progress& progress) {
  checkSettings();
  request.headers.set("Authorization", "Bearer " + settings_.apiKey);
  request.headers.set("apikey", settings_.apiKey);
  request.originBoundHeaders = {"Authorization", "apikey"};
  request.redirectLimit = redirectLimit;
  request.finalize();
  // Connections are always kept for the next request: the HTTP client holds one handle for the run.
  return client_.send(request, progress);
}

}  // namespace lomars
