#pragma once

#include <string>

#include "storage/authorizing_sender.h"
#include "storage/bucket_client.h"
#include "storage/service_settings.h"
#include "http/header_map.h"
#include "http/http_client.h"

namespace lomars {

// The storage part of the service: hands out bucket clients that share its URL, headers and sender,
// all owned by the service client that made it.
class StorageGateway {
 public:
  StorageGateway(const std::string& storageUrl, const HeaderMap& headers, AuthorizingSender& sender)
      : storageUrl_(storageUrl), headers_(headers), sender_(sender) {}

  BucketClient bucket(const std::string& bucketId) const;

  // Handed to every bucket client; none by default.
  ReadLeases* leases = nullptr;

 private:
  const std::string& storageUrl_;
  const HeaderMap& headers_;
  AuthorizingSender& sender_;
};

// The client of one project's service, made once per run. Making it derives the endpoints and
// headers and sends nothing; the first network traffic is the first upload.
class ServiceClient {
 public:
  explicit ServiceClient(const ServiceSettings& settings);
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  const std::string storageUrl;
  // "X-Client-Info", sent with every request.
  const HeaderMap clientHeaders;
  // A request goes out once, and whatever it fails with is passed on.
  static constexpr int retryCount = 0;

  // Members are made in declaration order: the HTTP client, then the sender that wraps it, then the
  // gateway that hands the sender to every bucket client.
 private:
  HttpClient http_;
  AuthorizingSender sender_;

 public:
  StorageGateway storage;
};

// name "/" version, sent as "X-Client-Info" so the service can tell which client spoke.
std::string clientIdentification();

}  // namespace lomars
