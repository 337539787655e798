#include "storage/authorizing_sender.h"

namespace lomars {

HttpResponse AuthorizingSender::send(FormRequest& request, const Progress& progress) {
  const std::string& key = lomars::checkSettings(settings_);
  if (!isOpaqueKey(key) && !request.headers.contains("Authorization"))
    request.headers.set("Authorization", "Bearer " + key);
  if (!request.headers.contains("apikey")) request.headers.set("apikey", key);
  request.originBoundHeaders = {"Authorization", "apikey"};
  request.finalize();
  // Connections are always kept for the next request: the HTTP client holds one handle for the run.
  return client_.send(request, progress);
}

}  // namespace lomars
