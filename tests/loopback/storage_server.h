#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback/http_message.h"
#include "loopback/object_store.h"
#include "loopback/service_answers.h"

namespace lomars::testing {

using Sha256Digest = loopback::Sha256Digest;

// One request as the server received it.
struct RecordedRequest {
  std::string method;                 // "POST", "PUT", ...
  std::string target;                 // exactly as received (path and query, still percent-encoded)
  std::string version;                // "HTTP/1.1"
  std::vector<Header> headers;        // in arrival order, names in the client's letter case
  std::string body;                   // raw body bytes, at most bodyLimit
  std::size_t bodySize = 0;           // body bytes received, even beyond bodyLimit
  bool complete = false;              // the whole body arrived (false: the connection broke first)
  int connection = 0;                 // 1 for the first accepted TCP connection, 2 for the next, ...
};

// The values of every header of `request` named `name` (letter case aside), in arrival order.
std::vector<std::string> headerValues(const RecordedRequest& request, const std::string& name);

struct ServerOptions {
  bool tls = true;                    // https with a certificate made at start; false: plain http
  // The project's keys, as its gateway knows them: legacy JWT keys and publishable or secret keys
  // ("sb_..."); none: accept any request, with or without a key.
  std::vector<std::string> apiKeys;
  std::string directory;              // where objects are stored; empty: a fresh temp dir, removed at destruction
  std::size_t bodyLimit = 64 << 20;   // record at most this many body bytes per request
  std::vector<std::string> hosts = {"127.0.0.1", "localhost"};  // certificate SANs
  std::string urlHost = "127.0.0.1";  // the host baseUrl() names (one of `hosts` with TLS); it
                                      // listens on 127.0.0.1 whatever the name
  std::string bucket = "lomar";       // the only existing bucket
  uint16_t port = 0;                  // 0: any free port
  bool keepDigests = false;           // true: objects keep only their content's SHA-256 and length,
                                      // hashed as it streams in (files too large to hold; objectDigest)
  std::uint64_t bodyBytesPerSecond = 0;   // read request bodies no faster than this; 0: no limit
  std::vector<std::string> alpn;      // protocols agreed to by ALPN, preferred first (see LoopbackListener)
  // Called with each request once its head has arrived; true closes the connection at once, before
  // the body is read and without an answer, as a server does with a kept-alive connection it has
  // just given up. The request stays recorded, incomplete.
  std::function<bool(const RecordedRequest&)> closeAfterHead;
};

// A local stand-in for the Supabase Storage service on 127.0.0.1: POST creates and PUT replaces
// an object of its one bucket from a multipart/form-data body, answering as the real service does.
// With keys it also stands for the gateway in front of the service, which refuses a request without
// an "apikey" header, or with one that is none of the project's keys, before the service sees it. For
// a publishable or secret key the gateway mints a token of the key's role and puts it in
// "Authorization" for the service, where that header is absent or holds "Bearer sb_..."; any other
// bearer token passes through, and the service takes it for a JWT: it must be one of the project's JWT
// keys ("Invalid Compact JWS" otherwise). A JWT key in "apikey" must come with itself as the bearer. It speaks the HTTP/1.1 that the tool sends
// (Content-Length bodies, kept-alive connections) and answers anything else with 400.
// Objects live as files in `directory`/<bucket>/. Every request is recorded, and answers can be
// scripted. Connections are kept alive between requests. All members are safe to call from any
// thread while the server runs.
class StorageServer {
 public:
  using Script = std::function<std::optional<Answer>(const RecordedRequest&)>;

  explicit StorageServer(ServerOptions options = {});   // listening when the constructor returns
  ~StorageServer();                                      // stops and joins
  StorageServer(const StorageServer&) = delete;
  StorageServer& operator=(const StorageServer&) = delete;

  std::string baseUrl() const;        // "https://127.0.0.1:PORT" (or http://; urlHost for the host)
  std::string caFile() const;         // the PEM the client must trust (empty when !tls)
  uint16_t port() const;
  std::string directory() const;      // where the objects and temporary uploads live

  // Objects, named as decoded from the URL (e.g. "a b.png", "/home/u/a.png").
  std::optional<std::string> object(const std::string& name) const;        // stored bytes
  std::optional<std::string> objectType(const std::string& name) const;    // content type stored with it
  std::optional<std::string> objectCacheControl(const std::string& name) const;  // the "cacheControl" field
  std::optional<std::string> objectFile(const std::string& name) const;    // its file, for large objects
  std::optional<Sha256Digest> objectDigest(const std::string& name) const;  // with keepDigests
  void putObject(const std::string& name, const std::string& bytes,
                 const std::string& type = "application/octet-stream");
  std::vector<std::string> objectNames() const;                            // sorted

  std::vector<RecordedRequest> requests() const;   // every request in arrival order
  int connections() const;                         // TCP connections accepted so far

  // Called for each request once its body has been read, before normal handling; an Answer it
  // returns is sent instead, and the upload (if any) is dropped. It runs on a server thread.
  void setScript(Script script);
  // The next answers, one per request, then normal handling (or the script) again.
  void queueAnswers(std::vector<Answer> answers);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lomars::testing
