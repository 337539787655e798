// The lines an upload run prints for each outcome, and the exit status it ends with, through the built
// tool against a loopback service.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/tool_system.h"
#include "support/upload_fixture.h"

namespace lomars {
namespace {

using testing::Answer;
using testing::UploadFixture;

const std::string json = "application/json; charset=utf-8";

// The HTTP status is 400 whatever statusCode the body carries, so a test using this shows how the
// tool reads the body.
Answer refusal(const std::string& body) { return Answer{400, json, body, {}}; }
// The "error" field is what sends the tool on to an update; the tests below vary the letter case
// of that field and the status around it.
const std::string duplicate =
    R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists","code":"KeyAlreadyExists"})";

class UploadRun : public UploadFixture {};

TEST_F(UploadRun, FirstRunCreatesSecondRunUpdates) {
  file("a.txt", "first a");
  file("docs/report.pdf", "%PDF-1.7 first");
  // The flag stands between the paths to show that its place doesn't matter: it adds the verbose
  // line and is left out of the positionals.
  auto r = run({"a.txt", "-v", "docs/report.pdf"});
  EXPECT_EQ(r.out,
            "Uploading a.txt\nUploading docs/report.pdf\n"
            "Positional arguments: [a.txt, docs/report.pdf]\n"
            "[VERBOSE] All arguments: [a.txt, -v, docs/report.pdf]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(server.object("a.txt"), "first a");
  EXPECT_EQ(server.objectType("docs/report.pdf"), "application/pdf");

  // The server still holds the objects of the first run, so both creations are now refused and
  // followed by updates. The new text differs from the old, so the check of the object's content
  // proves that it was replaced.
  file("a.txt", "second a, longer than the first");
  r = run({"a.txt", "docs/report.pdf"});
  EXPECT_EQ(r.out,
            "Uploading a.txt\nFile exists, updating a.txt instead\n"
            "Uploading docs/report.pdf\nFile exists, updating docs/report.pdf instead\n"
            "Positional arguments: [a.txt, docs/report.pdf]\nDone\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(server.object("a.txt"), "second a, longer than the first");
}

TEST_F(UploadRun, RefusalsArePrintedAndTheRunGoesOnWithStatusOne) {
  file("a.txt", "a");
  file("b.txt", "b");
  // In each row requestsForA equals the number of queued answers. A surplus answer would be left
  // for b.txt and upset its expected lines.
  struct Case {
    std::string name;
    std::vector<Answer> answers;  // for a.txt; b.txt gets the real service
    std::string linesForA;
    std::size_t requestsForA;
  };
  // The line printed for a refusal is the body's message if it has one, the whole object if it is
  // JSON without a message, and the body's text if it isn't JSON.
  for (const Case& c : std::vector<Case>{
           {"update refused too",
            {refusal(duplicate),
             refusal(R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})")},
            "File exists, updating a.txt instead\nnew row violates row-level security policy\n", 2},
           {"update refused with Duplicate again",
            {refusal(duplicate), refusal(duplicate)},
            "File exists, updating a.txt instead\nThe resource already exists\n", 2},
           {"duplicate in other letter case is no duplicate",
            {refusal(R"({"statusCode":"409","error":"duplicate","message":"exists"})")}, "exists\n", 1},
           {"no error kind",
            {refusal(R"({"statusCode":"413","message":"The object exceeded the maximum allowed size"})")},
            "The object exceeded the maximum allowed size\n", 1},
           {"no message: the object is shown",
            {refusal(R"({"error":"Bucket not found"})")}, "{error: Bucket not found}\n", 1},
           {"not JSON", {Answer{500, "text/plain", "upstream connect error", {}}}, "upstream connect error\n", 1}}) {
    server.putObject("b.txt", "old");  // so b.txt takes the update path every time
    // One server serves all the rows and its request list keeps growing, so each row compares the
    // difference from this count.
    std::size_t before = server.requests().size();
    server.queueAnswers(c.answers);
    auto r = run({"a.txt", "b.txt"});
    EXPECT_EQ(r.out, "Uploading a.txt\n" + c.linesForA +
                         "Uploading b.txt\nFile exists, updating b.txt instead\n"
                         "Positional arguments: [a.txt, b.txt]\nDone\n")
        << c.name;
    // One refused file is enough for status 1, even though b.txt after it succeeds.
    EXPECT_EQ(r.status, 1) << c.name;
    // The 2 are b.txt's own requests, the refused creation and the update. The first row thus
    // expects 2 + 2 = 4.
    EXPECT_EQ(server.requests().size() - before, c.requestsForA + 2) << c.name;
    EXPECT_EQ(server.object("b.txt"), "b") << c.name;
  }
}

TEST_F(UploadRun, DuplicateLeadsToUpdateWhateverTheStatus) {
  file("a.txt", "a");
  // Neither the HTTP status 500 nor the "200" in the body suggests a duplicate; only the error
  // field does. This single answer is used up by the first request, so the update gets the
  // service's normal reply.
  server.queueAnswers({Answer{500, json, R"({"statusCode":"200","error":"Duplicate","message":"odd"})", {}}});
  auto r = run({"a.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\nFile exists, updating a.txt instead\nPositional arguments: [a.txt]\nDone\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(server.requests().back().method, "PUT");
}

// Repeated paths are not merged: the first upload creates the object, and the second then meets it
// as a duplicate within the same run.
TEST_F(UploadRun, SamePathTwiceIsHandledTwice) {
  file("a.txt", "a");
  auto r = run({"a.txt", "a.txt"});
  EXPECT_EQ(r.out,
            "Uploading a.txt\nUploading a.txt\nFile exists, updating a.txt instead\n"
            "Positional arguments: [a.txt, a.txt]\nDone\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(UploadRun, ServiceRefusalsOfNames) {
  // The service refuses some characters in names; the refusal is reported, never a silent rename. The
  // name on the command line is the user's own and printed as it is; the service's words are one line.
  if (testing::toolIsWindows()) GTEST_SKIP() << "a Windows file name can't hold '\"' or a line break";
  file("100%.txt", "p");
  file("a#1", "h");
  file("r\xc3\xa9sum\xc3\xa9.txt", "r");
  file("say \"hi\".txt", "q");
  file("two\nlines", "n");
  auto r = run({"100%.txt", "a#1", "r\xc3\xa9sum\xc3\xa9.txt", "say \"hi\".txt", "two\nlines"});
  // The line break shows both treatments: it is printed raw in the "Uploading" line and in the
  // list, but as \<0A> in the service's message.
  EXPECT_EQ(r.out,
            "Uploading 100%.txt\nInvalid key: 100%.txt\n"
            "Uploading a#1\nInvalid key: a#1\n"
            "Uploading r\xc3\xa9sum\xc3\xa9.txt\nInvalid key: r\xc3\xa9sum\xc3\xa9.txt\n"
            "Uploading say \"hi\".txt\nInvalid key: say \"hi\".txt\n"
            "Uploading two\nlines\nInvalid key: two\\<0A>lines\n"
            "Positional arguments: [100%.txt, a#1, r\xc3\xa9sum\xc3\xa9.txt, say \"hi\".txt, two\nlines]\nDone\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(server.objectNames().empty());
}

TEST_F(UploadRun, PathsThatClimbOutOfTheBucketAreRefusedLocally) {
  // Besides its content, this file provides the directory in/, which must exist for in/../y.png to
  // be opened.
  file("in/x.png", "x");
  file("y.png", "y");
  // What counts is where the segments end up, not whether ".." occurs: in/../../x.png goes down
  // one level and up two, so it is refused, while in/../y.png comes back to the top and is named
  // y.png. The last path reduces to that same name, hence its update and the single object at the
  // end.
  auto r = run({"../x.png", "in/../../x.png", "in/../y.png", "./y.png"});
  EXPECT_EQ(r.out,
            "Uploading ../x.png\nRefusing ../x.png: its \"..\" segments climb out of the bucket\n"
            "Uploading in/../../x.png\nRefusing in/../../x.png: its \"..\" segments climb out of the bucket\n"
            "Uploading in/../y.png\n"
            "Uploading ./y.png\nFile exists, updating ./y.png instead\n"
            "Positional arguments: [../x.png, in/../../x.png, in/../y.png, ./y.png]\nDone\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(server.objectNames(), std::vector<std::string>{"y.png"});
}

TEST_F(UploadRun, ParentSegmentsThroughASymbolicLinkAreRefusedLocally) {
  // The kernel takes "link/.." after following the link, so these paths open files under far/, while
  // their names drop "link/.." and say the files here.
  if (testing::toolIsWindows())
    GTEST_SKIP() << "Windows takes \"..\" by the path's text before any link is followed: link/../b.png is b.png";
  // The .keep files only bring their directories into being: far/inner as the link's target, and
  // real as an ordinary directory, through which ".." leads back here.
  file("far/inner/.keep", "");
  file("far/b.png", "far b");
  // There is no gone.png in the top directory, so this covers a name that leads to no file at all,
  // which is refused like one that leads to a different file.
  file("far/gone.png", "far gone");
  file("far/same.png", "far same");
  file("b.png", "local b");
  file("real/.keep", "");
  ASSERT_EQ(symlink("far/inner", (dir.path() + "/link").c_str()), 0);
  // With this link, link/../same.png and same.png both end at far/same.png. Name and opened file
  // agree, so the upload is allowed.
  ASSERT_EQ(symlink("far/same.png", (dir.path() + "/same.png").c_str()), 0);
  const std::string absolute = dir.path() + "/link/../b.png";
  auto r = run({"link/../b.png", "link/../gone.png", absolute, "link/../same.png", "real/../b.png"});
  EXPECT_EQ(r.out,
            "Uploading link/../b.png\nRefusing link/../b.png: its \"..\" segments lead to another file than b.png\n"
            "Uploading link/../gone.png\n"
            "Refusing link/../gone.png: its \"..\" segments lead to another file than gone.png\n"
            "Uploading " + absolute + "\nRefusing " + absolute + ": its \"..\" segments lead to another file than " +
                dir.path() + "/b.png\n"
                // Here the name leads to the very file opened, through a link of its own.
                "Uploading link/../same.png\n"
                "Uploading real/../b.png\n"
                "Positional arguments: [link/../b.png, link/../gone.png, " + absolute +
                ", link/../same.png, real/../b.png]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  // The two requests are the creations of same.png and b.png, the latter through real/../b.png.
  EXPECT_EQ(server.requests().size(), 2u) << "nothing is sent for a refused path";
  EXPECT_EQ(server.object("b.png"), "local b");
  EXPECT_EQ(server.object("same.png"), "far same");
  EXPECT_FALSE(server.object("gone.png"));
}

TEST_F(UploadRun, ParentSegmentsMisleadingOnlyAtTheUpdateAreRefusedAndTheRunGoesOn) {
  // The first try opens b.txt here; by the time the service says it exists, the link points
  // elsewhere, so the update would open far/b.txt under the name b.txt.
  if (testing::toolIsWindows())
    GTEST_SKIP() << "Windows takes \"..\" by the path's text before any link is followed: link/../b.png is b.png";
  file("b.txt", "local b");
  file("near/.keep", "");
  file("far/inner/.keep", "");
  file("far/b.txt", "far b");
  file("c.txt", "c");
  const std::string link = dir.path() + "/link";
  // While the link points to near, link/.. is the top directory and the path passes the check.
  // Once it points to far/inner, link/.. is far, and the same path opens another file.
  ASSERT_EQ(symlink("near", link.c_str()), 0);
  server.putObject("b.txt", "old b");
  // Only the creation of b.txt is intercepted; an empty result leaves c.txt to the normal service.
  // The link is swapped before the refusal is returned, so the tool can't start its update with
  // the old target. The checks inside are EXPECT ones because ASSERT needs a function returning
  // void.
  server.setScript([&](const testing::RecordedRequest& request) -> std::optional<Answer> {
    if (request.method != "POST" || request.target.find("/b.txt") == std::string::npos) return std::nullopt;
    EXPECT_EQ(::unlink(link.c_str()), 0);
    EXPECT_EQ(symlink("far/inner", link.c_str()), 0);
    return refusal(duplicate);
  });
  auto r = run({"link/../b.txt", "c.txt"});
  EXPECT_EQ(r.out,
            "Uploading link/../b.txt\nFile exists, updating link/../b.txt instead\n"
            "Refusing link/../b.txt: its \"..\" segments lead to another file than b.txt\n"
            "Uploading c.txt\nPositional arguments: [link/../b.txt, c.txt]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  // These are the creation attempts for b.txt and c.txt; an update of b.txt would make a third.
  EXPECT_EQ(server.requests().size(), 2u) << "nothing is sent for the refused update";
  EXPECT_EQ(server.object("b.txt"), "old b");
  EXPECT_EQ(server.object("c.txt"), "c");
}

// The two names differ only after the '?'. If that part were taken as a query, both files would
// land on one object and the second would replace the first.
TEST_F(UploadRun, QueryAndFragmentCharactersStayInTheName) {
  if (testing::toolIsWindows()) GTEST_SKIP() << "a Windows file name can't hold '?'";
  file("a.png?v=1", "one");
  file("a.png?v=2", "two");
  auto r = run({"a.png?v=1", "a.png?v=2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(server.object("a.png?v=1"), "one");
  EXPECT_EQ(server.object("a.png?v=2"), "two");
}

TEST_F(UploadRun, WrongKeyIsARefusal) {
  file("a.txt", "a");
  auto r = run({"a.txt"}, {{"SUPABASE_ANON_KEY", "wrong"}});
  EXPECT_EQ(r.status, 1);
  // Only the start of the output is pinned, so the wording of the refusal is left open here.
  EXPECT_EQ(r.out.rfind("Uploading a.txt\n", 0), 0u);
  EXPECT_TRUE(server.objectNames().empty());
}

TEST_F(UploadRun, RequestThatLostTheKeyIsRefusedByTheGateway) {
  // The same server under another host name is another origin, so the redirected request goes out
  // without the key, and the gateway's refusal is what the user reads.
  file("a.txt", "a");
  std::string elsewhere = "https://localhost:" + std::to_string(server.port()) + "/storage/v1/object/lomar/a.txt";
  // Status 307 has the client repeat the request with the same method and body at the new address.
  // Just one answer is queued, so the repeated request is judged by the service itself.
  server.queueAnswers({Answer{307, "", "", {{"Location", elsewhere}}}});
  auto r = run({"a.txt"});
  EXPECT_EQ(r.out, "Uploading a.txt\nNo API key found in request\nPositional arguments: [a.txt]\nDone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(server.objectNames().empty());
}

TEST_F(UploadRun, NoPathsSendsNothing) {
  auto r = run({});
  EXPECT_EQ(r.out, "Positional arguments: []\nDone\n");
  EXPECT_EQ(r.status, 0);
  // Stricter than counting requests: without paths the tool must not even open a connection.
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace lomars
