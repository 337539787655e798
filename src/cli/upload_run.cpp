#include "cli/upload_run.h"

#include <unistd.h>

#include <optional>

#include "cli/console.h"
#include "cli/interruptions.h"
#include "cli/progress_display.h"
#include "errors.h"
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

}  // namespace

int uploadAll(const StorageGateway& storage, const std::vector<std::string>& paths, Interruptions* interruptions) {
  // Progress goes to standard error, and only when a person is watching it.
  std::optional<ProgressDisplay> display;
  if (isatty(STDERR_FILENO)) display.emplace();
  Progress progressShown;
  if (interruptions)
    progressShown = [interruptions](std::uint64_t sent, std::uint64_t total) { interruptions->progress(sent, total); };
  else if (display)
    progressShown = [&display](std::uint64_t sent, std::uint64_t total) { display->update(sent, total); };
  int refused = 0;
  for (const std::string& path : paths) {
    printLine("Uploading " + path);
    RequestScope progress(display ? &*display : nullptr, interruptions, path);
    try {
      storage.bucket(bucketId).upload(path, LocalFile{path}, progressShown);
    } catch (const StorageError& refusal) {
      // Only the service's error kind tells an existing object apart; its status code varies.
      if (refusal.error != "Duplicate") {
        progress.end();
        printLine(refusal.message);
        ++refused;
        continue;
      }
      // The body goes out again in a request of its own: the line is wiped, and until the new body
      // has gone out, nothing of this path is stored. The path stays in flight meanwhile.
      progress.begin();
      printLine("File exists, updating " + path + " instead");
      try {
        storage.bucket(bucketId).update(path, LocalFile{path}, progressShown);
      } catch (const StorageError& updateRefusal) {
        progress.end();
        printLine(updateRefusal.message);
        ++refused;
      } catch (const PathError& updateRefusal) {
        // The name is checked again against the file opened for the update, which may not be the one
        // the first try opened; a mismatch is the same local refusal as on the first try.
        progress.end();
        printLine(updateRefusal.what());
        ++refused;
      }
    } catch (const PathError& refusal) {
      progress.end();
      printLine(refusal.what());
      ++refused;
    }
  }
  return refused;
}

}  // namespace lomars
