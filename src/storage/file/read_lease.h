#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace lomars {

// Whether, on a filesystem of this type (fstatfs's f_type), every change to a file's content passes
// through this kernel, which then breaks any read lease on the file before the change can be made.
// Not so on network and cluster filesystems (another machine writes without this kernel knowing),
// on FUSE (its daemon serves what it likes) or on stacked ones such as overlayfs (a layer below can
// change on its own): there a lease would prove nothing.
bool leaseSeesEveryWriter(long filesystemType);

// Read leases (fcntl F_SETLEASE) on open files, and the thread that gives one up the moment another
// process wants to write.
//
// A lease taken before the first byte of a file is read, and still held after the last, proves that
// nothing opened the file for writing meanwhile (where leaseSeesEveryWriter holds). It does not see a
// read-only open with O_TRUNC, which only empties the file: the file's length must be checked too.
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
  bool take(int fd);

  // Gives up the lease on `fd`, if it still holds it. Call it before `fd` is closed.
  void release(int fd);

  // Whether the lease taken on `fd` is still held, and no one has therefore opened the file for
  // writing or truncated it by its path since it was taken. False as soon as a writer asks for the file, even
  // before the lease is given up.
  static bool held(int fd);

 private:
  void watch();

  std::mutex mutex_;
  std::vector<int> leased_;   // the descriptors with a lease, for the watcher to look through
  std::atomic<bool> stopping_{false};
  std::atomic<pid_t> watcherId_{0};
  std::thread watcher_;
};

}  // namespace lomars
