// Profiles and options on a fresh data folder: the first start, profiles made, selected and deleted, the
// display options and saved games kept from one run to the next, mute, the cursor switch and pausing.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/clock.h"
#include "core/app/game_state.h"
#include "core/app/prefs_db.h"
#include "core/base/file_index.h"
#include "game/animaction_processor.h"
#include "game/custom_cursor.h"
#include "game/user_options.h"
#include "core/base/log.h"
#include "tests/game/options_run_fixture.h"
#include "tests/support/file_tree.h"
#include "tests/support/full_disk.h"

namespace TS50 {
namespace {

using UserOptionsTest = OptionsRunTest;

constexpr int kGlobal = TPrefsDB::kGlobal;
constexpr int kCurrent = TPrefsDB::kCurrentUser;
// Read for a key that was never stored.
constexpr int kMissing = -5;

bool DeviceCursorShown() { return TAppShell::Get()->GetPlatform()->IsCursorShown(); }

// How many lines of the run's log hold the text.
int LogLinesWith(const std::string& text) {
  int lines = 0;
  std::istringstream log(ReadTestFile(GetDebugLogPath().CStr()));
  for (std::string line; std::getline(log, line);) lines += line.find(text) != std::string::npos;
  return lines;
}

TEST_F(UserOptionsTest, AFirstStartIsFullScreenLetterboxedWithTheCustomCursorAndSoundOn) {
  ASSERT_TRUE(Run({[] {
    EXPECT_TRUE(Shell().IsFullscreen());
    EXPECT_TRUE(Shell().IsLetterbox());
    EXPECT_EQ(LuaValue("tostring(IsFullScreen()) .. tostring(IsLetterbox()) .. GetNumUsers()"), "truetrue0");
    // The custom cursor is on and stored so; the device cursor is hidden.
    EXPECT_TRUE(Options().IsCustomCursor());
    ASSERT_NE(Options().GetCursorWindow(), nullptr);
    EXPECT_TRUE(Options().GetCursorWindow()->IsCursorEnabled());
    EXPECT_EQ(StoredInt(kPrefCustomCursor, kCurrent, kMissing), 1);
    EXPECT_FALSE(DeviceCursorShown());
    // The display options are read, not written.
    EXPECT_EQ(StoredInt(kPrefFullscreen, kGlobal, kMissing), kMissing);
    EXPECT_FLOAT_EQ(Volume(kEffectsGroup), 0.75f);
    EXPECT_FLOAT_EQ(Volume(kMusicGroup), 0.75f);
    EXPECT_FLOAT_EQ(Volume(-1), 1.0f);
    EXPECT_FALSE(Options().IsMuted());
    EXPECT_EQ(LuaValue("GetCurrentUserName() .. '|' .. LoadGameData()"), "|");
  }}));
}

TEST_F(UserOptionsTest, ANewProfileStartsFromTheCurrentOnesOptionsWithEmptyGameData) {
  ASSERT_TRUE(Run({[] {
    Lua("CreateNewUser('Zed')");
    EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), 0);
    Options().GetPrefs()->SetPrefInt(kPrefSoundLevel, 300, 0, true);
    Lua("SaveGameData('zed plays')");
    Lua("CreateNewUser('Ann')");
    EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), 1);
    EXPECT_EQ(StoredString(kPrefName, 1), "Ann");
    EXPECT_EQ(StoredInt(kPrefSoundLevel, 1, kMissing), 300);
    EXPECT_EQ(StoredInt(kPrefMusicLevel, 1, kMissing), 750);
    EXPECT_EQ(StoredInt(kPrefSoundOff, 1, kMissing), 0);
    EXPECT_EQ(StoredInt(kPrefCustomCursor, 1, kMissing), 1);
    EXPECT_EQ(StoredString(kPrefGameData, 1), "");
    EXPECT_EQ(StoredString(kPrefGameData, 0), "zed plays");
    // Selecting it applied its levels.
    EXPECT_FLOAT_EQ(Volume(kEffectsGroup), 0.3f);
    EXPECT_EQ(LuaValue("GetCurrentUserName() .. '|' .. LoadGameData() .. '|' .. GetNumUsers()"), "Ann||2");
    EXPECT_EQ(LuaValue("tostring(IsNameInUse('ANN')) .. tostring(IsNameInUse('zed')) .. tostring(IsNameInUse('An'))"),
              "truetruefalse");
    Lua("ChangeCurrentUserName('Anna')");
    EXPECT_EQ(StoredString(kPrefName, 1), "Anna");
  }}));
}

// Names are text, which ends at a zero byte: a name holding one is refused rather than stored cut short.
TEST_F(UserOptionsTest, NamesHoldingAZeroByteAreRefused) {
  ASSERT_TRUE(Run({[] {
    Lua("CreateNewUser('Ann')");
    Lua("CreateNewUser('a\\0b\\0c')");
    EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName()"), "1 Ann");
    Lua("ChangeCurrentUserName('Bo\\0b')");
    EXPECT_EQ(StoredString(kPrefName, 0), "Ann");
    EXPECT_EQ(LuaValue("tostring(IsNameInUse('a'))"), "false");
    // Any other bytes are kept.
    Lua("ChangeCurrentUserName('\\1\\255 Ann')");
    EXPECT_EQ(StoredString(kPrefName, 0), "\x01\xff Ann");
  }}));
}

// The calls that write a profile or a saved game answer whether it was saved: each true on a healthy disk,
// each false on a full one (where nothing changes in the file).
TEST_F(UserOptionsTest, TheCallsThatSaveAnswerWhetherTheyDid) {
  const char* const calls[] = {"CreateNewUser('Bob')", "SaveGameData('room=vault')", "ChangeCurrentUserName('Bobby')",
                               "SetCurrentUser(1)", "DeleteUser(0)"};
  for (const bool diskFull : {false, true}) {
    SCOPED_TRACE(diskFull ? "full disk" : "healthy disk");
    std::optional<TFullDisk> full;
    ASSERT_TRUE(Run({[&] {
                      for (const char* call : calls) {
                        EXPECT_EQ(LuaValue(std::string("tostring(") + call + ")"), diskFull ? "false" : "true")
                            << call;
                      }
                      // The healthy run renamed Bob and removed Ann; the full one left them as they were.
                      EXPECT_EQ(StoredString(kPrefName, 0) + " " + StoredString(kPrefName, 1),
                                diskFull ? "Ann Cid" : "Cid Bobby");
                    }},
                    [&](TPrefsDB& prefs) {
                      prefs.SetPref(kPrefName, "Ann", 0, true);
                      prefs.SetPref(kPrefName, "Cid", 1, true);
                      prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 0, kGlobal, true);
                      if (diskFull) full.emplace();
                    }));
  }
}

// A value to be stored that is no text (a number is taken as its text), or a profile number that names no
// profile, is refused: the call answers false, what was stored stays, and the log names the script's line.
TEST_F(UserOptionsTest, ValuesOfTheWrongKindAreRefusedAndWhatWasSavedStays) {
  ASSERT_TRUE(Run({[] {
    Lua("CreateNewUser('Ann') SaveGameData('ann plays') CreateNewUser('Bob') SaveGameData('keep')");
    const auto expectKept = [] {
      EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName() .. ': ' .. LoadGameData()"), "2 Bob: keep");
      EXPECT_EQ(StoredString(kPrefGameData, 1), "keep");
      EXPECT_EQ(StoredString(kPrefName, 0) + " " + StoredString(kPrefName, 1), "Ann Bob");
      EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), 1);
    };
    const char* const calls[] = {"SaveGameData", "CreateNewUser", "ChangeCurrentUserName", "SetCurrentUser",
                                 "DeleteUser"};
    const char* const values[] = {"{a = {b = 1}}", "", "nil", "true", "print"};
    for (const char* call : calls) {
      for (const char* value : values) {
        SCOPED_TRACE(std::string(call) + "(" + value + ")");
        // The call on line 2 of a script file of its own.
        Lua(std::string("gCall = loadstring('local unused\\nreturn ") + call + "(" + value +
            ")', '@scripts/saves.lua')");
        EXPECT_EQ(LuaValue("tostring(gCall())"), "false");
        expectKept();
      }
      EXPECT_EQ(LogLinesWith(std::string("scripts/saves.lua:2: ") + call + "("), int(std::size(values))) << call;
    }
    // A profile number is a whole number: NaN, a fraction or an infinity names no profile (NaN and a
    // fraction would read as profile 0, deleting or choosing Ann).
    const char* const notWhole[] = {"0/0", "0.5", "\"1.5\"", "-0.25", "1/0", "-1/0"};
    for (const char* call : {"SetCurrentUser", "DeleteUser"}) {
      for (const char* value : notWhole) {
        SCOPED_TRACE(std::string(call) + "(" + value + ")");
        Lua(std::string("gCall = loadstring('local unused\\nreturn ") + call + "(" + value +
            ")', '@scripts/numbers.lua')");
        EXPECT_EQ(LuaValue("tostring(gCall())"), "false");
        expectKept();
        EXPECT_EQ(StoredString(kPrefGameData, 0), "ann plays");
      }
      EXPECT_EQ(LogLinesWith(std::string("scripts/numbers.lua:2: ") + call + "("), int(std::size(notWhole))) << call;
    }
    EXPECT_EQ(LogLinesWith("scripts/numbers.lua:2: DeleteUser(a number): nan is no whole number, so no profile's; "
                           "nothing is changed"),
              1);
    EXPECT_EQ(LogLinesWith("scripts/numbers.lua:2: SetCurrentUser(a string): 1.5 is no whole number"), 1);
    // A whole number past the last profile names none either, nor does a negative one for DeleteUser (for
    // SetCurrentUser it leaves no profile current).
    struct TOutOfRange {
      const char* call;
      std::vector<const char*> values;
    } const outOfRange[] = {{"SetCurrentUser", {"GetNumUsers()", "5", "2^40", "\"3\""}},
                            {"DeleteUser", {"GetNumUsers()", "5", "2^40", "\"3\"", "-1", "-2^40"}}};
    for (const TOutOfRange& range : outOfRange) {
      for (const char* value : range.values) {
        SCOPED_TRACE(std::string(range.call) + "(" + value + ")");
        Lua(std::string("gCall = loadstring('local unused\\nreturn ") + range.call + "(" + value +
            ")', '@scripts/range.lua')");
        EXPECT_EQ(LuaValue("tostring(gCall())"), "false");
        expectKept();
        EXPECT_EQ(StoredString(kPrefGameData, 0), "ann plays");
      }
      EXPECT_EQ(LogLinesWith(std::string("scripts/range.lua:2: ") + range.call + "("), int(range.values.size()))
          << range.call;
    }
    EXPECT_EQ(LogLinesWith("scripts/range.lua:2: SetCurrentUser(a number): 2 names no profile: they are numbered 0 "
                           "to 1; nothing is changed"),
              1);
    EXPECT_EQ(LogLinesWith("scripts/range.lua:2: DeleteUser(a string): 3 names no profile"), 1);
    EXPECT_EQ(LogLinesWith("scripts/range.lua:2: DeleteUser(a number): -1 names no profile"), 1);
    // A number stands for its text, and a number's text for the number.
    EXPECT_EQ(LuaValue("tostring(SaveGameData(42)) .. ' ' .. LoadGameData()"), "true 42");
    EXPECT_EQ(LuaValue("tostring(ChangeCurrentUserName(7)) .. ' ' .. GetCurrentUserName()"), "true 7");
    EXPECT_EQ(LuaValue("tostring(SetCurrentUser('0')) .. ' ' .. GetCurrentUserName()"), "true Ann");
    EXPECT_EQ(LuaValue("tostring(CreateNewUser(3.5)) .. ' ' .. GetCurrentUserName()"), "true 3.5");
  }}));
}

// Three players with games, levels and cursor switches of their own; Cid plays.
void MakeThreePlayers(TPrefsDB& prefs) {
  const char* const names[] = {"Ann", "Bob", "Cid"};
  for (int user = 0; user < 3; ++user) {
    prefs.SetPref(kPrefName, names[user], user, true);
    prefs.SetPref(kPrefGameData, TString("game of ") + names[user], user, true);
    prefs.SetPrefInt(kPrefSoundLevel, (user + 1) * 100, user, true);
    prefs.SetPrefInt(kPrefCustomCursor, user == 1 ? 0 : 1, user, true);
  }
  prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 2, kGlobal, true);
}

// On a file that cannot take changes every profile can still be played: the choice is made for this run,
// with the profile's switches and its game, and the call answers false as it was not stored.
TEST_F(UserOptionsTest, OnAFullDiskEachProfileIsChosenForTheRunAndItsGameLoads) {
  std::optional<TFullDisk> full;
  ASSERT_TRUE(Run({[&] {
                    // The last one stored is current.
                    EXPECT_EQ(LuaValue("GetCurrentUserName() .. ': ' .. LoadGameData()"), "Cid: game of Cid");
                    struct TProfile {
                      int user;
                      const char* name;
                      float effects;
                      bool customCursor;
                    } const profiles[] = {{0, "Ann", 0.1f, true}, {1, "Bob", 0.2f, false}, {2, "Cid", 0.3f, true},
                                          {1, "Bob", 0.2f, false}};
                    for (const TProfile& profile : profiles) {
                      SCOPED_TRACE(profile.name);
                      // Cid, whom the file holds as current, needs no write: that choice is saved.
                      EXPECT_EQ(LuaValue("tostring(SetCurrentUser(" + std::to_string(profile.user) + "))"),
                                profile.user == 2 ? "true" : "false");
                      EXPECT_EQ(LuaValue("GetCurrentUserName() .. ': ' .. LoadGameData()"),
                                std::string(profile.name) + ": game of " + profile.name);
                      EXPECT_FLOAT_EQ(Volume(kEffectsGroup), profile.effects);
                      EXPECT_EQ(Options().IsCustomCursor(), profile.customCursor);
                    }
                    // Writes go on failing, and the player chosen stays chosen.
                    EXPECT_EQ(LuaValue("tostring(SaveGameData('lost'))"), "false");
                    EXPECT_EQ(LuaValue("tostring(DeleteUser(1))"), "false");
                    EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName() .. ': ' .. LoadGameData()"),
                              "3 Bob: game of Bob");
                    EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), 2);
                    EXPECT_GT(full->RefusedWrites(), 0);
                  }},
                  [&](TPrefsDB& prefs) {
                    MakeThreePlayers(prefs);
                    full.emplace();
                  }));
}

// A start that changes nothing writes nothing: on a full disk the file stays byte for byte as it was and the
// log tells of no write that failed, start after start.
TEST_F(UserOptionsTest, AStartOnAFullDiskWritesNothingAndSaysNothing) {
  std::optional<TFullDisk> full;
  std::string path, before;
  const auto startOnTheFullDisk = [&](TPrefsDB& prefs) {
    if (prefs.GetNumUsers() == 0) MakeThreePlayers(prefs);
    path = ResolveLocation(TPrefsDB::kFileName, false).path.CStr();
    before = ReadTestFile(path);
    full.emplace();
  };
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    ASSERT_TRUE(Run({[] { EXPECT_EQ(LuaValue("GetCurrentUserName() .. ': ' .. LoadGameData()"), "Cid: game of Cid"); }},
                    startOnTheFullDisk));
    EXPECT_EQ(full->RefusedWrites(), 0);
    full.reset();
    EXPECT_EQ(ReadTestFile(path), before);
    EXPECT_EQ(LogLinesWith("Preferences database"), 0) << ReadTestFile(GetDebugLogPath().CStr());
    EXPECT_EQ(LogLinesWith("was not saved"), 0);
  }
}

// The profiles a database shows: each one's name and game, and who plays.
std::string ProfilesOf(TPrefsDB& prefs) {
  std::string shown = std::to_string(prefs.GetNumUsers()) + ":";
  for (int user = 0; user < prefs.GetNumUsers(); ++user) {
    shown += std::string(" ") + prefs.GetPref(kPrefName, user, "?").CStr() + "[" +
             prefs.GetPref(kPrefGameData, user, "?").CStr() + "]";
  }
  return shown + "; playing " + std::to_string(prefs.GetCurrentUser()) + " " +
         prefs.GetPref(kPrefName, TPrefsDB::kCurrentUser, "nobody").CStr();
}

// What the game shows: its profiles as the scripts see them, and the options that apply.
std::string ShownProfiles() {
  std::string shown = ProfilesOf(*OptionsRunTest::Options().GetPrefs());
  shown += " (" + OptionsRunTest::LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName() .. ': ' .. LoadGameData()");
  char effects[16];
  std::snprintf(effects, sizeof effects, "%.2f", OptionsRunTest::Volume(kEffectsGroup));
  return shown + ", effects " + effects + (OptionsRunTest::Options().IsCustomCursor() ? ", custom cursor)" : ")");
}

// What the next start reads: the file, through a database of its own.
std::string StoredProfiles() {
  TPrefsDB stored(false);
  return ProfilesOf(stored);
}

// What the game shows of the profiles alone, as the file would hold it.
std::string ProfilesPart(const std::string& shown) { return shown.substr(0, shown.find(" (")); }

// Each call that writes a profile, with the disk filling at that step to leave from nothing to more than
// the call needs (a real disk's room: writes within a file always take, growth only while it fits). It
// answers true, shows the change and the next start reads it; or it answers false, the game shows the
// profiles as they were (count, names, games, who plays, with that player's options) and the next start
// reads them so. Choosing a profile is the one call made all the same when it is not stored.
TEST_F(UserOptionsTest, ACallTheDiskCannotTakeLeavesTheProfilesAsTheFileHoldsThem) {
  struct TCall {
    const char* lua;
    bool chosenAnyway;
  } const calls[] = {{"CreateNewUser('Zed')", false},
                     {"DeleteUser(2)", false},
                     {"ChangeCurrentUserName('Cyd')", false},
                     {"SetCurrentUser(1)", true},
                     {"SaveGameData('room=vault')", false}};
  const std::string before =
      "3: Ann[game of Ann] Bob[game of Bob] Cid[game of Cid]; playing 2 Cid (3 Cid: game of Cid, effects 0.30, "
      "custom cursor)";
  const int64_t rooms[] = {TDiskRoom::kUnlimited, 0, 4 * 1024, 12 * 1024, 16 * 1024, 20 * 1024, 24 * 1024};
  for (const TCall& call : calls) {
    SCOPED_TRACE(call.lua);
    std::string done;
    int refused = 0;
    for (const int64_t room : rooms) {
      SCOPED_TRACE("room " + std::to_string(room));
      std::optional<TDiskRoom> disk;
      std::string answer, shown, stored;
      ASSERT_TRUE(Run({[&] {
                        ASSERT_EQ(ShownProfiles(), before);
                        disk->SetRoom(room);
                        answer = LuaValue(std::string("tostring(") + call.lua + ")");
                        shown = ShownProfiles();
                        stored = StoredProfiles();
                      }},
                      [&](TPrefsDB& prefs) {
                        // Each row starts from the three alone.
                        while (prefs.GetNumUsers() > 0) prefs.DeleteUser(0);
                        MakeThreePlayers(prefs);
                        disk.emplace();
                      }));
      if (room == TDiskRoom::kUnlimited) {
        ASSERT_EQ(answer, "true");
        done = shown;
        ASSERT_NE(done, before);
      }
      if (answer == "true") {
        EXPECT_EQ(shown, done);
        EXPECT_EQ(stored, ProfilesPart(done));
      } else {
        ++refused;
        EXPECT_EQ(shown, call.chosenAnyway ? done : before);
        EXPECT_EQ(stored, ProfilesPart(before));
      }
    }
    EXPECT_GT(refused, 0);
  }
}

// The players' report, step by step. A profile the full disk could not make is not there: the player who
// played plays on, a save goes to their game (refused while the disk is full), and the next profile made
// when there is room again is the only new one; a deletion names what the list shows.
TEST_F(UserOptionsTest, AProfileTheFullDiskCouldNotMakeIsNotThereAndTakesNoSaves) {
  std::optional<TDiskRoom> disk;
  const std::string three = "3: Ann[game of Ann] Bob[game of Bob] Cid[game of Cid]; playing 2 Cid";
  const std::string four = "4: Ann[game of Ann] Bob[game of Bob] Cid[Cid-2] Yan[Yan-precious]; playing 3 Yan";
  ASSERT_TRUE(Run({[&] {
                    disk->SetRoom(16 * 1024);
                    for (int attempt = 0; attempt < 2; ++attempt) {
                      EXPECT_EQ(LuaValue("tostring(CreateNewUser('Zed'))"), "false");
                      EXPECT_EQ(ProfilesPart(ShownProfiles()), three);
                      disk->SetRoom(0);
                      EXPECT_EQ(LuaValue("tostring(SaveGameData('Zed-1'))"), "false");
                      EXPECT_EQ(StoredProfiles(), three);
                    }
                    disk->SetRoom(TDiskRoom::kUnlimited);
                    EXPECT_EQ(LuaValue("tostring(SaveGameData('Cid-2'))"), "true");
                    EXPECT_EQ(LuaValue("tostring(CreateNewUser('Yan'))"), "true");
                    EXPECT_EQ(LuaValue("tostring(SaveGameData('Yan-precious'))"), "true");
                    EXPECT_EQ(ProfilesPart(ShownProfiles()), four);
                    // No fifth profile: nothing is deleted.
                    EXPECT_EQ(LuaValue("tostring(DeleteUser(4))"), "false");
                    EXPECT_EQ(StoredProfiles(), four);
                  }},
                  [&](TPrefsDB& prefs) {
                    MakeThreePlayers(prefs);
                    disk.emplace();
                  }));
  ASSERT_TRUE(Run({[&] { EXPECT_EQ(ProfilesPart(ShownProfiles()), four); }}));
}

TEST_F(UserOptionsTest, ANewProfileTheDatabaseRefusesLeavesTheCurrentPlayersGame) {
  ASSERT_TRUE(Run({[] {
                    Lua("SaveGameData('the last of the players')");
                    Lua("CreateNewUser('One too many')");
                    EXPECT_EQ(StoredString(kPrefGameData, TPrefsDB::kMaxUserIndex), "the last of the players");
                    EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName()"), "10000 Last");
                  }},
                  [](TPrefsDB& prefs) {
                    // The last profile the database can hold, and the current one.
                    prefs.SetPref(kPrefName, "Last", TPrefsDB::kMaxUserIndex, true);
                    prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, TPrefsDB::kMaxUserIndex, kGlobal, true);
                  }));
}

TEST_F(UserOptionsTest, DeletingAProfileSelectsTheOneBeforeItAndOthersKeepTheirGames) {
  ASSERT_TRUE(Run({[] {
    for (const char* name : {"A", "B", "C"}) {
      Lua(std::string("CreateNewUser('") + name + "') SaveGameData('game of " + name + "')");
    }
    Lua("SetCurrentUser(0)");
    // Out of range: nothing changes.
    Lua("SetCurrentUser(5)");
    EXPECT_EQ(LuaValue("GetCurrentUserName()"), "A");
    EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), 0);

    // Deleting the first selects the last.
    Lua("DeleteUser(0)");
    EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName() .. ': ' .. LoadGameData()"), "2 C: game of C");
    EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), 1);
    Lua("SetCurrentUser(0)");
    EXPECT_EQ(LuaValue("GetCurrentUserName() .. ': ' .. LoadGameData()"), "B: game of B");

    // Deleting a later one selects the one before it.
    Lua("DeleteUser(1)");
    EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. GetCurrentUserName()"), "1 B");
    // Deleting the only one leaves none current.
    Lua("DeleteUser(0)");
    EXPECT_EQ(LuaValue("GetNumUsers() .. ' [' .. GetCurrentUserName() .. ']'"), "0 []");
    EXPECT_EQ(StoredInt(TPrefsDB::kCurrentUserKey, kGlobal, kMissing), -1);
  }}));
}

TEST_F(UserOptionsTest, DisplayOptionsAndSavedGamesCarryOverToTheNextRun) {
  const std::string saved = "level = 3; items = { 'key', \"map\" } -- \\ ]]";
  ASSERT_TRUE(Run({[&saved] {
    Lua("CreateNewUser('Ann')");
    Options().SaveGameData(saved.c_str());
    // The platform's own switch (Alt+Enter) changes the display, then tells the game.
    ASSERT_TRUE(Shell().SetFullscreen(false));
    EXPECT_EQ(StoredInt(kPrefFullscreen, kGlobal, kMissing), kMissing);
    SendEvent(kEventFullscreenToggled, 0, 0, 0);
    EXPECT_EQ(StoredInt(kPrefFullscreen, kGlobal, kMissing), 0);
    // The scripts' switches store what they switched to.
    EXPECT_EQ(LuaValue("ToggleFullScreen()"), "true");
    EXPECT_TRUE(Shell().IsFullscreen());
    EXPECT_EQ(StoredInt(kPrefFullscreen, kGlobal, kMissing), 1);
    EXPECT_EQ(LuaValue("ToggleLetterbox()"), "true");
    EXPECT_FALSE(Shell().IsLetterbox());
    EXPECT_EQ(StoredInt(kPrefLetterbox, kGlobal, kMissing), 0);
    EXPECT_EQ(LuaValue("ToggleFullScreen()"), "true");
    EXPECT_EQ(StoredInt(kPrefFullscreen, kGlobal, kMissing), 0);
  }}));
  ASSERT_TRUE(Run({[&saved] {
    EXPECT_FALSE(Shell().IsFullscreen());
    EXPECT_FALSE(Shell().IsLetterbox());
    EXPECT_EQ(LuaValue("GetCurrentUserName()"), "Ann");
    EXPECT_EQ(LuaValue("LoadGameData()"), saved);
  }}));
}

// A saved game is bytes, stored whole: zero bytes, bytes that are no text, quotes and a large game.
TEST_F(UserOptionsTest, SavedGamesKeepEveryByteFromOneRunToTheNext) {
  const std::string saved = std::string("a\0b\xff\"'\0", 7) + std::string(100000, 'x') + "end";
  const char* const makeSaved = "'a\\0b\\255\"\\'\\0' .. string.rep('x', 100000) .. 'end'";
  // Compared apart from the failure message, which would print the whole game.
  const auto expectSaved = [&saved] {
    const std::string loaded = LuaValue("LoadGameData()");
    EXPECT_EQ(loaded.size(), saved.size());
    EXPECT_TRUE(loaded == saved) << loaded.substr(0, 12);
  };
  ASSERT_TRUE(Run({[&expectSaved, makeSaved] {
    Lua("CreateNewUser('Ann')");
    Lua(std::string("SaveGameData(") + makeSaved + ")");
    expectSaved();
  }}));
  ASSERT_TRUE(Run({expectSaved}));
}

TEST_F(UserOptionsTest, MuteSilencesAtOnceAndTheGameStateHearsIt) {
  ASSERT_TRUE(Run({[] {
    BindGetAudioVolumeLua(GetGameLuaState());
    Lua("CreateNewUser('Ann')");
    EXPECT_EQ(LuaValue("GetAudioVolume()"), "1");
    Lua("ToggleSoundMute()");
    EXPECT_EQ(StoredInt(kPrefSoundOff, kCurrent, kMissing), 1);
    EXPECT_EQ(TGameState::Get()->GetState("mute"), TString("1"));
    EXPECT_FLOAT_EQ(Volume(-1), 0.0f);
    EXPECT_EQ(LuaValue("GetAudioVolume()"), "0");
    Lua("ToggleSoundMute()");
    EXPECT_EQ(StoredInt(kPrefSoundOff, kCurrent, kMissing), 0);
    EXPECT_EQ(TGameState::Get()->GetState("mute"), TString("0"));
    EXPECT_FLOAT_EQ(Volume(-1), 1.0f);
    EXPECT_EQ(LuaValue("GetAudioVolume()"), "1");
    // A profile's stored switch applies when it is selected.
    Options().GetPrefs()->SetPrefInt(kPrefSoundOff, 1, 0, true);
    Lua("SetCurrentUser(0)");
    EXPECT_EQ(LuaValue("GetAudioVolume()"), "0");
  }}));
}

TEST_F(UserOptionsTest, TheCursorSwitchChoosesBetweenTheCustomAndTheDeviceCursor) {
  ASSERT_TRUE(Run({[] {
    Lua("CreateNewUser('Ann') CreateNewUser('Bob')");
    Lua("ToggleCustomCursor()");
    EXPECT_EQ(StoredInt(kPrefCustomCursor, 1, kMissing), 0);
    EXPECT_FALSE(Options().GetCursorWindow()->IsCursorEnabled());
    EXPECT_TRUE(DeviceCursorShown());
    // Each profile has its own switch.
    Lua("SetCurrentUser(0)");
    EXPECT_TRUE(Options().GetCursorWindow()->IsCursorEnabled());
    EXPECT_FALSE(DeviceCursorShown());
    Lua("SetCurrentUser(1) ToggleCustomCursor()");
    EXPECT_EQ(StoredInt(kPrefCustomCursor, 1, kMissing), 1);
    EXPECT_TRUE(Options().IsCustomCursor());
    EXPECT_FALSE(DeviceCursorShown());
  }}));
}

TEST_F(UserOptionsTest, ADamagedCurrentUserMakesNoUsersAndTheFunctionsOutliveTheOptions) {
  ASSERT_TRUE(Run({[] {
                     // No user 50: the game data goes to the game-wide slot.
                     Lua("SaveGameData('saved')");
                     EXPECT_EQ(LuaValue("GetNumUsers() .. ' ' .. LoadGameData()"), "0 saved");
                     // Without user options the functions answer their empty values.
                     DeleteUserOptions();
                     EXPECT_EQ(LuaValue("GetNumUsers() .. tostring(IsNameInUse('x')) .. '[' .. LoadGameData() .. ']'"),
                               "0false[]");
                     Lua("CreateNewUser('Ann') ToggleSoundMute() PauseGame(true)");
                   }},
                  [](TPrefsDB& prefs) { prefs.SetPrefInt(TPrefsDB::kCurrentUserKey, 50, kGlobal, true); }));
}

TEST_F(UserOptionsTest, PausingTheGamePausesAnimaction) {
  ASSERT_TRUE(Run({[] {
    AnimactionProcessor* processor = AnimactionProcessor::GetInstance();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(LuaValue("IsGamePaused()"), "false");
    Lua("PauseGame(true)");
    EXPECT_EQ(LuaValue("IsGamePaused()"), "true");
    EXPECT_TRUE(processor->GetAnimactionClock()->IsPaused());
    EXPECT_FALSE(processor->IsScheduled());
    Lua("PauseGame(false)");
    EXPECT_EQ(LuaValue("IsGamePaused()"), "false");
    EXPECT_FALSE(processor->GetAnimactionClock()->IsPaused());
    EXPECT_TRUE(processor->IsScheduled());
  }}));
}

}  // namespace
}  // namespace TS50
