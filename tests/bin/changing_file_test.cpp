// A file that changes while it is being sent never lands as a mix of versions: the run stops before
// the body is complete. One that is renamed or removed meanwhile still lands as it was opened. The
// service here reads slowly, so the file is still being sent when the test changes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "http/header_map.h"
#include "support/change_on_next_read.h"
#include "support/lease_filesystem.h"
#include "support/shared_mapping.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::ToolResult;
using testing::UploadFixture;

constexpr std::size_t fileSize = 16u << 20;

testing::ServerOptions slowReader() {
  testing::ServerOptions options;
  options.bodyBytesPerSecond = 16u << 20;   // 1 s for the file, twice what the socket buffers hold
  options.bodyLimit = 0;
  return options;
}

class ChangingFile : public UploadFixture {
 protected:
  ChangingFile() : UploadFixture(slowReader()) {}

  std::uint64_t declaredLength(const testing::RecordedRequest& request) {
    for (const auto& header : request.headers)
      if (equalsIgnoringCase(header.name, "Content-Length")) return std::stoull(header.value);
    ADD_FAILURE() << "no Content-Length";
    return 0;
  }
};

TEST_F(ChangingFile, RewrittenInPlaceAtTheSameSizeStopsTheRunUnstored) {
  std::string path = file("big.bin", std::string(fileSize, '\0'));
  file("next.txt", "next");
  auto r = runMeanwhile({"big.bin", "next.txt"}, [&] {
    // The tool holds a read lease on the file, where it can: the open waits until the tool gives it
    // up, which it does at once rather than after the system's lease-break-time (45 s by default).
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the writer was kept waiting";
    ASSERT_GE(fd, 0);
    std::string ones(fileSize, '\xff');
    EXPECT_EQ(::pwrite(fd, ones.data(), ones.size(), 0), static_cast<ssize_t>(fileSize));
    ::close(fd);
  });
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "Uploading big.bin\n");
  EXPECT_EQ(r.err, "lomars: big.bin changed while it was being sent\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << "the run stops at the changed file";
  EXPECT_FALSE(requests[0].complete);
  EXPECT_LT(requests[0].bodySize, declaredLength(requests[0])) << "the service must never get a whole body";
  EXPECT_TRUE(server.objectNames().empty());
}

bool sameTimes(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

TEST_F(ChangingFile, RewrittenThroughASharedMappingStopsTheRunUnstored) {
  // A database or an editor writing through a shared mapping: once its pages are dirty, writing them
  // again moves no time stamp until the kernel writes them back, so only the bytes tell.
  if (testing::toolIsWindows())
    GTEST_SKIP() << "a Linux process's mapping is not held off by the Windows tool's share mode, as a Windows "
                    "writer is (WindowsFile tests that one)";
  std::string path = file("big.bin", std::string(fileSize, 'A'));
  file("next.txt", "next");
  testing::SharedMapping writer(path);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  // Once the tool has begun to read the file: a change that lands before its first byte is read is
  // rightly stored whole.
  testing::ChangeOnNextRead changing(path, [&] { std::memset(writer.bytes(), 'B', fileSize); });
  auto r = run({"big.bin", "next.txt"});
  EXPECT_TRUE(changing.wait()) << "the file was never read";
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_TRUE(sameTimes(before, after)) << "the write through the mapping moved the file's times";
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "Uploading big.bin\n");
  EXPECT_EQ(r.err, "lomars: big.bin changed while it was being sent\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << "the run stops at the changed file";
  EXPECT_LT(requests[0].bodySize, declaredLength(requests[0])) << "the service must never get a whole body";
  EXPECT_TRUE(server.objectNames().empty());
}

TEST_F(ChangingFile, OnlyAFileSomeoneMayWriteToIsReadTwice) {
  // The tool holds a read lease on a file that no one has open for writing, and a lease still held
  // at the end shows that no one wrote: the file is read once. One that another program holds open
  // for writing is read a second time to be checked, and lands all the same when it did not change.
  if (testing::toolIsWindows())
    GTEST_SKIP() << "under wine, /proc/PID/io counts wine's own reads as well as the tool's, and a Linux "
                    "writer is not seen by Windows' share modes (WindowsFile tests a Windows one)";
  std::string content(fileSize, '\0');
  for (std::size_t i = 0; i < fileSize; ++i) content[i] = static_cast<char>(i * 7 % 253);
  struct Case {
    std::string name;
    bool heldOpen;
    int reads;
  };
  // A build without leases reads every file twice.
  for (const Case& c : {Case{"no writer", false, testing::buildTakesLeases ? 1 : 2},
                        Case{"open for writing elsewhere", true, 2}}) {
    std::string name = c.heldOpen ? "held.bin" : "alone.bin";
    std::string path = file(name, content);
    if (!c.heldOpen && testing::buildTakesLeases && !testing::leasesTakenAt(path))
      GTEST_SKIP() << testing::noLeases;
    int writer = c.heldOpen ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
    auto r = run({name});
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    auto stored = server.object(name);
    ASSERT_TRUE(stored) << c.name;
    EXPECT_TRUE(*stored == content) << c.name;
    double reads = static_cast<double>(r.bytesRead) / fileSize;
    EXPECT_GE(reads, c.reads) << c.name;
    EXPECT_LT(reads, c.reads + 0.5) << c.name;
  }
}

TEST_F(ChangingFile, RenamedOrRemovedItLandsAsOpened) {
  std::string content;
  for (std::size_t i = 0; content.size() < fileSize; ++i) content += "block " + std::to_string(i) + "\n";
  content.resize(fileSize);
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> change;
  };
  for (const Case& c : std::vector<Case>{
           {"renamed", [&](const std::string& path) { EXPECT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0); }},
           {"removed", [](const std::string& path) { EXPECT_EQ(::unlink(path.c_str()), 0); }},
           {"replaced", [&](const std::string& path) {
              std::string next = file("replaced.next", "a new version");
              EXPECT_EQ(::rename(next.c_str(), path.c_str()), 0);
            }}}) {
    std::string path = file(c.name + ".bin", content);
    auto r = runMeanwhile({c.name + ".bin"}, [&] { c.change(path); });
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
    auto stored = server.object(c.name + ".bin");
    ASSERT_TRUE(stored) << c.name;
    EXPECT_TRUE(*stored == content) << c.name << ": " << stored->size() << " bytes stored";
  }
}

}  // namespace
}  // namespace lomars
