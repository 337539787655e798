// Proxy settings, which libcurl reads from the environment itself: a password in one never shows in a
// message, and an internationalised host name reaches the proxy in its ASCII form.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loopback/certificate.h"
#include "loopback/loopback_listener.h"
#include "text/ascii.h"
#include "text/shown_text.h"
#include "support/connect_proxy.h"
#include "support/raw_server.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// RFC 4648 base64, as Basic credentials are written.
std::string base64(const std::string& bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) out += i + k <= bytes.size() ? digits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Only the proxy variables given, whatever the machine running the tests has set.
Environment onlyProxy(const std::string& name, const std::string& value) {
  Environment environment;
  for (const char* each : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                           "ALL_PROXY", "NO_PROXY"})
    environment[each] = std::nullopt;
  environment[name] = value;
  return environment;
}

class Proxy : public testing::UploadFixture {
 protected:
  Proxy() : UploadFixture(plainHttp()) {}
  static testing::ServerOptions plainHttp() {
    testing::ServerOptions options;
    options.tls = false;
    return options;
  }
  void SetUp() override { file("a.txt", "a"); }

};

TEST_F(Proxy, PasswordNeverShows) {
  struct Case {
    std::string variable, value, serviceUrl;
    std::string password = "s3cretPW";
    // A part of it that reads the same in any encoding the setting could be misread in.
    std::string asciiPart = "";
  };
  for (const Case& c : std::vector<Case>{
           // A typo in the port, an unknown scheme, no scheme at all: libcurl quotes the setting.
           {"https_proxy", "http://alice:s3cretPW@proxy.example:80800", "https://127.0.0.1:1"},
           {"HTTPS_PROXY", "htp://alice:s3cretPW@proxy.example:8080", "https://127.0.0.1:1"},
           {"http_proxy", "http://alice:s3cretPW@proxy.example:80800", "http://127.0.0.1:1"},
           {"all_proxy", "alice:s3cretPW@proxy.example:80800", "http://127.0.0.1:1"},
           {"ALL_PROXY", "socks5://alice:s3cretPW@proxy.example:80800", "https://127.0.0.1:1"},
           // A password with an unencoded "/" or space makes the URL malformed too.
           {"https_proxy", "http://alice:s3cret/PW@proxy.example:8080", "https://127.0.0.1:1", "s3cret/PW"},
           {"https_proxy", "http://alice:s3cret PW@proxy.example:8080", "https://127.0.0.1:1", "s3cret PW"},
           // A line break in it (a secret read from a file with CRLF endings ends in CR).
           {"https_proxy", "http://alice:s3cr3tPW\r@proxy.example:8080", "https://127.0.0.1:1", "s3cr3tPW\r"},
           {"https_proxy", "http://alice:s3cr\n3tPW@proxy.example:8080", "https://127.0.0.1:1", "s3cr\n3tPW"},
           {"https_proxy", "http://alice:s3 cr\r\n3tPW@proxy.example:8080", "https://127.0.0.1:1", "s3 cr\r\n3tPW"},
           // A user name and password that pass for a host and port.
           {"https_proxy", "http://alice:99999/PW@proxy.example:8080", "https://127.0.0.1:1", "99999/PW"},
           {"https_proxy", "alice:99999/PW@proxy.example:80800", "https://127.0.0.1:1", "99999/PW"},
           // One slash, or "//" without a scheme.
           {"https_proxy", "http:/alice:pw@proxy.example:80800", "https://127.0.0.1:1", "pw"},
           {"https_proxy", "//alice:pw@proxy.example:80800", "https://127.0.0.1:1", "pw"},
           // Letters beyond ASCII, and a space that makes the setting malformed: libcurl quotes it
           // as it was given, which must be as the tool read it (UTF-8 on every system).
           {"https_proxy", "http://:Schl\xc3\xbcssel Qz7xW@proxy.example:8080", "https://127.0.0.1:1",
            "Schl\xc3\xbcssel Qz7xW", "Qz7xW"},
           // Percent-encoded: neither form shows.
           {"https_proxy", "http://alice:s3cr%0A3tPW@proxy.example:80800", "https://127.0.0.1:1", "s3cr\n3tPW"},
           {"https_proxy", "http://alice:s3cr%0A3tPW@proxy.example:80800", "https://127.0.0.1:1", "s3cr%0A3tPW"}}) {
    Environment environment = onlyProxy(c.variable, c.value);
    environment["SUPABASE_URL"] = c.serviceUrl;
    auto r = run({"a.txt"}, environment);
    const std::string shown = escapedControls(c.variable + "=" + c.value);
    EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
    EXPECT_EQ(r.out, "Uploading a.txt\n");
    EXPECT_EQ(r.err.rfind("lomars: " + c.serviceUrl + "/storage/v1/object/lomar/a.txt: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("proxy.example"), std::string::npos) << "the message names the proxy: " << r.err;
    EXPECT_EQ(r.err.find(c.password), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(r.err.find(escapedControls(c.password)), std::string::npos) << shown << "\n" << r.err;
    if (!c.asciiPart.empty()) {
      EXPECT_EQ(r.err.find(c.asciiPart), std::string::npos) << shown << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("alice"), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// A user name or password of a letter or two goes with its "user:password@", and takes no letters out
// of the rest of the message.
TEST_F(Proxy, ShortCredentialsLeaveTheRestOfTheMessageWhole) {
  Environment environment = onlyProxy("https_proxy", "http://u:p@proxy.example:80800");
  environment["SUPABASE_URL"] = "https://127.0.0.1:1";
  auto r = run({"a.txt"}, environment);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.rfind("lomars: https://127.0.0.1:1/storage/v1/object/lomar/a.txt: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("proxy.example:80800"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("u:p@"), std::string::npos) << r.err;
}

// The locale's character set tells libcurl how the host name is written; the storage server stands
// in for the proxy and records what it was asked for.
TEST_F(Proxy, InternationalisedHostReachesTheProxyInAsciiForm) {
  Environment environment = onlyProxy("http_proxy", server.baseUrl());
  environment["SUPABASE_URL"] = "http://b\xc3\xbc" "cher.example";
  environment["LC_ALL"] = "C.UTF-8";
  auto r = run({"a.txt"}, environment);
  EXPECT_EQ(r.out.rfind("Uploading a.txt\n", 0), 0u) << r.out << r.err;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << r.out << r.err;
  EXPECT_EQ(requests[0].target, "http://xn--bcher-kva.example/storage/v1/object/lomar/a.txt");
  bool hostSeen = false;
  for (const auto& header : requests[0].headers)
    if (equalsIgnoringCase(header.name, "host")) {
      EXPECT_EQ(header.value, "xn--bcher-kva.example");
      hostSeen = true;
    }
  EXPECT_TRUE(hostSeen);
}

// An HTTPS proxy is trusted as the service is: by the authorities SSL_CERT_FILE and SSL_CERT_DIR name,
// and its certificate failing that check is reported as the proxy's, without its credentials.
class HttpsProxy : public testing::UploadFixture {
 protected:
  void SetUp() override {
    file("a.txt", "a");
    // Named unlike the service's certificate (CN=127.0.0.1), so that each is found as its own issuer.
    proxyCertificate = testing::makeCertificate(proxyDir.path(), {"localhost", "127.0.0.1"});
    std::ifstream service(server.caFile()), proxy(proxyCertificate.certFile);
    std::ostringstream both;
    both << service.rdbuf() << proxy.rdbuf();
    bothFile = file("ca.pem", both.str());
  }
  testing::TempDir proxyDir;
  testing::Certificate proxyCertificate;
  std::string bothFile;
};

TEST_F(HttpsProxy, TrustedByTheSameAuthoritiesAsTheService) {
  testing::ConnectProxy proxy(proxyCertificate);
  std::string hashed = dir.path() + "/hashed";
  testing::addHashedCertificate(hashed, server.caFile());
  testing::addHashedCertificate(hashed, proxyCertificate.certFile);
  struct Case {
    std::string name, variable, value;
  };
  int i = 0;
  for (const Case& c : std::vector<Case>{{"a file of both", "SSL_CERT_FILE", bothFile},
                                         {"a directory of both", "SSL_CERT_DIR", hashed}}) {
    std::string path = "f" + std::to_string(i++) + ".txt";
    file(path, c.name);
    Environment environment = onlyProxy("https_proxy", proxy.url());
    environment["SSL_CERT_FILE"] = std::nullopt;
    environment[c.variable] = c.value;
    auto r = run({path}, environment);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(server.object(path), c.name) << c.name;
    EXPECT_EQ(proxy.tunnels(), i) << c.name << ": the upload went through the proxy";
  }
}

TEST_F(HttpsProxy, UntrustedProxyIsNamedWithoutCredentials) {
  testing::ConnectProxy proxy(proxyCertificate);
  std::string withCredentials = "https://alice:s3cretPW@" + proxy.url().substr(8);
  struct Case {
    std::string name, serviceUrl;
  };
  for (const Case& c : std::vector<Case>{{"an https service", server.baseUrl()},
                                         {"a plain http service", "http://127.0.0.1:1"}}) {
    Environment environment = onlyProxy(c.serviceUrl.rfind("https", 0) == 0 ? "https_proxy" : "http_proxy",
                                        withCredentials);
    environment["SUPABASE_URL"] = c.serviceUrl;
    // The service's authority only: the proxy's certificate can't be checked.
    environment["SSL_CERT_FILE"] = server.caFile();
    auto r = run({"a.txt"}, environment);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "Uploading a.txt\n") << c.name;
    // libcurl's words for the refused certificate come from its TLS library: OpenSSL's, or Schannel's.
    const std::string problem = testing::toolIsWindows() ? "schannel: " : "SSL certificate problem: ";
    EXPECT_EQ(r.err.rfind("lomars: " + proxy.url() + " (the HTTPS proxy to " + c.serviceUrl +
                              "/storage/v1/object/lomar/a.txt): " + problem,
                          0),
              0u)
        << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("s3cretPW"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("alice"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
  EXPECT_EQ(proxy.tunnels(), 0);
  EXPECT_FALSE(server.object("a.txt"));
}

// A proxy is named in a failure only when the request went through it: with the service's host among
// the exceptions, a certificate the service's authority didn't sign is the service's own, even with the
// proxy set on the service's port.
TEST_F(HttpsProxy, AProxyTheServiceIsReachedWithoutIsNeverBlamed) {
  const std::string port = server.baseUrl().substr(server.baseUrl().rfind(':') + 1);
  const std::string host = "127.0.0.1";
  for (const char* exceptions : {"no_proxy", "NO_PROXY"}) {
    Environment environment = onlyProxy("https_proxy", "https://alice:s3cretPW@proxy.invalid:" + port);
    environment[exceptions] = host;
    // The proxy's authority only: the service's certificate can't be checked.
    environment["SSL_CERT_FILE"] = proxyCertificate.certFile;
    auto r = run({"a.txt"}, environment);
    EXPECT_EQ(r.status, 2) << exceptions;
    EXPECT_EQ(r.out, "Uploading a.txt\n") << exceptions;
    EXPECT_EQ(r.err.rfind("lomars: " + server.baseUrl() + "/storage/v1/object/lomar/a.txt: ", 0), 0u)
        << exceptions << ": " << r.err;
    EXPECT_EQ(r.err.find("proxy"), std::string::npos) << exceptions << ": " << r.err;
  }
  EXPECT_FALSE(server.object("a.txt"));
}

// A proxy's user name and password reach it as they were written, whatever their letters: the
// storage server stands in for the proxy and records the credentials it was given.
TEST_F(Proxy, CredentialsReachTheProxyAsWritten) {
  const std::string password = "p\xc3\xa4\xe2\x82\xac" "9";   // "pä€9"
  Environment environment =
      onlyProxy("http_proxy", "http://alice:" + password + "@" + server.baseUrl().substr(std::string("http://").size()));
  environment["SUPABASE_URL"] = "http://service.example";
  auto r = run({"a.txt"}, environment);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << r.out << r.err;
  std::vector<std::string> credentials;
  for (const auto& header : requests[0].headers)
    if (equalsIgnoringCase(header.name, "proxy-authorization")) credentials.push_back(header.value);
  EXPECT_EQ(credentials, std::vector<std::string>{"Basic " + base64("alice:" + password)});
}

// A whole answer as a proxy sends it, with its length.
std::string proxyAnswer(const std::string& statusLine, const std::string& contentType, const std::string& body) {
  std::string head = "HTTP/1.1 " + statusLine + "\r\n";
  if (statusLine.rfind("407", 0) == 0) head += "Proxy-Authenticate: Basic realm=\"proxy\"\r\n";
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A proxy that answers in the service's place (407 first: it wants credentials, or refuses those it
// was given) stops the run, named without its credentials: no later file, and no key, goes to it.
// For an https service the proxy refuses the tunnel (CONNECT); for a plain http one it answers the
// forwarded request itself, with a page that isn't the service's JSON. The credentials are words of
// the message, which keeps them.
TEST_F(Proxy, TheProxysOwnAnswerStopsTheRun) {
  file("b.txt", "b");
  const std::string hint = " (it wants a user name and password, or refused those it was given)";
  const std::string page = "<html><body><h1>Access denied</h1><p>Proxy-Authorization: Basic x</p></body></html>";
  struct Case {
    std::string name;
    bool tlsProxy;
    std::string serviceUrl, answer, reason;
  };
  for (const Case& c : std::vector<Case>{
           {"407 to a forwarded request", false, "http://service.example",
            proxyAnswer("407 Proxy Authentication Required", "text/html", page),
            "the proxy answered HTTP 407 Proxy Authentication Required" + hint},
           {"407 from an HTTPS proxy to a forwarded request", true, "http://service.example",
            proxyAnswer("407 Proxy Authentication Required", "text/html", page),
            "the proxy answered HTTP 407 Proxy Authentication Required" + hint},
           {"407 to CONNECT", false, "https://service.example",
            proxyAnswer("407 Proxy Authentication Required", "text/html", page),
            "the proxy refused the tunnel (CONNECT) with HTTP 407" + hint},
           {"407 from an HTTPS proxy to CONNECT", true, "https://service.example",
            proxyAnswer("407 Proxy Authentication Required", "", ""),
            "the proxy refused the tunnel (CONNECT) with HTTP 407" + hint},
           {"403 to CONNECT", false, "https://service.example", proxyAnswer("403 Forbidden", "text/plain", "denied"),
            "the proxy refused the tunnel (CONNECT) with HTTP 403"},
           // Any status of a forwarded request's answer without the service's JSON is the proxy's.
           {"a 502 page", false, "http://service.example", proxyAnswer("502 Bad Gateway", "text/html", page),
            "the proxy answered HTTP 502 Bad Gateway"},
           {"a 403 filter's text", false, "http://service.example",
            proxyAnswer("403 Forbidden", "text/plain", "Blocked by policy"), "the proxy answered HTTP 403 Forbidden"},
           {"an empty 503", false, "http://service.example", proxyAnswer("503 Service Unavailable", "", ""),
            "the proxy answered HTTP 503 Service Unavailable"},
           {"JSON that isn't a refusal", false, "http://service.example",
            proxyAnswer("403 Forbidden", "application/json", R"({"reason":"blocked"})"),
            "the proxy answered HTTP 403 Forbidden"},
           {"a login page with 200", false, "http://service.example", proxyAnswer("200 OK", "text/html", page),
            "the proxy answered HTTP 200 OK"}}) {
    testing::RawServer proxy({testing::RawReply::Mode::SendThenClose, c.answer}, c.tlsProxy);
    const std::string shownProxy = proxy.baseUrl();
    const std::string scheme = c.tlsProxy ? "https://" : "http://";
    Environment environment = onlyProxy(c.serviceUrl.rfind("https", 0) == 0 ? "https_proxy" : "http_proxy",
                                        scheme + "user:proxy@" + shownProxy.substr(scheme.size()));
    environment["SUPABASE_URL"] = c.serviceUrl;
    if (c.tlsProxy) environment["SSL_CERT_FILE"] = proxy.caFile();
    auto r = run({"a.txt", "b.txt"}, environment);
    EXPECT_EQ(r.status, 2) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "Uploading a.txt\n") << c.name;
    EXPECT_EQ(r.err, "lomars: " + shownProxy + " (the " + (c.tlsProxy ? "HTTPS" : "HTTP") + " proxy to " +
                         c.serviceUrl + "/storage/v1/object/lomar/a.txt): " + c.reason + "\n")
        << c.name;
    EXPECT_EQ(proxy.connections(), 1) << c.name << ": nothing more went to the proxy";
  }
}

// A SOCKS proxy that refuses is named too: it takes none of the methods offered, and libcurl says
// so in its own words.
TEST_F(Proxy, ASocksProxysRefusalIsLaidOnIt) {
  file("b.txt", "b");
  testing::loopback::LoopbackListener socks(0, nullptr, [](testing::loopback::Connection& client) {
    char greeting[3];
    if (client.read(greeting, sizeof greeting) > 0) client.writeAll("\x05\xff", 2);
  });
  const std::string address = "127.0.0.1:" + std::to_string(socks.port());
  Environment environment = onlyProxy("all_proxy", "socks5://user:proxy@" + address);
  environment["SUPABASE_URL"] = "http://service.example";
  auto r = run({"a.txt", "b.txt"}, environment);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "Uploading a.txt\n");
  EXPECT_EQ(r.err.rfind("lomars: socks5://" + address +
                            " (the SOCKS proxy to http://service.example/storage/v1/object/lomar/a.txt): ",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(r.err.find("user:"), std::string::npos) << r.err;
  EXPECT_EQ(socks.connections(), 1);
}

// A refusal of the service's own shape that a working proxy passes on is the service's: the run goes
// on to the next file and ends with status 1. The storage server stands in for the proxy and answers
// as the service (and the gateway in front of it) would.
TEST_F(Proxy, AServiceRefusalThroughAProxyStaysARefusal) {
  file("b.txt", "b");
  file("c.txt", "c");
  server.queueAnswers({testing::loopback::answers::invalidKey("a.txt"), testing::loopback::answers::noApiKey(),
                       testing::loopback::answers::internalError("database unreachable")});
  Environment environment = onlyProxy("http_proxy", server.baseUrl());
  environment["SUPABASE_URL"] = "http://service.example";
  auto r = run({"a.txt", "b.txt", "c.txt"}, environment);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out,
            "Uploading a.txt\nInvalid key: a.txt\nUploading b.txt\nNo API key found in request\nUploading c.txt\n"
            "database unreachable\nPositional arguments: [a.txt, b.txt, c.txt]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(server.requests().size(), 3u);
}

// A page that lists the request's headers shows the proxy's credentials as they went out: base64 in
// Proxy-Authorization, decoded from the setting's percent-encoding as libcurl decodes it. That form
// goes as the password does. The page here has the service's shape, so it is printed as a refusal.
TEST_F(Proxy, CredentialsNeverShowInTheFormTheyAreSent) {
  server.setScript([](const testing::RecordedRequest& request) -> std::optional<testing::Answer> {
    std::string listed;
    for (const auto& header : request.headers) listed += header.name + ": " + header.value + "; ";
    return testing::loopback::answers::error(502, "502", "Bad Gateway", "upstream failed; " + listed, "Gateway");
  });
  struct Case {
    std::string userinfo, sent;
  };
  for (const Case& c : std::vector<Case>{{"user:Qz7x%40Wpass", "user:Qz7x@Wpass"},
                                         {"u:pw", "u:pw"},
                                         {"%61lice:p%3Aw", "alice:p:w"},
                                         {"alice", "alice:"}}) {
    Environment environment =
        onlyProxy("http_proxy", "http://" + c.userinfo + "@" + server.baseUrl().substr(std::string("http://").size()));
    environment["SUPABASE_URL"] = "http://service.example";
    auto r = run({"a.txt"}, environment);
    EXPECT_EQ(r.status, 1) << c.userinfo << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("Proxy-Authorization: Basic ; "), std::string::npos) << c.userinfo << "\n" << r.out;
    EXPECT_EQ(r.out.find(base64(c.sent)), std::string::npos) << c.userinfo << "\n" << r.out;
  }
}

}  // namespace
}  // namespace lomars
