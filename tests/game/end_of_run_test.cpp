// The end of a run, as the README gives it, held as one table of the real program: every way to ask it to
// end (SIGTERM, SIGINT, SIGHUP, the headless time limit, the window's close under Xvfb) against every way
// its scripts can be busy when asked. Each cell is a process of its own, with a data folder of its own
// (its own game name), and the cells run several at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launch/end_watchdog.h"
#include "tests/support/file_tree.h"
#include "tests/support/game_process.h"
#include "tests/support/x_close_request.h"
#include "tests/support/xvfb_server.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

enum class TAsk { kSigterm, kSigint, kSighup, kLimit, kClose };

enum class TBusy {
  kWaiting,         // in WaitForMessage, as a game is between events
  kQuickLoop,       // a loop that never waits
  kSlowCalls,       // a loop of a few steps around a library call of a few hundred milliseconds
  kLongCall,        // one library call that would take days, once the first frame is drawn
  kLogging,         // DebugOut in a loop, standard error a pipe nobody reads
  kNoPostMessage,   // waiting, and scripts/globals.lua defines no PostGameMessage
  kFailingMessage,  // waiting, and PostGameMessage fails with an error on 'exitgame'
  kStartingUp,      // scripts/globals.lua still running its loop, before the main script
  kWrappedSlowCalls,   // the loop of slow calls inside a coroutine of the script's own, coroutine.wrap's
  kCreatedSlowCalls,   // the same inside coroutine.create's, run by coroutine.resume
  kLongCallAtStartUp,  // scripts/globals.lua in one long library call, before the first frame
  kQuestionAsked,      // waiting, and PostGameMessage answers 'exitgame' with a question nobody answers
};

// Each main script reports being busy through _ALERT, which writes "Lua error: " and its text to the log.
constexpr char kBusyNow[] = "Lua error: busy now";

const std::map<TBusy, std::string>& MainScripts() {
  static const std::map<TBusy, std::string> scripts = {
      {TBusy::kWaiting, "return function()\n  _ALERT('busy now')\n  while true do WaitForMessage() end\nend\n"},
      {TBusy::kQuickLoop, "return function()\n  _ALERT('busy now')\n  while true do end\nend\n"},
      // About a third of a second a call: 8000 starts, each scanning the rest of the text for a 'b'.
      {TBusy::kSlowCalls,
       "return function()\n  local text = string.rep('a', 8000)\n  _ALERT('busy now')\n"
       "  while true do string.find(text, '.-b') end\nend\n"},
      {TBusy::kWrappedSlowCalls,
       "return function()\n  local text = string.rep('a', 8000)\n"
       "  local loop = coroutine.wrap(function()\n    _ALERT('busy now')\n"
       "    while true do string.find(text, '.-b') end\n  end)\n  loop()\nend\n"},
      {TBusy::kCreatedSlowCalls,
       "return function()\n  local text = string.rep('a', 8000)\n"
       "  local loop = coroutine.create(function()\n    _ALERT('busy now')\n"
       "    while true do string.find(text, '.-b') end\n  end)\n  assert(coroutine.resume(loop))\nend\n"},
      // The text is made before the report, so that the call comes right after it.
      {TBusy::kLongCall,
       "return function()\n  WaitUntilDrawn()\n  local text = string.rep('a', 100000)\n  _ALERT('busy now')\n"
       "  string.find(text, '(a-)(a-)b')\nend\n"},
      // Lines of their own: a line logged again at once is only counted, and would not fill the pipe.
      {TBusy::kLogging,
       "return function()\n  local line = string.rep('x', 190)\n  local count = 0\n  _ALERT('busy now')\n"
       "  while true do count = count + 1 DebugOut(line .. count) end\nend\n"},
  };
  return scripts;
}

constexpr char kNoPostMessage[] = "scripts/globals.lua defines no PostGameMessage: the window's close ends the game";
constexpr char kFailedPostMessage[] =
    "PostGameMessage('exitgame') failed (scripts/globals.lua:100: no quit dialog here): the window's close ends "
    "the game";

struct TCell {
  TAsk ask;
  TBusy busy;
  int status = 0;
  std::vector<std::string> expected;    // in the log
  std::vector<std::string> unexpected;  // not in it
};

constexpr char kStoppedAtStart[] =
    "The globals script scripts/globals.lua was stopped by the request to end: the game ends before it has "
    "started";
constexpr char kQuit[] = "QuitGame: the window was closed";
constexpr char kInterrupted[] = "interrupted";
constexpr char kGraceEnded[] = "Still running 2000 ms after the request to end: shutting down";
constexpr char kHeldInACall[] = "held where no interrupt reaches (a long call into a library function, say)";
constexpr char kHeldAtStartUp[] = "held in the game's start-up, before its first frame";
constexpr char kCloseLeftOpen[] = "The window's close reached the game 2000 ms ago and the game goes on";
constexpr char kAskedBySignal[] = "Asked to end: closing the window";
constexpr char kAskedByLimit[] = "Asked to end by the headless time limit: closing the window";
constexpr int kLimitMs = 4000;

std::string CutShort() {
  return "ending now without shutting down in order, exit status " + std::to_string(kExitCutShort);
}

// What the README gives for each cell. Not run: the window's close of a game held in one long library call,
// which the README says no close reaches (a signal does: its rows are here).
std::vector<TCell> Cells() {
  std::vector<TCell> cells;
  // The limit's number is left out: a run whose slow start met the limit is tried again with a longer one.
  const std::string limitPassed = " ms has passed";
  for (const TAsk ask : {TAsk::kSigterm, TAsk::kSigint, TAsk::kSighup, TAsk::kLimit, TAsk::kClose}) {
    const bool limit = ask == TAsk::kLimit;
    // A loop the request interrupts: the scripts then hear the close and quit, in order, with status 0.
    TCell interrupted{ask, TBusy::kQuickLoop, 0, {kInterrupted, kQuit}, {CutShort(), kGraceEnded}};
    if (limit) interrupted.expected.push_back(limitPassed + ": the script running was interrupted");
    if (limit) interrupted.expected.push_back("The headless time limit of ");
    TCell waiting{ask, TBusy::kWaiting, 0, {kQuit}, {kInterrupted}};
    if (limit) waiting.expected.push_back(limitPassed + ": closing");
    if (limit) waiting.expected.push_back("The headless time limit of ");
    // The log says what asked: a signal, or the limit; the window's close is no request to end.
    if (ask != TAsk::kClose) waiting.expected.push_back(limit ? kAskedByLimit : kAskedBySignal);
    waiting.unexpected.push_back(ask == TAsk::kClose ? "Asked to end" : limit ? kAskedBySignal : kAskedByLimit);
    cells.push_back(waiting);
    cells.push_back(interrupted);
    for (const TBusy busy : {TBusy::kSlowCalls, TBusy::kWrappedSlowCalls, TBusy::kCreatedSlowCalls}) {
      TCell slowCalls = interrupted;
      slowCalls.busy = busy;
      cells.push_back(slowCalls);
    }
    TCell logging = interrupted;
    logging.busy = TBusy::kLogging;
    cells.push_back(logging);
    if (ask != TAsk::kClose) {
      const std::string stillRunning = limit ? "The headless time limit has passed. Still running" : "Still running";
      cells.push_back({ask, TBusy::kLongCall, kExitCutShort, {stillRunning, kHeldInACall, CutShort()}, {"QuitGame"}});
      cells.push_back(
          {ask, TBusy::kLongCallAtStartUp, kExitCutShort, {stillRunning, kHeldAtStartUp, CutShort()}, {"QuitGame"}});
    }
    cells.push_back(
        {ask, TBusy::kNoPostMessage, 0, {kNoPostMessage}, {"[string \"PostGameMessage('exitgame')\"]", kGraceEnded}});
    // What the scripts would have done on the close is not there to be asked; the log still says what asked.
    TCell startingUp{ask, TBusy::kStartingUp, 0, {kStoppedAtStart}, {"cannot start", CutShort(), "PostGameMessage"}};
    if (ask != TAsk::kClose) startingUp.expected.push_back(limit ? kAskedByLimit : kAskedBySignal);
    cells.push_back(startingUp);
    // A request to end ends a game that leaves its question open after the grace; the window's close does
    // not (it is the game's to answer), and the log says so once; SIGTERM then ends it as any request.
    if (ask == TAsk::kClose) {
      cells.push_back({ask, TBusy::kQuestionAsked, 0, {"Lua error: question asked", kCloseLeftOpen, kGraceEnded}, {}});
    } else {
      cells.push_back({ask, TBusy::kQuestionAsked, 0, {"Lua error: question asked", kGraceEnded}, {kCloseLeftOpen}});
    }
    cells.push_back({ask,
                     TBusy::kFailingMessage,
                     0,
                     {"Lua error: scripts/globals.lua:100: no quit dialog here", kFailedPostMessage},
                     {kGraceEnded}});
  }
  return cells;
}

const char* AskName(TAsk ask) {
  switch (ask) {
    case TAsk::kSigterm:
      return "SIGTERM";
    case TAsk::kSigint:
      return "SIGINT";
    case TAsk::kSighup:
      return "SIGHUP";
    case TAsk::kLimit:
      return "the headless time limit";
    case TAsk::kClose:
      return "the window's close";
  }
  return "?";
}

const char* BusyName(TBusy busy) {
  switch (busy) {
    case TBusy::kWaiting:
      return "waiting for messages";
    case TBusy::kQuickLoop:
      return "a quick loop";
    case TBusy::kSlowCalls:
      return "a loop of slow calls";
    case TBusy::kLongCall:
      return "one long library call";
    case TBusy::kLogging:
      return "logging to a pipe nobody reads";
    case TBusy::kNoPostMessage:
      return "no PostGameMessage";
    case TBusy::kFailingMessage:
      return "a PostGameMessage that fails";
    case TBusy::kStartingUp:
      return "the globals script at start-up";
    case TBusy::kWrappedSlowCalls:
      return "a loop of slow calls in coroutine.wrap";
    case TBusy::kCreatedSlowCalls:
      return "a loop of slow calls in coroutine.create";
    case TBusy::kLongCallAtStartUp:
      return "one long library call at start-up";
    case TBusy::kQuestionAsked:
      return "a question left open";
  }
  return "?";
}

// What a cell's run came to.
struct TOutcome {
  int status = -1;
  std::string log;
  std::string errors;
  std::string failure;  // why the run could not be made as the cell asks
};

class EndOfRunTest : public ::testing::Test {
 protected:
  // A program folder for each way of being busy: the sample game's assets with a main script (and
  // globals) of the cell's.
  void MakeProgram(TBusy busy) {
    const fs::path program = ProgramFolder(busy);
    ASSERT_TRUE(LinkProgram(GAME_EXECUTABLE, program.string()));
    const fs::path assets = program / "assets";
    fs::copy(SAMPLE_ASSETS_DIR, assets, fs::copy_options::recursive);
    WriteTestFile((assets / "settings.xml").string(),
                  "<?xml version=\"1.0\"?>\n<settings>\n  <audiosink>null</audiosink>\n</settings>\n");
    const bool waiting = busy == TBusy::kNoPostMessage || busy == TBusy::kFailingMessage ||
                         busy == TBusy::kStartingUp || busy == TBusy::kLongCallAtStartUp ||
                         busy == TBusy::kQuestionAsked;
    WriteTestFile((assets / "scripts/mainloop.lua").string(), MainScripts().at(waiting ? TBusy::kWaiting : busy));
    if (!waiting) return;
    // The error stands at line 100 of the globals, whatever the sample's file holds above it.
    std::string globals = ReadTestFile((assets / "scripts/globals.lua").string());
    int lines = 0;
    for (const char c : globals) lines += c == '\n' ? 1 : 0;
    ASSERT_LT(lines, 99);
    globals += std::string(static_cast<std::size_t>(99 - lines), '\n');
    switch (busy) {
      case TBusy::kNoPostMessage:
        globals += "PostGameMessage = nil\n";
        break;
      case TBusy::kFailingMessage:
        globals +=
            "function PostGameMessage(message) if message == 'exitgame' then error('no quit dialog here') end end\n";
        break;
      case TBusy::kQuestionAsked:
        globals += "function PostGameMessage(message) if message == 'exitgame' then _ALERT('question asked') end end\n";
        break;
      case TBusy::kLongCallAtStartUp:
        globals += "local text = string.rep('a', 100000)\n_ALERT('busy now')\nstring.find(text, '(a-)(a-)b')\n";
        break;
      default:
        globals += "_ALERT('busy now')\nwhile true do end\n";
        break;
    }
    fs::remove(assets / "scripts/globals.lua");
    WriteTestFile((assets / "scripts/globals.lua").string(), globals);
  }

  fs::path ProgramFolder(TBusy busy) const {
    return folders_.PathOf("program" + std::to_string(static_cast<int>(busy)));
  }

  // Runs one cell: the game (named End<index>, so that its data folder and log are its own) is started,
  // asked to end once its script is busy, and waited for. A limit that passed before the script was busy
  // (a slow start) is tried again with a limit four times as long; a request that reached the long call's
  // script in the few steps between its report and the call, or the waiting script between its report and
  // its wait (a busy machine), is tried again, and so is a loop of slow calls whose call under way outlasted
  // the grace.
  TOutcome RunCell(const TCell& cell, int index, const TXvfbServer* display) const {
    TOutcome outcome;
    const std::string name = "End" + std::to_string(index);
    const std::string log = folders_.PathOf("data/Orrowen Games/" + name + "/logfile.txt");
    const std::string errorsPath = folders_.PathOf(name + "-errors.txt");
    for (int limitMs = kLimitMs, tries = 0; tries < 3; limitMs *= 4, ++tries) {
      fs::remove(log);
      int pipeEnds[2] = {-1, -1};
      if (cell.busy == TBusy::kLogging && pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.failure = "no pipe";
        return outcome;
      }
      const std::string limit = cell.ask == TAsk::kLimit ? std::to_string(limitMs) : "0";
      TGameProcess game((ProgramFolder(cell.busy) / "game").string(),
                        {"--multiple", "options=audiosink=null&fullscreen=1&gamename=" + name +
                                           "&headlessquitafterms=" + limit},
                        errorsPath, folders_.Path(), display != nullptr ? display->Display() : "", pipeEnds[1]);
      // The read end is held open and never read: the pipe fills and stays full. The test's write end
      // tells when it is.
      const auto closePipeEnds = [&] {
        for (const int end : pipeEnds) {
          if (end >= 0) close(end);
        }
      };
      if (!game.Started()) {
        closePipeEnds();
        outcome.failure = "the game did not start";
        return outcome;
      }
      // Busy, or ended before (a time limit that passed during a slow start).
      bool busy = false;
      for (int look = 0; look < 1200 && !busy && !game.Exited(); ++look) {
        busy = WaitForText(log, kBusyNow, 100);
        if (!busy) game.WaitForExit(0);
      }
      // The limit met the start: said by the frame loop, or by the watchdog when the start outlasted the grace.
      const size_t limitAtStart = ReadTestFile(log).find("headless time limit");
      if (!busy && cell.ask == TAsk::kLimit && limitAtStart != std::string::npos) {
        closePipeEnds();
        continue;
      }
      if (!busy) {
        closePipeEnds();
        outcome.failure = "the script was never busy";
        outcome.errors = ReadTestFile(errorsPath);
        outcome.log = ReadTestFile(log);
        return outcome;
      }
      if (pipeEnds[1] >= 0 && !WaitForFullPipe(pipeEnds[1], game)) {
        closePipeEnds();
        // The limit came before the lines had filled the pipe (a machine that slow): tried again.
        if (cell.ask == TAsk::kLimit && game.Exited()) continue;
        outcome.failure = "the script's lines never filled the pipe";
        return outcome;
      }
      switch (cell.ask) {
        case TAsk::kSigterm:
          game.Signal(SIGTERM);
          break;
        case TAsk::kSigint:
          game.Signal(SIGINT);
          break;
        case TAsk::kSighup:
          game.Signal(SIGHUP);
          break;
        case TAsk::kLimit:
          break;
        case TAsk::kClose: {
          // The window is made before the main script runs; a close sent before it is mapped finds nothing.
          bool sent = false;
          for (int attempt = 0; attempt < 600 && !sent; ++attempt) {
            sent = RequestXWindowClose(display->Display(), "Tinmarquee");
            if (!sent) game.WaitForExit(100);
          }
          if (!sent) outcome.failure = "the window's close could not be sent";
          // A game that goes on after it is then asked to end as a person would, by a signal.
          if (sent && cell.busy == TBusy::kQuestionAsked) {
            if (!WaitForText(log, kCloseLeftOpen, 60000)) outcome.failure = "the game never said it went on";
            game.Signal(SIGTERM);
          }
          break;
        }
      }
      // A guard against hangs only: every row's README bound is seconds after the request.
      outcome.status = game.WaitForExit(60000);
      closePipeEnds();
      outcome.log = ReadTestFile(log);
      outcome.errors = cell.busy == TBusy::kLogging ? "(a pipe)" : ReadTestFile(errorsPath);
      const size_t limitAt = outcome.log.find("time limit of");
      if (cell.ask == TAsk::kLimit && limitAt != std::string::npos && limitAt < outcome.log.find(kBusyNow)) continue;
      const bool longCall = cell.busy == TBusy::kLongCall || cell.busy == TBusy::kLongCallAtStartUp;
      if (longCall && outcome.log.find(kInterrupted) != std::string::npos) continue;
      if (cell.busy == TBusy::kWaiting && outcome.log.find(kInterrupted) != std::string::npos) continue;
      // A machine starved enough stretches one of the slow calls past the grace: the interrupt that waits
      // for the call to return then finds the request overdue, and the run shuts down in order at the
      // grace's end. That is the README's end for such a run, but not the one this row is about.
      const bool slowCalls = cell.busy == TBusy::kSlowCalls || cell.busy == TBusy::kWrappedSlowCalls ||
                             cell.busy == TBusy::kCreatedSlowCalls;
      if (slowCalls && outcome.log.find(kInterrupted) == std::string::npos &&
          outcome.log.find(kGraceEnded) != std::string::npos) {
        continue;
      }
      return outcome;
    }
    outcome.failure = "the request came before the script was busy, or one slow call outlasted the grace, three times";
    return outcome;
  }

  TTempDataFolders folders_;
};

TEST_F(EndOfRunTest, EveryWayToAskEndsEveryWayOfBeingBusyAsTheReadmeSays) {
  for (const TBusy busy : {TBusy::kWaiting, TBusy::kQuickLoop, TBusy::kSlowCalls, TBusy::kLongCall, TBusy::kLogging,
                           TBusy::kNoPostMessage, TBusy::kFailingMessage, TBusy::kStartingUp, TBusy::kWrappedSlowCalls,
                           TBusy::kCreatedSlowCalls, TBusy::kLongCallAtStartUp, TBusy::kQuestionAsked}) {
    MakeProgram(busy);
  }
  std::vector<TCell> cells = Cells();
  // The window's rows need a display each (the close finds its window by title).
  std::vector<std::unique_ptr<TXvfbServer>> displays(cells.size());
  const bool windowed = XvfbInstalled();
  if (!windowed) std::printf("Xvfb is not installed: the window's rows are skipped\n");
  for (size_t index = 0; index < cells.size(); ++index) {
    if (cells[index].ask != TAsk::kClose || !windowed) continue;
    displays[index] = std::make_unique<TXvfbServer>("1024x768", folders_.PathOf("screen" + std::to_string(index)));
    ASSERT_TRUE(displays[index]->Started()) << displays[index]->Errors();
  }
  std::vector<TOutcome> outcomes(cells.size());
  // Several at once, each in a thread that only runs its cell; the verdicts are read here afterwards.
  constexpr size_t kAtOnce = 6;
  for (size_t first = 0; first < cells.size(); first += kAtOnce) {
    std::vector<std::thread> running;
    for (size_t index = first; index < std::min(first + kAtOnce, cells.size()); ++index) {
      if (cells[index].ask == TAsk::kClose && !windowed) continue;
      running.emplace_back([&, index] {
        outcomes[index] = RunCell(cells[index], static_cast<int>(index), displays[index].get());
      });
    }
    for (std::thread& thread : running) thread.join();
  }
  for (size_t index = 0; index < cells.size(); ++index) {
    const TCell& cell = cells[index];
    if (cell.ask == TAsk::kClose && !windowed) continue;
    const TOutcome& outcome = outcomes[index];
    SCOPED_TRACE(std::string(AskName(cell.ask)) + " while " + BusyName(cell.busy));
    ASSERT_EQ(outcome.failure, "") << outcome.errors << "\n" << outcome.log;
    EXPECT_EQ(outcome.status, cell.status) << outcome.errors << "\n" << outcome.log;
    for (const std::string& text : cell.expected) {
      EXPECT_NE(outcome.log.find(text), std::string::npos) << text << "\n" << outcome.log;
    }
    for (const std::string& text : cell.unexpected) {
      EXPECT_EQ(outcome.log.find(text), std::string::npos) << text << "\n" << outcome.log;
    }
  }
}

}  // namespace
}  // namespace TS50
