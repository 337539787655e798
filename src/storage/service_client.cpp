#include "storage/service_client.h"

namespace lomars {

namespace {
HeaderMap headersWithClientInfo(const std::string& identification) {
  HeaderMap headers;
  headers.set("X-Client-Info", identification);
  return headers;
}
}  // namespace

std::string clientIdentification() { return std::string("lomars/") + LOMARS_VERSION; }

StorageGateway::StorageGateway(std::string storageUrl_, const HeaderMap& clientHeaders,
                               AuthorizingSender& sender_, int retryCount_)
    : storageUrl(std::move(storageUrl_)),
      storageHeaders(headersWithClientInfo(std::string("lomars-storage/") + LOMARS_VERSION)),
      sender(sender_),
      retryCount(retryCount_) {
  // The client's own identification wins over the storage part's default.
  for (const auto& [name, value] : clientHeaders.entries()) storageHeaders.set(name, value);
}

BucketClient StorageGateway::bucket(const std::string& bucketId) const {
  return BucketClient{storageUrl, storageHeaders, bucketId, retryCount, sender, leases};
}

ServiceClient::ServiceClient(const ServiceSettings& settings)
    : storageUrl(settings.baseUrl + "/storage/v1"),
      clientHeaders(headersWithClientInfo(clientIdentification())),
      sender_(settings, http_),
      storage(storageUrl, clientHeaders, sender_, 0) {}

}  // namespace lomars
