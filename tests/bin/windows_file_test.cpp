// What the Windows tool does with files that only Windows has a say in: writers kept out by the
// share mode while a file is sent, a writer that was there first (the file is then read again, and a
// change seen), and paths in UTF-16 with either separator. Another Windows program plays the writer
// (tests/windows/file_holder.cpp): share modes hold between Windows programs alone, so a Linux
// writer would prove nothing. Skipped unless the tool under test is the Windows one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <future>
#include <sstream>

#include "http/header_map.h"
#include "support/tool_system.h"
#include "support/upload_fixture.h"
#include "support/windows_helper.h"

namespace lomars {
namespace {

using testing::ToolResult;
using testing::UploadFixture;

constexpr std::size_t fileSize = 16u << 20;

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 253);
  return bytes;
}

testing::ServerOptions slowReader() {
  testing::ServerOptions options;
  options.bodyBytesPerSecond = 4u << 20;   // 4 s for the file: time for a wine program to start meanwhile
  options.bodyLimit = 0;
  return options;
}

void skipUnlessWindows() {
  if (!testing::toolIsWindows()) GTEST_SKIP() << "the tool under test is not the Windows one";
  if (testing::fileHolderCommand().empty()) FAIL() << "LOMARS_TEST_FILE_HOLDER names no helper to run under wine";
}

class WindowsFile : public UploadFixture {
 protected:
  WindowsFile() : UploadFixture(slowReader()) {}
  void SetUp() override { skipUnlessWindows(); }
};

TEST_F(WindowsFile, AWriterIsRefusedWhileTheFileIsSentAndItArrivesWhole) {
  const std::string content = patterned(fileSize);
  std::string path = file("big.bin", content);
  testing::HelperResult writer;
  auto r = runMeanwhile({"big.bin"}, [&] { writer = testing::runFileHolder({"try-write", path}); });
  EXPECT_EQ(writer.out, "sharing violation\n");
  EXPECT_EQ(writer.status, 3);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto stored = server.object("big.bin");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored == content) << stored->size() << " bytes stored";
  // The refusal was the tool's: once it has ended, the same writer gets in.
  writer = testing::runFileHolder({"try-write", path});
  EXPECT_EQ(writer.out, "opened\n");
  EXPECT_EQ(writer.status, 0);
}

TEST_F(WindowsFile, HeldOpenForWritingElsewhereItIsSentWhole) {
  const std::string content = patterned(1u << 20);
  std::string path = file("held.bin", content);
  testing::FileHolderSession holder({"hold", path});
  ASSERT_EQ(holder.readLine(), "held");
  auto r = run({"held.bin"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto stored = server.object("held.bin");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored == content) << stored->size() << " bytes stored";
  EXPECT_EQ(holder.finish(), 0);
}

TEST_F(WindowsFile, ChangedInPlaceByTheHolderWithItsTimesKeptStopsTheRunUnstored) {
  // The holder writes through its own handle and sets the times back: only the bytes tell, and
  // only a second read of the file can see them.
  std::string path = file("big.bin", patterned(fileSize));
  file("next.txt", "next");
  testing::FileHolderSession holder({"hold", path});
  ASSERT_EQ(holder.readLine(), "held");
  auto r = runMeanwhile({"big.bin", "next.txt"}, [&] {
    holder.writeLine("change");
    EXPECT_EQ(holder.readLine(), "changed");
  });
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "Uploading big.bin\n");
  EXPECT_EQ(r.err, "lomars: big.bin changed while it was being sent\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u) << "the run stops at the changed file";
  EXPECT_FALSE(requests[0].complete) << "the service must never get a whole body";
  EXPECT_TRUE(server.objectNames().empty());
}

class WindowsPath : public UploadFixture {
 protected:
  void SetUp() override { skipUnlessWindows(); }
};

// Wine hands the program its command line and working folder, and names files on Linux, in the
// locale's encoding.
const std::map<std::string, std::optional<std::string>> utf8Locale{{"LC_ALL", "C.UTF-8"}};

TEST_F(WindowsPath, BackslashesSeparateFoldersAndNonAsciiFoldersAreFound) {
  // Run from a folder named in Chinese characters under an accented one (é/日本), which the tool must
  // name to Windows in UTF-16; the object names stay ASCII, which the service accepts.
  const std::string folder = "\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac";
  struct Case {
    std::string argument;  // as given on the command line
    std::string object;    // the object it must land as, and the file's path below the folder
  };
  const std::vector<Case> cases{{"a.txt", "a.txt"},
                                {"sub\\b.txt", "sub/b.txt"},
                                {"sub\\deeper\\c d.bin", "sub/deeper/c d.bin"},
                                {"sub/deeper\\e.bin", "sub/deeper/e.bin"}};
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    file(folder + "/" + cases[i].object, cases[i].object + std::string(70000 * i, static_cast<char>(0xf0 + i)));
    arguments.push_back(cases[i].argument);
  }
  auto r = testing::runTool(arguments, [&] {
    auto settings = settingsFor(server.baseUrl(), server.caFile());
    settings.insert(utf8Locale.begin(), utf8Locale.end());
    return settings;
  }(), dir.path() + "/" + folder);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(server.objectNames().size(), cases.size()) << r.out << r.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto stored = server.object(cases[i].object);
    ASSERT_TRUE(stored) << cases[i].argument;
    EXPECT_TRUE(*stored == cases[i].object + std::string(70000 * i, static_cast<char>(0xf0 + i)))
        << cases[i].argument << ": " << stored->size() << " bytes stored";
  }
}

TEST_F(WindowsPath, NonAsciiFileNamesAreReadAndReachTheServiceAsWritten) {
  // The service refuses names outside ASCII, and says the name it got: the file was opened (else
  // the tool could not have sent it), and its name went out in UTF-8 as it came in, one character
  // past the Basic Multilingual Plane (a UTF-16 surrogate pair) included.
  const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac.txt";          // 日本.txt
  const std::string camera = "\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7.png";  // été 📷.png
  file(japanese, "j");
  file(camera, "c");
  auto r = run({japanese, camera}, utf8Locale);
  EXPECT_EQ(r.out, "Uploading " + japanese + "\nInvalid key: " + japanese + "\nUploading " + camera +
                       "\nInvalid key: " + camera + "\nPositional arguments: [" + japanese + ", " + camera +
                       "]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/storage/v1/object/lomar/%E6%97%A5%E6%9C%AC.txt");
}

TEST_F(WindowsPath, ACaFileInAFolderOfAnyLettersIsReadAndOneMissingIsNamed) {
  // libcurl on Schannel opens a CA file by a name in the ANSI code page, where "Ж" can't be written
  // and "ü" is other bytes than UTF-8's: the tool reads the file itself.
  const std::string folder = "J\xc3\xbcrgen \xd0\x96";  // Jürgen Ж
  std::ifstream authority(server.caFile(), std::ios::binary);
  std::ostringstream pem;
  pem << authority.rdbuf();
  const std::string caFile = file(folder + "/ca.pem", pem.str());
  file("a.txt", "a");
  auto r = run({"a.txt"}, {{"SSL_CERT_FILE", caFile}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(server.object("a.txt"), "a");

  const std::string missing = dir.path() + "/" + folder + "/missing.pem";
  r = run({"a.txt"}, {{"SSL_CERT_FILE", missing}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(r.err, "lomars: SSL_CERT_FILE: cannot read " + missing + ": No such file or directory\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(server.requests().size(), 1u) << "nothing sent without the authorities named";
}

class WindowsWildcards : public UploadFixture {
 protected:
  void SetUp() override {
    skipUnlessWindows();
    if (IsSkipped() || HasFatalFailure()) return;
    if (testing::windowsToolProgram().empty()) FAIL() << "LOMARS_TEST_WINDOWS_TOOL names no program";
    file("dist/b.png", "b");
    file("dist/a.PNG", "a");
    file("dist/c.txt", "c");
    file("dist/.hidden.png", "h");
    file("dist/sub/d.png", "d");
  }
};

// What npm runs on Windows (`"upload": "lomars -- dist/*.png"` through cmd.exe, which expands
// nothing): the tool expands the pattern itself, as a shell does on Linux.
TEST_F(WindowsWildcards, APatternIsExpandedByTheToolAsAShellWouldOnLinux) {
  struct Case {
    std::vector<std::string> arguments;
    std::string uploading;                 // the paths, in the order sent
    std::vector<std::string> objects;      // all the bucket holds afterwards
  };
  const std::vector<Case> cases{
      {{"--", "dist/*.png"}, "dist/a.PNG dist/b.png", {"dist/a.PNG", "dist/b.png"}},
      {{"dist\\*\\*.png"}, "dist\\sub\\d.png", {"dist/a.PNG", "dist/b.png", "dist/sub/d.png"}},
      {{"dist/?.txt", "dist/.h*"}, "dist/c.txt dist/.hidden.png",
       {"dist/.hidden.png", "dist/a.PNG", "dist/b.png", "dist/c.txt", "dist/sub/d.png"}}};
  for (const Case& c : cases) {
    auto r = run(c.arguments);
    std::string uploading, listed;
    for (std::size_t at = 0, end = 0; at < c.uploading.size(); at = end + 1) {
      end = std::min(c.uploading.find(' ', at), c.uploading.size());
      uploading += "Uploading " + c.uploading.substr(at, end - at) + "\n";
      listed += (listed.empty() ? "" : ", ") + c.uploading.substr(at, end - at);
    }
    EXPECT_EQ(r.out, uploading + "Positional arguments: [" + listed + "]\nDone\n") << c.arguments.back();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0) << c.arguments.back();
    EXPECT_EQ(server.objectNames(), c.objects) << c.arguments.back();
  }
  EXPECT_EQ(server.object("dist/sub/d.png"), "d");
}

TEST_F(WindowsWildcards, AQuotedPatternOrOneThatMatchesNothingStaysAsWritten) {
  // The same pattern unquoted on the same kind of command line is expanded: the quotes keep it whole.
  auto r = testing::runWindowsCommandLine("-- dist/*.png", settingsFor(server.baseUrl(), server.caFile()), dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(server.objectNames(), (std::vector<std::string>{"dist/a.PNG", "dist/b.png"}));
  for (const char* line : {"-- \"dist/*.png\"", "-- dist/*.gif"}) {
    r = testing::runWindowsCommandLine(line, settingsFor(server.baseUrl(), server.caFile()), dir.path());
    const std::string written = std::string(line).find('"') == std::string::npos ? "dist/*.gif" : "dist/*.png";
    EXPECT_EQ(r.out, "Uploading " + written + "\n");
    EXPECT_EQ(r.err.rfind("lomars: cannot read " + written + ": ", 0), 0u) << line << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.status, 2) << line;
  }
  EXPECT_EQ(server.requests().size(), 2u) << "nothing sent for the paths never found";
}

}  // namespace
}  // namespace lomars
