/*
 * Picks the certificate store in order: the environment's variables, libcurl's own location, then
 * a bundle found on disk, with `missing` set when none of them applies.
 */
#include "storage/transport/trust.h"

#include <cstdlib>

#include "storage/transport/ca_bundle.h"

namespace lomars {

Trust decideTrust(bool builtIn) {
  Trust trust;
  if (const char* file = std::getenv("SSL_CERT_FILE")) trust.file = file;
  if (const char* directory = std::getenv("SSL_CERT_DIR")) trust.directory = directory;
  // A variable set to an empty string counts as unset.
  if (!trust.file.empty() || !trust.directory.empty()) {
    trust.replaceLocations = true;
    return trust;
  }
  if (builtIn) return trust;
  if (std::optional<std::string> bundle = findCaBundle())
    trust.file = *bundle;
  else
    trust.missing = true;
  return trust;
}

}  // namespace lomars
