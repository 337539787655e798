/*
 * Keeps a bucket's objects as files, one per object, under an encoded form of the name, with type,
 * cache control and digest held in memory. startUpload() creates a temporary file, Upload buffers
 * writes to it, and commit() closes it, renames it into place and records its metadata; an Upload
 * destroyed uncommitted deletes its file. With digests on, content is hashed instead of written,
 * so the stored file is empty and only marks that the object exists. Commits and metadata lookups
 * share mutex_.
 */
#include "loopback/object_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "loopback/text.h"

namespace lomars::testing::loopback {
namespace {

// File names may have 255 bytes; longer encoded names are split into segments of this size.
constexpr std::size_t kSegment = 200;
constexpr std::size_t kLongestFileName = 240;

// Writes reach the disk in blocks of this size, not in the small pieces a TLS record yields.
constexpr std::size_t kWriteBlock = 1 << 20;

bool writeFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// lstat doesn't follow links, so even a dangling symlink counts as existing.
bool fileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string hexText(const unsigned char* bytes, std::size_t size) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

}  // namespace

ObjectStore::Upload::Upload(int fd, std::string path, bool digest) : fd_(fd), path_(std::move(path)) {
  if (!digest) return;
  digest_ = EVP_MD_CTX_new();
  if (!digest_ || EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr) != 1) {
    // The destructor doesn't run when a constructor throws, so the context, descriptor and file
    // are released here.
    EVP_MD_CTX_free(digest_);
    ::close(fd_);
    ::unlink(path_.c_str());
    throw std::runtime_error("cannot start a SHA-256 digest");
  }
}

ObjectStore::Upload::~Upload() {
  close();
  EVP_MD_CTX_free(digest_);
  if (!committed_) ::unlink(path_.c_str());
}

bool ObjectStore::Upload::write(const char* data, std::size_t size) {
  size_ += size;
  if (digest_) return EVP_DigestUpdate(digest_, data, size) == 1;
  // Earlier bytes must go out before a direct write, or the file would be out of order. With 700
  // KiB pending, a 400 KiB block would pass 1 MiB, so the 700 are written and the 400 become the
  // new pending_.
  if (pending_.size() + size > kWriteBlock && !flush()) return false;
  if (size >= kWriteBlock) return writeFully(fd_, data, size);
  pending_.insert(pending_.end(), data, data + size);
  return true;
}

bool ObjectStore::Upload::flush() {
  bool ok = writeFully(fd_, pending_.data(), pending_.size());
  pending_.clear();
  return ok;
}

bool ObjectStore::Upload::close() {
  // Both commit() and the destructor call this. The -1 set below keeps the second call from
  // closing a descriptor number that has been reused meanwhile.
  if (fd_ < 0) return true;
  bool ok = flush();
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}

ObjectStore::ObjectStore(std::string bucketDirectory, bool keepDigests)
    : directory_(std::move(bucketDirectory)), keepDigests_(keepDigests) {
  // For "/data/b" this is "/data/.incoming": outside the bucket, so names() doesn't list
  // unfinished uploads, and normally on the same file system, which rename() needs.
  incoming_ = std::filesystem::path(directory_).parent_path() / ".incoming";
  std::filesystem::create_directories(directory_);
  std::filesystem::create_directories(incoming_);
}

std::unique_ptr<ObjectStore::Upload> ObjectStore::startUpload() {
  // Process-wide, as several stores (and processes) may share one directory.
  static std::atomic<unsigned long long> nextUpload{0};
  std::string path = incoming_ + "/upload-" + std::to_string(::getpid()) + "-" + std::to_string(++nextUpload);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("creating " + path + ": " + std::strerror(errno));
  return std::unique_ptr<Upload>(new Upload(fd, std::move(path), keepDigests_));
}

ObjectStore::Commit ObjectStore::commit(Upload& upload, const std::string& name, const std::string& type,
                                        const std::optional<std::string>& cacheControl, bool replace,
                                        std::string& error) {
  if (!upload.close()) {
    error = std::string("writing the object: ") + std::strerror(errno);
    return Commit::Failed;
  }
  std::optional<Sha256Digest> digest;
  if (upload.digest_) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(upload.digest_, value, &length) != 1) {
      error = "finishing the SHA-256 digest failed";
      return Commit::Failed;
    }
    digest = Sha256Digest{hexText(value, length), upload.size()};
  }
  std::string target = filePath(name);
  // The lock makes the existence check and the rename one step among this store's commits, so of
  // two uploads of a new name with replace false only one is stored.
  std::lock_guard lock(mutex_);
  // Not reported on its own: if the directory is still missing, the rename below fails and fills
  // in error.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
  if (!replace && fileExists(target)) return Commit::AlreadyExists;
  if (::rename(upload.path_.c_str(), target.c_str()) != 0) {
    error = "storing " + target + ": " + std::strerror(errno);
    return Commit::Failed;
  }
  upload.committed_ = true;
  metadata_[name] = Metadata{type, cacheControl, std::move(digest)};
  return Commit::Stored;
}

void ObjectStore::put(const std::string& name, const std::string& bytes, const std::string& type) {
  auto upload = startUpload();
  std::string error;
  if (!upload->write(bytes.data(), bytes.size()) ||
      commit(*upload, name, type, std::nullopt, true, error) != Commit::Stored) {
    throw std::runtime_error("putObject " + name + ": " + (error.empty() ? "write failed" : error));
  }
}

std::optional<std::string> ObjectStore::read(const std::string& name) const {
  std::ifstream in(filePath(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> ObjectStore::type(const std::string& name) const {
  std::lock_guard lock(mutex_);
  if (!fileExists(filePath(name))) return std::nullopt;
  auto it = metadata_.find(name);
  // A file that this store didn't commit itself, such as one already in the directory at the
  // start, has no metadata entry and gets a generic type.
  return it == metadata_.end() ? std::string("application/octet-stream") : it->second.type;
}

std::optional<std::string> ObjectStore::cacheControl(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = metadata_.find(name);
  // An entry alone isn't enough, as the file may have been removed from the directory since the
  // commit.
  if (it == metadata_.end() || !fileExists(filePath(name))) return std::nullopt;
  return it->second.cacheControl;
}

std::optional<Sha256Digest> ObjectStore::digest(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = metadata_.find(name);
  if (it == metadata_.end() || !fileExists(filePath(name))) return std::nullopt;
  return it->second.digest;
}

std::optional<std::string> ObjectStore::path(const std::string& name) const {
  std::string file = filePath(name);
  if (!fileExists(file)) return std::nullopt;
  return file;
}

std::vector<std::string> ObjectStore::names() const {
  std::vector<std::string> result;
  std::lock_guard lock(mutex_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_)) {
    if (entry.is_directory()) continue;
    std::string relative = std::filesystem::relative(entry.path(), directory_).string();
    std::string encoded;
    // Joins the segments again by dropping each "~/". An escape such as %2F may be split across
    // two segments, so decoding waits until the whole name is joined.
    for (std::size_t start = 0; start < relative.size();) {
      std::size_t split = relative.find("~/", start);
      encoded += relative.substr(start, split == std::string::npos ? std::string::npos : split - start);
      start = split == std::string::npos ? relative.size() : split + 2;
    }
    auto name = decodeName(encoded);
    if (name && relativePath(encoded) == relative) result.push_back(std::move(*name));
  }
  std::sort(result.begin(), result.end());
  return result;
}

// Turns a name into text without slashes: "a/b" becomes "a%2Fb". A leading dot is encoded too, so
// ".." becomes "%2E." and can't name the parent directory. '~' is encoded as well, which leaves
// "~/" free as the segment mark.
std::string ObjectStore::encodeName(const std::string& name) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string ObjectStore::relativePath(const std::string& encodedName) {
  if (encodedName.size() <= kLongestFileName) return encodedName;
  std::string path;
  std::size_t start = 0;
  // 450 bytes give 200 + "~/" + 200 + "~/" + 50, while 400 give only two segments, because the
  // loop stops at exactly 200 left.
  for (; encodedName.size() - start > kSegment; start += kSegment) path += encodedName.substr(start, kSegment) + "~/";
  return path + encodedName.substr(start);
}

// Encoding the result again catches other spellings: "a%2fb" decodes to "a/b", which encodes as
// "a%2Fb", so that file name is refused.
std::optional<std::string> ObjectStore::decodeName(const std::string& fileName) {
  auto name = percentDecode(fileName);
  // Only names this store wrote count, so stray files are not mistaken for objects.
  if (!name || name->empty() || encodeName(*name) != fileName) return std::nullopt;
  return name;
}

}  // namespace lomars::testing::loopback
