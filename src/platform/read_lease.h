#pragma once

#include <memory>

#include "platform/native_file.h"

namespace lomars::platform {

// Read leases (Linux's fcntl F_SETLEASE) on open files, and the thread that gives one up the moment
// another process wants to write. The POSIX build takes none: every file is read a second time. On
// Windows the same guard is a second handle of the file that shares it with readers alone: while it
// is open, any program that asks to write to the file is refused at once with a sharing violation
// (a writable mapping of it counts as a writer too), and it can't be had while a writer holds the file.
//
// A lease taken before the first byte of a file is read, and still held after the last, proves that
// nothing opened the file for writing meanwhile (on a filesystem where every write passes through
// this kernel). It does not see a read-only open with O_TRUNC, which only empties the file: the
// file's length must be checked too.
// docs/content-check.md has the whole argument.
//
// A process that wants to write waits in open() or truncate() until the lease is given up (the
// system's lease-break-time at most, 45 s by default): the kernel tells the holder with SIGIO, and
// this class's own thread takes that signal and releases the broken leases at once, so a writer is
// never held back for longer than that takes. A writer that opens with O_NONBLOCK gets EWOULDBLOCK
// instead of waiting, as with any lease.
//
// Make one before the process starts any other thread: it blocks SIGIO in the thread that makes it,
// which every thread started later inherits, so the signal reaches no one but the watching thread and
// interrupts no call anywhere else. If that thread can't be started, no lease is ever taken.
class ReadLeases {
 public:
  ReadLeases();
  ~ReadLeases();
  ReadLeases(const ReadLeases&) = delete;
  ReadLeases& operator=(const ReadLeases&) = delete;

  // Takes a read lease on `fd`, a regular file open read-only, where one proves that the file is not
  // written to. Returns whether it did: not when someone has the file open for writing, when it
  // belongs to another user (without CAP_LEASE), when leases are off, or on another filesystem.
  bool take(NativeFile fd);

  // Gives up the lease on `fd`, if it still holds it. Call it before `fd` is closed.
  void release(NativeFile fd);

  // Whether the lease taken on `fd` is still held, and no one has therefore opened the file for
  // writing or truncated it by its path since it was taken. False as soon as a writer asks for the file, even
  // before the lease is given up.
  bool held(NativeFile fd) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace lomars::platform
