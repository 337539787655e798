/*
 * Opens regular files and reads them, at a given offset or onward from the descriptor's own
 * position. Both ways of reading repeat a call interrupted by a signal and throw on other errors.
 * An opened descriptor stays open until closeFile is called on it.
 */
#include "platform/file_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "platform/regular_file.h"

namespace lomars::platform {

OpenedFile openRegularFile(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer is refused instead of hanging the run.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw cannotRead(path, std::strerror(errno));
  // On a throw fd is already closed, so nothing is left to clean up here.
  OpenedFile opened = keepIfRegular(fd, path);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#if defined(POSIX_FADV_SEQUENTIAL)   // not on macOS
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return opened;
}

std::size_t readAt(NativeFile file, const std::string& path, char* buffer, std::size_t size,
                   std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // A short read is continued: with 100 bytes asked for and 60 read, the next call asks for 40
    // at offset + 60.
    ssize_t n = ::pread(file, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw cannotRead(path, std::strerror(errno));
    }
    // End of file: the count returned is then below size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t readSome(NativeFile file, const std::string& path, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(file, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw cannotRead(path, std::strerror(errno));
  }
}

void closeFile(NativeFile file) { ::close(file); }

}  // namespace lomars::platform
