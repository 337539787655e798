#pragma once

#include <string>

namespace lomars {

// The certificate authorities a run trusts: the same for the service and for an HTTPS proxy on the
// way to it, so that one private CA named once covers both.
struct Trust {
  // Set libcurl's locations to these, even when empty: an empty one drops libcurl's built-in
  // location, so a store named by the environment replaces the system's rather than adding to it.
  bool replaceLocations = false;
  std::string file;       // a CA bundle; empty: none
  std::string directory;  // a hashed directory of CAs; empty: none
  // No store anywhere: an HTTPS exchange can't check a certificate and must not start.
  bool missing = false;
};

// SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL's own variables name them: either one alone replaces the
// system's store, both together are trusted side by side. Without them, a libcurl that has a
// location of its own (`builtIn`, a distribution's) keeps it; one without (the portable build's) gets
// the first of the usual bundle places that exists.
Trust decideTrust(bool builtIn);

}  // namespace lomars
