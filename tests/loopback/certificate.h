#pragma once

#include <string>
#include <vector>

namespace lomars::testing {

// A private key and a certificate, each in a PEM file.
struct Certificate {
  std::string certFile;
  std::string keyFile;
};

// Makes a fresh private key and a self-signed certificate for `hosts` and writes them into
// `directory` as cert.pem and key.pem. The certificate is its own CA (CA:TRUE), so a client can
// trust it directly through SSL_CERT_FILE or CURLOPT_CAINFO. Hosts that parse as IP addresses
// become IP subjectAltNames, all others DNS subjectAltNames. Throws std::runtime_error on failure.
Certificate makeCertificate(const std::string& directory, const std::vector<std::string>& hosts);

// Copies the certificate in `certFile` into `directory` (made if missing) under its subject's hash,
// "<hash>.0", as `openssl rehash` names it, so that OpenSSL finds it in a CA directory. Throws
// std::runtime_error on failure.
void addHashedCertificate(const std::string& directory, const std::string& certFile);

}  // namespace lomars::testing
