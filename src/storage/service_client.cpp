/*
 * Turns a run's settings into its storage access: the base URL gains a fixed path, the client
 * header is made, and the gateway keeps both beside the one sender that its bucket clients use.
 */
#include "storage/service_client.h"

#include <utility>

namespace lomars {

namespace {

HeaderMap headersWithClientInfo() {
  HeaderMap headers;
  headers.set("X-Client-Info", clientIdentification());
  return headers;
}

// Joined as text with nothing trimmed: a base URL ending in "/" gives "//storage/v1".
std::string storageUrlOf(const ServiceSettings& settings) { return settings.baseUrl + "/storage/v1"; }

}  // namespace

std::string clientIdentification() { return std::string("lomars/") + LOMARS_VERSION; }

// The leases pointer is kept but not owned and may be null; a lease object passed here must
// outlive its use by the bucket clients.
StorageGateway::StorageGateway(std::string storageUrl, const HeaderMap& clientHeaders,
                               const ServiceSettings& settings, platform::ReadLeases* leases)
    : storageUrl_(std::move(storageUrl)), headers_(clientHeaders), sender_(settings), leases_(leases) {}

BucketClient StorageGateway::bucket(const std::string& bucketId) {
  return BucketClient{storageUrl_, headers_, bucketId, sender_, leases_};
}

// Each member is made from the settings alone, so none depends on another being made first.
ServiceClient::ServiceClient(const ServiceSettings& settings, platform::ReadLeases* leases)
    : storageUrl(storageUrlOf(settings)),
      clientHeaders(headersWithClientInfo()),
      storage(storageUrlOf(settings), headersWithClientInfo(), settings, leases) {}

}  // namespace lomars
