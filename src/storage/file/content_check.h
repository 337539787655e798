#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "storage/file/content_hash.h"
#include "storage/file/local_file.h"

namespace lomars {

// An open file's bytes as they are sent, and the proof that they are one version of the file: a
// request declares the length before the first byte goes out, and the object stored must be what the
// file held at one moment, or nothing. docs/content-check.md tells how each step proves its part.
//
// read() hands out the file's bytes in order and hashes them as they go out. Once the last one is out,
// and before that call returns (so before anything after the file can complete the body), the file
// must still have the length, times and identity it was opened with, and, unless the read lease taken
// at opening is still held, hold again the bytes that were sent. Any failed check throws FileError
// "<path> changed while it was being sent". rewind() starts a new pass, which is checked in full too.
class ContentCheck {
 public:
  explicit ContentCheck(std::shared_ptr<const OpenFile> file);

  std::uint64_t size() const { return file_->size(); }

  // The next bytes of this pass, at most `room`; fewer only once the file's end is reached, 0 after.
  std::size_t read(char* buffer, std::size_t room);

  void rewind();

 private:
  void checkUnchanged();
  void checkSecondRead();
  std::uint64_t secondHalf() const;

  std::shared_ptr<const OpenFile> file_;
  std::uint64_t offset_ = 0;
  bool checked_ = false;
  // Of the bytes handed out so far on this pass: of the file's first half, and of its second (none for
  // a file read again in one go).
  std::array<ContentHash, 2> sent_;
};

}  // namespace lomars
