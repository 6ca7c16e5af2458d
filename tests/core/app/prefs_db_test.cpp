#include "core/app/prefs_db.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/base/cipher.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "tests/support/file_tree.h"
#include "tests/support/full_disk.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

constexpr char kKeyText[] = "PrefsTestKey";

using TRows = std::vector<std::vector<std::string>>;

// Every row of a query on a database file, columns as their exact bytes.
TRows QueryFile(const std::string& path, const char* sql) {
  TRows rows;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        row.emplace_back(bytes != nullptr ? std::string(bytes, size_t(sqlite3_column_bytes(statement, column)))
                                          : std::string());
      }
      rows.push_back(row);
    }
  } else {
    rows.push_back({std::string("query failed: ") + sqlite3_errmsg(db)});
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Runs one statement on a database file from another connection.
bool ExecuteOnFile(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  const bool done = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return done;
}

// Overwrites every page after the first with garbage, in place, and bumps the change counter in the
// header so that an open connection reads the pages again. The first page (header and schema) stays
// intact, so the file still opens and names its tables.
void DamagePagesAfterTheFirst(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100u);
  const size_t pageSize = size_t(uint8_t(bytes[16])) << 8 | uint8_t(bytes[17]);
  ASSERT_GT(bytes.size(), pageSize) << "the file has a single page";
  for (size_t i = pageSize; i < bytes.size(); ++i) bytes[i] = char(0xA5 ^ (i & 0x3F));
  bytes[27] = char(bytes[27] + 1);
  file.seekp(0);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(file.good());
}

class PrefsDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    SetSetting("encryptionkey", kKeyText);
    InitFileSystem();
    cipher_.SetKey(kKeyText);
  }
  void TearDown() override {
    RegisterMemoryFile("install.txt", nullptr, 0);
    ResetSettings();
  }

  std::unique_ptr<TPrefsDB> Open(bool commitAllowed = true) { return std::make_unique<TPrefsDB>(commitAllowed); }

  // Makes "install.txt" hold the text (kept alive here while it is registered).
  void SetInstallText(const std::string& text) {
    installText_ = text;
    RegisterMemoryFile("install.txt", installText_.data(), unsigned(installText_.size()));
  }

  std::string DatabasePath() const { return sandbox_.UserPath("prefsdb.dat"); }
  TRows Query(const char* sql) const { return QueryFile(DatabasePath(), sql); }
  std::string InstallKeyOf(const char* text) { return cipher_.Encrypt(text).CStr(); }
  std::string Decipher(const std::string& sealed) {
    std::vector<char> plain(sealed.size() + 1);
    EXPECT_EQ(cipher_.DecryptBuffer(sealed.data(), int(sealed.size()), plain.data(), int(plain.size()), false), 0);
    return std::string(plain.data(), size_t(cipher_.GetLastSize()));
  }

  TLogCapture log_;
  TFileSystemSandbox sandbox_;
  TStringCipher cipher_;
  std::string installText_;
};

TEST_F(PrefsDBTest, FreshFileHoldsLastKeyAndOneInstallRow) {
  SetSetting("installkey", "Retail");
  auto db = Open();  // committed at construction: another connection sees it now
  const std::string key = InstallKeyOf("retail");
  EXPECT_EQ(Query("SELECT key, value FROM metaglobals"), (TRows{{"lastkey", key + '\0'}}));
  EXPECT_EQ(Query("SELECT key FROM install"), (TRows{{key}}));
  EXPECT_EQ(Query("SELECT COUNT(*) FROM globals")[0][0], "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM users")[0][0], "0");

  db.reset();
  ResetSettings();  // neither a key setting nor a file: "unknown", enciphered
  SetSetting("encryptionkey", kKeyText);
  db = Open();
  EXPECT_EQ(Query("SELECT key FROM install ORDER BY id"), (TRows{{key}, {InstallKeyOf("unknown")}}));
}

TEST_F(PrefsDBTest, ValuesAreStoredEncipheredAndPersist) {
  {
    auto db = Open();
    db->SetPref("volume", "70", TPrefsDB::kGlobal, true);
    db->SetPref("name", "Zoë", TPrefsDB::kGlobal, false);  // reaches the file when the database closes
    db->SetPrefInt("level", -3, TPrefsDB::kGlobal, false);
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "70");
    EXPECT_STREQ(db->GetPref("absent", TPrefsDB::kGlobal, "dflt").CStr(), "dflt");
    EXPECT_EQ(db->GetPrefInt("absent", TPrefsDB::kGlobal, 12), 12);
  }
  const TRows stored = Query("SELECT key, value FROM globals WHERE key = 'volume'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0][1], "70");
  EXPECT_EQ(stored[0][1].size(), 8u);  // one cipher block: the raw output, no Base64
  EXPECT_EQ(Decipher(stored[0][1]), "70");

  auto db = Open();
  EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "70");
  EXPECT_STREQ(db->GetPref("name", TPrefsDB::kGlobal, "").CStr(), "Zoë");
  EXPECT_EQ(db->GetPrefInt("level", TPrefsDB::kGlobal, 0), -3);
}

TEST_F(PrefsDBTest, NothingIsSavedWithoutCommitsAllowed) {
  {
    auto db = Open(false);
    db->SetPref("volume", "70", TPrefsDB::kGlobal, true);
    db->SetPref("name", "Ann", 0, true);
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "70");
    EXPECT_EQ(db->GetNumUsers(), 1);
  }
  auto db = Open();
  EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "none").CStr(), "none");
  EXPECT_EQ(db->GetNumUsers(), 0);
}

TEST_F(PrefsDBTest, InstallKeysKeepPreferencesApart) {
  SetInstallText("Channel-A\n");
  {
    auto db = Open();
    db->SetPref("volume", "10", TPrefsDB::kGlobal, true);
    db->SetPref("name", "Ann", 0, true);
  }
  SetInstallText("Channel-B");
  {
    auto db = Open();
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "none").CStr(), "none");
    EXPECT_EQ(db->GetNumUsers(), 0);
    db->SetPref("volume", "20", TPrefsDB::kGlobal, true);
  }
  SetInstallText("CHANNEL-A\n");  // the text is lower-cased, so this is the first install again
  {
    auto db = Open();
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "10");
    EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Ann");
  }
  EXPECT_EQ(Query("SELECT key FROM install ORDER BY id"),
            (TRows{{InstallKeyOf("channel-a\n")}, {InstallKeyOf("channel-b")}}));

  SetInstallText("");  // an empty file keeps the last install
  {
    auto db = Open();
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "10");
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM install")[0][0], "2");
}

TEST_F(PrefsDBTest, EmptyInstallFileOnAFreshDatabaseIsTheUnknownInstall) {
  SetInstallText("");
  Open();
  EXPECT_EQ(Query("SELECT key FROM install"), (TRows{{"unknown"}}));
}

TEST_F(PrefsDBTest, UsersAreCreatedByIndexAndMissingOnesReadDefaults) {
  {
    auto db = Open();
    db->SetPref("name", "Ann", 0, true);
    EXPECT_EQ(db->GetNumUsers(), 1);
    db->SetPref("name", "Dan", 3, true);
    EXPECT_EQ(db->GetNumUsers(), 4);
    for (int user : {1, 2, 4, 100, -5}) {
      EXPECT_STREQ(db->GetPref("name", user, "none").CStr(), "none") << user;
    }
    // Indexes no user can have are refused, not turned into rows.
    db->SetPref("name", "Eve", -7, true);
    db->SetPref("name", "Fay", TPrefsDB::kMaxUserIndex + 1, true);
    EXPECT_EQ(db->GetNumUsers(), 4);
    EXPECT_TRUE(log_.Mentions("TPrefsDB: no user -7; name not written"));
  }
  auto db = Open();
  EXPECT_EQ(db->GetNumUsers(), 4);
  EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Ann");
  EXPECT_STREQ(db->GetPref("name", 3, "").CStr(), "Dan");
}

TEST_F(PrefsDBTest, CurrentUserReadsAndWritesItsOwnView) {
  {
    auto db = Open();
    db->SetPref("music", "global", TPrefsDB::kGlobal, true);
    db->SetPref("music", "user1", 1, true);
    EXPECT_EQ(db->GetCurrentUser(), TPrefsDB::kNoUser);
    EXPECT_STREQ(db->GetPref("music", TPrefsDB::kCurrentUser, "").CStr(), "global");

    db->SetCurrentUser(1);
    EXPECT_EQ(db->GetCurrentUser(), 1);
    EXPECT_STREQ(db->GetPref("curuser", TPrefsDB::kGlobal, "").CStr(), "1");
    EXPECT_STREQ(db->GetPref("music", TPrefsDB::kCurrentUser, "").CStr(), "user1");
    db->SetPref("music", "changed", TPrefsDB::kCurrentUser, false);
    EXPECT_STREQ(db->GetPref("music", 1, "").CStr(), "changed");
    EXPECT_STREQ(db->GetPref("music", TPrefsDB::kGlobal, "").CStr(), "global");

    // A global write makes the current user be read again; it is still user 1.
    db->SetPref("volume", "5", TPrefsDB::kGlobal, false);
    EXPECT_STREQ(db->GetPref("music", TPrefsDB::kCurrentUser, "").CStr(), "changed");

    db->SetCurrentUser(TPrefsDB::kCurrentUser);  // means none
    EXPECT_EQ(db->GetCurrentUser(), TPrefsDB::kNoUser);
    EXPECT_STREQ(db->GetPref("curuser", TPrefsDB::kGlobal, "").CStr(), "-1");
    db->SetCurrentUser(1);
  }
  auto db = Open();
  EXPECT_EQ(db->GetCurrentUser(), 1);
  EXPECT_STREQ(db->GetPref("music", TPrefsDB::kCurrentUser, "").CStr(), "changed");
}

TEST_F(PrefsDBTest, StoredCurrentUserThatDoesNotExistIsNoUser) {
  auto db = Open();
  db->SetPref("name", "Ann", 0, false);
  db->SetPref("name", "Bob", 1, false);
  db->SetPref("name", "global", TPrefsDB::kGlobal, false);
  for (const char* stored : {"2", "99", "-2", "-7"}) {
    db->SetPref("curuser", stored, TPrefsDB::kGlobal, false);
    EXPECT_EQ(db->GetCurrentUser(), TPrefsDB::kNoUser) << stored;
    EXPECT_STREQ(db->GetPref("name", TPrefsDB::kCurrentUser, "").CStr(), "global") << stored;
  }
  db->SetCurrentUser(1);
  db->DeleteUser(1);  // the current user goes away
  EXPECT_EQ(db->GetCurrentUser(), TPrefsDB::kNoUser);
  EXPECT_STREQ(db->GetPref("name", TPrefsDB::kCurrentUser, "").CStr(), "global");
}

TEST_F(PrefsDBTest, DeletingAUserShiftsTheOthersAndDropsTheCache) {
  {
    auto db = Open();
    for (const char* name : {"Ann", "Bob", "Cat"}) db->SetPref("name", name, db->GetNumUsers(), false);
    db->SetCurrentUser(1);
    EXPECT_STREQ(db->GetPref("name", TPrefsDB::kCurrentUser, "").CStr(), "Bob");  // now cached
    db->DeleteUser(0);
    EXPECT_EQ(db->GetNumUsers(), 2);
    // "curuser" still says 1, which is Cat now: Bob's cached name must not answer.
    EXPECT_EQ(db->GetCurrentUser(), 1);
    EXPECT_STREQ(db->GetPref("name", TPrefsDB::kCurrentUser, "").CStr(), "Cat");
    EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Bob");
    db->DeleteUser(5);
    db->DeleteUser(-1);
    EXPECT_EQ(db->GetNumUsers(), 2);
    db->SetPref("name", "Dee", 2, false);  // a new user after a deletion comes last
  }
  auto db = Open();
  EXPECT_EQ(db->GetNumUsers(), 3);
  EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Bob");
  EXPECT_STREQ(db->GetPref("name", 2, "").CStr(), "Dee");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM userprefs")[0][0], "3");  // Ann's values went with her
}

TEST_F(PrefsDBTest, DefaultsOfTheCurrentUserAreNotCached) {
  auto db = Open();
  db->SetPref("name", "Ann", 0, false);
  db->SetCurrentUser(0);
  EXPECT_STREQ(db->GetPref("missing", TPrefsDB::kCurrentUser, "first").CStr(), "first");
  EXPECT_STREQ(db->GetPref("missing", TPrefsDB::kCurrentUser, "second").CStr(), "second");
  EXPECT_EQ(db->GetPrefInt("count", 0, 4), 4);
  EXPECT_EQ(db->GetPrefInt("count", 0, 5), 5);
}

TEST_F(PrefsDBTest, ForeignFileIsMovedAsideAndANewDatabaseStarted) {
  const std::string kText = "this is not a preferences database, but someone's notes\n";
  ASSERT_TRUE(WriteTestFile(DatabasePath(), kText));
  {
    auto db = Open();
    EXPECT_FALSE(db->IsInMemory());
    db->SetPref("volume", "70", TPrefsDB::kGlobal, true);
  }
  EXPECT_EQ(ReadTestFile(DatabasePath() + ".bad"), kText);
  EXPECT_TRUE(log_.Mentions("is not a preferences database: moved to " + DatabasePath() + ".bad"));

  // A database of another program is foreign too; the next free name is used.
  std::filesystem::rename(DatabasePath(), sandbox_.UserPath("ours.dat"));
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE users(name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
  }
  Open();
  EXPECT_EQ(QueryFile(DatabasePath() + ".bad2", "SELECT sql FROM sqlite_master"),
            (TRows{{"CREATE TABLE users(name TEXT)"}}));

  std::filesystem::rename(sandbox_.UserPath("ours.dat"), DatabasePath());
  auto db = Open();
  EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "70");
  EXPECT_FALSE(std::filesystem::exists(DatabasePath() + ".bad3"));
}

TEST_F(PrefsDBTest, DamagedFileIsMovedAsideAndANewValueKept) {
  {
    auto db = Open();
    ASSERT_TRUE(db->SetPrefInt("level", 7, TPrefsDB::kGlobal, true));
  }
  DamagePagesAfterTheFirst(DatabasePath());
  {
    auto db = Open();
    EXPECT_FALSE(db->IsInMemory());
    EXPECT_EQ(db->GetPrefInt("level", TPrefsDB::kGlobal, 0), 0) << "a new file holds nothing";
    EXPECT_TRUE(db->SetPrefInt("level", 42, TPrefsDB::kGlobal, true));
    EXPECT_EQ(db->GetPrefInt("level", TPrefsDB::kGlobal, 0), 42);
  }
  EXPECT_TRUE(log_.Mentions("fails its integrity check"));
  EXPECT_TRUE(log_.Mentions("is damaged: moved to " + DatabasePath() + ".bad"));
  EXPECT_TRUE(std::filesystem::exists(DatabasePath() + ".bad"));
  auto db = Open();
  EXPECT_EQ(db->GetPrefInt("level", TPrefsDB::kGlobal, 0), 42);
}

TEST_F(PrefsDBTest, WritesThatFailAreReportedAndNotReadBack) {
  auto db = Open();
  ASSERT_TRUE(db->SetPrefInt("level", 7, TPrefsDB::kGlobal, true));
  ASSERT_TRUE(db->SetPref("name", "Ann", 0, true));
  db->SetCurrentUser(0);
  EXPECT_STREQ(db->GetPref("name", TPrefsDB::kCurrentUser, "").CStr(), "Ann");
  // Committed, so that the connection holds no lock and reads the pages again after the damage.
  ASSERT_TRUE(db->SetPrefInt("volume", 70, TPrefsDB::kGlobal, true));
  DamagePagesAfterTheFirst(DatabasePath());  // the disk goes bad under the open database

  EXPECT_FALSE(db->SetPrefInt("level", 42, TPrefsDB::kGlobal, true));
  EXPECT_NE(db->GetPrefInt("level", TPrefsDB::kGlobal, 0), 42);
  EXPECT_FALSE(db->SetPref("name", "Bob", TPrefsDB::kCurrentUser, false));
  EXPECT_STRNE(db->GetPref("name", TPrefsDB::kCurrentUser, "").CStr(), "Bob") << "not cached";
  EXPECT_TRUE(log_.Mentions("TPrefsDB: preference level was not saved"));
  EXPECT_TRUE(log_.Mentions("database disk image is malformed"));
}

TEST_F(PrefsDBTest, FilesAreStampedAndOtherApplicationIdsAreForeign) {
  const std::string ourId = std::to_string(0x50726566);
  {
    auto db = Open();
    ASSERT_TRUE(db->SetPref("volume", "70", TPrefsDB::kGlobal, true));
  }
  EXPECT_EQ(Query("PRAGMA application_id"), (TRows{{ourId}}));

  // A file of ours from before the stamp: kept, and stamped.
  ASSERT_TRUE(ExecuteOnFile(DatabasePath(), "PRAGMA application_id = 0"));
  {
    auto db = Open();
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "70");
  }
  EXPECT_FALSE(std::filesystem::exists(DatabasePath() + ".bad"));
  EXPECT_EQ(Query("PRAGMA application_id"), (TRows{{ourId}}));

  // Unstamped but with a table of its own besides ours: another program's file.
  ASSERT_TRUE(ExecuteOnFile(DatabasePath(), "PRAGMA application_id = 0; CREATE TABLE notes(text TEXT)"));
  Open();
  EXPECT_EQ(QueryFile(DatabasePath() + ".bad", "SELECT COUNT(*) FROM notes"), (TRows{{"0"}}));
  EXPECT_TRUE(log_.Mentions("belongs to another program (application id 0, 6 tables)"));

  // Our tables exactly, under another program's stamp: foreign too, and left as it was.
  {
    auto db = Open();
    ASSERT_TRUE(db->SetPref("volume", "80", TPrefsDB::kGlobal, true));
  }
  ASSERT_TRUE(ExecuteOnFile(DatabasePath(), "PRAGMA application_id = 1234"));
  {
    auto db = Open();
    EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "none").CStr(), "none");
  }
  EXPECT_TRUE(log_.Mentions("is not a preferences database: moved to " + DatabasePath() + ".bad2"));
  EXPECT_EQ(QueryFile(DatabasePath() + ".bad2", "PRAGMA application_id"), (TRows{{"1234"}}));
}

// The log names the file and the system's reason; nothing is moved or removed.
TEST_F(PrefsDBTest, WithoutAUsableFilePreferencesLiveInMemory) {
  const std::filesystem::path user = sandbox_.PathOf("user");
  struct TCase {
    const char* name;
    std::function<void()> breakFolder;
    std::function<bool()> leftAlone;
    std::string reason;  // after "cannot be used: "
  } const cases[] = {
      {"a folder where the file should be", [&] { std::filesystem::create_directories(DatabasePath()); },
       [&] { return std::filesystem::is_directory(DatabasePath()); },
       std::string("unable to open database file (") + std::strerror(EISDIR) + ")"},
      // Opened as SQLite opens it, a pipe would only give "disk I/O error (Illegal seek)".
      {"a named pipe where the file should be", [&] { ASSERT_EQ(::mkfifo(DatabasePath().c_str(), 0600), 0); },
       [&] { return std::filesystem::is_fifo(DatabasePath()); }, "Not a regular file but a named pipe"},
      {"a file where the data folder should be",
       [&] {
         std::filesystem::remove_all(user);
         WriteTestFile(user.string(), "x");
       },
       // The first step that fails is making the folder.
       [&] { return std::filesystem::is_regular_file(user); },
       std::string("its folder cannot be made (") + std::strerror(ENOTDIR) + ")"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakFolder();
    TLogCapture log;
    auto db = Open();
    EXPECT_TRUE(db->IsInMemory());
    EXPECT_TRUE(c.leftAlone());
    db->SetPref("name", "Ann", 0, true);
    EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Ann");
    EXPECT_TRUE(log.Mentions("Preferences database " + DatabasePath() + " cannot be used: " + c.reason))
        << log.Contents();
    EXPECT_TRUE(log.Mentions("preferences are kept in memory"));
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(user);
  }
}

// A full disk at start-up: reading needs no room, so the profiles are read from the file as they are; every
// change is refused, and said once to be unsaveable. The file is left as it was.
TEST_F(PrefsDBTest, OnAFullDiskTheProfilesAreReadAndChangesRefused) {
  {
    auto db = Open();
    ASSERT_TRUE(db->SetPref("name", "Ann", 0, true));
    db->SetCurrentUser(0);
    ASSERT_TRUE(db->SetPref("gamedata", "room=vault", TPrefsDB::kCurrentUser, true));
  }
  {
    const TFullDisk full;
    TLogCapture log;
    auto db = Open();
    EXPECT_FALSE(db->IsInMemory());
    EXPECT_EQ(db->GetNumUsers(), 1);
    EXPECT_EQ(db->GetCurrentUser(), 0);
    EXPECT_STREQ(db->GetPref("gamedata", TPrefsDB::kCurrentUser, "").CStr(), "room=vault");
    EXPECT_FALSE(db->SetPref("name", "Bob", 1, true));
    EXPECT_FALSE(db->SetPref("gamedata", "room=workshop", TPrefsDB::kCurrentUser, true));
    EXPECT_STREQ(db->GetPref("gamedata", TPrefsDB::kCurrentUser, "").CStr(), "room=vault");
    EXPECT_FALSE(db->DeleteUser(0));
    EXPECT_GT(full.RefusedWrites(), 0);
    int said = 0;
    for (const std::string& line : log.Texts()) {
      said += line == "Preferences database " + DatabasePath() +
                          ": changes cannot be saved (database or disk is full); what it holds is still read";
    }
    EXPECT_EQ(said, 1) << log.Contents();
    EXPECT_FALSE(log.Mentions("kept in memory")) << log.Contents();
  }
  EXPECT_EQ(Query("SELECT COUNT(*) FROM users"), (TRows{{"1"}}));
  auto db = Open();
  EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Ann");
  EXPECT_STREQ(db->GetPref("gamedata", 0, "").CStr(), "room=vault");
}

// How many times the log said a line holding the text, the repeats of a burst included.
int TimesMentioned(const TLogCapture& log, const std::string& text) {
  std::set<std::string> lines;
  for (const std::string& line : log.Texts()) {
    if (line.find(text) != std::string::npos) lines.insert(line);
  }
  int times = 0;
  for (const std::string& line : lines) times += log.TimesLogged(line);
  return times;
}

// A file that cannot take changes, played on: the current user chosen holds for the run, with its own
// values, though neither the choice nor anything else is saved. The log says once that changes cannot be
// saved, and once what failed first and what was not saved; the writes after them fail quietly.
TEST_F(PrefsDBTest, AFileThatCannotTakeChangesIsSaidOnceAndTheChosenUserHolds) {
  const char* const names[] = {"Ann", "Bob", "Cid"};
  {
    auto db = Open();
    for (const char* name : names) {
      const int user = db->GetNumUsers();
      ASSERT_TRUE(db->SetPref("name", name, user, true));
      ASSERT_TRUE(db->SetPref("gamedata", TString("game of ") + name, user, true));
    }
    ASSERT_TRUE(db->SetPrefInt(TPrefsDB::kCurrentUserKey, 2, TPrefsDB::kGlobal, true));
  }
  const TFullDisk full;
  TLogCapture log;
  auto db = Open();
  EXPECT_EQ(db->GetCurrentUser(), 2);
  for (int user : {0, 1, 2, 1}) {
    SCOPED_TRACE(names[user]);
    // Cid, whom the file holds as current, needs no write: that choice is saved.
    EXPECT_EQ(db->SetCurrentUser(user, true), user == 2);
    EXPECT_EQ(db->GetCurrentUser(), user);
    EXPECT_EQ(db->GetPref("gamedata", TPrefsDB::kCurrentUser, "").CStr(), std::string("game of ") + names[user]);
    EXPECT_FALSE(db->SetPref("gamedata", "room=vault", TPrefsDB::kCurrentUser, true));
    EXPECT_FALSE(db->SetPrefInt("fullscreen", 0, TPrefsDB::kGlobal, true));
    EXPECT_FALSE(db->DeleteUser(2));
    EXPECT_FALSE(db->SetPref("name", "Dee", 3, true));
    EXPECT_EQ(db->GetCurrentUser(), user);
    EXPECT_EQ(db->GetNumUsers(), 3);
  }
  EXPECT_GT(full.RefusedWrites(), 4);
  EXPECT_EQ(TimesMentioned(log, "changes cannot be saved (database or disk is full)"), 1) << log.Contents();
  EXPECT_EQ(TimesMentioned(log, "failed: database or disk is full"), 1) << log.Contents();
  EXPECT_EQ(TimesMentioned(log, "was not saved"), 1) << log.Contents();
}

// What a database shows of its users: their number, each one's name and saved game, and the current one.
std::string Shown(TPrefsDB& db) {
  std::string shown = std::to_string(db.GetNumUsers()) + " users:";
  for (int user = 0; user < db.GetNumUsers(); ++user) {
    shown += std::string(" ") + db.GetPref("name", user, "?").CStr() + "[" + db.GetPref("gamedata", user, "?").CStr() +
             "]";
  }
  return shown + "; current " + std::to_string(db.GetCurrentUser()) + ": " +
         db.GetPref("name", TPrefsDB::kCurrentUser, "none").CStr();
}

// Three users, each with a name and a game; the last one is current.
void MakeThreeUsers(TPrefsDB& db) {
  for (const char* name : {"Ann", "Bob", "Cid"}) {
    const int user = db.GetNumUsers();
    ASSERT_TRUE(db.SetPref("name", name, user, true));
    ASSERT_TRUE(db.SetPref("gamedata", TString("game of ") + name, user, true));
  }
  ASSERT_TRUE(db.SetCurrentUser(2, true));
}

// A profile operation, as the game's calls make it of the database's: each a batch.
struct TProfileStep {
  const char* name;
  std::function<bool(TPrefsDB&)> run;
  // A choice not stored is made all the same, for the run.
  bool chosenAnyway;
};

const TProfileStep kProfileSteps[] = {
    {"make Zed",
     [](TPrefsDB& db) {
       TPrefsDB::TBatch batch(db);
       const int user = db.GetNumUsers();
       bool saved = db.SetPref("name", "Zed", user, true);
       saved = db.SetPref("gamedata", "", user, true) && saved;
       saved = db.SetCurrentUser(user, true) && saved;
       return batch.End() && saved;
     },
     false},
    {"delete Ann",
     [](TPrefsDB& db) {
       TPrefsDB::TBatch batch(db);
       bool saved = db.DeleteUser(0);
       saved = db.SetCurrentUser(db.GetNumUsers() - 1, true) && saved;
       return batch.End() && saved;
     },
     false},
    {"rename Cid", [](TPrefsDB& db) { return db.SetPref("name", "Cyd", TPrefsDB::kCurrentUser, true); }, false},
    {"choose Bob", [](TPrefsDB& db) { return db.SetCurrentUser(1, true); }, true},
    {"save Cid's game", [](TPrefsDB& db) { return db.SetPref("gamedata", "room=vault", TPrefsDB::kCurrentUser, true); },
     false},
};

// Each profile operation on a disk that fills at that step, for every room from none to more than it needs
// (a real disk's: writes within a file always take, growth only while it fits): it answers true and the
// change is shown and read at the next start, or it answers false and the database shows what it showed,
// which the next start reads too. The one exception is the choice of a profile, made for the run all the
// same. The smaller rooms refuse the journal's first write; the larger ones the commit's. The log gives the
// disk's reason.
TEST_F(PrefsDBTest, AnOperationTheDiskCannotTakeLeavesWhatTheFileHolds) {
  const auto prepare = [this] {
    std::filesystem::remove(DatabasePath());
    MakeThreeUsers(*Open());
  };
  for (const TProfileStep& step : kProfileSteps) {
    SCOPED_TRACE(step.name);
    // What the step shows done, on a disk with room enough.
    prepare();
    std::string before, done;
    {
      auto db = Open();
      before = Shown(*db);
      ASSERT_TRUE(step.run(*db));
      done = Shown(*db);
    }
    ASSERT_NE(before, done);
    {
      auto db = Open();
      ASSERT_EQ(Shown(*db), done);
    }
    int refusals = 0;
    int takes = 0;
    // Rooms from none (the journal's first write refused) through each kind of failure of the
    // operations (a later statement's growth, the commit's) to enough for each.
    for (const int64_t room : {0, 2, 6, 10, 14, 18, 22, 26, 30, 48}) {
      SCOPED_TRACE("room " + std::to_string(room) + " KB");
      prepare();
      TDiskRoom disk;
      std::string shown;
      bool answer = false;
      {
        TLogCapture log;
        auto db = Open();
        ASSERT_EQ(Shown(*db), before);
        disk.SetRoom(room * 1024);
        answer = step.run(*db);
        shown = Shown(*db);
        if (answer) {
          EXPECT_EQ(shown, done);
        } else if (step.chosenAnyway) {
          EXPECT_EQ(shown, done);
        } else {
          EXPECT_EQ(shown, before);
        }
        // A refusal says its reason once, whichever statement of the operation the disk refused.
        EXPECT_EQ(TimesMentioned(log, "failed: database or disk is full"), answer ? 0 : 1) << log.Contents();
        EXPECT_FALSE(log.Mentions("not an error")) << log.Contents();
      }
      disk.SetRoom(TDiskRoom::kUnlimited);
      auto db = Open();
      EXPECT_EQ(Shown(*db), answer ? done : before) << "at the next start";
      (answer ? takes : refusals) += 1;
    }
    EXPECT_GT(refusals, 0);
    EXPECT_GT(takes, 0);
  }
}

// The players' report, step by step: three profiles, then the disk full. A profile the disk could not make
// is not there, takes no save and shares nothing with the next one made; a deletion after it deletes the
// profile it names.
TEST_F(PrefsDBTest, AUserTheDiskCouldNotMakeIsNotThereAndTakesNoSaves) {
  MakeThreeUsers(*Open());
  const std::string before = "3 users: Ann[game of Ann] Bob[game of Bob] Cid[game of Cid]; current 2: Cid";
  TDiskRoom disk;
  {
    TLogCapture quiet;
    auto db = Open();
    disk.SetRoom(0);
    const auto makeUser = [&db](const char* name) {
      TPrefsDB::TBatch batch(*db);
      const int user = db->GetNumUsers();
      bool saved = db->SetPref("name", name, user, true);
      saved = db->SetPref("gamedata", "", user, true) && saved;
      saved = db->SetCurrentUser(user, true) && saved;
      return batch.End() && saved;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_FALSE(makeUser("Zed"));
      EXPECT_EQ(Shown(*db), before);
      EXPECT_FALSE(db->SetPref("gamedata", "Zed-1", TPrefsDB::kCurrentUser, true));
      EXPECT_EQ(Shown(*db), before);
    }
    disk.SetRoom(TDiskRoom::kUnlimited);
    EXPECT_TRUE(db->SetPref("gamedata", "Cid-2", TPrefsDB::kCurrentUser, true));
    EXPECT_TRUE(makeUser("Yan"));
    EXPECT_TRUE(db->SetPref("gamedata", "Yan-precious", TPrefsDB::kCurrentUser, true));
    EXPECT_EQ(Shown(*db),
              "4 users: Ann[game of Ann] Bob[game of Bob] Cid[Cid-2] Yan[Yan-precious]; current 3: Yan");
    EXPECT_FALSE(db->DeleteUser(4));
    EXPECT_EQ(db->GetNumUsers(), 4);
  }
  auto db = Open();
  EXPECT_EQ(Shown(*db), "4 users: Ann[game of Ann] Bob[game of Bob] Cid[Cid-2] Yan[Yan-precious]; current 3: Yan");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM users"), (TRows{{"4"}}));
  // No value belongs to a user the file does not hold.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM userprefs WHERE user NOT IN (SELECT id FROM users)"), (TRows{{"0"}}));
}

// A batch whose write fails keeps none of its writes, though the ones before the failure were taken; the
// writes before the batch that were not committed yet stay.
TEST_F(PrefsDBTest, ABatchWithAFailedWriteKeepsNoneOfIt) {
  auto db = Open();
  ASSERT_TRUE(db->SetPref("name", "Ann", 0, true));
  ASSERT_TRUE(db->SetPref("volume", "5", TPrefsDB::kGlobal, false));
  {
    TLogCapture quiet;
    TPrefsDB::TBatch batch(*db);
    EXPECT_TRUE(db->SetPref("name", "Bob", 1, true));
    EXPECT_TRUE(db->SetPref("name", "Anna", 0, true));
    EXPECT_EQ(db->GetNumUsers(), 2);
    EXPECT_FALSE(db->SetPref("name", "Eve", -7, true));  // refused
    EXPECT_FALSE(batch.End());
  }
  EXPECT_EQ(db->GetNumUsers(), 1);
  EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Ann");
  EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "5");
  db.reset();
  db = Open();
  EXPECT_EQ(db->GetNumUsers(), 1);
  EXPECT_STREQ(db->GetPref("name", 0, "").CStr(), "Ann");
  EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "5");
}

TEST_F(PrefsDBTest, MissingEncryptionKeyIsLoggedAndValuesStillWork) {
  ResetSettings();
  auto db = Open();
  EXPECT_TRUE(log_.Mentions("ERROR: No encryption key set before TPrefsDB construction!"));
  db->SetPref("volume", "70", TPrefsDB::kGlobal, true);
  EXPECT_STREQ(db->GetPref("volume", TPrefsDB::kGlobal, "").CStr(), "70");
}

TEST_F(PrefsDBTest, KilledProcessKeepsEveryCommittedWrite) {
  Open();  // the file exists before the child starts
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TPrefsDB db(true);
    db.SetPref("first", "1", TPrefsDB::kGlobal, true);
    db.SetPref("name", "Ann", 0, true);
    db.SetPref("second", "2", TPrefsDB::kGlobal, false);  // not committed when the process dies
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  auto db = Open();
  EXPECT_FALSE(db->IsInMemory());
  EXPECT_FALSE(std::filesystem::exists(DatabasePath() + ".bad"));
  EXPECT_STREQ(db->GetPref("first", TPrefsDB::kGlobal, "lost").CStr(), "1");
  EXPECT_STREQ(db->GetPref("name", 0, "lost").CStr(), "Ann");
  EXPECT_STREQ(db->GetPref("second", TPrefsDB::kGlobal, "lost").CStr(), "lost");
}

}  // namespace
}  // namespace TS50
