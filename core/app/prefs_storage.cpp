#include "core/app/prefs_storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/base/log.h"
#include "sys/os/data_folders.h"
#include "sys/os/regular_file.h"

namespace TS50 {

// Kept from the moment a statement fails: resetting a statement (the one that failed, or one of the same
// operation that ran before it) sets the connection's error back to "not an error".
struct TSqliteFailure {
  static TSqliteFailure Of(sqlite3* db) { return {sqlite3_errcode(db), sqlite3_errmsg(db)}; }

  int code = SQLITE_OK;
  std::string reason;
};

namespace {

constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS metaglobals(key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS install(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS globals(install INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,
                                   PRIMARY KEY(install, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY AUTOINCREMENT, install INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS users_of_install ON users(install, id);
CREATE TABLE IF NOT EXISTS userprefs(user INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,
                                     PRIMARY KEY(user, key)) WITHOUT ROWID;
)sql";

// The application id stamped into the file's header, so that another program's SQLite file under our
// name is told apart from ours.
constexpr int kApplicationId = 0x50726566;  // "Pref"
// The tables of kSchema. A file with application id 0 holding exactly these (and SQLite's own) was
// written before files were stamped: it is ours.
constexpr const char* kOwnTables[] = {"globals", "install", "metaglobals", "userprefs", "users"};  // in name order

// How long a statement waits for another process's lock before it fails.
constexpr int kBusyTimeoutMilliseconds = 2000;
// Names tried for a file moved aside: ".bad", ".bad2", ".bad3" ...
constexpr int kMaxAsideNames = 100;

using TBytes = TPrefsStorage::TBytes;

std::function<void()>& StatementHook() {
  static std::function<void()> hook;
  return hook;
}

void BeforeStatement() {
  if (StatementHook()) StatementHook()();
}

void LogFailure(const char* what, const std::string& reason) {
  DebugLog(TString::Format("Preferences database: %s failed: %s", what, reason.c_str()));
}

void LogFailure(sqlite3* db, const char* what) { LogFailure(what, sqlite3_errmsg(db)); }

// Runs a statement that yields no rows; the caller says what failed.
int Execute(sqlite3* db, const char* sql) {
  BeforeStatement();
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A prepared statement kept for the life of the connection.
class TStatement {
 public:
  TStatement() = default;
  ~TStatement() { sqlite3_finalize(statement_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  int Prepare(sqlite3* db, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  }
  sqlite3_stmt* Get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// One use of a prepared statement: bind, step, read the columns; the
// statement is reset when the use ends, so it holds no lock afterwards.
class TQuery {
 public:
  TQuery(sqlite3* db, const TStatement& statement) : db_(db), statement_(statement.Get()) {}
  ~TQuery() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  TQuery& Bind(int index, const TString& text) {
    sqlite3_bind_text(statement_, index, text.CStr(), text.ByteLength(), SQLITE_TRANSIENT);
    return *this;
  }
  TQuery& Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  TQuery& Bind(int index, const TBytes& bytes) {
    // A null pointer would bind NULL rather than an empty value.
    static const uint8_t kNoBytes = 0;
    sqlite3_bind_blob(statement_, index, bytes.empty() ? &kNoBytes : bytes.data(), int(bytes.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }

  // Steps once: true when a row came; a failure is logged.
  bool NextRow(const char* what) {
    BeforeStatement();
    const int result = sqlite3_step(statement_);
    failed_ = result != SQLITE_ROW && result != SQLITE_DONE;
    if (failed_) LogFailure(db_, what);
    return result == SQLITE_ROW;
  }
  // The last step failed (as opposed to finding no more rows).
  bool Failed() const { return failed_; }
  // Runs a statement that yields no rows (a write); false on failure, whose reason is kept in *failure for
  // the caller to say.
  bool Run(TSqliteFailure* failure) {
    BeforeStatement();
    if (sqlite3_step(statement_) == SQLITE_DONE) return true;
    *failure = TSqliteFailure::Of(db_);
    return false;
  }

  int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }
  TBytes Bytes(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    return data != nullptr ? TBytes(data, data + sqlite3_column_bytes(statement_, column)) : TBytes();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
  bool failed_ = false;
};

// The single value of a one-row pragma or query as text; false (result in *code) when it fails.
bool QueryText(sqlite3* db, const char* sql, std::string* text, int* code) {
  sqlite3_stmt* statement = nullptr;
  *code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (*code == SQLITE_OK) {
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      *text = value != nullptr ? value : "";
    } else if (step != SQLITE_DONE) {
      *code = step;
    }
  }
  sqlite3_finalize(statement);
  return *code == SQLITE_OK;
}

// The names of the file's tables, SQLite's own left out, in name order.
bool ReadTableNames(sqlite3* db, std::vector<std::string>* names, int* code) {
  sqlite3_stmt* statement = nullptr;
  *code = sqlite3_prepare_v2(db,
                             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                             "ESCAPE '\\' ORDER BY name",
                             -1, &statement, nullptr);
  int step = SQLITE_DONE;
  if (*code == SQLITE_OK) {
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      names->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    if (step != SQLITE_DONE) *code = step;
  }
  sqlite3_finalize(statement);
  return *code == SQLITE_OK;
}

// A free name beside `path` for a file moved aside; "" when there is none.
std::string AsideName(const std::string& path) {
  for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
    std::string candidate = path + ".bad" + (attempt > 1 ? std::to_string(attempt) : std::string());
    std::error_code error;
    if (!std::filesystem::exists(candidate, error) && !error) return candidate;
  }
  return std::string();
}

// Renames the file (and a journal left beside it, which would otherwise be
// played into the new database) out of the way; the new name, or "".
std::string MoveAside(const std::string& path) {
  const std::string aside = AsideName(path);
  std::error_code error;
  if (aside.empty()) return std::string();
  std::filesystem::rename(path, aside, error);
  if (error) return std::string();
  const std::string journal = path + "-journal";
  if (std::filesystem::exists(journal, error)) std::filesystem::rename(journal, aside + "-journal", error);
  return aside;
}

// The system's reason a database file cannot be opened for writing, given the last one SQLite met. A
// file it cannot make, it then tries to open read-only, which fails with "no such file": the reason the
// folder refused the file is found by making the file once more (and removing it again).
int OpenFailureReason(const std::string& path, int sqliteReason) {
  if (sqliteReason != ENOENT) return sqliteReason;
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (file < 0) return errno == EEXIST ? sqliteReason : errno;
  ::close(file);
  ::unlink(path.c_str());
  return sqliteReason;
}

// The kind of what stands where the file belongs when it is no file (a named pipe, a device, a socket),
// which SQLite would only call a "disk I/O error"; empty for a regular file, nothing, or any other trouble
// (SQLite's own words say that).
std::string NotAFileHere(const char* path) {
  std::string refusal;
  const int file = OpenRegularFile(path, O_RDONLY, 0, &refusal);
  if (file >= 0) ::close(file);
  return file < 0 && errno == EINVAL ? refusal : std::string();
}

}  // namespace

struct TPrefsStorage::TDatabase {
  // The two statements of a key/value view; parameter 1 is the owner's id.
  struct TView {
    TStatement read;
    TStatement write;
  };

  ~TDatabase() {
    // Closes once the statements below are finalised.
    sqlite3_close_v2(db);
  }

  int PrepareAll() {
    const std::pair<TStatement*, const char*> statements[] = {
        {&metaRead, "SELECT value FROM metaglobals WHERE key = ?1"},
        {&metaWrite, "INSERT OR REPLACE INTO metaglobals(key, value) VALUES(?1, ?2)"},
        {&installFind, "SELECT id FROM install WHERE key = ?1"},
        {&installAdd, "INSERT INTO install(key) VALUES(?1)"},
        {&usersList, "SELECT id FROM users WHERE install = ?1 ORDER BY id"},
        {&userAdd, "INSERT INTO users(install) VALUES(?1)"},
        {&userDelete, "DELETE FROM users WHERE id = ?1"},
        {&userPrefsDelete, "DELETE FROM userprefs WHERE user = ?1"},
        {&globals.read, "SELECT value FROM globals WHERE install = ?1 AND key = ?2"},
        {&globals.write, "INSERT OR REPLACE INTO globals(install, key, value) VALUES(?1, ?2, ?3)"},
        {&users.read, "SELECT value FROM userprefs WHERE user = ?1 AND key = ?2"},
        {&users.write, "INSERT OR REPLACE INTO userprefs(user, key, value) VALUES(?1, ?2, ?3)"},
    };
    for (const auto& [statement, sql] : statements) {
      const int result = statement->Prepare(db, sql);
      if (result != SQLITE_OK) return result;
    }
    return SQLITE_OK;
  }

  const TView& ViewOf(int view) const { return view == kGlobals ? globals : users; }

  sqlite3* db = nullptr;
  TStatement metaRead, metaWrite, installFind, installAdd, usersList, userAdd, userDelete, userPrefsDelete;
  TView globals, users;
};

TPrefsStorage::TPrefsStorage(bool commitAllowed) : commitAllowed_(commitAllowed) {}

TPrefsStorage::~TPrefsStorage() {
  if (database_ && !EndTransaction(commitAllowed_)) {
    NoteWriteFailure(commitAllowed_ ? "committing" : "rolling back", TSqliteFailure::Of(database_->db));
  }
}

TPrefsStorage::TOpenResult TPrefsStorage::CheckContents(sqlite3* db, const TString& path, int* code, bool* stamped) {
  // Pages past the first may be damaged although the file opens and old values read: every later write
  // would fail. The quick check reads them all.
  std::string verdict;
  if (!QueryText(db, "PRAGMA quick_check(1)", &verdict, code)) return kUnusable;
  if (verdict != "ok") {
    DebugLog(TString::Format("Preferences database %s fails its integrity check: %s", path, verdict.c_str()));
    return kDamagedFile;
  }
  std::string applicationId;
  if (!QueryText(db, "PRAGMA application_id", &applicationId, code)) return kUnusable;
  *stamped = applicationId == std::to_string(kApplicationId);
  if (*stamped) return kOpened;
  std::vector<std::string> tables;
  if (!ReadTableNames(db, &tables, code)) return kUnusable;
  const bool ownTables = std::equal(tables.begin(), tables.end(), std::begin(kOwnTables), std::end(kOwnTables));
  const bool ours = applicationId == "0" && (tables.empty() || ownTables);
  if (!ours) {
    DebugLog(TString::Format("Preferences database %s belongs to another program (application id %s, %d tables)",
                             path, applicationId.c_str(), int(tables.size())));
    return kForeignFile;
  }
  return kOpened;
}

TPrefsStorage::TOpenResult TPrefsStorage::TryOpen(const TString& path) {
  auto database = std::make_unique<TDatabase>();
  int result = sqlite3_open_v2(path.CStr(), &database->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  TOpenResult contents = kOpened;
  bool stamped = false;
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(database->db, kBusyTimeoutMilliseconds);
    contents = CheckContents(database->db, path, &result, &stamped);
  }
  if (contents == kDamagedFile || contents == kForeignFile) return contents;
  // The tables and the stamp are made inside the first transaction, so that
  // a file found unusable half-way is left as it was. A file of ours that
  // has them all is not written to here: reading it needs no room on a full
  // disk, nor a writable file.
  if (result == SQLITE_OK) result = sqlite3_exec(database->db, "BEGIN", nullptr, nullptr, nullptr);
  if (result == SQLITE_OK) result = sqlite3_exec(database->db, kSchema, nullptr, nullptr, nullptr);
  if (result == SQLITE_OK && !stamped) {
    const std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId);
    result = sqlite3_exec(database->db, stamp.c_str(), nullptr, nullptr, nullptr);
  }
  if (result == SQLITE_OK) result = database->PrepareAll();
  if (result == SQLITE_OK) {
    database_ = std::move(database);
    path_ = path;
    return kOpened;
  }
  // The system's reason, when there is one, says more than SQLite's own words ("unable to open").
  const int systemError =
      database->db != nullptr ? OpenFailureReason(path.CStr(), sqlite3_system_errno(database->db)) : 0;
  DebugLog(TString::Format("Preferences database %s cannot be used: %s%s", path,
                           database->db != nullptr ? sqlite3_errmsg(database->db) : sqlite3_errstr(result),
                           systemError != 0 ? TString::Format(" (%s)", std::strerror(systemError)) : TString()));
  // Foreign contents, as opposed to a file that cannot be reached or locked.
  const int primary = result & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR ? kForeignFile : kUnusable;
}

void TPrefsStorage::Open(const TString& path) {
  database_.reset();
  changesPending_ = false;
  batchOpen_ = false;
  batchLost_ = false;
  installKey_ = TString();
  installId_ = -1;
  userIds_.clear();
  committedUserIds_.clear();
  inMemory_ = false;
  refusesChanges_ = false;
  const std::string folder = std::filesystem::path(path.CStr()).parent_path().string();
  int folderError = 0;
  if (!folder.empty() && !CreateFolderPath(folder, &folderError)) {
    // The first step that failed says why: the file itself would only be "missing".
    DebugLog(TString::Format("Preferences database %s cannot be used: its folder cannot be made (%s)", path,
                             std::strerror(folderError)));
  } else if (const std::string kind = NotAFileHere(path.CStr()); !kind.empty()) {
    DebugLog(TString::Format("Preferences database %s cannot be used: %s", path, kind.c_str()));
  } else if (path.NotEmpty()) {
    TOpenResult result = TryOpen(path);
    if (result == kForeignFile || result == kDamagedFile) {
      const char* what = result == kForeignFile ? "is not a preferences database" : "is damaged";
      const std::string aside = MoveAside(path.CStr());
      if (aside.empty()) {
        DebugLog(TString::Format("Preferences database %s %s and cannot be moved aside", path, what));
      } else {
        DebugLog(TString::Format("Preferences database %s %s: moved to %s; starting a new one", path, what,
                                 aside.c_str()));
        result = TryOpen(path);
      }
    }
    if (result == kOpened) return;
  }
  DebugLog("Preferences database: no usable file; preferences are kept in memory and not saved");
  inMemory_ = true;
  TryOpen(":memory:");
}

bool TPrefsStorage::ReadMeta(const TString& key, TBytes* value) {
  if (!database_) return false;
  TQuery query(database_->db, database_->metaRead);
  if (!query.Bind(1, key).NextRow("reading metaglobals")) return false;
  *value = query.Bytes(0);
  return true;
}

void TPrefsStorage::WriteMeta(const TString& key, const TBytes& value) {
  if (!database_) return;
  TSqliteFailure failure;
  if (TQuery(database_->db, database_->metaWrite).Bind(1, key).Bind(2, value).Run(&failure)) {
    changesPending_ = true;
  } else {
    AfterWriteFailure("writing metaglobals", failure);
  }
}

void TPrefsStorage::SelectInstall(const TString& installKey) {
  if (!database_) return;
  // Written only when it changed: a start that selects the install of the run before writes nothing, so it
  // needs no room on a full disk and leaves the file unlocked for other readers.
  const TBytes lastKey(installKey.CStr(), installKey.CStr() + installKey.ByteLength() + 1);
  TBytes storedKey;
  if (!ReadMeta("lastkey", &storedKey) || storedKey != lastKey) WriteMeta("lastkey", lastKey);

  installKey_ = installKey;
  installId_ = -1;
  userIds_.clear();
  ReadUsers(userIds_);
  if (installId_ < 0) {
    TSqliteFailure failure;
    if (!TQuery(database_->db, database_->installAdd).Bind(1, installKey).Run(&failure)) {
      AfterWriteFailure("adding the install", failure);
      return;
    }
    changesPending_ = true;
    // A commit that fails takes the new row back: the install is then read as missing.
    if (commitAllowed_) Commit();
    ReadUsers(userIds_);
  }
  committedUserIds_ = userIds_;
}

void TPrefsStorage::ReadUsers(const std::vector<int64_t>& fallback) {
  if (!database_) return;
  int64_t installId = -1;
  std::vector<int64_t> userIds;
  bool failed = false;
  {
    TQuery find(database_->db, database_->installFind);
    if (find.Bind(1, installKey_).NextRow("finding the install")) installId = find.Integer(0);
    failed = find.Failed();
  }
  if (installId >= 0) {
    TQuery list(database_->db, database_->usersList);
    list.Bind(1, installId);
    while (list.NextRow("listing the users")) userIds.push_back(list.Integer(0));
    failed = list.Failed();
  }
  if (failed) {
    // A file that cannot be read now (damaged) tells nothing: the users it last held stay.
    userIds_ = fallback;
    return;
  }
  installId_ = installId;
  userIds_ = std::move(userIds);
}

bool TPrefsStorage::ViewOwner(int view, int64_t* owner) const {
  if (!database_ || installId_ < 0) return false;
  if (view == kGlobals) {
    *owner = installId_;
    return true;
  }
  if (view < 0 || view >= GetNumUsers()) return false;
  *owner = userIds_[size_t(view)];
  return true;
}

bool TPrefsStorage::Read(int view, const TString& key, TBytes* value) {
  int64_t owner;
  if (!ViewOwner(view, &owner)) return false;
  TQuery query(database_->db, database_->ViewOf(view).read);
  if (!query.Bind(1, owner).Bind(2, key).NextRow("reading a preference")) return false;
  *value = query.Bytes(0);
  return true;
}

bool TPrefsStorage::Write(int view, const TString& key, const TBytes& value) {
  int64_t owner;
  if (!ViewOwner(view, &owner)) return false;
  TSqliteFailure failure;
  if (TQuery(database_->db, database_->ViewOf(view).write).Bind(1, owner).Bind(2, key).Bind(3, value).Run(&failure)) {
    changesPending_ = true;
    return true;
  }
  AfterWriteFailure("writing a preference", failure);
  return false;
}

void TPrefsStorage::AddUsersUpTo(int index) {
  if (!database_ || installId_ < 0) return;
  while (GetNumUsers() <= index) {
    TSqliteFailure failure;
    if (!TQuery(database_->db, database_->userAdd).Bind(1, installId_).Run(&failure)) {
      AfterWriteFailure("adding a user", failure);
      return;
    }
    userIds_.push_back(sqlite3_last_insert_rowid(database_->db));
    changesPending_ = true;
  }
}

bool TPrefsStorage::DeleteUser(int index) {
  int64_t id;
  if (index < 0 || !ViewOwner(index, &id)) return false;
  TSqliteFailure failure;
  if (!TQuery(database_->db, database_->userPrefsDelete).Bind(1, id).Run(&failure) ||
      !TQuery(database_->db, database_->userDelete).Bind(1, id).Run(&failure)) {
    AfterWriteFailure("deleting a user", failure);
    return false;
  }
  changesPending_ = true;
  userIds_.erase(userIds_.begin() + index);
  return true;
}

void TPrefsStorage::BeginTransaction() {
  if (sqlite3_get_autocommit(database_->db) && Execute(database_->db, "BEGIN") != SQLITE_OK) {
    LogFailure(database_->db, "opening a transaction");
  }
  if (batchOpen_ && Execute(database_->db, "SAVEPOINT batch") != SQLITE_OK) {
    LogFailure(database_->db, "opening a batch");
  }
}

bool TPrefsStorage::EndTransaction(bool commit) {
  if (sqlite3_get_autocommit(database_->db)) return true;
  return Execute(database_->db, commit ? "COMMIT" : "ROLLBACK") == SQLITE_OK;
}

void TPrefsStorage::SetStatementHook(std::function<void()> hook) { StatementHook() = std::move(hook); }

bool TPrefsStorage::Commit() {
  if (!database_) return false;
  const bool committed = EndTransaction(true);
  changesPending_ = false;
  if (committed) {
    committedUserIds_ = userIds_;
    BeginTransaction();
    return true;
  }
  NoteWriteFailure("committing", TSqliteFailure::Of(database_->db));
  // SQLite rolls back a transaction whose commit failed on a full disk or an I/O error; one it left open
  // (a lock held by another process) is rolled back here, so that nothing of it is kept half-way.
  if (!EndTransaction(false)) LogFailure(database_->db, "rolling back");
  BeginTransaction();
  ReadUsers(committedUserIds_);
  return false;
}

void TPrefsStorage::BeginBatch() {
  if (!database_) return;
  batchOpen_ = true;
  batchLost_ = false;
  pendingAtBatchStart_ = changesPending_;
  usersAtBatchStart_ = userIds_;
  BeginTransaction();
}

bool TPrefsStorage::EndBatch(bool keep) {
  if (!database_ || !batchOpen_) return false;
  const bool lost = batchLost_;
  batchOpen_ = false;
  batchLost_ = false;
  if (keep && !lost) {
    if (Execute(database_->db, "RELEASE batch") == SQLITE_OK) return true;
    LogFailure(database_->db, "closing a batch");
  }
  if (!sqlite3_get_autocommit(database_->db)) {
    // With nothing from before the batch waiting in the transaction, the whole transaction is rolled back:
    // that also lets its journal go, which a nearly full disk needs. Else back to where the batch began
    // (after a loss, the transaction opened since holds only the batch's later writes).
    const bool whole = lost || !pendingAtBatchStart_;
    const bool undone = whole ? EndTransaction(false)
                              : Execute(database_->db, "ROLLBACK TO batch") == SQLITE_OK &&
                                    Execute(database_->db, "RELEASE batch") == SQLITE_OK;
    if (!undone) {
      LogFailure(database_->db, "undoing a batch");
      EndTransaction(false);
    }
  }
  changesPending_ = !sqlite3_get_autocommit(database_->db) && pendingAtBatchStart_;
  BeginTransaction();
  ReadUsers(lost || !pendingAtBatchStart_ ? committedUserIds_ : usersAtBatchStart_);
  return false;
}

void TPrefsStorage::AfterWriteFailure(const char* what, const TSqliteFailure& failure) {
  NoteWriteFailure(what, failure);
  // Only the statement failed: the transaction, and what memory holds of it, stand.
  if (!sqlite3_get_autocommit(database_->db)) return;
  changesPending_ = false;
  if (batchOpen_) batchLost_ = true;
  BeginTransaction();
  ReadUsers(committedUserIds_);
}

void TPrefsStorage::NoteWriteFailure(const char* what, const TSqliteFailure& failure) {
  const int primary = failure.code & 0xFF;
  const bool refused = !inMemory_ && (primary == SQLITE_FULL || primary == SQLITE_READONLY ||
                                      primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN);
  // Once the file is known to refuse changes, every write fails for that reason: it was said.
  if (refused && refusesChanges_) return;
  LogFailure(what, failure.reason);
  if (!refused) return;
  refusesChanges_ = true;
  DebugLog(TString::Format("Preferences database %s: changes cannot be saved (%s); what it holds is still read", path_,
                           sqlite3_errstr(primary)));
}

}  // namespace TS50
