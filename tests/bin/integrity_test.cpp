// Every file lands byte for byte: contents that could confuse a multipart body, sizes around the
// transfer's block boundaries, and one file past 4 GiB.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "support/run_tool.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::UploadFixture;

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t v = generator();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(v >> (8 * k));
  }
  return bytes;
}

class Integrity : public UploadFixture {};

TEST_F(Integrity, ManyContentsAndSizesArriveIntact) {
  std::string allBytes;
  for (int i = 0; i < 256 * 4; ++i) allBytes += static_cast<char>(i);
  std::map<std::string, std::string> files = {
      {"empty", ""},
      {"one", "x"},
      {"all-bytes.bin", allBytes},
      {"crlf.txt", "a\r\nb\r\n\r\n--\r\n\n\r"},
      {"looks-like-a-boundary.txt", "\r\n--lomars-libcurl-bnd-AAAA\r\ncontent-type: text/plain\r\n\r\n--lomars-libcurl-bnd---\r\n"},
      {"nested/deeper/file.json", "{\"a\": 1}"},
  };
  for (std::size_t size : {65535u, 65536u, 65537u, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 5u << 20})
    files["sized-" + std::to_string(size)] = randomBytes(size, static_cast<unsigned>(size));

  std::vector<std::string> args;
  for (const auto& [name, bytes] : files) {
    file(name, bytes);
    args.push_back(name);
  }
  auto r = run(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& [name, bytes] : files) {
    auto stored = server.object(name);
    ASSERT_TRUE(stored) << name;
    EXPECT_TRUE(*stored == bytes) << name << ": " << stored->size() << " bytes stored, " << bytes.size() << " sent";
  }
  EXPECT_EQ(server.connections(), 1) << "one run, one connection";
}

TEST_F(Integrity, FilesReportedEmptyAreSentWithWhatTheyHold) {
  // /proc makes its files up as they are read and reports their size as 0; /proc/self is the tool.
  if (testing::toolIsWindows())
    GTEST_SKIP() << "files made up as they are read are Linux's; and under wine /proc/self is the wine "
                    "server, not the tool";
  std::ifstream version("/proc/version", std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(symlink("/proc/version", (dir.path() + "/version.txt").c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/status", (dir.path() + "/status.txt").c_str()), 0);
  file("empty.txt", "");
  auto r = run({"version.txt", "status.txt", "empty.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(server.object("version.txt"), expected);
  auto status = server.object("status.txt");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->rfind("Name:\tlomars\n", 0), 0u) << *status;
  EXPECT_NE(status->find("\nPid:\t"), std::string::npos) << *status;
  EXPECT_EQ(server.object("empty.txt"), "");
}

// sysfs reports 4096 bytes for each of its files, whatever they hold; proc 0. Both are stored with
// what reading them gives (files whose content doesn't change while the test runs).
TEST_F(Integrity, KernelFilesAreSentWithWhatTheyHoldWhateverSizeTheyReport) {
#if defined(LOMARS_PLATFORM_POSIX)
  GTEST_SKIP() << "the POSIX build has no filesystem types to tell sysfs by: a file reporting 4096 bytes is "
                  "taken at its word";
#endif
  if (testing::toolIsWindows())
    GTEST_SKIP() << "the Windows tool knows no filesystem types to tell sysfs by: a file reporting 4096 bytes "
                    "is taken at its word";
  struct statfs filesystem {};
  if (::statfs("/sys/class/net/lo/mtu", &filesystem) != 0 || filesystem.f_type != 0x62656572)
    GTEST_SKIP() << "no sysfs at /sys";
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"mtu.txt", "/sys/class/net/lo/mtu"}, {"address.txt", "/sys/class/net/lo/address"},
      {"type.txt", "/sys/class/net/lo/type"}, {"ostype.txt", "/proc/sys/kernel/ostype"}};
  std::vector<std::string> names;
  for (const auto& [name, source] : sources) {
    ASSERT_EQ(symlink(source.c_str(), (dir.path() + "/" + name).c_str()), 0) << source;
    names.push_back(name);
  }
  auto r = run(names);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const auto& [name, source] : sources) {
    std::ifstream stream(source, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty()) << source;
    EXPECT_EQ(server.object(name), expected) << source;
  }
}

testing::ServerOptions hashingServer() {
  testing::ServerOptions options;
  options.keepDigests = true;
  options.bodyLimit = 0;
  return options;
}

// Past 4 GiB, where a length or an offset cut to 32 bits would lose or wrap bytes. The file is sparse
// and the service only hashes what it receives, so neither side holds the content.
class HugeIntegrity : public UploadFixture {
 protected:
  HugeIntegrity() : UploadFixture(hashingServer()) {}
};

std::string sha256Of(const std::string& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(in.gcount()));
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), value, &length);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", value[i]);
    hex += pair;
  }
  return hex;
}

TEST_F(HugeIntegrity, SparseFilePastFourGibArrivesIntact) {
  // Under an emulator the tool reads, hashes and encrypts some 6 MB a second, and 4 GiB would take
  // over ten minutes: there the file ends past 64 MiB instead, with the same marks at the same
  // fractions. The 32-bit edges themselves are checked by the native run, on the same code: another
  // 64-bit architecture has the same widths. The Windows tool under wine sends some 15 MB a second
  // (each socket call goes through wine's server), so it gets the smaller file too; the Windows
  // layer's own tests read past 4 GiB (tests/platform/windows/large_file_test.cpp).
  const bool slowTool = testing::underEmulation() || testing::toolIsWindows();
  const std::uint64_t edge = slowTool ? std::uint64_t{1} << 26 : std::uint64_t{1} << 32;
  const std::uint64_t size = edge + 4099;
  std::string path = file("huge.bin", "");
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  // Distinct bytes on both sides of the 2 GiB and 4 GiB edges, and at both ends.
  const std::uint64_t edges[] = {0, edge / 2 - 1, edge / 2, edge - 1, edge, size - 1};
  char mark = 'A';
  for (std::uint64_t offset : edges) {
    EXPECT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(offset)), 1);
    ++mark;
  }
  ::close(fd);

  auto r = run({"huge.bin"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto stored = server.objectDigest("huge.bin");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size, size);
  EXPECT_EQ(stored->sha256, sha256Of(path));
}

}  // namespace
}  // namespace lomars
