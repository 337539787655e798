#pragma once

#include <string>

#include "storage/authorizing_sender.h"
#include "storage/file/local_file.h"
#include "platform/read_lease.h"
#include "http/header_map.h"

namespace lomars {

// Writes local files into one bucket, one multipart request per call. Holds nothing that changes
// between calls.
struct BucketClient {
  // Shared, as the sender is, with the gateway that made this client: a bucket client is used within
  // the life of the service client that owns them.
  const std::string& storageUrl;
  const HeaderMap& headers;
  std::string bucketId;
  AuthorizingSender& sender;
  // Where read leases on the files sent are taken, when set; see OpenFile::open.
  ReadLeases* leases = nullptr;

  // Creates the object `path` from `file` and returns its key. Throws StorageError when the service
  // refuses (error "Duplicate" when the object exists), PathError for a path that leaves the bucket or
  // whose ".." segments lead to another file than its name,
  // FileError, TransportError, FormatError or AnswerError when the exchange itself fails.
  // `progress`, if set, is told how far the body has gone out.
  std::string upload(const std::string& path, const LocalFile& file, const Progress& progress = {}) const;

  // Replaces the content of the object `path`; otherwise as upload.
  std::string update(const std::string& path, const LocalFile& file, const Progress& progress = {}) const;

 private:
  std::string store(const std::string& method, const std::string& path, const LocalFile& file,
                    const Progress& progress) const;
};

}  // namespace lomars
