#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "http/network_settings.h"

namespace lomars {

// The certificate authorities a run trusts: the same for the service and for an HTTPS proxy on the
// way to it, so that one private CA named once covers both.
struct Trust {
  // Set libcurl's locations to these, even when empty: an empty one drops libcurl's built-in
  // location, so a store named by the environment replaces the system's rather than adding to it.
  bool replaceLocations = false;
  std::string file;       // a CA bundle; empty: none
  std::string directory;  // a hashed directory of CAs; empty: none
  // Whether the TLS library reads a folder of CAs at all (Schannel doesn't): libcurl refuses to be
  // given one where it can't.
  bool readsDirectories = true;
  // No store anywhere: an HTTPS exchange can't check a certificate and must not start.
  bool missing = false;
};

// The authorities SSL_CERT_FILE and SSL_CERT_DIR name (`named.caFile`, `named.caDirectory`, as
// OpenSSL's own variables name them): either one alone replaces the system's store, both together are
// trusted side by side. Without them, a libcurl that has a
// location of its own (`builtIn`, a distribution's, or Windows' store behind Schannel) keeps it; one
// without (the portable build's) gets the first of the usual bundle places that exists. A TLS library
// that can't read a folder of authorities (`readsDirectories` false: Schannel) ignores SSL_CERT_DIR.
Trust decideTrust(const NetworkSettings& named, bool builtIn, bool readsDirectories = true);

// The trust of a run, decided on its first request, as neither the settings nor the bundle places
// change during a run, and set on the handle of every request.
class RunTrust {
 public:
  explicit RunTrust(NetworkSettings named) : named_(std::move(named)) {}

  // `curl` is the request's CURL handle, `url` where it goes. Throws TransportError when `url` is an
  // https one and no store was found.
  // Throws SettingError when `url` is an https one and SSL_CERT_FILE names a file the tool reads
  // itself (for Schannel) and can't.
  void setOn(void* curl, const std::string& url);

 private:
  NetworkSettings named_;
  std::optional<Trust> decided_;
  // The CA file's bytes, read by the tool for a libcurl that can't open every name (Schannel's), or
  // why they couldn't be read.
  std::optional<std::string> fileBytes_;
  std::string fileFailure_;
};

// Where the system's certificate authorities are, for a libcurl that was built without a location of
// its own (the portable binary's, which runs on any distribution). Each distribution keeps its bundle
// in a place of its own; Debian's libcurl knows only Debian's.

// The usual places of the system's CA bundle, most common first.
std::span<const char* const> caBundlePlaces();

// The first of `places` for which `isFile` holds; nullopt when none does.
std::optional<std::string> firstCaBundle(std::span<const char* const> places,
                                         const std::function<bool(const std::string&)>& isFile);

// The first of caBundlePlaces() that is a regular file (after links), as the tool finds it.
std::optional<std::string> findCaBundle();

// The one line a run stops with when no place holds a bundle: the places tried and what to set.
std::string missingCaBundleMessage(std::span<const char* const> places);

}  // namespace lomars
