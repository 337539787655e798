#include "loopback/certificate.h"

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace lomars::testing {
namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using FilePtr = std::unique_ptr<FILE, Deleter<std::fclose>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;

// Whether both numbers of the certificate's P-256 signature take their full 32 bytes. Wine's Schannel
// (the Windows tool's TLS under wine) refuses a signature with a shorter one as not valid, which
// happens to about one certificate in a hundred.
bool signatureHasFullNumbers(const X509* cert) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  const unsigned char* bytes = signature->data;
  SigPtr parsed(d2i_ECDSA_SIG(nullptr, &bytes, signature->length));
  if (!parsed) return false;
  const BIGNUM *r = nullptr, *s = nullptr;
  ECDSA_SIG_get0(parsed.get(), &r, &s);
  return BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("makeCertificate: ") + what + " failed");
}

// An IP address literal, as OpenSSL's IP SAN syntax understands it (IPv4 or IPv6).
bool isIpAddress(const std::string& host) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
  if (ip == nullptr) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

void addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  check(ext != nullptr, "creating a certificate extension");
  check(X509_add_ext(cert, ext.get(), -1) == 1, "adding a certificate extension");
}

void writePem(const std::string& path, const auto& write) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  check(file != nullptr, ("opening " + path).c_str());
  check(write(file.get()), ("writing " + path).c_str());
}

}  // namespace

Certificate makeCertificate(const std::string& directory, const std::vector<std::string>& hosts) {
  check(!hosts.empty(), "a certificate without hosts");
  // P-256 keys are made in microseconds, unlike RSA keys, and every TLS client accepts them.
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "generating the key");

  CertPtr cert(X509_new());
  check(cert != nullptr, "allocating the certificate");
  check(X509_set_version(cert.get(), 2) == 1, "setting the version");

  // A random serial keeps two certificates of one run from looking like the same one to a client.
  unsigned char serialBytes[16];
  check(RAND_bytes(serialBytes, sizeof serialBytes) == 1, "drawing the serial");
  serialBytes[0] &= 0x7f;
  BnPtr serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
  check(serial != nullptr && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr,
        "setting the serial");

  // Valid from a day back, so clock skew between processes cannot make it "not yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);

  X509_NAME* name = X509_get_subject_name(cert.get());
  const std::string commonName = hosts.front();
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("lomars test server"), -1, -1, 0) == 1,
        "setting the organisation");
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
        "setting the common name");
  check(X509_set_issuer_name(cert.get(), name) == 1, "setting the issuer");
  check(X509_set_pubkey(cert.get(), key.get()) == 1, "setting the public key");

  std::string altNames;
  for (const auto& host : hosts) {
    if (!altNames.empty()) altNames += ",";
    altNames += (isIpAddress(host) ? "IP:" : "DNS:") + host;
  }
  // OpenSSL's strict verification wants a CA to carry key usage and both key identifiers.
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), NID_subject_key_identifier, "hash");
  addExtension(cert.get(), NID_authority_key_identifier, "keyid:always");
  addExtension(cert.get(), NID_subject_alt_name, altNames);

  // Each signature is drawn afresh: a few draws give one that every client reads.
  for (int draw = 0;; ++draw) {
    check(draw < 100 && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing the certificate");
    if (signatureHasFullNumbers(cert.get())) break;
  }

  Certificate result{directory + "/cert.pem", directory + "/key.pem"};
  writePem(result.certFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
  writePem(result.keyFile, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return result;
}

void addHashedCertificate(const std::string& directory, const std::string& certFile) {
  FilePtr in(std::fopen(certFile.c_str(), "rb"));
  if (!in) throw std::runtime_error("addHashedCertificate: cannot open " + certFile);
  CertPtr cert(PEM_read_X509(in.get(), nullptr, nullptr, nullptr));
  if (!cert) throw std::runtime_error("addHashedCertificate: no certificate in " + certFile);
  std::filesystem::create_directories(directory);
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert.get()));
  std::filesystem::copy_file(certFile, std::filesystem::path(directory) / name,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace lomars::testing
