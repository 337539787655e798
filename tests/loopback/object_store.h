#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace lomars::testing::loopback {

// What a store that keeps digests remembers of an object's content.
struct Sha256Digest {
  std::string sha256;       // lower-case hex
  std::uint64_t size = 0;   // bytes
};

// The objects of one bucket, kept as files in one directory. Each object is a file whose name is
// the object's name with every byte outside [A-Za-z0-9._-], and a leading ".", percent-encoded:
// flat, reversible, and unable to leave the directory ("/" is %2F, ".." is %2E.). A name too long
// for one file name is split into directories whose names end in "~", a byte that an encoded name
// never holds. Content types
// and cache-control values are kept in memory; files found on disk at start count as
// "application/octet-stream".
class ObjectStore {
 public:
  // An upload in progress: its bytes go to a temporary file that becomes the object only when it
  // is committed, so a broken upload never shows up as an object.
  class Upload {
   public:
    ~Upload();
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;
    bool write(const char* data, std::size_t size);   // false on a write error
    std::size_t size() const { return size_; }

   private:
    friend class ObjectStore;
    Upload(int fd, std::string path, bool digest);
    bool flush();
    bool close();

    int fd_;
    std::string path_;
    EVP_MD_CTX* digest_ = nullptr;   // when the store keeps digests
    std::vector<char> pending_;
    std::size_t size_ = 0;
    bool committed_ = false;
  };

  enum class Commit { Stored, AlreadyExists, Failed };

  // `bucketDirectory` is created if missing; temporary files go to its sibling ".incoming".
  // keepDigests: each object's content is hashed as it streams in (SHA-256) and only the digest and
  // length are kept, the object stored empty; for files too large to hold.
  explicit ObjectStore(std::string bucketDirectory, bool keepDigests = false);

  // Throws std::runtime_error if no temporary file can be made.
  std::unique_ptr<Upload> startUpload();
  // Makes the upload the object `name`. replace false: an existing object is kept and the result
  // is AlreadyExists. On Failed, `error` says why.
  Commit commit(Upload& upload, const std::string& name, const std::string& type,
                const std::optional<std::string>& cacheControl, bool replace, std::string& error);

  void put(const std::string& name, const std::string& bytes, const std::string& type);
  std::optional<std::string> read(const std::string& name) const;
  std::optional<std::string> type(const std::string& name) const;
  std::optional<std::string> cacheControl(const std::string& name) const;
  std::optional<std::string> path(const std::string& name) const;   // the object's file, if it exists
  std::optional<Sha256Digest> digest(const std::string& name) const;   // when the store keeps digests
  std::vector<std::string> names() const;                            // sorted

  static std::string encodeName(const std::string& name);
  static std::optional<std::string> decodeName(const std::string& fileName);

 private:
  struct Metadata {
    std::string type;
    std::optional<std::string> cacheControl;
    std::optional<Sha256Digest> digest;
  };

  std::string filePath(const std::string& name) const { return directory_ + "/" + relativePath(encodeName(name)); }
  static std::string relativePath(const std::string& encodedName);

  std::string directory_;
  std::string incoming_;
  bool keepDigests_;
  mutable std::mutex mutex_;   // guards metadata_ and makes check-then-rename atomic
  std::map<std::string, Metadata> metadata_;
};

}  // namespace lomars::testing::loopback
