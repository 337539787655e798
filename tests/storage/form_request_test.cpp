/*
 * Builds multipart requests, reads the finished body back through BodyStream and compares it byte
 * for byte, or by length, with what is expected. toolRequest makes a request from a file on disk,
 * finalize turns it into a body and sets the boundary, headers and contentLength, and drain reads
 * the body to its end. Further tests cover rewinding for a resend, the form of the boundary, and
 * the escaping of filenames.
 */
#include "storage/form_request.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "loopback/temp_dir.h"

namespace lomars {
namespace {

using testing::TempDir;

// A read of 0 bytes marks the end and stops the loop. The default block of 7 is shorter than a
// boundary or header line, so those are cut across several reads.
std::string drain(BodyStream& body, std::size_t block = 7) {
  std::string out;
  std::string buffer(block, '\0');
  while (std::size_t n = body.read(buffer.data(), buffer.size())) out.append(buffer.data(), n);
  return out;
}

// The request the tool sends for one file: the cacheControl field, then the file.
FormRequest toolRequest(const std::string& localPath, const std::string& filename,
                        MediaDescriptor type) {
  auto file = std::make_shared<const OpenFile>(OpenFile::open(localPath));
  FormRequest request("POST", "https://example.test/storage/v1/object/lomar/x");
  // The file is added before the field, yet the expected body has the field first: the layout does
  // not follow the order of these two statements.
  request.files.push_back(FilePart{filename, std::move(type), file});
  request.fields.emplace_back("cacheControl", "3600");
  return request;
}

TEST(FormRequest, BodyHasTheExactMultipartLayout) {
  TempDir dir;
  // The explicit length keeps the NUL from ending the string early: 10 + 18 + 1 + 6 + 1 = 36
  // bytes.
  std::string content = std::string("line one\r\n--not-a-boundary\r\n\0binary\xff", 36);
  std::string path = dir.write("a.png", content);
  FormRequest request = toolRequest(path, "my \"photos\"\n/a.png", MediaDescriptor("image", "png"));
  BodyStream& body = request.finalize();
  std::string b = request.boundary();
  std::string expected = "--" + b + "\r\n" +
                         "content-disposition: form-data; name=\"cacheControl\"\r\n\r\n" +
                         "3600\r\n" +
                         "--" + b + "\r\n" +
                         "content-type: image/png\r\n" +
                         "content-disposition: form-data; name=\"\"; filename=\"my %22photos%22%0D%0A/a.png\"\r\n\r\n" +
                         content + "\r\n" +
                         "--" + b + "--\r\n";
  EXPECT_EQ(drain(body), expected);
  // The length is set by finalize, before the body is read, so it has to be computed from the
  // parts and must agree with what they produce.
  EXPECT_EQ(request.contentLength, expected.size());
  EXPECT_EQ(request.headers.get("Content-Type"), "multipart/form-data; boundary=" + b);
  EXPECT_TRUE(request.finalized());
  EXPECT_EQ(request.body, &body);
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
  // First row: 359 + 9 for image/png + 5 for a.png + 100 = 473. In the third, é counts as its 2
  // UTF-8 bytes, the line break as the 6 of %0D%0A and the quote as the 3 of %22.
  for (const Case& c : std::vector<Case>{
           {"a.png", 100, MediaDescriptor("image", "png"), 473},
           {"empty.bin", 0, MediaDescriptor("application", "octet-stream"), 359 + 24 + 9},
           {"é\r\n\".txt", 5, MediaDescriptor("text", "plain"), 359 + 10 + (2 + 6 + 3 + 4) + 5}}) {
    std::string path = dir.write("f", std::string(c.size, 'x'));
    FormRequest request = toolRequest(path, c.filename, c.type);
    BodyStream& body = request.finalize();
    EXPECT_EQ(request.contentLength, c.expected) << c.filename;
    EXPECT_EQ(drain(body, 4096).size(), c.expected) << c.filename;
  }
}

TEST(FormRequest, RewindProducesTheSameBodyAgain) {
  // A resend starts over from wherever the last pass stopped: at the end, or part way through the file.
  TempDir dir;
  std::string content(100000, '\0');
  // The pattern repeats every 251 bytes, which divides neither 1000 nor 65536, so a block skipped
  // or served twice would not line up with the content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 251);
  FormRequest request = toolRequest(dir.write("a", content), "a", MediaDescriptor("a", "b"));
  BodyStream& body = request.finalize();
  std::string first = drain(body, 65536);
  EXPECT_NE(first.find("\r\n\r\n" + content + "\r\n--"), std::string::npos);
  body.rewind();
  std::string part(content.size() * 3 / 4, '\0');
  // A single read has to fill all 75000 bytes, passing from the framing into the file and stopping
  // inside its 100000.
  ASSERT_EQ(body.read(part.data(), part.size()), part.size());
  body.rewind();
  ASSERT_NO_THROW(EXPECT_EQ(drain(body, 1000), first));
}

TEST(FormRequest, FinalizeRunsOnce) {
  FormRequest request("PUT", "https://example.test/");
  request.finalize();
  EXPECT_THROW(request.finalize(), std::logic_error);
}

TEST(Boundary, HasTheFixedPrefixAndRandomAlphabet) {
  std::regex form("lomars-libcurl-bnd-[+_\\-.0-9A-Za-z]{51}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string b = makeBoundary();
    // 19 characters of prefix and 51 random ones. The boundary appears three times in a body with
    // one field and one file, so 210 of the 359 framing bytes above depend on this length.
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
  // CR LF is one break and becomes one %0D%0A, a lone CR or LF becomes the same, and LF CR counts
  // as two breaks. Percent signs, semicolons and backslashes pass through as they are.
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
