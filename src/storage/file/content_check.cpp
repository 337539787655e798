#include "storage/file/content_check.h"

#include <algorithm>
#include <future>
#include <utility>

#include "errors.h"

namespace lomars {

namespace {

// Files at least this long are read the second time in two halves side by side, one on a thread of
// its own: the second read can't overlap the transfer, so its time adds to the upload's, and the
// process is then waiting for nothing else. Below this the thread would cost more than it saves.
constexpr std::uint64_t splitReadFrom = 8u << 20;

FileError changed(const OpenFile& file) { return FileError(file.path() + " changed while it was being sent"); }

}  // namespace

ContentCheck::ContentCheck(std::shared_ptr<const OpenFile> file) : file_(std::move(file)) {}

// Where the second half starts; the whole length for a file read again in one go.
std::uint64_t ContentCheck::secondHalf() const { return size() >= splitReadFrom ? size() / 2 : size(); }

std::size_t ContentCheck::read(char* buffer, std::size_t room) {
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size() - offset_, room));
  // The length went out in the request's head, so a file that shrinks meanwhile must stop the upload
  // at once: sending a padded or cut body as if it were the file would store wrong bytes.
  if (file_->readAt(buffer, want, offset_) != want) throw changed(*file_);
  std::uint64_t split = secondHalf();
  std::size_t first = offset_ < split ? static_cast<std::size_t>(std::min<std::uint64_t>(want, split - offset_)) : 0;
  sent_[0].add(buffer, first);
  sent_[1].add(buffer + first, want - first);
  offset_ += want;
  if (offset_ == size() && !checked_) {
    checkUnchanged();
    checked_ = true;
  }
  return want;
}

void ContentCheck::rewind() {
  offset_ = 0;
  checked_ = false;
  for (ContentHash& hash : sent_) hash.reset();
}

// The times and length are asked first, as they cost nothing; the second read, only where no read
// lease proves that no one wrote. The bytes sent are hashed all the same, for the pass on which a
// writer turns up and the lease is given up.
void ContentCheck::checkUnchanged() {
  char extra;
  if (file_->readAt(&extra, 1, size()) != 0 || file_->hasChanged()) throw changed(*file_);
  if (!file_->unwrittenSinceOpened()) checkSecondRead();
  for (ContentHash& hash : sent_) hash.reset();
}

// Each half is compared with the hash of its own half as sent; the order in which they are read
// doesn't matter, as long as both start after the last byte went out.
void ContentCheck::checkSecondRead() {
  const OpenFile& file = *file_;
  std::uint64_t split = secondHalf();
  std::uint64_t end = size();
  std::future<ContentDigest> second;
  // On a thread of its own, or, where none can be started, here once the first half is done.
  if (split < end)
    second = std::async(std::launch::async | std::launch::deferred,
                        [&file, split, end] { return file.digest(split, end); });
  bool same = file.digest(0, split) == sent_[0].digest();
  if (second.valid()) same = second.get() == sent_[1].digest() && same;
  if (!same || file.hasChanged()) throw changed(file);
}

}  // namespace lomars
