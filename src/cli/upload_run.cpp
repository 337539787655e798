#include "cli/upload_run.h"

#include <optional>

#include "cli/console.h"
#include "cli/interruptions.h"
#include "cli/progress_display.h"
#include "errors.h"
#include "platform/terminal.h"
#include "storage/file/local_file.h"
#include "storage/storage_error.h"

namespace lomars {

namespace {

const std::string bucketId = "lomar";

// One request's time in flight: its progress line, and what an interruption would report. The line
// is wiped when the request is done, however it ended, before anything else is printed.
struct RequestScope {
  ProgressDisplay* display;
  Interruptions* interruptions;
  std::string path;
  RequestScope(ProgressDisplay* d, Interruptions* i, const std::string& p) : display(d), interruptions(i), path(p) {
    begin();
  }
  ~RequestScope() { end(); }
  // Also for the next request of the same path, whose line starts afresh once the last one is wiped.
  void begin() {
    if (interruptions) {
      interruptions->begin(path, display);
    } else if (display) {
      display->finish();
      display->start(path);
    }
  }
  void end() {
    if (interruptions)
      interruptions->end();
    else if (display)
      display->finish();
  }
};

// What became of one path. A refusal carries the line that says why.
struct Outcome {
  enum Kind { created, updated, refused } kind;
  std::string message;
};

// A refusal of one request (by the service, or of the path before anything was sent), or none when
// the object was stored. PathError has no error kind, so it never reads as a duplicate.
struct Refusal {
  std::optional<std::string> error;
  std::string message;
};

template <typename Request>
std::optional<Refusal> refusalOf(Request request) {
  try {
    request();
    return std::nullopt;
  } catch (const StorageError& refusal) {
    return Refusal{refusal.error, refusal.message};
  } catch (const PathError& refusal) {
    return Refusal{std::nullopt, refusal.what()};
  }
}

// Stores one path: an upload, and when the object exists, an update. Throws whatever stops the run.
// Each call gets a bucket client of its own from the gateway; they are all alike and hold nothing
// between calls.
Outcome store(const StorageGateway& storage, const std::string& path, RequestScope& progress,
              const Progress& shown) {
  std::optional<Refusal> upload =
      refusalOf([&] { storage.bucket(bucketId).upload(path, LocalFile{path}, shown); });
  if (!upload) return {Outcome::created, {}};
  // Only the service's error kind tells an existing object apart; its status code varies.
  if (upload->error != "Duplicate") return {Outcome::refused, upload->message};
  // The body goes out again in a request of its own: the line is wiped, and until the new body has
  // gone out, nothing of this path is stored. The path stays in flight meanwhile.
  progress.begin();
  printLine("File exists, updating " + path + " instead");
  // The name is checked again against the file opened for the update, which may not be the one the
  // upload opened; a mismatch is the same local refusal as on the upload.
  std::optional<Refusal> update =
      refusalOf([&] { storage.bucket(bucketId).update(path, LocalFile{path}, shown); });
  if (!update) return {Outcome::updated, {}};
  return {Outcome::refused, update->message};
}

}  // namespace

int uploadAll(const StorageGateway& storage, const std::vector<std::string>& paths, Interruptions* interruptions) {
  // Progress goes to standard error, and only when a person is watching it.
  std::optional<ProgressDisplay> display;
  if (platform::isTerminal(platform::Stream::error)) display.emplace();
  Progress progressShown;
  if (interruptions)
    progressShown = [interruptions](std::uint64_t sent, std::uint64_t total) { interruptions->progress(sent, total); };
  else if (display)
    progressShown = [&display](std::uint64_t sent, std::uint64_t total) { display->update(sent, total); };
  int refused = 0;
  for (const std::string& path : paths) {
    printLine("Uploading " + path);
    Outcome outcome = [&] {
      // The progress line is wiped when the path is done, before its outcome is printed.
      RequestScope progress(display ? &*display : nullptr, interruptions, path);
      return store(storage, path, progress, progressShown);
    }();
    if (outcome.kind == Outcome::refused) {
      printLine(outcome.message);
      ++refused;
    }
  }
  return refused;
}

}  // namespace lomars
