#pragma once

#include <string>

#include "storage/authorizing_sender.h"
#include "storage/bucket_client.h"
#include "storage/service_settings.h"
#include "storage/transport/header_map.h"
#include "storage/transport/http_client.h"

namespace lomars {

// The storage part of the service: hands out bucket clients that share its headers and sender.
class StorageGateway {
 public:
  StorageGateway(std::string storageUrl_, const HeaderMap& clientHeaders, AuthorizingSender& sender_,
                 int retryCount_);

  BucketClient bucket(const std::string& bucketId) const;

  std::string storageUrl;
  HeaderMap storageHeaders;
  AuthorizingSender& sender;
  int retryCount;
  // Handed to every bucket client; none by default.
  ReadLeases* leases = nullptr;
};

// The client of one project's service, made once per run. Making it derives the endpoints and
// headers and sends nothing; the first network traffic is the first upload.
class ServiceClient {
 public:
  explicit ServiceClient(const ServiceSettings& settings);
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  const std::string storageUrl;
  const HeaderMap clientHeaders;

  // Members are made in declaration order: the HTTP client, then the sender that wraps it, then the
  // gateway that hands the sender to every bucket client.
 private:
  HttpClient http_;
  AuthorizingSender sender_;

 public:
  StorageGateway storage;
  AuthorizingSender& sender() { return sender_; }
};

// name "/" version, sent as "X-Client-Info" so the service can tell which client spoke.
std::string clientIdentification();

}  // namespace lomars
