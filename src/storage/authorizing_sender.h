#pragma once

#include <cstdint>
#include <string>

#include "storage/form_request.h"
#include "storage/service_settings.h"
#include "http/http_client.h"

namespace lomars {

// Every storage request goes out through here: it adds the project's key as "apikey" and, for a JWT
// key, as "Authorization" (a bearer token) too, unless the request already names either, in any
// letter case. A publishable or secret key goes in "apikey" alone (see isOpaqueKey). A redirect to
// another origin carries neither along.
// It owns the run's one HTTP client, made from the same settings.
class AuthorizingSender {
 public:
  explicit AuthorizingSender(const ServiceSettings& settings)
      : settings_(settings), client_(settings.network, secretsOf(settings)) {}

  // Throws SettingError when a setting that a request needs is missing or unusable. A caller that
  // builds a request asks first, so that a problem with the file is still reported before one with
  // the settings; send() asks again, so nothing unchecked ever goes out.
  void checkSettings() const { lomars::checkSettings(settings_); }

  HttpResponse send(FormRequest& request, const Progress& progress = {});

  // What no message about an answer may show.
  const KnownSecrets& secrets() const { return client_.secrets(); }

 private:
  ServiceSettings settings_;
  HttpClient client_;
};

}  // namespace lomars
