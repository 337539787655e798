#include "storage/service_client.h"

namespace lomars {

namespace {
HeaderMap headersWithClientInfo() {
  HeaderMap headers;
  headers.set("X-Client-Info", clientIdentification());
  return headers;
}
}  // namespace

std::string clientIdentification() { return std::string("lomars/") + LOMARS_VERSION; }

BucketClient StorageGateway::bucket(const std::string& bucketId) const {
  return BucketClient{storageUrl_, headers_, bucketId, sender_, leases};
}

ServiceClient::ServiceClient(const ServiceSettings& settings)
    : storageUrl(settings.baseUrl + "/storage/v1"),
      clientHeaders(headersWithClientInfo()),
      http_(settings.network, secretsOf(settings)),
      sender_(settings, http_),
      storage(storageUrl, clientHeaders, sender_) {}

}  // namespace lomars
