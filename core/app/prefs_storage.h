#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/string.h"

struct sqlite3;

namespace TS50 {

// SQLite's reason for a failure, as it was when the statement failed.
struct TSqliteFailure;

// The preferences file: an SQLite database whose tables are the views of the
// preferences model.
//   metaglobals(key, value)        values of the whole file ("lastkey")
//   install(id, key)               one row per install key
//   globals(install, key, value)   an install's global preferences
//   users(id, install)             an install's users; user n is the n-th by id
//   userprefs(user, key, value)    one user's preferences
// Keys are plain text, unique within their view; values are opaque bytes.
//
// Every change goes into one open transaction: Commit makes the changes so far
// durable and opens the next one; the destructor commits what is left when
// commits are allowed, else rolls it back. What the storage keeps in memory
// (the install and its user list) follows what the file holds: a commit that
// fails, a batch undone, or a failure after which SQLite rolled the whole
// transaction back (a full disk, an I/O error) has the user list read again
// from the file. Main thread only.
class TPrefsStorage {
 public:
  using TBytes = std::vector<uint8_t>;
  // The view argument of Read and Write that names the install's globals; 0,
  // 1, 2 ... name the users.
  static constexpr int kGlobals = -1;

  explicit TPrefsStorage(bool commitAllowed);
  ~TPrefsStorage();
  TPrefsStorage(const TPrefsStorage&) = delete;
  TPrefsStorage& operator=(const TPrefsStorage&) = delete;

  // Opens (or creates) the database file and stamps it with our application
  // id. A file that is not a preferences database (another application id, or
  // id 0 with tables other than ours) or that fails SQLite's quick check is
  // renamed aside and a new one started; when no file can be used at all (or
  // `path` is empty) the preferences live in memory. All are logged.
  void Open(const TString& path);
  bool IsInMemory() const { return inMemory_; }

  bool ReadMeta(const TString& key, TBytes* value);
  void WriteMeta(const TString& key, const TBytes& value);

  // Records the install key as "lastkey" (its bytes and a NUL) and makes its
  // install row the current one, adding it (and committing, when allowed) if
  // it is missing. Loads that install's users.
  void SelectInstall(const TString& installKey);

  // Key/value views of the current install. Read gives false when the view or
  // the key is missing; Write gives false when the view is missing.
  bool Read(int view, const TString& key, TBytes* value);
  bool Write(int view, const TString& key, const TBytes& value);

  int GetNumUsers() const { return int(userIds_.size()); }
  // Appends empty users until user `index` exists.
  void AddUsersUpTo(int index);
  // Removes user `index` and its preferences; the later users move down one
  // index. False for an index that names no user.
  bool DeleteUser(int index);

  // False (logged) when the changes could not be made durable; nothing of the
  // open transaction is then left, in the file or in the user list.
  bool Commit();

  // A batch: the changes made between BeginBatch and EndBatch are kept or
  // undone together (an SQLite savepoint in the open transaction). One at a
  // time; Commit is not called while it is open.
  void BeginBatch();
  // With `keep`, the batch's changes stay in the open transaction, to be
  // committed with it: true, unless a failure meanwhile lost them with the
  // transaction. Without it, or when they were lost, they are undone and the
  // user list is read again from the file: false.
  bool EndBatch(bool keep);
  // A write or a commit failed because the file cannot take changes (a full disk, a read-only file or
  // file system). Said once in the log; the failures after it are not logged again.
  bool RefusesChanges() const { return refusesChanges_; }

  // Test seam: called before every statement a storage runs on its file (kill tests end the process
  // there). An empty function removes it.
  static void SetStatementHook(std::function<void()> hook);

 private:
  struct TDatabase;

  enum TOpenResult { kOpened, kForeignFile, kDamagedFile, kUnusable };

  // Whether an open file may be used as ours: its quick check and its stamp (*stamped) or its tables.
  // kUnusable (with the SQLite result in *code) when the file cannot be read now, e.g. locked.
  static TOpenResult CheckContents(sqlite3* db, const TString& path, int* code, bool* stamped);
  // Opens the file, makes sure it holds the tables and opens the first
  // transaction; on failure nothing stays open.
  TOpenResult TryOpen(const TString& path);
  // The install id (globals) or the user id that owns a view's rows; false for no such view.
  bool ViewOwner(int view, int64_t* owner) const;
  // Opens a transaction when none is open, and the batch's savepoint when a batch is open.
  void BeginTransaction();
  // Commits or rolls back the open transaction, if there is one.
  bool EndTransaction(bool commit);
  // After a write, a commit or a rollback that failed: logs what failed (`what`: "committing", say) and
  // why, and, when the file cannot take changes, says so; both only the first time the file refuses changes.
  void NoteWriteFailure(const char* what, const TSqliteFailure& failure);
  // After a write that failed: says so (NoteWriteFailure) and, when SQLite rolled the whole transaction
  // back, opens the next one and reads the user list again, as the file holds it.
  void AfterWriteFailure(const char* what, const TSqliteFailure& failure);
  // Finds the install of `installKey_` and lists its users, as the open transaction sees them; no install
  // (and no users) when its row is not there. When the file cannot be read (damaged), the install stays
  // and `fallback` becomes the user list.
  void ReadUsers(const std::vector<int64_t>& fallback);

  bool commitAllowed_;
  bool inMemory_ = false;
  bool refusesChanges_ = false;
  TString path_;  // of the open file
  std::unique_ptr<TDatabase> database_;
  // The open transaction holds changes not yet committed.
  bool changesPending_ = false;
  bool batchOpen_ = false;
  // changesPending_ when the batch began.
  bool pendingAtBatchStart_ = false;
  // The transaction was rolled back (by SQLite, on a failure) while the batch was open.
  bool batchLost_ = false;
  TString installKey_;
  int64_t installId_ = -1;
  std::vector<int64_t> userIds_;  // the current install's users, in order
  // The users as the file held them at the last commit (or at the start), and when the batch began.
  std::vector<int64_t> committedUserIds_;
  std::vector<int64_t> usersAtBatchStart_;
};

}  // namespace TS50
