/*
 * Checks the HTTP client and the metrics posting built on it against a loopback server that
 * records each request. A test sets the server's answer, sends, waits for the final status, and
 * then compares the recorded request, the answer and the files in a sandboxed user folder. Posting
 * is steered by global settings and by a kept settings document, which can switch it off until a
 * date. The fixture therefore resets the settings and the time source after each test. Small rules
 * such as escaping, date comparison and cutting at line starts are checked without a server.
 */
#include "core/app/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "core/app/metrics.h"
#include "core/app/metrics_post.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "tests/support/calendar_time.h"
#include "tests/support/file_tree.h"
#include "tests/support/http_server.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Polls until the request is over. It has no limit of its own, so the time-outs of the request are
// what end the wait for a server that never answers.
int WaitForStatus(const TSimpleHttp& http) {
  while (http.GetStatus() == TSimpleHttp::kRunning) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return http.GetStatus();
}

std::string UrlDecode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' without two characters after it is copied as it stands. A '+' is copied too and does
    // not become a blank, which fits UrlEscape writing a blank as %20.
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The decoded fields of a form body, in order.
std::vector<std::pair<std::string, std::string>> FormFields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // For "a=1&b=2" the pairs start at 0 and 4; the last one ends at 7, which moves start to 8 and
  // ends the loop. With <= an empty piece after a final '&' is still taken as a field.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const size_t equals = pair.find('=');
    // Only the value is decoded; the name is kept as it was sent.
    fields.emplace_back(pair.substr(0, equals), UrlDecode(pair.substr(equals + 1)));
    start = end + 1;
  }
  return fields;
}

TEST(UrlEscapeTest, EscapesTheReservedCharactersAndCopiesTheRest) {
  // The escaped characters are the listed punctuation, the blank and '%' itself. Bytes above 0x7F
  // pass unchanged, as the two bytes of the accented letter show, and so does a tab.
  const std::pair<const char*, const char*> cases[] = {
      {"a b&c=d/e\xC3\xA9", "a%20b%26c%3Dd%2Fe\xC3\xA9"},
      {" \"#$%&+,/:;<=>?@[\\]^`{|}",
       "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"AZaz09-._~!*'()\t", "AZaz09-._~!*'()\t"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(UrlEscape(text), escaped) << text;
}

TEST(SimpleHttpTest, FieldsGoIntoTheUrlOfAGetAndTheBodyOfAPost) {
  TSimpleHttp http;
  EXPECT_EQ(http.GetStatus(), TSimpleHttp::kFailed) << "nothing sent yet";
  http.Begin("http://host/path", false, "");
  http.AddField("a", "1 2");
  http.AddField("b", "x&y");
  EXPECT_EQ(http.GetUrl(), "http://host/path?a=1%202&b=x%26y");
  EXPECT_EQ(http.GetBody(), "");
  // Beginning again on the same object drops the URL and fields of the request before it.
  http.Begin("http://host/path", true, "");
  http.AddField("a", "1 2");
  http.AddField("b", "x&y");
  EXPECT_EQ(http.GetUrl(), "http://host/path");
  EXPECT_EQ(http.GetBody(), "a=1%202&b=x%26y");
}

class HttpServerTest : public ::testing::Test {
 protected:
  // For requests the server answers: long enough for any machine, short enough to end a hung test.
  static constexpr int kGenerousTimeoutMs = 60000;
  // For a stalled server, which never answers: the request fails by its time-out whatever the speed.
  static constexpr int kStalledTimeoutMs = 1000;

  HttpServerTest() { InitFileSystem(); }
  // Settings and the time source are global, so values left here would reach the next test.
  ~HttpServerTest() override {
    ResetSettings();
    SetMetricsLocalTimeSource(nullptr);
  }

  TString Url(const std::string& path) const { return ("http://" + server_.Host() + path).c_str(); }
  // Points the posting code at the loopback server. The time-outs only catch a hang: an answer the
  // server gives arrives within them however loaded the machine is.
  void UseServerForPosting() {
    SetSetting("site", server_.Host().c_str());
    SetSetting("postmetrics", "1");
    SetSetting("httpconnecttimeout", std::to_string(kGenerousTimeoutMs).c_str());
    SetSetting("httptimeout", std::to_string(kGenerousTimeoutMs).c_str());
  }

  TFileSystemSandbox sandbox_;
  TLoopbackHttpServer server_;
};

TEST_F(HttpServerTest, PostSendsTheFormWithItsHeaders) {
  server_.SetResponse(200, "thanks");
  TSimpleHttp http;
  http.Begin(Url("/servlet/exitStats"), true, "");
  http.AddField("game", "Tess & Co");
  http.AddField("n", "1");
  http.Send(TSimpleHttp::kNoCacheWrite);
  ASSERT_EQ(WaitForStatus(http), TSimpleHttp::kFinished);
  EXPECT_EQ(http.GetResponseCode(), 200);
  EXPECT_EQ(http.GetResponse(), "thanks");

  const std::vector<TRecordedHttpRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const TRecordedHttpRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/servlet/exitStats");
  // The '&' inside the value is sent as %26, so the server still finds two fields.
  EXPECT_EQ(request.body, "game=Tess%20%26%20Co&n=1");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.headers.at("pragma"), "no-cache");
  EXPECT_EQ(request.headers.at("user-agent"), "qmlib");
}

TEST_F(HttpServerTest, OutputFileIsReplacedOnlyByACompleteSuccessfulAnswer) {
  struct TCase {
    const char* name;
    int status;
    bool stalled;
    int expectedStatus;
    const char* expectedFile;
  };
  const TCase cases[] = {
      {"success", 200, false, TSimpleHttp::kFinished, "<new/>"},
      {"error page", 500, false, TSimpleHttp::kFailed, "<old/>"},
      {"stalled server", 200, true, TSimpleHttp::kFailed, "<old/>"},
  };
  for (const TCase& c : cases) {
    // Written anew for each case, because the successful one replaces it.
    ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("answer.xml"), "<old/>"));
    // The stalled case has a good answer prepared as well, so its old file survives only because
    // that answer never comes.
    server_.SetResponse(c.status, c.status == 200 ? "<new/>" : "<error page/>");
    server_.SetStalled(c.stalled);
    TSimpleHttp http;
    // Only the stalled case gets the short limit, since it has to run into it; the other cases end
    // with the server's answer.
    http.SetTimeouts(kGenerousTimeoutMs, c.stalled ? kStalledTimeoutMs : kGenerousTimeoutMs);
    http.Begin(Url("/servlet/postSettings"), false, "user:answer.xml");
    http.Send(TSimpleHttp::kNoCacheWrite);
    EXPECT_EQ(WaitForStatus(http), c.expectedStatus) << c.name;
    EXPECT_EQ(ReadTestFile(sandbox_.UserPath("answer.xml")), c.expectedFile) << c.name;
  }
  // All three requests reached the server, so the failures come from the answers and not from a
  // missing connection.
  EXPECT_EQ(server_.Requests().size(), 3u);
}

TEST_F(HttpServerTest, UnwritableOutputFileStopsTheRequest) {
  TSimpleHttp http;
  // The name lacks the "user:" prefix of the writable folder. The request ends before anything is
  // sent, with a status of its own that differs from a plain failure.
  http.Begin(Url("/x"), false, "not-a-data-folder-name.xml");
  http.Send(0);
  EXPECT_EQ(WaitForStatus(http), TSimpleHttp::kCannotWriteOutput);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(HttpServerTest, AnswerLongerThanTheLimitFailsTheRequestAndKeepsNothing) {
  struct TCase {
    const char* path;
    bool endless;
    const char* outputFile;  // "" keeps the answer in memory
  };
  const TCase cases[] = {
      {"/ten-mebibytes", false, ""},
      {"/ten-mebibytes-to-file", false, "user:answer.xml"},
      {"/endless", true, ""},
      {"/endless-to-file", true, "user:answer.xml"},
  };
  // 10 x 1048576 = 10485760 bytes, ten times the limit named in the log line below.
  server_.SetResponse(200, std::string(size_t{10} << 20, 'x'));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    TLogCapture log;
    ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("answer.xml"), "<old/>"));
    server_.SetEndlessBody(c.endless);
    TSimpleHttp http;
    // Far longer than the transfer of the limit takes: without the limit the
    // endless answer would end only by this time-out, with another log line.
    http.SetTimeouts(kGenerousTimeoutMs, kGenerousTimeoutMs);
    http.Begin(Url(c.path), false, c.outputFile);
    http.Send(TSimpleHttp::kNoCacheWrite);
    EXPECT_EQ(WaitForStatus(http), TSimpleHttp::kFailed);
    // What had arrived before the limit was passed is thrown away and not handed over as a
    // shortened answer.
    EXPECT_EQ(http.GetResponse().ByteLength(), 0);
    EXPECT_EQ(ReadTestFile(sandbox_.UserPath("answer.xml")), "<old/>");
    EXPECT_TRUE(log.Mentions("HTTP answer from '" + std::string(Url(c.path).CStr()) +
                             "' is longer than 1048576 bytes; request failed"))
        << log.Contents();
  }
}

TEST_F(HttpServerTest, AnswerOfTheLimitArrivesWholeAndOneByteMoreFails) {
  // The limit itself still counts as allowed: 1000 bytes arrive whole, while 1001 fail and leave
  // an empty answer.
  for (const size_t length : {size_t{1000}, size_t{1001}}) {
    server_.SetResponse(200, std::string(length, 'a'));
    TSimpleHttp http;
    http.SetMaxAnswerBytes(1000);
    http.Begin(Url("/limit"), false, "");
    http.Send(0);
    const int status = WaitForStatus(http);
    EXPECT_EQ(status, length <= 1000 ? TSimpleHttp::kFinished : TSimpleHttp::kFailed) << length;
    EXPECT_EQ(http.GetResponse().ByteLength(), length <= 1000 ? static_cast<int>(length) : 0) << length;
  }
}

TEST(PostingRuleTest, UntilDateDecidesWhetherPostingIsOff) {
  struct TCase {
    int until, today;
    bool disabled;
  };
  // A date is the number yyyymmdd, so comparing numbers compares days. Posting is off while today
  // is before the until date and on again from that day; -1 means off for good and 0 means not
  // off.
  const TCase cases[] = {
      {-1, 20240101, true},        {0, 20240101, false},        {20240310, 20240309, true},
      {20240310, 20240310, false}, {20240310, 20250101, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsPostingDisabledUntil(c.until, c.today), c.disabled) << c.until << " on " << c.today;
  }
}

TEST_F(HttpServerTest, SettingsDocumentIsReadFromTheUserFolder) {
  struct TCase {
    const char* document;  // null: no file
    bool disabled;
  };
  // With today as 20240305, the first date lies ahead and the second has passed. A missing file,
  // unreadable text or an absent attribute all leave posting on.
  const TCase cases[] = {
      {nullptr, false},
      {"<disablepostmetrics until=\"20240310\"/>", true},
      {"<disablepostmetrics until=\"20240301\"/>", false},
      {"<disablepostmetrics until=\"-1\"/>", true},
      {"<disablepostmetrics/>", false},
      {"<root><disablepostmetrics until=\"-1\"/></root>", false},  // not a top-level element
      {"<<< not xml", false},
  };
  for (const TCase& c : cases) {
    // Clears the document of the case before, so that a case without one really finds no file.
    std::remove(sandbox_.UserPath("postsettings.xml").c_str());
    if (c.document != nullptr) {
      ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("postsettings.xml"), c.document));
    }
    EXPECT_EQ(IsMetricsPostingDisabled(20240305), c.disabled) << (c.document ? c.document : "no file");
  }
  SetMetricsLocalTimeSource([] { return CalendarTime(2024, 3, 5, 2, 0, 0, 0); });
  // 2024 x 10000 + 3 x 100 + 5.
  EXPECT_EQ(GetLocalDateNumber(), 20240305);
}

TEST_F(HttpServerTest, PostSettingsAsksTheServerOnlyWhenPostingIsOn) {
  UseServerForPosting();
  SetSetting("postmetrics", "0");
  // The argument says whether to ask the server, and the result whether posting is on. With the
  // setting at "0" the server is not asked even on request.
  EXPECT_FALSE(PostSettings(true));
  EXPECT_TRUE(server_.Requests().empty());

  SetSetting("postmetrics", "1");
  SetSetting("gamename", "Tess Game");
  // Without a kept document nothing forbids posting, so the result is true and no request is made.
  EXPECT_TRUE(PostSettings(false));
  EXPECT_TRUE(server_.Requests().empty());

  server_.SetResponse(200, "<disablepostmetrics until=\"-1\"/>");
  // The new answer counts at once: the call that fetched it already returns false.
  EXPECT_FALSE(PostSettings(true));
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].target, "/servlet/postSettings?game=Tess%20Game");
  EXPECT_FALSE(PostSettings(false)) << "the answer was kept";
}

TEST_F(HttpServerTest, FailedSettingsRequestKeepsThePreviousDecision) {
  UseServerForPosting();
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("postsettings.xml"), "<disablepostmetrics until=\"0\"/>"));
  // The body would switch posting off if it were read; the status 500 must keep it from replacing
  // the kept document.
  server_.SetResponse(500, "<disablepostmetrics until=\"-1\"/>");
  EXPECT_TRUE(PostSettings(true));
  server_.SetStalled(true);
  // Shortens only the wait for the answer, which is what a stalled server withholds.
  SetSetting("httptimeout", std::to_string(kStalledTimeoutMs).c_str());
  EXPECT_TRUE(PostSettings(true));
  EXPECT_EQ(ReadTestFile(sandbox_.UserPath("postsettings.xml")), "<disablepostmetrics until=\"0\"/>");
}

TEST_F(HttpServerTest, PostMetricsSendsTheGameFieldsAndTheFile) {
  UseServerForPosting();
  PostMetrics();
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("metrics.txt"), ""));
  PostMetrics();
  EXPECT_TRUE(server_.Requests().empty()) << "no file, then an empty one: nothing to send";

  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("metrics.txt"), "Level,1\r\nLevel,2\r\n"));
  SetSetting("qmgamehandle", "tess");
  SetSetting("version", "1.2.0.0");
  SetSetting("portalname", "home");
  SetSetting("computerid", "ABCDEFGHIJKLMNOP");
  PostMetrics();
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].target, "/servlet/exitStats");
  using Field = std::pair<std::string, std::string>;
  // The order of the fields is checked too; the tests below pick the guid as number 4 and the data
  // as number 5.
  EXPECT_THAT(FormFields(server_.Requests()[0].body),
              ::testing::ElementsAre(Field("game", "tess"), Field("game_version", "1.2.0.0"),
                                     Field("game_variant", "windows"), Field("portalname", "home"),
                                     Field("guid", "ABCDEFGHIJKLMNOP"),
                                     Field("game_data", "Level,1\r\nLevel,2\r\n")));

  // An id chosen by setting takes the place of the computer id. The file was not written again for
  // this second request, so posting leaves it where it is.
  SetSetting("postmetricsid", "chosen");
  PostMetrics();
  EXPECT_EQ(FormFields(server_.Requests().at(1).body).at(4), Field("guid", "chosen"));
}

TEST_F(HttpServerTest, LongMetricsFilePostsItsNewestWholeLines) {
  UseServerForPosting();
  std::string file;
  // Each line carries its own number, so a piece cut from the wrong place would not match the end
  // of the file.
  for (int i = 0; file.size() < 100000; ++i) file += "Record," + std::to_string(i) + ",some values here\r\n";
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("metrics.txt"), file));
  PostMetrics();
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string data = FormFields(server_.Requests()[0].body).at(5).second;
  EXPECT_LE(data.size(), static_cast<size_t>(kMaxPostedMetricsBytes));
  // The lines are about 30 bytes long, so dropping the one cut by the limit costs well under 100
  // bytes.
  EXPECT_GT(data.size(), static_cast<size_t>(kMaxPostedMetricsBytes) - 100);
  ASSERT_GE(file.size(), data.size());
  EXPECT_EQ(file.substr(file.size() - data.size()), data) << "the newest bytes of the file";
  EXPECT_EQ(file[file.size() - data.size() - 1], '\n') << "starting at a line start";
}

TEST(NewestWholeLinesTest, CutsAtTheFirstLineStartInsideTheWindow) {
  // Three lines of 5 bytes, starting at 0, 5 and 10.
  const std::string text = "aaaa\nbbbb\ncccc\n";
  EXPECT_EQ(NewestWholeLines(text.data(), 15, 15), text.c_str());
  // The last 10 bytes begin at 5. Keeping the whole window takes a look at the newline just before
  // it, or "bbbb" would pass for a cut line.
  EXPECT_EQ(NewestWholeLines(text.data(), 15, 10), "bbbb\ncccc\n");  // window starts at a line start
  // The last 9 bytes begin at 6, inside "bbbb", so the text starts at the next line, at 10.
  EXPECT_EQ(NewestWholeLines(text.data(), 15, 9), "cccc\n");
  EXPECT_EQ(NewestWholeLines(text.data(), 15, 4), "") << "not even the last line fits";
}

}  // namespace
}  // namespace TS50
