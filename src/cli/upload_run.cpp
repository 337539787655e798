#include "cli/upload_run.h"

#include <unistd.h>

#include <optional>

#include "cli/console.h"
#include "cli/progress_display.h"
#include "errors.h"
#include "storage/local_file.h"
#include "storage/storage_error.h"

namespace lomars {

namespace {

const std::string bucketId = "lomar";

// Wipes the progress line when a path is done, however it ended, before anything else is printed.
struct ProgressScope {
  ProgressDisplay* display;
  ProgressScope(ProgressDisplay* d, const std::string& path) : display(d) {
    if (display) display->start(path);
  }
  ~ProgressScope() { end(); }
  void end() {
    if (display) display->finish();
  }
};

}  // namespace

int uploadAll(const StorageGateway& storage, const std::vector<std::string>& paths) {
  // Progress goes to standard error, and only when a person is watching it.
  std::optional<ProgressDisplay> display;
  Progress progressShown;
  if (isatty(STDERR_FILENO)) {
    display.emplace();
    progressShown = [&display](std::uint64_t sent, std::uint64_t total) { display->update(sent, total); };
  }
  int refused = 0;
  for (const std::string& path : paths) {
    printLine("Uploading " + path);
    ProgressScope progress(display ? &*display : nullptr, path);
    try {
      storage.bucket(bucketId).upload(path, LocalFile{path}, progressShown);
    } catch (const StorageError& refusal) {
      // Only the service's error kind tells an existing object apart; its status code varies.
      progress.end();
      if (refusal.error != "Duplicate") {
        printLine(refusal.message);
        ++refused;
        continue;
      }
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
