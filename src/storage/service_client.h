#pragma once

#include <string>

#include "http/header_map.h"
#include "platform/read_lease.h"
#include "storage/authorizing_sender.h"
#include "storage/bucket_client.h"
#include "storage/service_settings.h"

namespace lomars {

// The storage part of the service: owns the sender every storage request goes through (and, behind
// it, the run's one HTTP client), and hands out bucket clients that share its URL, headers and sender.
class StorageGateway {
 public:
  // `leases`, when set, is where every bucket client takes its read leases (see OpenFile::open).
  StorageGateway(std::string storageUrl, const HeaderMap& clientHeaders, const ServiceSettings& settings,
                 platform::ReadLeases* leases);
  StorageGateway(const StorageGateway&) = delete;
  StorageGateway& operator=(const StorageGateway&) = delete;

  // A bucket client for `bucketId`, used within this gateway's life.
  BucketClient bucket(const std::string& bucketId);

 private:
  std::string storageUrl_;
  HeaderMap headers_;
  AuthorizingSender sender_;
  platform::ReadLeases* leases_;
};

// The client of one project's service, made once per run. Making it derives the endpoints and
// headers and sends nothing; the first network traffic is the first upload.
class ServiceClient {
 public:
  explicit ServiceClient(const ServiceSettings& settings, platform::ReadLeases* leases = nullptr);

  const std::string storageUrl;
  // "X-Client-Info", sent with every request.
  const HeaderMap clientHeaders;
  // A request goes out once, and whatever it fails with is passed on.
  static constexpr int retryCount = 0;

  StorageGateway storage;
};

// name "/" version, sent as "X-Client-Info" so the service can tell which client spoke.
std::string clientIdentification();

}  // namespace lomars
