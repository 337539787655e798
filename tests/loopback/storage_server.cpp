/*
 * Runs an HTTP object store on loopback connections and records each request whose head can be
 * read. The listener hands a connection to State::serve, which reads one head after another and
 * passes each to exchange. That decides any refusal from the head, reads the body, feeding it to
 * an upload if there is no refusal, and sends a queued or scripted answer, the refusal or the
 * upload's result, in that order of preference. Connection threads and the public accessors share
 * State, whose mutex covers the records, the script and the queue. The listener starts last and
 * stops first because its handlers use everything else there.
 */
#include "loopback/storage_server.h"

#include <chrono>
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback/certificate.h"
#include "loopback/form_upload.h"
#include "loopback/loopback_listener.h"
#include "loopback/object_route.h"
#include "loopback/object_store.h"
#include "loopback/temp_dir.h"
#include "loopback/text.h"

namespace lomars::testing {

using namespace loopback;

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// True for an empty list, so a caller that needs the header to be present must test for that
// itself.
bool allEqual(const std::vector<std::string>& values, const std::string& expected) {
  for (const auto& value : values)
    if (value != expected) return false;
  return true;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool isOpaqueKey(const std::string& key) { return key.rfind("sb_", 0) == 0; }

// What the gateway and then the service make of the request's credentials, as the class comment says.
std::optional<Answer> gatewayRefusal(const RequestHead& head, const std::vector<std::string>& keys) {
  // The caller must have made sure that an "apikey" header exists, since front() needs a value;
  // refusal() does so with its noApiKey() check.
  auto apikeys = head.headerValues("apikey");
  const std::string& sent = apikeys.front();
  // Repeated headers are accepted only when they all carry the same key.
  if (!allEqual(apikeys, sent) || std::find(keys.begin(), keys.end(), sent) == keys.end())
    return answers::unauthorized();
  auto authorization = head.headerValues("Authorization");
  if (isOpaqueKey(sent)) {
    // all_of is true for an empty list, so a request without "Authorization" passes here. Past the
    // return below there is at least one value, which the later front() relies on.
    bool minted = std::all_of(authorization.begin(), authorization.end(),
                              [](const std::string& value) { return value.rfind("Bearer sb_", 0) == 0; });
    if (minted) return std::nullopt;
    // With the keys "sb_a" and "jwt1", apikey "sb_a" may come with "Bearer jwt1". "Bearer other"
    // is refused, and so is a mix of "Bearer sb_a" and "Bearer jwt1", as the values differ.
    bool projectJwt = allEqual(authorization, authorization.front()) &&
                      std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
                        return !isOpaqueKey(key) && authorization.front() == "Bearer " + key;
                      });
    return projectJwt ? std::nullopt : std::optional<Answer>(answers::invalidJws());
  }
  // The empty() test is needed because allEqual() would accept a missing header.
  if (authorization.empty() || !allEqual(authorization, "Bearer " + sent)) return answers::unauthorized();
  return std::nullopt;
}

}  // namespace

struct StorageServer::State {
  // Set before the listener starts and read by connection threads without the mutex, so it must
  // not change afterwards.
  ServerOptions options;
  std::unique_ptr<TempDir> ownDirectory;   // when no directory was given
  std::unique_ptr<TempDir> tlsDirectory;
  Certificate certificate;
  std::string directory;
  std::unique_ptr<ObjectStore> store;

  mutable std::mutex mutex;   // guards requests, script and queued
  std::vector<RecordedRequest> requests;
  Script script;
  std::deque<Answer> queued;

  std::unique_ptr<LoopbackListener> listener;   // last: it runs the handlers that use the rest

  void serve(Connection& connection);
  bool exchange(Connection& connection, RequestReader& reader, const RequestHead& head, std::vector<char>& block);
  std::optional<Answer> refusal(const RequestHead& head, const std::optional<ObjectRoute>& route) const;
  std::optional<Answer> scripted(const RecordedRequest& request);
  std::size_t record(const RecordedRequest& request);           // appends; returns its index
  void complete(std::size_t index, RecordedRequest request);   // replaces it with the finished one
};

StorageServer::StorageServer(ServerOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = std::move(options);
  // The temporary directory belongs to State, so its path stays usable for as long as the store
  // does.
  if (s.options.directory.empty()) {
    s.ownDirectory = std::make_unique<TempDir>();
    s.directory = s.ownDirectory->path();
  } else {
    s.directory = s.options.directory;
  }
  // The bucket name is encoded like an object name, so a "/" in it becomes %2F and the bucket
  // stays a single directory.
  s.store = std::make_unique<ObjectStore>(s.directory + "/" + ObjectStore::encodeName(s.options.bucket),
                                          s.options.keepDigests);
  if (s.options.tls) {
    // Kept apart from the objects so that the certificate never looks like one.
    s.tlsDirectory = std::make_unique<TempDir>();
    s.certificate = makeCertificate(s.tlsDirectory->path(), s.options.hosts);
  }
  // The listener receives the address of the certificate and a handler that refers to State. Both
  // addresses stay fixed because State lives on the heap behind state_.
  s.listener = std::make_unique<LoopbackListener>(s.options.port, s.options.tls ? &s.certificate : nullptr,
                                                  [&s](Connection& connection) { s.serve(connection); },
                                                  s.options.alpn);
}

StorageServer::~StorageServer() {
  // Join the connection threads before the state they use goes away.
  state_->listener.reset();
}

// Asks the listener for the port, since the one in the options may be 0.
std::string StorageServer::baseUrl() const {
  return std::string(state_->options.tls ? "https" : "http") + "://" + state_->options.urlHost + ":" +
         std::to_string(port());
}

std::string StorageServer::caFile() const { return state_->options.tls ? state_->certificate.certFile : ""; }
uint16_t StorageServer::port() const { return state_->listener->port(); }
std::string StorageServer::directory() const { return state_->directory; }
int StorageServer::connections() const { return state_->listener->connections(); }

// The object accessors go straight to the store and do not take State's mutex, which covers no
// objects.
std::optional<std::string> StorageServer::object(const std::string& name) const { return state_->store->read(name); }
std::optional<std::string> StorageServer::objectType(const std::string& name) const { return state_->store->type(name); }
std::optional<std::string> StorageServer::objectCacheControl(const std::string& name) const {
  return state_->store->cacheControl(name);
}
std::optional<std::string> StorageServer::objectFile(const std::string& name) const { return state_->store->path(name); }
std::optional<Sha256Digest> StorageServer::objectDigest(const std::string& name) const {
  return state_->store->digest(name);
}
std::vector<std::string> StorageServer::objectNames() const { return state_->store->names(); }

void StorageServer::putObject(const std::string& name, const std::string& bytes, const std::string& type) {
  state_->store->put(name, bytes, type);
}

// Returns a copy made under the lock, so the caller can walk it while threads append. A request
// whose body is still arriving shows up with complete false and an empty body.
std::vector<RecordedRequest> StorageServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

// A thread that has already copied the old script in scripted() may still run it after this
// returns.
void StorageServer::setScript(Script script) {
  std::lock_guard lock(state_->mutex);
  state_->script = std::move(script);
}

// Adds behind the answers still waiting: with A queued, adding B and C gives A, B, C.
void StorageServer::queueAnswers(std::vector<Answer> answers) {
  std::lock_guard lock(state_->mutex);
  for (auto& answer : answers) state_->queued.push_back(std::move(answer));
}

// Handles the requests of one connection in turn, until the client closes it, a head is malformed
// or exchange() returns false.
void StorageServer::State::serve(Connection& connection) {
  RequestReader reader(connection);
  std::vector<char> block(kBlock);   // one per connection: a fresh 256 KiB block per request costs an mmap
  for (;;) {
    RequestHead head;
    switch (reader.readHead(head)) {
      case RequestReader::HeadStatus::Closed:
        return;
      case RequestReader::HeadStatus::Malformed:
        // After a malformed head there is no telling where the next request would start, so the
        // connection ends. Such a request is not recorded, as that happens in exchange().
        if (writeResponse(connection, 400, {}, "malformed request\n", true)) connection.closeAfterAnswer();
        return;
      case RequestReader::HeadStatus::Ok:
        break;
    }
    if (!exchange(connection, reader, head, block)) return;
  }
}

// Hands out an index because a reference could dangle once another thread's push_back moves the
// elements. Entries are never removed, so the index stays valid.
std::size_t StorageServer::State::record(const RecordedRequest& request) {
  std::lock_guard lock(mutex);
  requests.push_back(request);
  return requests.size() - 1;
}

void StorageServer::State::complete(std::size_t index, RecordedRequest request) {
  std::lock_guard lock(mutex);
  requests[index] = std::move(request);
}

// One request and its answer; false when the connection must end.
bool StorageServer::State::exchange(Connection& connection, RequestReader& reader, const RequestHead& head,
                                    std::vector<char>& block) {
  RecordedRequest request;
  request.method = head.method;
  request.target = head.target;
  request.version = head.version;
  request.headers = head.headers;
  request.connection = connection.number();
  // Recorded at once, so requests from several connections keep their order of arrival.
  std::size_t index = record(request);
  // Runs without the mutex held. On true the entry just recorded stays as it is, with complete
  // false.
  if (options.closeAfterHead && options.closeAfterHead(request)) return false;

  auto route = parseObjectRoute(head.target);
  // Decided here but sent only after the body has been read; otherwise the unread body bytes would
  // be taken for the next request's head.
  std::optional<Answer> answer = refusal(head, route);
  std::unique_ptr<FormUpload> upload;
  // Both dereferences rely on refusal() having found a Content-Type with a boundary. From here on,
  // an upload exists exactly when there is no refusal.
  if (!answer) upload = std::make_unique<FormUpload>(*store, *multipartBoundary(*head.header("Content-Type")));

  const auto bodyStarted = std::chrono::steady_clock::now();
  for (;;) {
    // Two full blocks, 524288 bytes, at 262144 bytes per second are due 2000000 microseconds after
    // the start. The first pass has counted no bytes and does not wait.
    if (options.bodyBytesPerSecond > 0) {
      // A slow reader: the client's sending stalls on a full socket, as it would on a slow network.
      auto due = static_cast<std::int64_t>(request.bodySize * 1000000 / options.bodyBytesPerSecond);
      // Measured from the start of the body, so time spent reading counts towards the wait, and a
      // moment already past causes no sleep.
      std::this_thread::sleep_until(bodyStarted + std::chrono::microseconds(due));
    }
    // Negative means the body broke off, 0 that it is complete, and a positive value is the number
    // of bytes now in the block.
    long n = reader.readBody(block.data(), block.size());
    if (n < 0) break;
    if (n == 0) {
      request.complete = true;
      break;
    }
    auto size = static_cast<std::size_t>(n);
    // Counts every byte, while body stops at the limit: with a limit of 100 and two reads of 60,
    // body takes 60 and then 40, and bodySize ends at 120.
    request.bodySize += size;
    if (request.body.size() < options.bodyLimit)
      request.body.append(block.data(), std::min(size, options.bodyLimit - request.body.size()));
    if (upload) upload->feed(block.data(), size);
  }
  // A body cut short gets no answer: there is nobody left to read it.
  if (!request.complete) {
    complete(index, std::move(request));
    return false;
  }
  // Must come before complete(), which moves the request away. The finished record is stored
  // before the answer is written, so a client that has its answer can already find its request
  // complete.
  std::optional<Answer> override = scripted(request);
  complete(index, std::move(request));
  // An override wins even over a refusal. The upload is then destroyed without finish().
  if (override) {
    answer = std::move(override);
  } else if (!answer) {
    // A POST replaces an existing object only with "x-upsert: true", in any letter case. The route
    // and its name are present here because refusal() has checked them.
    bool replace = head.method == "PUT" || equalsIgnoringCase(head.header("x-upsert").value_or(""), "true");
    answer = upload->finish(options.bucket, *route->name, replace);
  }

  std::vector<Header> headers;
  if (!answer->contentType.empty()) headers.push_back(Header{"Content-Type", answer->contentType});
  // An answer that lists its own Content-Type among these must leave contentType empty, or the
  // header is sent twice.
  headers.insert(headers.end(), answer->headers.begin(), answer->headers.end());
  return writeResponse(connection, answer->status, headers, answer->body);
}

// The refusals that the request head alone decides, in the order they are checked: the gateway in
// front of the service (which only a server with a key stands for), then the service itself.
std::optional<Answer> StorageServer::State::refusal(const RequestHead& head,
                                                     const std::optional<ObjectRoute>& route) const {
  // A missing key is refused before the route is looked at, but a wrong key only after it, so an
  // unknown route with a wrong key gets routeNotFound().
  if (!options.apiKeys.empty() && head.headerValues("apikey").empty()) return answers::noApiKey();
  // The message quotes the target without its query: "/a/b?x=1" gives "/a/b". With no "?" or "#"
  // the search returns npos and substr keeps the whole target.
  if (!route || (head.method != "POST" && head.method != "PUT"))
    return answers::routeNotFound(head.method, head.target.substr(0, head.target.find_first_of("?#")));
  if (!options.apiKeys.empty()) {
    if (auto refused = gatewayRefusal(head, options.apiKeys)) return refused;
  }
  if (route->bucket != options.bucket) return answers::bucketNotFound();
  // When the route has no name, its raw text is quoted in the message instead.
  if (!route->name || !isValidObjectName(*route->name)) return answers::invalidKey(route->name.value_or(route->rawName));
  auto contentType = head.header("Content-Type");
  if (!contentType || !multipartBoundary(*contentType))
    return answers::invalidRequest("The body must be multipart/form-data with a boundary");
  return std::nullopt;
}

// A queued answer uses up one request, even one that would have been refused, and the script is
// not called for it.
std::optional<Answer> StorageServer::State::scripted(const RecordedRequest& request) {
  Script current;
  {
    std::lock_guard lock(mutex);
    if (!queued.empty()) {
      Answer answer = std::move(queued.front());
      queued.pop_front();
      return answer;
    }
    // The copy keeps the function alive while it runs, even if setScript() replaces the stored one
    // meanwhile.
    current = script;
  }
  // Called without the lock, so the script may use the server's accessors.
  return current ? current(request) : std::nullopt;
}

// Gives an empty vector when no header matches; repeated headers each add their own value.
std::vector<std::string> headerValues(const RecordedRequest& request, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& h : request.headers)
    if (equalsIgnoringCase(h.name, name)) values.push_back(h.value);
  return values;
}

}  // namespace lomars::testing
