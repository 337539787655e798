#include "storage/file/content_check.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "errors.h"
#include "loopback/temp_dir.h"
#include "platform/read_lease.h"
#include "support/change_on_next_read.h"
#include "support/lease_filesystem.h"
#include "support/run_tool.h"
#include "support/shared_mapping.h"

namespace lomars {
namespace {

using testing::TempDir;

std::string drain(ContentCheck& check, std::size_t block) {
  std::string out;
  std::string buffer(block, '\0');
  while (std::size_t n = check.read(buffer.data(), buffer.size())) out.append(buffer.data(), n);
  return out;
}

// The check of the file at `localPath`, opened as the tool opens the files it sends.
ContentCheck checkOf(const std::string& localPath, ReadLeases* leases = nullptr) {
  return ContentCheck(std::make_shared<const OpenFile>(OpenFile::open(localPath, leases)));
}

std::string changedMessage(const std::string& path) { return path + " changed while it was being sent"; }

TEST(ContentCheck, RewindProducesTheSameBytesAgain) {
  // A resend starts over from wherever the last pass stopped: at the end, or, for a file large enough
  // to be read again in two halves, part way through it, past its middle.
  TempDir dir;
  for (std::size_t size : {std::size_t{100000}, std::size_t{(16u << 20) + 12345}}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 % 251);
    ContentCheck check = checkOf(dir.write("a", content));
    std::string first = drain(check, 65536);
    EXPECT_TRUE(first == content) << size;
    check.rewind();
    std::string part(size * 3 / 4, '\0');
    ASSERT_EQ(check.read(part.data(), part.size()), part.size());
    check.rewind();
    ASSERT_NO_THROW(EXPECT_TRUE(drain(check, 1000) == first) << size) << size;
  }
}

TEST(ContentCheck, AFileThatChangesLengthWhileSentFailsTheCheck) {
  TempDir dir;
  for (std::string grown : {std::string("short"), std::string(20, 'x')}) {
    std::string path = dir.write("f", std::string(10, 'x'));
    ContentCheck check = checkOf(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << grown;
    EXPECT_THROW(drain(check, 4096), FileError) << grown.size();
  }
}

TEST(ContentCheck, AFileEmptiedByAReadOnlyOpenStopsAtTheNextRead) {
  // open() with O_RDONLY | O_TRUNC empties a file without breaking a read lease on it (the kernel
  // breaks one only for an open that may write): the lease still held proves nothing here, and the
  // file's length must tell, at the very next read, before anything that isn't the file goes out.
  ReadLeases leases;
  TempDir dir;
  std::string path = dir.write("f", std::string(1 << 20, 'x'));
  auto file = std::make_shared<const OpenFile>(OpenFile::open(path, &leases));
  if (!testing::leasesTakenAt(path)) GTEST_SKIP() << testing::noLeases;
  ContentCheck check(file);
  std::string buffer(4096, '\0');
  ASSERT_EQ(check.read(buffer.data(), buffer.size()), buffer.size());
  int fd = ::open(path.c_str(), O_RDONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(file->unwrittenSinceOpened()) << "the truncating open broke the lease after all";
  try {
    check.read(buffer.data(), buffer.size());
    ADD_FAILURE() << "a block past the file's new end was handed out";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), changedMessage(path));
  }
}

// File times may move in clock ticks of a few milliseconds, so a file that a test makes and changes
// at once could keep its times. ageFile sets them an hour back; pastTick waits for the inode's change
// time (which ageFile set to now) to be able to move on.
void pastTick() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

void ageFile(const std::string& path) {
  timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void rewriteInPlace(const std::string& path, char byte) {
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::string bytes(static_cast<std::size_t>(info.st_size), byte);
  EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), info.st_size);
  ::close(fd);
}

// Something done to a file's path while its bytes are being sent.
struct FileChange {
  std::string name;
  std::function<void(const std::string& path)> change;
};

// A write whose times are then put back (rsync --inplace and tar do so): only the inode's change time
// tells.
void rewriteAndRestoreTimes(const std::string& path) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  rewriteInPlace(path, 'y');
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ContentCheck, AFileChangedAtTheSameLengthWhileSentFailsTheCheck) {
  TempDir dir;
  for (const FileChange& c : std::vector<FileChange>{
           {"rewritten in place", [](const std::string& path) { rewriteInPlace(path, 'y'); }},
           {"rewritten, times put back", rewriteAndRestoreTimes},
           {"modification time set", [](const std::string& path) {
              timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
              ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }},
           {"permissions changed", [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); }}}) {
    std::string path = dir.write("f", std::string(100000, 'x'));
    ageFile(path);
    ContentCheck check = checkOf(path);
    std::string buffer(4096, '\0');
    ASSERT_EQ(check.read(buffer.data(), buffer.size()), buffer.size());
    pastTick();
    c.change(path);
    try {
      drain(check, 4096);
      ADD_FAILURE() << c.name << ": the file was handed out whole";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), changedMessage(path)) << c.name;
    }
  }
}

TEST(ContentCheck, TheCheckHoldsOnEveryPass) {
  // A redirect re-reads the body from the start; the second pass must be the file as opened too.
  TempDir dir;
  std::string path = dir.write("f", std::string(100000, 'x'));
  ageFile(path);
  ContentCheck check = checkOf(path);
  drain(check, 65536);
  rewriteInPlace(path, 'y');
  check.rewind();
  EXPECT_THROW(drain(check, 65536), FileError);
}

TEST(ContentCheck, AFileChangedAfterItsLastByteWentOutFailsTheCheck) {
  // The file's last bytes go out and it is read a second time to check them, all in the one call
  // that hands out the file's end; the change lands while that call runs, most often during the
  // second read. One writes through a shared mapping whose pages are already dirty, which moves no
  // time stamp: only the bytes tell. The other writes bytes the second read has already passed, and
  // only the times tell. The file is large enough that the second read of each of its halves, side
  // by side, takes long enough for the change to land during it.
  constexpr std::size_t size = 128u << 20;
  TempDir dir;
  struct Case {
    std::string name;
    std::function<void(char* mapped, const std::string& path)> change;
  };
  for (const Case& c : std::vector<Case>{
           {"the last page, through the mapping",
            [](char* mapped, const std::string&) { std::memset(mapped + size - 4096, 'b', 4096); }},
           // A large file is read again in two halves side by side: each is checked.
           {"the first half's last page, through the mapping",
            [](char* mapped, const std::string&) { std::memset(mapped + size / 2 - 4096, 'b', 4096); }},
           {"the first byte, with pwrite", [](char*, const std::string& path) {
              int fd = ::open(path.c_str(), O_WRONLY);
              ASSERT_GE(fd, 0);
              EXPECT_EQ(::pwrite(fd, "b", 1, 0), 1);
              ::close(fd);
            }}}) {
    std::string path = dir.write("f", std::string(size, 'a'));
    ageFile(path);
    testing::SharedMapping writer(path);   // dirty and writable before the file is opened
    ContentCheck check = checkOf(path);
    // All but the file's last 22 bytes.
    std::string buffer(1 << 20, '\0');
    for (std::uint64_t left = check.size() - 22; left > 0;) {
      std::size_t n = check.read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
      ASSERT_GT(n, 0u);
      left -= n;
    }
    {
      testing::ChangeOnNextRead changing(path, [&] { c.change(writer.bytes(), path); });
      try {
        drain(check, 4096);
        ADD_FAILURE() << c.name << ": the file was handed out whole";
      } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), changedMessage(path)) << c.name;
      }
      EXPECT_TRUE(changing.wait()) << c.name << ": the file was not read again";
    }
  }
}

TEST(ContentCheck, ALeaseHeldFromOpeningToTheLastByteSparesTheSecondRead) {
  // A lease still held proves that no one wrote meanwhile, and the file is read once. Without one (in
  // a build without leases, always), or once a writer has asked for the file, it is read a second
  // time; such a file that did not change still passes.
  constexpr std::size_t size = 16u << 20;
  TempDir dir;
  struct Case {
    std::string name;
    bool withLeases;
    std::function<void(const std::string& path)> meanwhile;
    int reads;
  };
  for (const Case& c : std::vector<Case>{
           {"no one else", true, [](const std::string&) {}, testing::buildTakesLeases ? 1 : 2},
           {"without leases", false, [](const std::string&) {}, 2},
           {"opened for writing, left alone", true, [](const std::string& path) {
              int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
              ASSERT_GE(fd, 0);
              ::close(fd);
            }, 2}}) {
    ReadLeases leases;
    std::string path = dir.write("f", std::string(size, 'a'));
    ageFile(path);
    ContentCheck check = checkOf(path, c.withLeases ? &leases : nullptr);
    if (testing::buildTakesLeases && !testing::leasesTakenAt(path)) GTEST_SKIP() << testing::noLeases;
    std::uint64_t before = testing::bytesReadBy("self");
    std::string buffer(1 << 20, '\0');
    ASSERT_EQ(check.read(buffer.data(), buffer.size()), buffer.size());
    c.meanwhile(path);
    ASSERT_NO_THROW(drain(check, 1 << 20)) << c.name;
    double reads = static_cast<double>(testing::bytesReadBy("self") - before) / size;
    EXPECT_GE(reads, c.reads) << c.name;
    EXPECT_LT(reads, c.reads + 0.5) << c.name;
  }
}

TEST(ContentCheck, AFileRenamedOrRemovedWhileSentIsSentAsOpened) {
  // Neither touches the content: the open file still holds what it held.
  TempDir dir;
  for (const FileChange& c : std::vector<FileChange>{
           {"renamed", [&dir](const std::string& path) { ASSERT_EQ(::rename(path.c_str(), (dir.path() + "/moved").c_str()), 0); }},
           {"removed", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }},
           {"replaced by a new file", [&dir](const std::string& path) {
              std::string next = dir.write("next", std::string(100000, 'y'));
              ASSERT_EQ(::rename(next.c_str(), path.c_str()), 0);
            }}}) {
    std::string content = std::string(50000, 'a') + std::string(50000, 'b');
    std::string path = dir.write("f", content);
    ageFile(path);
    ContentCheck check = checkOf(path);
    std::string buffer(4096, '\0');
    std::string produced(buffer.data(), check.read(buffer.data(), buffer.size()));
    pastTick();   // so that the change time does move
    c.change(path);
    ASSERT_NO_THROW(produced += drain(check, 4096)) << c.name;
    EXPECT_TRUE(produced == content) << c.name;
  }
}

}  // namespace
}  // namespace lomars
