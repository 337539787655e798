#include "cli/upload_run.h"

#include "cli/console.h"
#include "storage/errors.h"
#include "storage/local_file.h"
#include "storage/storage_error.h"

namespace lomars {

namespace {
const std::string bucketId = "lomar";
}  // namespace

int uploadAll(const StorageGateway& storage, const std::vector<std::string>& paths) {
  int refused = 0;
  for (const std::string& path : paths) {
    printLine("Uploading " + path);
    try {
      storage.bucket(bucketId).upload(path, LocalFile{path});
    } catch (const StorageError& refusal) {
      // Only the service's error kind tells an existing object apart; its status code varies.
      if (refusal.error != "Duplicate") {
        printLine(refusal.message);
        ++refused;
        continue;
      }
      printLine("File exists, updating " + path + " instead");
      try {
        storage.bucket(bucketId).update(path, LocalFile{path});
      } catch (const StorageError& updateRefusal) {
        printLine(updateRefusal.message);
        ++refused;
      }
    } catch (const PathError& refusal) {
      printLine(refusal.what());
      ++refused;
    }
  }
  return refused;
}

}  // namespace lomars
