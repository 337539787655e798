#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "storage/form_request.h"
#include "storage/http_client.h"

namespace lomars {

// Every storage request goes out through here: it adds the project's key as "Authorization" (a bearer
// token) and "apikey", unless the request already names either, in any letter case.
class AuthorizingSender {
 public:
  AuthorizingSender(std::string apiKey, HttpClient& client) : apiKey_(std::move(apiKey)), client_(client) {}

  HttpResponse send(FormRequest& request, const Progress& progress = {});

 private:
  std::string apiKey_;
  HttpClient& client_;
};

}  // namespace lomars
