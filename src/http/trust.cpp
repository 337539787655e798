#include "http/trust.h"

#include <curl/curl.h>

#include <filesystem>
#include <system_error>

#include "errors.h"
#include "http/curl_options.h"
#include "http/tls_library.h"
#include "http/url.h"
#include "platform/file_reading.h"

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

// Whether libcurl was built with a certificate location of its own (a distribution's libcurl is; the
// portable build's is not, as it can't know where the system it runs on keeps its bundle).
// A libcurl older than 7.84 can't say; those are the distributions' own, which have a location, as
// the portable build's libcurl is always newer.
bool hasBuiltInTrust(CURL* curl) {
#if LIBCURL_VERSION_NUM >= 0x075400
  char* file = nullptr;
  CURLcode result = curl_easy_getinfo(curl, CURLINFO_CAINFO, &file);
  if (result == CURLE_UNKNOWN_OPTION) return true;
  if (result != CURLE_OK) throw TransportError(infoFailure("CURLINFO_CAINFO", result));
  char* directory = nullptr;
  getInfo(curl, CURLINFO_CAPATH, "CURLINFO_CAPATH", &directory);
  return file || directory;
#else
  (void)curl;
  return true;
#endif
}

const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Schannel's libcurl takes a CA file's name in the ANSI code page, where most names can't be written
// (`C:\Users\Jürgen\ca.pem` was "Path not found"): the tool reads the file by its UTF-16 name and
// hands libcurl the bytes. At most what libcurl itself would read from a file.
constexpr std::size_t caFileLimit = 1 << 20;

// The CA file for the service and for an HTTPS proxy alike: its bytes when the tool read them, else its
// name (null for none).
void setCaFile(CURL* curl, const std::string& file, const std::optional<std::string>& bytes) {
  if (bytes) {
    curl_blob blob{const_cast<char*>(bytes->data()), bytes->size(), CURL_BLOB_COPY};
    setOption(curl, CURLOPT_CAINFO_BLOB, &blob);
    setOption(curl, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    return;
  }
  setOption(curl, CURLOPT_CAINFO, orNull(file));
  setOption(curl, CURLOPT_PROXY_CAINFO, orNull(file));
}

}  // namespace

Trust decideTrust(const NetworkSettings& named, bool builtIn, bool readsDirectories) {
  Trust trust;
  trust.readsDirectories = readsDirectories;
  trust.file = named.caFile;
  if (readsDirectories) trust.directory = named.caDirectory;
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

// The service's and an HTTPS proxy's certificates are checked against the same authorities.
void RunTrust::setOn(void* handle, const std::string& url) {
  CURL* curl = static_cast<CURL*>(handle);
  if (!decided_) {
    bool schannel = tlsIsSchannel();
    Trust decided = decideTrust(named_, schannel || hasBuiltInTrust(curl), !schannel);
    if (schannel && !decided.file.empty()) {
      try {
        fileBytes_ = platform::readWholeFile(decided.file, caFileLimit);
      } catch (const FileError& e) {
        fileFailure_ = std::string("SSL_CERT_FILE: ") + e.what();
      }
    }
    decided_ = std::move(decided);
  }
  // Only a TLS exchange needs the file. A plain one goes on, given the name as before, so that
  // libcurl still refuses an HTTPS proxy it can't check rather than trust Windows' store instead.
  if (!fileFailure_.empty() && isHttps(url)) throw SettingError(fileFailure_);
  const Trust& trust = *decided_;
  if (trust.replaceLocations) {
    // A null location drops libcurl's built-in one, so the system's store is not consulted at all.
    setCaFile(curl, trust.file, fileBytes_);
    if (trust.readsDirectories) {
      setOption(curl, CURLOPT_CAPATH, orNull(trust.directory));
      setOption(curl, CURLOPT_PROXY_CAPATH, orNull(trust.directory));
    }
  } else if (!trust.file.empty()) {
    setCaFile(curl, trust.file, fileBytes_);
  } else if (trust.missing && isHttps(url)) {
    throw TransportError(missingCaBundleMessage(caBundlePlaces()));
  }
}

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
