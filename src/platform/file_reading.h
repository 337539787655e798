#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "errors.h"
#include "platform/file_identity.h"
#include "platform/native_file.h"

namespace lomars::platform {

struct OpenedFile {
  NativeFile file = noFile;
  FileIdentity identity;
};

// Opens the regular file at `path` for reading, without blocking on a FIFO or device first: those
// and directories are refused. Throws FileError ("cannot read PATH: REASON").
OpenedFile openRegularFile(const std::string& path);

// Reads up to `size` bytes at `offset`; fewer only at the end of the file. Throws FileError.
std::size_t readAt(NativeFile file, const std::string& path, char* buffer, std::size_t size,
                   std::uint64_t offset);

// Reads what comes next from the file's current position, at most `size` bytes: 0 at its end only.
// Throws FileError. Each system's one read; readToEnd is built on it.
std::size_t readSome(NativeFile file, const std::string& path, char* buffer, std::size_t size);

// Reads from the file's current position to its end, or until more than `limit` bytes came. Throws
// FileError.
std::string readToEnd(NativeFile file, const std::string& path, std::size_t limit);

void closeFile(NativeFile file);

// The FileError for `path` that `reason` keeps from being read: "cannot read PATH: REASON", in these
// words wherever a file fails.
FileError cannotRead(const std::string& path, const std::string& reason);

// The whole of the regular file at `path`, opened as openRegularFile opens it (on Windows by its
// UTF-16 name, where a library given the name would take it in the ANSI code page). A file of more
// than `limit` bytes is refused. Throws FileError ("cannot read PATH: REASON").
std::string readWholeFile(const std::string& path, std::size_t limit);

}  // namespace lomars::platform
