#include "storage/authorizing_sender.h"

namespace lomars {

HttpResponse AuthorizingSender::send(FormRequest& request, const Progress& progress) {
  checkSettings();
  if (!request.headers.contains("Authorization"))
    request.headers.set("Authorization", "Bearer " + settings_.apiKey);
  if (!request.headers.contains("apikey")) request.headers.set("apikey", settings_.apiKey);
  request.originBoundHeaders = {"Authorization", "apikey"};
  request.finalize();
  // Connections are always kept for the next request: the HTTP client holds one handle for the run.
  return client_.send(request, progress);
}

}  // namespace lomars
