#include "core/base/log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sys/os/clock.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

TEST(DebugLogTime, HasTheClassicFormWithTwoDigitFields) {
  struct TCase {
    std::tm time;
    const char* expected;
  } const cases[] = {
      {CalendarTime(2026, 12, 8, 2, 19, 22, 23), "Tue Dec 08 19:22:23 2026"},
      {CalendarTime(2000, 1, 1, 6, 0, 0, 0), "Sat Jan 01 00:00:00 2000"},
      {CalendarTime(1999, 10, 31, 0, 23, 59, 59), "Sun Oct 31 23:59:59 1999"},
      {CalendarTime(2024, 2, 29, 4, 9, 5, 7), "Thu Feb 29 09:05:07 2024"},
      {CalendarTime(2024, 13, 29, 7, 9, 5, 7), "??? ??? 29 09:05:07 2024"},  // fields out of range
  };
  for (const TCase& c : cases) EXPECT_STREQ(FormatDebugLogTime(c.time).CStr(), c.expected);
}

TEST(DebugLog, WritesTimeStampedLinesWithTheTextAsGiven) {
  TLogCapture log;
  DebugLog("first");
  DebugLog("100% sure, %s %d %%");
  DebugLog("");
  EXPECT_EQ(log.Contents(),
            "Tue Dec 08 19:22:23 2026: first\n"
            "Tue Dec 08 19:22:23 2026: 100% sure, %s %d %%\n"
            "Tue Dec 08 19:22:23 2026: \n");
}

TEST(DebugLog, LinesLoggedBeforeTheFileOpensAreKeptForIt) {
  TLogCapture log;
  for (const char* off : {static_cast<const char*>(nullptr), ""}) {
    SetDebugLogFolder(off);
    EXPECT_TRUE(GetDebugLogPath().IsEmpty());
    DebugLog(TString::Format("kept while %s", off == nullptr ? "null" : "empty"));
  }
  EXPECT_EQ(log.Contents(), "");

  // A folder that cannot be made loses nothing kept, and fails nothing.
  std::ofstream(log.Root() / "plain_file") << "x";
  SetDebugLogFolder((log.Root() / "plain_file" / "sub").c_str());
  DebugLog("lost");
  EXPECT_FALSE(fs::exists(log.Root() / "plain_file" / "sub"));

  SetDebugLogFolder(log.Folder().c_str());
  DebugLog("after");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"kept while null", "kept while empty", "after"}));
}

TEST(DebugLog, KeepsNoMoreThanItsLimitBeforeTheFileOpens) {
  TLogCapture log;
  SetDebugLogFolder(nullptr);
  std::string text(1000, 'k');
  const int lineSize = static_cast<int>(std::string(TLogCapture::kFixedStamp).size() + text.size() + 1);
  for (int i = 0; i < 2 * kDebugLogPendingLimit / lineSize; ++i) {
    const std::string number = std::to_string(1000 + i);  // no line repeats another
    std::copy(number.begin(), number.end(), text.end() - 4);
    DebugLog(text.c_str());
  }
  SetDebugLogFolder(log.Folder().c_str());
  EXPECT_EQ(log.Texts().size(), static_cast<size_t>(kDebugLogPendingLimit / lineSize));
}

TEST(DebugLog, EveryLineAlsoReachesStandardErrorAndTheOpeningNamesTheFile) {
  TLogCapture log;
  SetDebugLogFolder(nullptr);
  ::testing::internal::CaptureStderr();
  DebugLog("before");
  SetDebugLogFolder(log.Folder().c_str());
  DebugLog("100% after");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "before\nDebug log: " + log.File() + "\n100% after\n");
}

// Standard error's reader gone by the time the log opens its file: the first line to find it so is the one
// naming the file, and the file says so once, whole, after the lines kept for it.
TEST(DebugLog, AStandardErrorGoneWhenTheFileOpensIsSaidInTheFileAfterTheKeptLines) {
  const std::vector<std::string> expected = {
      "kept", "Standard error went away (its reader closed it): log lines go to this file alone", "after"};
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_IGN);
        TLogCapture log;
        SetDebugLogFolder(nullptr);
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0) std::_Exit(10);
        DebugLog("kept");
        close(ends[0]);
        SetDebugLogFolder(log.Folder().c_str());
        DebugLog("after");
        std::_Exit(log.Texts() == expected ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
}

// A thread about to end the process writes its last line though another thread is held inside the log
// (here in the clock, which the log reads with its lock held): it waits for the log a bounded time, then
// writes round it, to standard error and to the end of the file. Once the log is free, it writes as usual.
TEST(DebugLog, ALastLineGoesRoundAThreadHeldInsideTheLog) {
  TLogCapture log;
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  SetDebugLogClock([&] {
    std::unique_lock<std::mutex> lock(mutex);
    holding = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return TLogCapture::FixedTime();
  });
  std::thread held([] { DebugLog("held line"); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding; });
  }
  ::testing::internal::CaptureStderr();
  DebugLogLastLine("last line");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // Read before the held thread goes on: its line takes the place the log keeps, where the last line went.
  const bool inFile = log.Mentions("last line");
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();
  held.join();
  EXPECT_NE(errors.find("last line\n"), std::string::npos) << errors;
  EXPECT_TRUE(inFile) << log.Contents();
  SetDebugLogClock(TLogCapture::FixedTime);
  DebugLogLastLine("free again");
  EXPECT_EQ(log.Texts().back(), "free again");
}

// A log file that cannot be made is said once, with the path and the system's reason; lines then reach
// standard error only, until a folder that works.
TEST(DebugLog, AFileThatCannotBeMadeIsSaidOnceWithTheReason) {
  TLogCapture log;
  SetDebugLogFolder(nullptr);
  DebugLog("kept");
  std::ofstream(log.Root() / "plain_file") << "x";
  const std::string folder = (log.Root() / "plain_file" / "sub").string();
  ::testing::internal::CaptureStderr();
  SetDebugLogFolder(folder.c_str());
  DebugLog("stderr only");
  DebugLog("again");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "The debug log " + folder +
                "/logfile.txt cannot be written: its folder cannot be made (Not a directory); log lines go to "
                "standard error only\nstderr only\nagain\n");
  EXPECT_TRUE(GetDebugLogPath().IsEmpty());
  SetDebugLogFolder(log.Folder().c_str());
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"kept"}));
}

// A log file that is a named pipe nobody reads would hold the first line up for good: it is refused at once,
// said with its kind.
TEST(DebugLog, ALogFileThatIsANamedPipeIsRefusedWithItsKind) {
  TLogCapture log;
  const fs::path folder = log.Root() / "piped";
  fs::create_directories(folder);
  ASSERT_EQ(mkfifo((folder / "logfile.txt").c_str(), 0644), 0);
  ::testing::internal::CaptureStderr();
  SetDebugLogFolder(folder.c_str());
  DebugLog("stderr only");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "The debug log " + (folder / "logfile.txt").string() +
                " cannot be written: Not a regular file but a named pipe; log lines go to standard error only\n"
                "stderr only\n");
  EXPECT_TRUE(GetDebugLogPath().IsEmpty());
}

TEST(DebugLog, SettingTheFolderMakesTheFileAfresh) {
  TLogCapture log;
  EXPECT_EQ(std::string(GetDebugLogPath().CStr()), log.File());
  DebugLog("old run, a long line that must not survive");
  ASSERT_TRUE(fs::exists(log.File()));

  SetDebugLogFolder(log.Folder().c_str());
  EXPECT_TRUE(fs::exists(log.File()));
  EXPECT_EQ(log.Contents(), "");
  DebugLog("new");
  EXPECT_EQ(log.Contents(), std::string(TLogCapture::kFixedStamp) + "new\n");
}

TEST(DebugLog, WrapsPastTheLimitBehindTheBannerAtTheWrapOffset) {
  TLogCapture log;
  const std::string stamp = TLogCapture::kFixedStamp;
  // 1024-byte lines: the 100th ends exactly at the limit, where the 101st still goes.
  const int lineSize = 1024;
  auto text = [&](char fill) { return std::string(lineSize - stamp.size() - 1, fill); };
  for (int i = 0; i < 101; ++i) DebugLog(text('a' + i % 26).c_str());
  ASSERT_EQ(log.Contents().size(), 101u * lineSize);
  EXPECT_EQ(log.Contents().substr(100 * lineSize, lineSize), stamp + text('a' + 100 % 26) + "\n");

  DebugLog("after the wrap");
  DebugLog("and on");
  const std::string contents = log.Contents();
  const std::string banner = kDebugLogWrapBanner;
  EXPECT_EQ(contents.size(), 101u * lineSize);  // overwritten in place
  ASSERT_EQ(contents.substr(kDebugLogWrapOffset, banner.size()), banner);
  const std::string wrapped = stamp + "after the wrap\n" + stamp + "and on\n";
  const size_t behind = kDebugLogWrapOffset + banner.size();
  EXPECT_EQ(contents.substr(behind, wrapped.size()), wrapped);
  // Older lines before the wrap offset and after the new text stay.
  EXPECT_EQ(contents.substr(0, lineSize), stamp + text('a') + "\n");
  EXPECT_EQ(contents.substr(100 * lineSize, lineSize), stamp + text('a' + 100 % 26) + "\n");
}

// A write the disk refuses (here past the file size limit, which refuses as a full disk does: what fits
// goes, the rest fails) leaves no hole: once there is room again, the next line starts where the last byte
// that went ended, on a line of its own, and every line saved before stays.
TEST(DebugLog, AWriteTheDiskRefusesLeavesNoHole) {
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        TLogCapture log;
        DebugLog("saved");
        const std::string saved = log.Contents();
        rlimit room{};
        if (getrlimit(RLIMIT_FSIZE, &room) != 0) std::_Exit(10);
        rlimit full = room;
        constexpr std::size_t kFits = 10;
        full.rlim_cur = saved.size() + kFits;
        if (setrlimit(RLIMIT_FSIZE, &full) != 0) std::_Exit(10);
        for (const char* text : {"refused in part", "refused", "refused again"}) DebugLog(text);
        if (setrlimit(RLIMIT_FSIZE, &room) != 0) std::_Exit(10);
        DebugLog("after");
        const std::string stamp = TLogCapture::kFixedStamp;
        const std::string expected = saved + stamp.substr(0, kFits) + "\n" + stamp + "after\n";
        const std::string contents = log.Contents();
        if (contents != expected) {
          std::fprintf(stderr, "%zu bytes, %zu of them zero\n", contents.size(),
                       static_cast<std::size_t>(std::count(contents.begin(), contents.end(), '\0')));
          std::_Exit(11);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A log file deleted, or emptied, while the game runs is made again from its start: no gap of zero bytes
// stands for the lines it held.
TEST(DebugLog, AFileDeletedOrEmptiedBehindTheLogGoesOnFromItsStart) {
  const std::string stamp = TLogCapture::kFixedStamp;
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "emptied");
    TLogCapture log;
    DebugLog("before");
    const std::string path = GetDebugLogPath().CStr();
    if (deleted) {
      std::filesystem::remove(path);
    } else {
      std::filesystem::resize_file(path, 0);
    }
    DebugLog("after");
    EXPECT_EQ(log.Contents(), stamp + "after\n");
  }
}

TEST(DebugLog, MemoryCapMessageIsStoredAndLeavesTheLogAlone) {
  TLogCapture log;
  struct TCase {
    const char* argument;
    int cap;
  } const cases[] = {
      {"__MEMORYMAX__=256", 256},
      {"__MEMORYMAX__=-3", -3},
      {"__MEMORYMAX__=99999999999", 2147483647},
      {"__MEMORYMAX__=", 0},
      {"__MEMORYMAX__", 0},  // nothing after the prefix: nothing is read past the end
  };
  for (const TCase& c : cases) {
    SetDebugLogFolder(c.argument);
    EXPECT_EQ(GetDebugLogMemoryCap(), c.cap) << c.argument;
    EXPECT_EQ(std::string(GetDebugLogPath().CStr()), log.File());
  }
}

TEST(DebugLog, LinesFromManyThreadsArriveWholeAndComplete) {
  TLogCapture log;
  const int threadCount = 4, linesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < linesPerThread; ++i)
        DebugLog(TString::Format("thread %d line %d", t, i));
    });
  for (std::thread& thread : threads) thread.join();

  std::vector<int> next(threadCount, 0);
  const std::vector<std::string> texts = log.Texts();
  ASSERT_EQ(texts.size(), size_t(threadCount * linesPerThread));
  for (const std::string& text : texts) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d", &t, &i), 2) << text;
    ASSERT_TRUE(t >= 0 && t < threadCount);
    EXPECT_EQ(i, next[t]++);  // each thread's lines in order
  }
}

// Many threads log the same two texts: every line is whole, and the counts add up to what was logged.
TEST(DebugLog, TheCountsOfTextsFromManyThreadsAddUp) {
  TLogCapture log;
  const int threadCount = 4, linesPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < linesPerThread; ++i) DebugLog(i % 2 == 0 ? "from a thread" : "from another");
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(log.TimesLogged("from a thread"), threadCount * linesPerThread / 2);
  EXPECT_EQ(log.TimesLogged("from another"), threadCount * linesPerThread / 2);
}

// One text logged every frame is written once; its repeats are counted, at most once a second while the
// burst goes on (on the terminal as in the file), and what is left of the count when another text comes.
TEST(DebugLog, ABurstOfOneTextIsWrittenOnceWithItsRepeatsCounted) {
  TLogCapture log;
  TManualClockScope clock(5000);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) DebugLog("attempt to call global 'ProcessGame' (a nil value)");
  DebugLog("the next text");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"attempt to call global 'ProcessGame' (a nil value)",
                                                   "(repeated 49 times)", "the next text"}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "attempt to call global 'ProcessGame' (a nil value)\n(repeated 49 times)\nthe next text\n");

  // A burst that lasts: the count comes once a second (16 ms a frame), however long the burst.
  for (int frame = 0; frame < 150; ++frame) {
    DebugLog("every frame");
    clock.Advance(16);
  }
  DebugLog("the last text");
  const std::vector<std::string> texts = log.Texts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 3, texts.end()),
            (std::vector<std::string>{"every frame", "(repeated 63 times)", "(repeated 63 times)",
                                      "(repeated 23 times)", "the last text"}));
}

// Errors that alternate every frame (a draw error and an animation's) fold as one alone does: each is
// written once, and a count names its text where it does not follow it. So do as many texts as the log
// keeps in mind; with one more, each has been forgotten when it comes again.
TEST(DebugLog, TextsThatAlternateFoldTogether) {
  {
    TLogCapture log;
    TManualClockScope clock(5000);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2000; ++i) {
      DebugLog(i % 2 == 0 ? "Lua error: OnDraw" : "Lua error: onRun");
      if (i % 4 == 3) clock.Advance(1);  // 500 ms in all
    }
    DebugLog("the next text");
    const std::vector<std::string> expected = {"Lua error: OnDraw", "Lua error: onRun",
                                               "(repeated 999 times: Lua error: OnDraw)",
                                               "(repeated 999 times: Lua error: onRun)", "the next text"};
    EXPECT_EQ(log.Texts(), expected);
    std::string terminal;
    for (const std::string& text : expected) terminal += text + "\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), terminal);

    // After a quiet while, for three seconds, each frame: the counts come once a second (every 63 frames).
    clock.Advance(2000);
    for (int frame = 0; frame < 1 + 3 * 63; ++frame) {
      DebugLog("Lua error: OnDraw");
      DebugLog("Lua error: onRun");
      clock.Advance(16);
    }
    const std::vector<std::string> texts = log.Texts();
    std::vector<std::string> flood = {"Lua error: OnDraw", "Lua error: onRun"};
    for (int second = 0; second < 3; ++second) {
      flood.push_back("(repeated 63 times: Lua error: OnDraw)");
      flood.push_back("(repeated 63 times: Lua error: onRun)");
    }
    EXPECT_EQ(std::vector<std::string>(texts.begin() + expected.size(), texts.end()), flood);
    EXPECT_EQ(log.TimesLogged("Lua error: OnDraw"), 1000 + 1 + 3 * 63);
    EXPECT_EQ(log.TimesLogged("Lua error: onRun"), 1000 + 1 + 3 * 63);
  }
  for (const int textCount : {kDebugLogRecentTexts, kDebugLogRecentTexts + 1}) {
    TLogCapture log;
    TManualClockScope clock(5000);
    const int rounds = 10;
    for (int i = 0; i < rounds * textCount; ++i) DebugLog(TString::Format("text %d", i % textCount));
    WriteHeldDebugLogCounts();
    const size_t lines = log.Texts().size();
    EXPECT_EQ(lines, size_t(textCount == kDebugLogRecentTexts ? 2 * textCount : rounds * textCount)) << textCount;
    EXPECT_EQ(log.TimesLogged("text 0"), rounds) << textCount;
  }
}

// A text logged again more than a second after its last time is no flood: it is written in full, with no
// count, however many file-only lines (the frame rate) came between. Within the second it is counted.
TEST(DebugLog, TheSameTextAfterAQuietSecondIsWrittenInFull) {
  struct TCase {
    int gapMs;
    std::vector<std::string> texts;
  } const cases[] = {
      {5000, {"Menu shown", "fps: 60", "fps: 60", "fps: 60", "fps: 60", "Menu shown"}},
      {1001, {"Menu shown", "fps: 60", "Menu shown"}},
      {1000, {"Menu shown"}},
  };
  for (const TCase& c : cases) {
    TLogCapture log;
    TManualClockScope clock(5000);
    ::testing::internal::CaptureStderr();
    DebugLog("Menu shown");
    int passed = 0;
    for (; c.gapMs - passed > 1000; passed += 1000) {
      clock.Advance(1000);
      DebugLogToFileOnly("fps: 60");
    }
    clock.Advance(c.gapMs - passed);
    DebugLog("Menu shown");
    EXPECT_EQ(log.Texts(), c.texts) << c.gapMs;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.gapMs > 1000 ? "Menu shown\nMenu shown\n" : "Menu shown\n")
        << c.gapMs;
  }
}

// A count held back is not lost: it is written when its text comes again after a quiet second, with the
// first line logged once its burst is over (a file-only one too), before the next line written in full
// (so the text can leave the log's mind), on request, and when the program ends.
TEST(DebugLog, AHeldCountIsWrittenOnceItsBurstIsOver) {
  const char* const pause = "Pause shown";
  const std::string count = "(repeated 1 times)";
  struct TCase {
    const char* name;
    std::function<void(TManualClockScope&)> after;
    std::vector<std::string> texts;
  } const cases[] = {
      {"the text again later",
       [&](TManualClockScope& clock) {
         clock.Advance(1500);
         DebugLog(pause);
       },
       {pause, count, pause}},
      {"a file-only line later",
       [](TManualClockScope& clock) {
         clock.Advance(1500);
         DebugLogToFileOnly("fps: 60");
       },
       {pause, count, "fps: 60"}},
      {"a file-only line within the second", [](TManualClockScope& clock) {
         clock.Advance(500);
         DebugLogToFileOnly("fps: 60");
       },
       {pause, "fps: 60"}},
      {"other texts at once",
       [&](TManualClockScope&) {
         for (int i = 0; i < kDebugLogRecentTexts; ++i) DebugLog(TString::Format("other %d", i));
         DebugLog(pause);
       },
       {pause, count, "other 0", "other 1", "other 2", "other 3", "other 4", "other 5", "other 6", "other 7",
        pause}},
      {"on request", [](TManualClockScope&) { WriteHeldDebugLogCounts(); }, {pause, count}},
  };
  for (const TCase& c : cases) {
    TLogCapture log;
    TManualClockScope clock(5000);
    DebugLog(pause);
    DebugLog(pause);
    c.after(clock);
    EXPECT_EQ(log.Texts(), c.texts) << c.name;
  }

  TLogCapture log;
  EXPECT_EXIT(
      {
        DebugLog(pause);
        DebugLog(pause);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "Pause shown\n\\(repeated 1 times\\)\n$");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{pause, count}));
}

// The once-a-second frame rate, written to the file only, falls amid an error logged every frame: the
// burst goes on, the error is written once, and the counts, on the terminal and in the file, add up. In
// the file a count that follows a frame-rate line names its text by its first line.
TEST(DebugLog, AFileOnlyLineAmidABurstDoesNotEndIt) {
  TLogCapture log;
  TManualClockScope clock(5000);
  const std::string error = "Lua error: attempt to call a nil value", traceback = "stack traceback:";
  ::testing::internal::CaptureStderr();
  for (int frame = 0; frame < 100; ++frame) {
    if (frame == 40) DebugLogToFileOnly("fps: 61");
    if (frame == 40 || frame == 90) DebugLogToFileOnly("fps: 61");
    DebugLog((error + "\n" + traceback).c_str());
    clock.Advance(16);
  }
  DebugLog("the next text");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{error, traceback, "fps: 61", "fps: 61",
                                                   "(repeated 63 times: " + error + ")", "fps: 61",
                                                   "(repeated 36 times: " + error + ")", "the next text"}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            error + "\n" + traceback + "\n(repeated 63 times)\n(repeated 36 times)\nthe next text\n");
  EXPECT_EQ(log.TimesLogged(error), 100);
}

TEST(EscapePercentSigns, DoublesEveryPercentSign) {
  EXPECT_STREQ(EscapePercentSigns("100%").CStr(), "100%%");
  EXPECT_STREQ(EscapePercentSigns("%d%%x").CStr(), "%%d%%%%x");
  EXPECT_STREQ(EscapePercentSigns("none").CStr(), "none");
  EXPECT_STREQ(EscapePercentSigns("").CStr(), "");
}

}  // namespace
}  // namespace TS50
