#include "storage/transport/ca_bundle.h"

#include <filesystem>
#include <system_error>

namespace lomars {

namespace {
// Where each family keeps the bundle that its ca-certificates package (or equivalent) writes.
constexpr const char* kCaBundlePlaces[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL and CentOS 7 onwards
    "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
    "/etc/ssl/cert.pem",                                  // Alpine, the BSDs' layout
    "/etc/ca-certificates/extracted/tls-ca-bundle.pem",   // Arch, where the first is missing
};
}  // namespace

std::span<const char* const> caBundlePlaces() { return kCaBundlePlaces; }

std::optional<std::string> firstCaBundle(std::span<const char* const> places,
                                         const std::function<bool(const std::string&)>& isFile) {
  for (const char* place : places)
    if (isFile(place)) return std::string(place);
  return std::nullopt;
}

std::optional<std::string> findCaBundle() {
  return firstCaBundle(caBundlePlaces(), [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
  });
}

std::string missingCaBundleMessage(std::span<const char* const> places) {
  std::string tried;
  for (const char* place : places) tried += (tried.empty() ? "" : ", ") + std::string(place);
  return "no CA certificate bundle found (tried " + tried +
         "); set SSL_CERT_FILE to the file of trusted certificate authorities, or SSL_CERT_DIR to a "
         "directory of them";
}

}  // namespace lomars
