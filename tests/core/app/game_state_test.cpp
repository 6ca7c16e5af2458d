/*
 * Checks TGameState, a store of text keys that offers each write to a chain of handlers before
 * taking its own step, and lets the handlers change reads and answer queries. The tests add
 * recording handlers, portal bridges or a plug-in module to that chain, write keys, and compare
 * journals, posted messages and the master volume. Store, handler chain, portal state and volume
 * control outlive a single object, so GameStateTest clears them after each test and the portal and
 * plug-in fixtures build on it. Portal tests drive the bridge by writing host codes as a key and
 * move time by hand.
 */
#include "core/app/game_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/app/plugin_module.h"
#include "core/app/portal_bridge.h"
#include "core/base/file_index.h"
#include "sys/os/clock.h"
#include "tests/core/app/lua_test_fixture.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// Stands in for the real master volume. Counting the calls as well as keeping the value lets a
// test tell a repeated write of the same volume from no write at all.
class TFakeVolume : public TMasterVolumeControl {
 public:
  float GetMasterVolume() override { return volume; }
  void SetMasterVolume(float value) override {
    volume = value;
    ++changes;
  }

  float volume = 0.8f;
  int changes = 0;
};

// Writes "<name>:<event>" to a shared journal; claims the keys it is given,
// answers the reads and queries it is told to.
class TRecordingHandler : public TGameStateHandler {
 public:
  TRecordingHandler(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  ~TRecordingHandler() override { Note("deleted"); }

  bool OnSetState(const char* key, const char* value) override {
    Note(std::string(key) + "=" + value);
    // Being in the map is what claims a key; the bool stored with it is not looked at.
    return claims.count(key) != 0;
  }
  const char* FilterGetState(const char* key, const char* value) override {
    const auto found = answers.find(key);
    // The pointer leads into answers, so it holds only until that entry is changed or removed.
    return found != answers.end() ? found->second.c_str() : value;
  }
  bool QueryMuteGame() override { return Ask("mute", muteAnswer); }
  bool QueryRestartMode() override { return Ask("restart", restartAnswer); }
  void Shutdown() override {
    Note("shutdown");
    TGameStateHandler::Shutdown();
  }

  std::map<std::string, bool> claims;
  std::map<std::string, std::string> answers;
  bool muteAnswer = false;
  bool restartAnswer = false;

 private:
  void Note(const std::string& event) { journal_->push_back(name_ + ":" + event); }
  // Journals the question whatever the answer, so that the journal shows how far along the chain a
  // query went.
  bool Ask(const std::string& query, bool answer) {
    Note("ask " + query);
    return answer;
  }

  // Owned by the fixture. It must outlive the handler, whose destructor still writes to it.
  std::vector<std::string>* journal_;
  std::string name_;
};

class GameStateTest : public ScriptTest {
 protected:
  GameStateTest() {
    SetMasterVolumeControl(&volume_);
    // Without an attached script TGameState::Get returns null, and Store would dereference it.
    TGameState::AttachScript(script_.get());
  }
  ~GameStateTest() override {
    // Deletes the handlers while journal_ and volume_ still exist; the recorders write their
    // "deleted" notes here.
    TGameState::DeleteInstance();
    TGameState::AttachScript(nullptr);
    SetMasterVolumeControl(nullptr);
    SetPortalHost(nullptr);
    ResetPortalState();
  }

  // Get makes a store when there is none, so the first call after DeleteInstance works on a fresh
  // one.
  TGameState& Store() { return *TGameState::Get(); }
  // The handler chain takes ownership: the returned pointer is good until DeleteInstance, and the
  // caller must not delete it.
  TRecordingHandler* AddRecorder(const std::string& name) {
    auto* handler = new TRecordingHandler(&journal_, name);
    TGameState::AddHandler(handler);
    return handler;
  }

  TFakeVolume volume_;
  std::vector<std::string> journal_;
};

using ::testing::ElementsAre;

TEST_F(GameStateTest, CountKeyStoresTheReportedValuePlusOneAndOffersTheCount) {
  TRecordingHandler* recorder = AddRecorder("a");
  EXPECT_EQ(Store().GetState("count"), "");
  // The "++" prefix makes the store ignore the value "x" and write the current value plus one, an
  // empty one counting as 0. Handlers are offered the plain key with the result, "count=1", and
  // not the "++count" that was written.
  Store().SetState("++count", "x");
  EXPECT_EQ(Store().GetState("count"), "1");
  Store().SetState("++count", "x");
  EXPECT_EQ(Store().GetState("count"), "2");
  EXPECT_THAT(journal_, ElementsAre("a:count=1", "a:count=2"));

  // The count goes on from what the chain reports, not from what is stored.
  recorder->answers["score"] = "10";
  // The recorder answers the read with "10", so 11 is stored. Clearing its answers afterwards lets
  // the next read show the stored value itself.
  Store().SetState("++score", "x");
  recorder->answers.clear();
  EXPECT_EQ(Store().GetState("score"), "11");
}

TEST_F(GameStateTest, MuteSilencesTheMasterVolumeAndRestoresIt) {
  struct TStep {
    const char* mute;
    float volume;
    int changes;
  };
  // Only a change between silent and audible touches the volume. If the second "1" saved the
  // volume again, it would save 0 and the later "0" could not bring back 0.8. The "2" shows that a
  // value other than "1" silences too.
  const TStep steps[] = {{"1", 0.0f, 1}, {"1", 0.0f, 1}, {"0", 0.8f, 2}, {"0", 0.8f, 2}, {"2", 0.0f, 3}};
  for (const TStep& step : steps) {
    Store().SetState("mute", step.mute);
    EXPECT_EQ(volume_.volume, step.volume) << "mute " << step.mute;
    EXPECT_EQ(volume_.changes, step.changes) << "mute " << step.mute;
  }
  EXPECT_TRUE(Store().QueryMuteGame());
}

TEST_F(GameStateTest, ClaimingHandlerHidesTheKeyFromLaterHandlersButNotFromTheStore) {
  TRecordingHandler* first = AddRecorder("a");
  AddRecorder("b");
  first->claims = {{"level", true}, {"mute", true}};
  Store().SetState("level", "3");
  Store().SetState("score", "5");
  Store().SetState("mute", "1");
  // The second handler sees only "score", since the first claims the other two keys. Claiming
  // stops the walk along the chain and the store's own step, while the value is still kept.
  EXPECT_THAT(journal_, ElementsAre("a:level=3", "a:score=5", "b:score=5", "a:mute=1"));
  EXPECT_EQ(Store().GetState("level"), "3");
  EXPECT_EQ(volume_.changes, 0) << "a claimed mute: the store's own step must not run";
}

TEST_F(GameStateTest, QueriesStopAtTheFirstHandlerThatAnswersTrue) {
  TRecordingHandler* first = AddRecorder("a");
  AddRecorder("b");
  // Leaves the store itself unmuted, so that the first query below is false once both handlers
  // have said no.
  Store().SetState("mute", "0");
  journal_.clear();
  EXPECT_FALSE(Store().QueryMuteGame());
  first->muteAnswer = true;
  first->restartAnswer = true;
  EXPECT_TRUE(Store().QueryMuteGame());
  EXPECT_TRUE(Store().QueryRestartMode());
  EXPECT_FALSE(Store().QueryJumpToMenu());
  // The first mute query passes both handlers, and later ones end at the first. The jump-to-menu
  // query leaves no entry because the recorder does not override it.
  EXPECT_THAT(journal_, ElementsAre("a:ask mute", "b:ask mute", "a:ask mute", "a:ask restart"));
}

TEST_F(GameStateTest, StoreNeedsAScriptWhileHandlersMayComeFirst) {
  TGameState::AttachScript(nullptr);
  EXPECT_EQ(TGameState::Get(), nullptr);
  AddRecorder("early");
  // The handler chain exists apart from the store: a handler added while there is no store waits
  // there, and receives writes once a store can be made.
  EXPECT_EQ(TGameState::GetHandlerCount(), 1);
  TGameState::AttachScript(script_.get());
  Store().SetState("level", "1");
  EXPECT_THAT(journal_, ElementsAre("early:level=1"));
}

TEST_F(GameStateTest, DeletingTheStoreShutsDownAndDeletesHandlersInOrder) {
  AddRecorder("a");
  AddRecorder("b");
  TGameState::DeleteInstance();
  // Each handler is shut down and deleted before the next one's turn; there is no first pass that
  // shuts all of them down.
  EXPECT_THAT(journal_, ElementsAre("a:shutdown", "a:deleted", "b:shutdown", "b:deleted"));
  EXPECT_EQ(TGameState::GetHandlerCount(), 0);
}

TEST_F(GameStateTest, LuaFunctionsReachTheStore) {
  TRecordingHandler* handler = AddRecorder("a");
  handler->restartAnswer = true;
  Store();
  Run("_SetState('++hits', 'x') _SetState('++hits', 'x') hits = GetState('hits')"
      " muted = QueryMuteGame() restart = QueryRestartMode() menu = QueryJumpToMenu()");
  EXPECT_EQ(GlobalString("hits"), "2");
  // Comparing with true and false also fails on nil or a number, so the queries have to return
  // real Lua booleans.
  Run("assert(muted == false and restart == true and menu == false)");
}

// The host side of the portal bridge: turns the posted 8-byte chunks back
// into texts and notes the cursor calls.
class TRecordingPortalHost : public TPortalHost {
 public:
  void PostUserMessage(uint32_t wParam, uint32_t lParam) override {
    posts.push_back({wParam, lParam});
    for (uint32_t word : {wParam, lParam}) {
      // Takes the lowest byte first, and wParam before lParam, so 0x64636261 gives "abcd".
      for (int shift = 0; shift < 32; shift += 8) pending.push_back(static_cast<char>(word >> shift));
    }
    const size_t end = pending.find('\0');
    // The first NUL ends a text. What follows it in the same chunk is padding and is dropped with
    // pending, so the next text starts on a new chunk.
    if (end != std::string::npos) {
      messages.push_back(pending.substr(0, end));
      pending.clear();
    }
  }
  void ReleaseMouseCapture() override { events.push_back("release capture"); }
  void ShowDeviceCursor(bool show) override { events.push_back(show ? "show device" : "hide device"); }
  void ShowSystemArrowCursor() override { events.push_back("arrow"); }
  void RestoreApplicationCursor() override { events.push_back("restore cursor"); }

  std::vector<std::pair<uint32_t, uint32_t>> posts;
  std::string pending;
  std::vector<std::string> messages;
  std::vector<std::string> events;
};

enum class TPortal { kMsn, kZylom, kAol };

class PortalTest : public GameStateTest {
 protected:
  PortalTest() { SetPortalHost(&host_); }

  // Starts a portal run from nothing and may be called several times in one test. The command line
  // goes in twice: to the portal code before the handler is added, and as the "cmdline" key once
  // the handler can see it. The manual clock is not set back, so later runs start at a later time.
  void StartPortal(TPortal portal, const char* commandLine = "game") {
    TGameState::DeleteInstance();
    ResetPortalState();
    SetPortalHost(&host_);
    SetPortalCommandLine(commandLine);
    // Assigning in place keeps the addresses handed to SetPortalHost and SetMasterVolumeControl
    // valid while emptying the records.
    host_ = TRecordingPortalHost();
    volume_ = TFakeVolume();
    if (portal == TPortal::kMsn) AddMsnHandler();
    if (portal == TPortal::kZylom) AddZylomHandler();
    if (portal == TPortal::kAol) AddAolHandler();
    Store().SetState("cmdline", commandLine);
  }
  void Code(int code) { Store().SetStateInt("windowmessage", code); }

  TManualClockScope clock_{100000};
  TRecordingPortalHost host_;
};

TEST_F(PortalTest, HostCodesBecomePendingRequestsPausesAndSilence) {
  struct TCase {
    std::vector<int> codes;
    bool restart, menu, muted, paused;
  };
  // The first 7 starts a game and ends the silence; a second 7, or an 8, asks for a restart. Code
  // 4 pauses and silences, and 5, 6, 9, 10 or another 7 ends that. Code 2 silences without pausing
  // until a 3, and the unknown 99 changes nothing.
  const TCase cases[] = {
      {{}, false, false, true, false},  // MSN is silent while no game runs
      {{7}, false, false, false, false},
      {{7, 7}, true, false, false, false},
      {{7, 8}, true, false, false, false},
      {{7, 1}, false, true, true, false},
      {{7, 2}, false, false, true, false},
      {{7, 2, 3}, false, false, false, false},
      {{7, 4}, false, false, true, true},
      {{7, 4, 5}, false, false, false, false},
      {{7, 4, 6}, false, false, false, false},
      {{7, 4, 9}, false, false, false, false},
      {{7, 4, 10}, false, false, false, false},
      {{7, 4, 7}, true, false, false, false},
      {{7, 99}, false, false, false, false},
  };
  for (const TCase& c : cases) {
    StartPortal(TPortal::kMsn);
    Code(3);  // any code applies the silence rule
    for (int code : c.codes) Code(code);
    std::string name = "codes";
    for (int code : c.codes) name += " " + std::to_string(code);
    // Asking uses the pending restart up, so this must be the only such query before the one at
    // the end of the loop, which expects false.
    EXPECT_EQ(Store().QueryRestartMode(), c.restart) << name;
    EXPECT_EQ(Store().QueryJumpToMenu(), c.menu) << name;
    EXPECT_EQ(Store().QueryMuteGame(), c.muted) << name;
    EXPECT_EQ(volume_.volume == 0.0f, c.muted) << name;
    // A newly made handler sees the pause too: the pause is shared portal state and not kept in
    // the handler that received the code.
    EXPECT_EQ(TMsnZylomHandler().QueryPaused(), c.paused) << name;
    EXPECT_FALSE(Store().QueryRestartMode()) << name << ": a pending restart is answered once";
  }
}

TEST_F(PortalTest, HostPauseCountsPausedTimeAndSwapsTheCursor) {
  StartPortal(TPortal::kMsn);
  Code(7);
  Code(4);
  clock_.Advance(2500);
  Code(4);  // already paused: no new start
  Code(5);
  // Had the second 4 begun the pause anew, the total would be 0, because no time passes between it
  // and the 5.
  EXPECT_EQ(PortalGetPausedTotal(), 2500);
  // Four calls for three codes: the repeated 4 does not swap the cursor again.
  EXPECT_THAT(host_.events, ElementsAre("hide device", "arrow", "restore cursor", "show device"));
  ResetPortalState();
  EXPECT_EQ(PortalGetPausedTotal(), 0) << "outside MSN and Zylom mode";
}

TEST_F(PortalTest, ScoreMessagesCarryThePortalClockTime) {
  StartPortal(TPortal::kMsn);
  Code(7);
  clock_.Advance(12400);
  Store().SetState("score", "50");
  Store().SetState("gameover", "1");
  // The 12400 ms since code 7 are sent as 12 seconds. Writing the score broadcasts it; writing
  // "gameover" submits it and then ends the game, in that order.
  EXPECT_THAT(host_.messages, ElementsAre("ScoreBroadcast(\"<game><score>50</score><time>12</time></game>\")",
                                          "ScoreSubmit(\"<game><score>50</score><time>12</time></game>\")",
                                          "GameEnd(\"<gamedata></gamedata>\")"));

  StartPortal(TPortal::kZylom);
  // Time counts from this code and not from the start of the test: the clock has 112400 ms here
  // and 115400 at the score, which gives 3 seconds.
  Code(7);
  Store().SetState("sublevel", "2");
  Store().SetState("level", "4");
  clock_.Advance(3000);
  Store().SetState("score", "70");
  Store().SetState("gameover", "1");
  // The level comes before the sublevel in the message although the keys were written the other
  // way round. Message 0 is the broadcast of the score.
  EXPECT_EQ(host_.messages.at(1),
            "ScoreSubmit(\"<game><score>70</score><time>3</time><level>4</level><sublevel>2</sublevel></game>\")");
}

TEST_F(PortalTest, ScoreBroadcastsAtMostOncePerFiveSeconds) {
  StartPortal(TPortal::kMsn);
  Store().SetState("score", "5");  // no game yet: nothing
  Code(7);
  Store().SetState("score", "10");
  clock_.Advance(3000);
  Store().SetState("score", "20");
  clock_.Advance(2000);
  Store().SetState("score", "30");
  // The score of 20 comes 3 seconds after the last broadcast and is dropped, not sent later. The
  // 30 comes after exactly 5000 ms, which is enough.
  EXPECT_THAT(host_.messages, ElementsAre("ScoreBroadcast(\"<game><score>10</score><time>0</time></game>\")",
                                          "ScoreBroadcast(\"<game><score>30</score><time>5</time></game>\")"));
}

TEST_F(PortalTest, MessagesAreSplitIntoEightByteChunks) {
  StartPortal(TPortal::kMsn);
  PortalSend("abcdefghijklmnopqrst", false);  // 21 bytes with the NUL
  ASSERT_EQ(host_.posts.size(), 3u);
  EXPECT_EQ(host_.posts[0], std::make_pair(0x64636261u, 0x68676665u));
  // The 21 bytes fill two chunks and 5 bytes of a third: "qrst" in the first word, then the NUL
  // and three zero bytes of padding in the second.
  EXPECT_EQ(host_.posts[2], std::make_pair(0x74737271u, 0u));
  EXPECT_THAT(host_.messages, ElementsAre("abcdefghijklmnopqrst"));

  // A game mode far longer than any fixed buffer arrives whole.
  const std::string mode(300, 'm');
  Store().SetState("gamemode", mode.c_str());
  EXPECT_EQ(host_.messages.back(), "GameReady(\"<data><mode>" + mode + "</mode></data>\")");
}

TEST_F(PortalTest, LoadAndSessionReadyAreAnnouncedOnceAndPauseInMsnMode) {
  StartPortal(TPortal::kMsn);
  Store().SetState("loadbroadcast", "1");
  Store().SetState("sessionready", "1");
  Store().SetState("sessionready", "1");
  Store().SetState("loadbroadcast", "1");
  EXPECT_THAT(host_.messages, ElementsAre("LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                                          "SessionReady(\"<data></data>\")"));
  EXPECT_EQ(Store().GetState("sessionready"), "1") << "handled keys are stored all the same";
  EXPECT_TRUE(TMsnZylomHandler().QueryPaused()) << "a message sent with pause-after starts the host pause";
  // One pair of cursor calls for four writes: the host pause starts a single time.
  EXPECT_THAT(host_.events, ElementsAre("hide device", "arrow"));
}

TEST_F(PortalTest, MuteGoesToTheBridgeInMsnAndZylomModeAndToTheStoreOtherwise) {
  StartPortal(TPortal::kZylom);
  Store().SetState("mute", "1");
  EXPECT_EQ(volume_.volume, 0.0f);
  EXPECT_EQ(volume_.changes, 1) << "only the bridge silences";
  Store().SetState("mute", "0");
  EXPECT_EQ(volume_.volume, 0.8f);
  // No code 7 was sent, yet the game is audible: the silence while no game runs belongs to MSN
  // mode and not to Zylom mode.
  EXPECT_FALSE(Store().QueryMuteGame());

  StartPortal(TPortal::kAol, "game -aol");
  Store().SetState("mute", "1");
  EXPECT_EQ(volume_.volume, 0.0f) << "the game's mute must still silence in AOL mode";
  EXPECT_TRUE(Store().QueryMuteGame());
}

TEST_F(PortalTest, SystemModeNamesThePortal) {
  struct TCase {
    TPortal portal;
    const char* commandLine;
    const char* answer;
  };
  // In the last row the AOL handler alone names no portal; it is the -aol option that does, even
  // beside an MSN handler.
  const TCase cases[] = {
      {TPortal::kMsn, "game", "msn"},
      {TPortal::kZylom, "game", "zylom"},
      {TPortal::kAol, "game -aol", "aol"},
      {TPortal::kMsn, "game -aol", "aol"},  // the last match wins
      {TPortal::kAol, "game", ""},
  };
  for (const TCase& c : cases) {
    StartPortal(c.portal, c.commandLine);
    EXPECT_EQ(Store().GetState("systemmode"), c.answer) << c.commandLine;
  }
}

TEST_F(PortalTest, ZylomOffersRestartAfterTheCommercialIntervalOnceAScoreWasSubmitted) {
  // The interval is in seconds: the button reads "0" right after the game over and "1" once 31000
  // ms have passed.
  StartPortal(TPortal::kZylom, "game -com_interval 30");
  Code(7);
  Store().SetState("gameover", "1");
  Store().SetState("restartbutton", "1");
  // Reads "0" although "1" was just written: the bridge answers this key itself and the stored
  // value does not show.
  EXPECT_EQ(Store().GetState("restartbutton"), "0");
  clock_.Advance(31000);
  EXPECT_EQ(Store().GetState("restartbutton"), "1");
  // Drops the score and game-end messages, leaving just what the button posts.
  host_.messages.clear();
  Store().SetState("restartbutton", "1");
  EXPECT_THAT(host_.messages, ElementsAre("Restart"));
}

TEST_F(PortalTest, PlayerModePostsNothingAndMarksAGameInProgress) {
  StartPortal(TPortal::kMsn, "game -pq=abc");
  Store().SetState("gamemode", "easy");
  EXPECT_TRUE(host_.posts.empty());
  Code(4);
  Code(5);
  EXPECT_FALSE(Store().QueryMuteGame()) << "a game is in progress, so MSN mode is not silent";
  // The pause in plain MSN mode begins with "hide device"; in this mode the mouse capture is let
  // go before that.
  EXPECT_EQ(host_.events.front(), "release capture");
}

// Plug-in modules: the fixture module, built complete and without each
// export, copied into a sandboxed assets folder.
class PluginTest : public GameStateTest {
 protected:
  PluginTest() {
    const std::string dir = FIXTURE_PLUGIN_DIR;
    // The complete module is copied twice, into the assets folder and into the user folder, so a
    // refusal of the second copy comes from its place and not from its content.
    const std::pair<const char*, std::string> copies[] = {
        {"libfixture_plugin_complete.so", sandbox_.AssetsPath("fixture.qmmod")},
        {"libfixture_plugin_no_create.so", sandbox_.AssetsPath("nocreate.qmmod")},
        {"libfixture_plugin_no_destroy.so", sandbox_.AssetsPath("nodestroy.qmmod")},
        {"libfixture_plugin_complete.so", sandbox_.UserPath("writable.qmmod")},
    };
    for (const auto& [from, to] : copies) {
      std::filesystem::create_directories(std::filesystem::path(to).parent_path());
      std::filesystem::copy_file(dir + "/" + from, to);
    }
    WriteTestFile(sandbox_.AssetsPath("broken.qmmod"), "not a module");
    // The loader would wait on it for a writer.
    mkfifo(sandbox_.AssetsPath("pipe.qmmod").c_str(), 0644);
    InitFileSystem();
  }
  // The environment belongs to the whole process: a variable left set would make the module refuse
  // to load in later tests.
  ~PluginTest() override { unsetenv("FIXTURE_PLUGIN_REFUSE"); }

  TFileSystemSandbox sandbox_;
};

TEST_F(PluginTest, LoadedModuleSeesWritesAndAnswersEveryQuery) {
  auto* module = new TDllGameState();
  ASSERT_TRUE(module->Load("fixture.qmmod"));
  // The chain owns the module from here on. It comes before the recorder, so the recorder gets
  // only what the module leaves unclaimed.
  TGameState::AddHandler(module);
  AddRecorder("after");
  Store().SetState("plugin.restart", "1");
  Store().SetState("level", "2");
  EXPECT_THAT(journal_, ElementsAre("after:level=2")) << "the module claims plugin.* keys";
  // The module answers this read itself with the last write it saw outside its own keys.
  EXPECT_EQ(Store().GetState("plugin.last"), "level=2");
  EXPECT_TRUE(Store().QueryRestartMode());
  EXPECT_FALSE(Store().QueryJumpToMenu());
  Store().SetState("plugin.menu", "1");
  Store().SetState("plugin.mute", "1");
  Store().SetState("plugin.paused", "1");
  EXPECT_TRUE(Store().QueryJumpToMenu());
  EXPECT_TRUE(Store().QueryMuteGame());
  EXPECT_TRUE(module->QueryPaused());
}

TEST_F(PluginTest, ModulesThatCannotServeAreRefused) {
  struct TCase {
    const char* name;
    bool refuse;
  };
  // The fixture module loads in the other test, so here only the environment variable makes it
  // refuse. The copy in the user folder is refused with its "user:" prefix and without it.
  const TCase cases[] = {
      {"missing.qmmod", false},        {"broken.qmmod", false},
      {"nocreate.qmmod", false},       {"nodestroy.qmmod", false},
      {"fixture.qmmod", true},         {"user:writable.qmmod", false},
      {"writable.qmmod", false},       {"::/no/such/module.qmmod", false},
      {"pipe.qmmod", false},
  };
  for (const TCase& c : cases) {
    if (c.refuse) setenv("FIXTURE_PLUGIN_REFUSE", "1", 1);
    TDllGameState module;
    EXPECT_FALSE(module.Load(c.name)) << c.name;
    EXPECT_FALSE(module.IsLoaded()) << c.name;
    // After a failed load the handler is inert: it claims no key and hands read values back
    // unchanged, so it would not disturb a chain.
    EXPECT_FALSE(module.OnSetState("plugin.x", "1")) << c.name;
    EXPECT_STREQ(module.FilterGetState("k", "v"), "v") << c.name;
    // Must be cleared before the next case, and before the load below that expects the same module
    // to be accepted.
    unsetenv("FIXTURE_PLUGIN_REFUSE");
  }
  TDllGameState twice;
  EXPECT_TRUE(twice.Load("fixture.qmmod"));
  EXPECT_FALSE(twice.Load("fixture.qmmod")) << "one module per handler";
}

}  // namespace
}  // namespace TS50
