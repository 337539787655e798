#include "storage/form_request.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "errors.h"
#include "loopback/temp_dir.h"
#include "storage/file/read_lease.h"
#include "support/change_on_next_read.h"
#include "support/lease_filesystem.h"
#include "support/run_tool.h"
#include "support/shared_mapping.h"

namespace lomars {
namespace {

using testing::TempDir;

std::string drain(BodyStream& body, std::size_t block = 7) {
  std::string out;
  std::string buffer(block, '\0');
  while (std::size_t n = body.read(buffer.data(), buffer.size())) out.append(buffer.data(), n);
  return out;
}

// The request the tool sends for one file: the cacheControl field, then the file.
FormRequest toolRequest(const std::string& localPath, const std::string& filename,
                        MediaDescriptor type, ReadLeases* leases = nullptr) {
  auto file = std::make_shared<const OpenFile>(OpenFile::open(localPath, leases));
  FormRequest request("POST", "https://example.test/storage/v1/object/lomar/x");
  request.files.push_back(FilePart{"", filename, std::move(type), file->size(), file});
  request.fields.emplace_back("cacheControl", "3600");
  return request;
}

TEST(FormRequest, BodyHasTheExactMultipartLayout) {
  TempDir dir;
  std::string content = std::string("line one\r\n--not-a-boundary\r\n\0binary\xff", 36);
  std::string path = dir.write("a.png", content);
  FormRequest request = toolRequest(path, "my \"photos\"\n/a.png", MediaDescriptor("image", "png"));
  auto body = request.finalize();
  std::string b = request.boundary();
  std::string expected = "--" + b + "\r\n" +
                         "content-disposition: form-data; name=\"cacheControl\"\r\n\r\n" +
                         "3600\r\n" +
                         "--" + b + "\r\n" +
                         "content-type: image/png\r\n" +
                         "content-disposition: form-data; name=\"\"; filename=\"my %22photos%22%0D%0A/a.png\"\r\n\r\n" +
                         content + "\r\n" +
                         "--" + b + "--\r\n";
  EXPECT_EQ(drain(*body), expected);
  EXPECT_EQ(request.contentLength(), expected.size());
  EXPECT_EQ(request.headers.get("Content-Type"), "multipart/form-data; boundary=" + b);
  EXPECT_TRUE(request.finalized);
}

TEST(FormRequest, ContentLengthFollowsTheFormula) {
  // 359 bytes of framing, plus the media type's text, the encoded filename and the file's bytes.
  TempDir dir;
  struct Case {
    std::string filename;
    std::size_t size;
    MediaDescriptor type;
    std::uint64_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {"a.png", 100, MediaDescriptor("image", "png"), 473},
           {"empty.bin", 0, MediaDescriptor("application", "octet-stream"), 359 + 24 + 9},
           {"é\r\n\".txt", 5, MediaDescriptor("text", "plain"), 359 + 10 + (2 + 6 + 3 + 4) + 5}}) {
    std::string path = dir.write("f", std::string(c.size, 'x'));
    FormRequest request = toolRequest(path, c.filename, c.type);
    EXPECT_EQ(request.contentLength(), c.expected) << c.filename;
    auto body = request.finalize();
    EXPECT_EQ(drain(*body, 4096).size(), c.expected) << c.filename;
  }
}

TEST(FormRequest, RewindProducesTheSameBodyAgain) {
  // A resend starts over from wherever the last pass stopped: at the end, or, for a file large enough
  // to be read again in two halves, part way through it, past its middle.
  TempDir dir;
  for (std::size_t size : {std::size_t{100000}, std::size_t{(16u << 20) + 12345}}) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 % 251);
    FormRequest request = toolRequest(dir.write("a", content), "a", MediaDescriptor("a", "b"));
    auto body = request.finalize();
    std::string first = drain(*body, 65536);
    EXPECT_NE(first.find("\r\n\r\n" + content + "\r\n--"), std::string::npos) << size;
    body->rewind();
    std::string part(size * 3 / 4, '\0');
    ASSERT_EQ(body->read(part.data(), part.size()), part.size());
    body->rewind();
    ASSERT_NO_THROW(EXPECT_EQ(drain(*body, 1000), first) << size) << size;
  }
}

TEST(FormRequest, FinalizeRunsOnce) {
  FormRequest request("PUT", "https://example.test/");
  request.finalize();
  EXPECT_THROW(request.finalize(), std::logic_error);
}

TEST(FormRequest, AFileThatChangesLengthWhileSentFailsTheBody) {
  TempDir dir;
  for (std::string grown : {std::string("short"), std::string(20, 'x')}) {
    std::string path = dir.write("f", std::string(10, 'x'));
    FormRequest request = toolRequest(path, "f", MediaDescriptor("a", "b"));
    auto body = request.finalize();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << grown;
    EXPECT_THROW(drain(*body, 4096), FileError) << grown.size();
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

// Something done to a file's path while its body is being produced.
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

TEST(FormRequest, AFileChangedAtTheSameLengthWhileSentFailsTheBody) {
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
    FormRequest request = toolRequest(path, "f", MediaDescriptor("a", "b"));
    auto body = request.finalize();
    std::string buffer(4096, '\0');
    ASSERT_EQ(body->read(buffer.data(), buffer.size()), buffer.size());
    pastTick();
    c.change(path);
    try {
      drain(*body, 4096);
      ADD_FAILURE() << c.name << ": the body was produced whole";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), path + " changed while it was being sent") << c.name;
    }
  }
}

TEST(FormRequest, TheCheckHoldsOnEveryPass) {
  // A redirect re-reads the body from the start; the second pass must be the file as opened too.
  TempDir dir;
  std::string path = dir.write("f", std::string(100000, 'x'));
  ageFile(path);
  FormRequest request = toolRequest(path, "f", MediaDescriptor("a", "b"));
  auto body = request.finalize();
  drain(*body, 65536);
  rewriteInPlace(path, 'y');
  body->rewind();
  EXPECT_THROW(drain(*body, 65536), FileError);
}

TEST(FormRequest, AFileChangedAfterItsLastByteWentOutFailsTheBody) {
  // The file's last bytes go out and it is read a second time to check them, all in the one call
  // that produces the end of the body; the change lands while that call runs, most often during the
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
    FormRequest request = toolRequest(path, "f", MediaDescriptor("a", "b"));
    auto body = request.finalize();
    // All but the body's last 100 bytes: the file's last 22, then the closing delimiter.
    std::string buffer(1 << 20, '\0');
    for (std::uint64_t left = request.contentLength() - 100; left > 0;) {
      std::size_t n = body->read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
      ASSERT_GT(n, 0u);
      left -= n;
    }
    {
      testing::ChangeOnNextRead changing(path, [&] { c.change(writer.bytes(), path); });
      try {
        drain(*body, 4096);
        ADD_FAILURE() << c.name << ": the body was produced whole";
      } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), path + " changed while it was being sent") << c.name;
      }
      EXPECT_TRUE(changing.wait()) << c.name << ": the file was not read again";
    }
  }
}

TEST(FormRequest, ALeaseHeldFromOpeningToTheLastByteSparesTheSecondRead) {
  // A lease still held proves that no one wrote meanwhile, and the file is read once. Without one, or
  // once a writer has asked for the file, it is read a second time; such a file that did not change
  // still passes.
  constexpr std::size_t size = 16u << 20;
  TempDir dir;
  struct Case {
    std::string name;
    bool withLeases;
    std::function<void(const std::string& path)> meanwhile;
    int reads;
  };
  for (const Case& c : std::vector<Case>{
           {"no one else", true, [](const std::string&) {}, 1},
           {"without leases", false, [](const std::string&) {}, 2},
           {"opened for writing, left alone", true, [](const std::string& path) {
              int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
              ASSERT_GE(fd, 0);
              ::close(fd);
            }, 2}}) {
    ReadLeases leases;
    std::string path = dir.write("f", std::string(size, 'a'));
    ageFile(path);
    FormRequest request = toolRequest(path, "f", MediaDescriptor("a", "b"), c.withLeases ? &leases : nullptr);
    if (!testing::leasesTakenAt(path)) GTEST_SKIP() << "no leases on the temporary folder's filesystem";
    std::uint64_t before = testing::bytesReadBy("self");
    auto body = request.finalize();
    std::string buffer(1 << 20, '\0');
    ASSERT_EQ(body->read(buffer.data(), buffer.size()), buffer.size());
    c.meanwhile(path);
    ASSERT_NO_THROW(drain(*body, 1 << 20)) << c.name;
    double reads = static_cast<double>(testing::bytesReadBy("self") - before) / size;
    EXPECT_GE(reads, c.reads) << c.name;
    EXPECT_LT(reads, c.reads + 0.5) << c.name;
  }
}

TEST(FormRequest, AFileRenamedOrRemovedWhileSentIsSentAsOpened) {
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
    FormRequest request = toolRequest(path, "f", MediaDescriptor("a", "b"));
    auto body = request.finalize();
    std::string buffer(4096, '\0');
    std::string produced(buffer.data(), body->read(buffer.data(), buffer.size()));
    pastTick();   // so that the change time does move
    c.change(path);
    ASSERT_NO_THROW(produced += drain(*body, 4096)) << c.name;
    EXPECT_NE(produced.find("\r\n\r\n" + content + "\r\n--"), std::string::npos) << c.name;
  }
}

TEST(Boundary, HasTheFixedPrefixAndRandomAlphabet) {
  std::regex form("lomars-libcurl-bnd-[+_\\-.0-9A-Za-z]{51}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string b = makeBoundary();
    EXPECT_EQ(b.size(), 70u);
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(EncodeHeaderName, EscapesLineBreaksAndQuotesOnly) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"plain name.txt", "plain name.txt"},
                                         {"a\r\nb", "a%0D%0Ab"},
                                         {"a\rb\nc", "a%0D%0Ab%0D%0Ac"},
                                         {"a\n\rb", "a%0D%0A%0D%0Ab"},
                                         {"say \"hi\"", "say %22hi%22"},
                                         {"100%;é\\", "100%;é\\"}})
    EXPECT_EQ(encodeHeaderName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lomars
