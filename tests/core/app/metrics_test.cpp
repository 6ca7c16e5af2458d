/*
 * Drives the metrics handler as the game would, by feeding it key/value pairs, moving a manual
 * clock and polling its query methods, then compares the exact text of the metrics file in a
 * sandbox folder. The fixture holds one handler at a time and treats replacing it as the end of
 * one run and the start of the next, so totals kept on disk can be followed between runs. Blocks
 * are opened, filled and closed by keys, and the kind of block decides when its line is written:
 * at its end, at shutdown, or once enough play time has passed. Value quoting and the computer id
 * are tested directly, without a handler.
 */
#include "core/app/metrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app/computer_id.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "sys/os/clock.h"
#include "tests/support/calendar_time.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

constexpr int kMinute = 60000;
// The fixed local time of every line: 5 March 2024, 14:07:09.
constexpr char kStamp[] = "05.03.2024,14:07:09";

class MetricsTest : public ::testing::Test {
 protected:
  MetricsTest() {
    InitFileSystem();
    SetMetricsLocalTimeSource([] { return CalendarTime(2024, 3, 5, 2, 14, 7, 9); });
    StartRun();
  }
  // The handler goes first because ending a run writes files, which still needs the fixed time
  // source and the settings.
  ~MetricsTest() override {
    handler_.reset();
    SetMetricsLocalTimeSource(nullptr);
    ResetSettings();
  }

  // A new handler, as a new run of the game makes it, given the data folder.
  void StartRun() {
    // Ended before the next one is built; a plain assignment would construct the new handler while
    // the old one was still alive.
    handler_.reset();
    handler_ = std::make_unique<TForeglanceHandler>();
    Set("userdatadir", sandbox_.PathOf("user").c_str());
  }
  // True means the handler consumed the key, false that it passes on to later handlers.
  bool Set(const char* key, const char* value) { return handler_->OnSetState(key, value); }
  std::string Metrics() const { return ReadTestFile(sandbox_.UserPath("metrics.txt")); }
  // The values must bring their own leading comma, since none is put after the seconds.
  static std::string Line(const std::string& name, int seconds, const std::string& values) {
    return name + "," + kStamp + "," + std::to_string(seconds) + values + "\r\n";
  }

  // Members are destroyed in reverse order, so the folder and the clock outlive the handler.
  TFileSystemSandbox sandbox_;
  TManualClockScope clock_{0};
  std::unique_ptr<TForeglanceHandler> handler_;
};

TEST_F(MetricsTest, StatusBlockAppendsOneLineWhenItEnds) {
  Set("lives", "12");
  // Seconds are cut, not rounded: 61500 ms is written as 61.
  clock_.Advance(61500);
  EXPECT_TRUE(Set("begin-status", "Level"));
  EXPECT_TRUE(Set("add-value", "x"));
  EXPECT_TRUE(Set("add-state", "lives"));
  EXPECT_TRUE(Set("add-state", "never-set"));
  EXPECT_EQ(Metrics(), "") << "written at the block's end";
  EXPECT_TRUE(Set("end-status", ""));
  EXPECT_EQ(Metrics(), Line("Level", 61, ",\"x\",12,\"\""));
}

// A bare value still has its quotes doubled: 3" becomes 3"", with nothing around it. A minus sign
// is not a digit, so -5 is quoted.
TEST(MetricsQuotingTest, ValuesAreBareOnlyWhenTheyStartWithADigitAndHaveNoComma) {
  const std::pair<const char*, const char*> cases[] = {
      {"12", "12"},           {"12,5", "\"12,5\""}, {"x", "\"x\""},
      {"", "\"\""},           {"-5", "\"-5\""},     {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"3\"", "3\"\""},
  };
  for (const auto& [value, written] : cases) EXPECT_EQ(QuoteMetricsValue(value), written) << value;
}

// A session block waits for shutdown, and a state added to it is looked up then: score is 1 when
// added, but the line shows 2, set after the block closed. The 99 set inside the block never
// reaches the recorder. Alpha is written before Totals although it was opened later.
TEST_F(MetricsTest, KeysInsideABlockAreConsumedAndNotRecorded) {
  EXPECT_FALSE(Set("score", "1"));
  Set("begin-session", "Totals");
  EXPECT_TRUE(Set("score", "99"));
  EXPECT_TRUE(Set("add-state", "score"));
  EXPECT_TRUE(Set("end-session", ""));
  EXPECT_FALSE(Set("score", "2")) << "outside blocks keys go on to later handlers";
  EXPECT_EQ(handler_->GetRecorder().GetValue("score"), "2");
  Set("begin-session", "Totals");  // reopened: values are added to the same block
  Set("add-value", "more");
  Set("end-session", "");
  Set("begin-session", "Alpha");
  Set("add-value", "first");
  Set("end-session", "");
  EXPECT_EQ(Metrics(), "");
  handler_->Shutdown();
  EXPECT_EQ(Metrics(), Line("Alpha", 0, ",\"first\"") + Line("Totals", 0, ",2,\"more\""));
}

TEST_F(MetricsTest, TimersAccumulateWhileRunning) {
  Set("k", "1");  // at platform time 0: runs like any other
  clock_.Advance(3000);
  // Elapsed time is answered as milliseconds padded to 12 characters; a key that is not an
  // elapsed-time one gets the passed value back.
  EXPECT_STREQ(handler_->FilterGetState("elapsed-timek", "v"), "        3000");
  Set("k", "0");
  clock_.Advance(5000);
  EXPECT_STREQ(handler_->FilterGetState("elapsed-timek", "v"), "        3000") << "stopped";
  Set("k", "2");
  clock_.Advance(1000);
  EXPECT_EQ(handler_->GetRecorder().GetElapsedMs("k"), 4000) << "runs on from its accumulated time";
  Set("k", "3");
  clock_.Advance(1000);
  EXPECT_EQ(handler_->GetRecorder().GetElapsedMs("k"), 5000) << "a running timer is not restarted";
  // Unlike the other non-zero values here, this one drops the accumulated 5000 ms and counts from
  // zero.
  Set("k", "restart");
  clock_.Advance(500);
  EXPECT_EQ(handler_->GetRecorder().GetElapsedMs("k"), 500);

  // The clock reads only 10500 here, so the timer's start lies before time 0.
  Set("elapsed-timelong", "90000");  // accumulated time beyond the clock's reading
  Set("long", "1");
  clock_.Advance(1000);
  EXPECT_EQ(handler_->GetRecorder().GetElapsedMs("long"), 91000);

  EXPECT_STREQ(handler_->FilterGetState("elapsed-timenone", "v"), "           0");
  EXPECT_STREQ(handler_->FilterGetState("other", "v"), "v");
  Set("begin-status", "Times");
  Set("add-timer", "k");
  Set("add-timer", "long");
  Set("add-timer", "none");
  // A bare "end-" closes the status block too. Timers are written in whole seconds: k has 1500 ms
  // and gives 1, long has 91000 and gives 91.
  Set("end-", "");
  EXPECT_EQ(Metrics(), Line("Times", 11, ",1,91,0"));
}

TEST_F(MetricsTest, PlayTimeCarriesAcrossRunsThroughTheTimeFile) {
  clock_.Advance(20 * kMinute);
  StartRun();  // the first run ends: "time.dat" holds 20 minutes
  // 20 minutes are 1200000 ms, or 0x124F80, stored as four bytes with the lowest first. The
  // explicit length keeps the final zero byte in the string.
  EXPECT_EQ(ReadTestFile(sandbox_.UserPath("time.dat")), std::string("\x80\x4f\x12\x00", 4));
  EXPECT_EQ(handler_->GetRecorder().GetPlayMs(), 20 * kMinute);

  Set("begin-elapsed:30", "HalfHour");
  Set("add-value", "a");
  Set("end-elapsed", "");
  // Play time is now 29 minutes, one short of the block's 30, so the poll writes nothing.
  clock_.Advance(9 * kMinute);
  handler_->QueryMuteGame();
  EXPECT_EQ(Metrics(), "");
  clock_.Advance(kMinute);
  handler_->QueryMuteGame();
  EXPECT_EQ(Metrics(), Line("HalfHour", 1800, ",\"a\""));

  StartRun();  // 30 minutes reached: the block is skipped from now on
  EXPECT_TRUE(Set("begin-elapsed:30", "HalfHour"));
  EXPECT_TRUE(Set("add-value", "b"));
  EXPECT_TRUE(Set("end-elapsed", ""));
  clock_.Advance(kMinute);
  handler_->QueryPaused();
  EXPECT_EQ(Metrics(), Line("HalfHour", 1800, ",\"a\""));
}

TEST_F(MetricsTest, BadMinuteCountsWriteAnErrorLineAndSkipTheBlock) {
  for (const char* key : {"begin-elapsed", "begin-elapsed:", "begin-elapsed:0", "begin-elapsed:x"}) {
    // Each key starts without a file, so the expected text is a single error line.
    std::remove(sandbox_.UserPath("metrics.txt").c_str());
    EXPECT_TRUE(Set(key, "Broken"));
    EXPECT_TRUE(Set("add-value", "v"));
    EXPECT_TRUE(Set("end-elapsed", ""));
    EXPECT_FALSE(Set("score", "1")) << key << ": back outside the block";
    EXPECT_EQ(Metrics(), Line("TForeglanceHandlerError", 0, std::string(",\"Incorrect time value in: ") + key + "\""));
  }
}

// Falling due does not write a block that is still open, and closing it does not either; the next
// query does. The line therefore carries 70 seconds, the play time when written, not the 60 it was
// due at.
TEST_F(MetricsTest, ElapsedBlockThatFallsDueWhileBeingFilledIsWrittenWhole) {
  Set("begin-elapsed:1", "Minute");
  Set("add-value", "first");
  clock_.Advance(kMinute + 10000);
  Set("add-value", "second");
  Set("end-elapsed", "");
  EXPECT_EQ(Metrics(), "");
  handler_->QueryJumpToMenu();
  EXPECT_EQ(Metrics(), Line("Minute", 70, ",\"first\",\"second\""));
}

TEST_F(MetricsTest, ComputerDescriptionIsWrittenAtTheEndOfTheRun) {
  const char* document = "<specs><Cpu>fast, 4 cores</Cpu><Ram>8</Ram><Empty/></specs>";
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("specs.xml"), document));
  const std::string expected =
      Line("ComputerSpecFields", 0, ",\"Cpu\",\"Ram\",\"Empty\"") + Line("ComputerSpecs", 0, ",\"fast, 4 cores\",8,\"\"");
  // The setting may hold the document itself or the path of a file with it; both must give the
  // same two lines.
  for (const char* specs : {document, "user:specs.xml"}) {
    std::remove(sandbox_.UserPath("metrics.txt").c_str());
    SetSetting("specs", specs);
    // Destroying the handler ends the run, which is when the computer lines are written.
    handler_.reset();
    EXPECT_EQ(Metrics(), expected) << specs;
    EXPECT_EQ(GetSetting("getspecs", ""), sandbox_.PathOf("user").c_str());
    EXPECT_EQ(GetSetting("collectspecs", ""), sandbox_.PathOf("user").c_str());
    StartRun();
  }
  std::remove(sandbox_.UserPath("metrics.txt").c_str());
  SetSetting("specs", "<not closed");
  handler_.reset();
  EXPECT_EQ(Metrics(), "") << "an unreadable description writes no computer lines";
}

TEST(ComputerIdTest, ComesFromTheFirstRealHardwareAddress) {
  const std::array<uint8_t, 6> chosen = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const std::vector<TNetworkInterface> interfaces = {
      {5, false, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}},
      {1, true, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},  // loopback
      {2, false, {0, 0, 0, 0, 0, 0}},                   // no address
      {3, false, chosen},
  };
  EXPECT_EQ(MakeComputerId(interfaces), "ZBQDWDQHSFBJQKMK");
  // Alone, the entry that lost to the chosen address above is accepted, so it is only ranked
  // lower, not ruled out.
  EXPECT_EQ(MakeComputerId({interfaces[0]}), "@DNJ]IQEBFSGQHBI");
}

TEST(ComputerIdTest, FallsBackToAGuidWithoutAnAddress) {
  const std::string id = MakeComputerId({{1, true, {1, 2, 3, 4, 5, 6}}}).CStr();
  ASSERT_EQ(id.size(), 16u);
  // These are the 32 consecutive ASCII characters from '@' to '_'.
  for (char c : id) EXPECT_TRUE((c >= 'A' && c <= 'Z') || std::string("@[\\]^_").find(c) != std::string::npos) << id;
  // Two calls with the same empty list differ, so the fallback id is new each time and cannot be
  // used to recognise a computer.
  EXPECT_NE(MakeComputerId(std::vector<TNetworkInterface>{}), MakeComputerId(std::vector<TNetworkInterface>{}));
  EXPECT_EQ(MakeComputerId().Length(), 16);
}

}  // namespace
}  // namespace TS50
