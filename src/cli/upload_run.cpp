#include "cli/upload_run.h"

#include <optional>

#include "cli/console.h"
#include "errors.h"
#include "storage/file/local_file.h"
#include "storage/storage_error.h"

namespace lomars {

namespace {

const std::string bucketId = "lomar";

// One path's time in flight: begun with its first request, over (and nothing of it shown any more)
// however it ended, before anything else is printed.
struct InFlight {
  ProgressSink& sink;
  InFlight(ProgressSink& s, const std::string& path) : sink(s) { sink.begin(path); }
  ~InFlight() { sink.end(); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
};

// The refusal of one request, or none when the object was stored. A path refused before anything was
// sent is refused in the same words' place, with no error kind, so it never reads as a duplicate.
template <typename Request>
std::optional<StorageError> refusalOf(Request request) {
  try {
    request();
    return std::nullopt;
  } catch (const StorageError& refusal) {
    return refusal;
  } catch (const PathError& refusal) {
    return StorageError(refusal.what(), std::nullopt, "");
  }
}

// Stores one path: an upload, and when the object exists, an update. Returns the refusal that ended
// it, if any; throws whatever stops the run. Each call gets a bucket client of its own from the
// gateway; they are all alike and hold nothing between calls.
std::optional<StorageError> store(StorageGateway& storage, const std::string& path, ProgressSink& sink) {
  const Progress shown = [&sink](std::uint64_t sent, std::uint64_t total) { sink.progress(sent, total); };
  std::optional<StorageError> refused =
      refusalOf([&] { storage.bucket(bucketId).upload(path, LocalFile{path}, shown); });
  // Only the service's error kind tells an existing object apart; its status code varies.
  if (!refused || refused->error != "Duplicate") return refused;
  // The body goes out again in a request of its own: what was shown of the upload goes, and until the
  // new body has gone out, nothing of this path is stored. The path stays in flight meanwhile.
  sink.begin(path);
  printLine("File exists, updating " + path + " instead");
  // The name is checked again against the file opened for the update, which may not be the one the
  // upload opened; a mismatch is the same local refusal as on the upload.
  return refusalOf([&] { storage.bucket(bucketId).update(path, LocalFile{path}, shown); });
}

}  // namespace

int uploadAll(StorageGateway& storage, const std::vector<std::string>& paths, ProgressSink& progress) {
  int refused = 0;
  for (const std::string& path : paths) {
    printLine("Uploading " + path);
    std::optional<StorageError> refusal = [&] {
      InFlight inFlight(progress, path);
      return store(storage, path, progress);
    }();
    if (refusal) {
      printLine(refusal->message);
      ++refused;
    }
  }
  return refused;
}

}  // namespace lomars
