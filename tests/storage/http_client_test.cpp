/*
 * Tests originOf on a table of URLs, and what HttpClient::send does when the body throws while it
 * is being read. FailingBody supplies 1 MiB of the 4 MiB the request declares to a local server
 * without TLS, so the request is still incomplete when the error comes.
 */
#include "storage/http_client.h"

#include <gtest/gtest.h>

#include "errors.h"
#include "support/storage_server.h"

namespace lomars {
namespace {

TEST(OriginOf, SchemeHostAndPortWithDefaults) {
  struct Case {
    std::string url, origin;
  };
  // User info, path, query and fragment are dropped, the host is lower-cased, and a missing port
  // becomes 443 or 80 by scheme.
  for (const Case& c : std::vector<Case>{{"https://Example.COM/storage/v1", "https://example.com:443"},
                                         {"http://127.0.0.1/x", "http://127.0.0.1:80"},
                                         {"https://127.0.0.1:8443/a?b#c", "https://127.0.0.1:8443"},
                                         {"https://user:pw@host:1/", "https://host:1"},
                                         {"not a url", ""}})
    EXPECT_EQ(originOf(c.url), c.origin) << c.url;
}

// A body whose source fails part-way, as a file that shrinks while it is being sent.
class FailingBody : public BodyStream {
 public:
  std::size_t read(char* buffer, std::size_t size) override {
    if (sent_ >= 1 << 20) throw FileError("big.bin changed while it was being sent");
    // The check above leaves sent_ below 1 MiB here, so the subtraction cannot wrap.
    std::size_t n = std::min<std::size_t>(size, (1 << 20) - sent_);
    std::fill_n(buffer, n, 'x');
    sent_ += n;
    return n;
  }
  void rewind() override { sent_ = 0; }

 private:
  std::size_t sent_ = 0;
};

TEST(HttpClient, ABodyThatFailsAbortsTheRequestAndStoresNothing) {
  testing::ServerOptions options;
  options.tls = false;
  testing::StorageServer server(options);
  FailingBody body;
  HttpRequest request;
  request.method = "POST";
  request.url = server.baseUrl() + "/storage/v1/object/lomar/big.bin";
  request.headers.set("content-type", "multipart/form-data; boundary=b");
  request.body = &body;
  request.contentLength = 4 << 20;
  HttpClient client;
  // The FileError from read has to come out of send with its type intact.
  EXPECT_THROW(client.send(request), FileError);
  EXPECT_TRUE(server.objectNames().empty());
}

}  // namespace
}  // namespace lomars
