#pragma once

#include <memory>
#include <unordered_map>

#include "core/app/prefs_storage.h"
#include "core/base/cipher.h"
#include "core/base/string.h"

namespace TS50 {

// The player's preferences: global ones and, per user (player profile), the
// user's own, as key/value texts in "user:prefsdb.dat". Values are stored
// enciphered under the setting "encryptionkey" (set it before construction);
// keys are plain. Everything is kept apart per install key (from
// "install.txt", else the setting "installkey"), so installations sharing a
// user folder keep their own preferences. Main thread only.
//
// User arguments: kCurrentUser (-2), kGlobal (-1), or a user index 0, 1, 2 ...
class TPrefsDB {
 public:
  static constexpr int kCurrentUser = -2;
  static constexpr int kGlobal = -1;
  // GetCurrentUser's answer when no user is current.
  static constexpr int kNoUser = -1;
  // User indexes above this are refused: a script's typo must not create
  // millions of users.
  static constexpr int kMaxUserIndex = 9999;
  static constexpr char kFileName[] = "user:prefsdb.dat";
  static constexpr char kCurrentUserKey[] = "curuser";

  // With `commitAllowed`, writes asked to commit reach the file at once and
  // the rest when the database is destroyed; without it nothing written is
  // ever saved.
  explicit TPrefsDB(bool commitAllowed);
  ~TPrefsDB();
  TPrefsDB(const TPrefsDB&) = delete;
  TPrefsDB& operator=(const TPrefsDB&) = delete;

  // The stored text, or `defaultValue` when the key (or the user) is missing.
  // The current user (kCurrentUser or its index) reads the globals when no
  // user is current.
  TString GetPref(const TString& key, int user, const TString& defaultValue);
  int GetPrefInt(const TString& key, int user, int defaultValue);
  // Writing to a user index that does not exist yet creates the users up to it.
  // Writing "curuser" makes the current user be read again from it.
  // False when the value was not stored, or its commit failed: logged, but
  // only once while the file cannot take changes (a full disk, a read-only
  // file), where every write fails alike. A write that was not stored leaves
  // what the database shows as it was: the users (a user it would have made
  // is not there), their values, and the current user.
  bool SetPref(const TString& key, const TString& value, int user, bool commit);
  bool SetPrefInt(const TString& key, int value, int user, bool commit);

  // The user stored in the global "curuser"; kNoUser when none is stored or
  // the stored one does not exist.
  int GetCurrentUser();
  // Makes the user current (kCurrentUser means none) and stores it in
  // "curuser", committed when asked. The choice holds for this database
  // whether or not it was stored: false when it was not. Inside a batch that
  // fails, the choice goes back with the rest of the batch.
  bool SetCurrentUser(int user, bool commit = false);
  int GetNumUsers() const { return storage_->GetNumUsers(); }
  // Removes user n; the later users move down one index. "curuser" is left
  // as it is. False when there is no user n or the removal was not saved
  // (its commit failed): the users and the current one are then as they were.
  bool DeleteUser(int n);

  // The install key: the text of "install.txt" lower-cased and enciphered;
  // for an empty "install.txt" the key of the previous run ("unknown" on the
  // first); without the file the setting "installkey" (or "unknown"),
  // lower-cased and enciphered.
  TString GetInstallKey();
  bool IsInMemory() const { return storage_->IsInMemory(); }

  // Makes the writes of one operation whole or nothing: while a batch lives,
  // commits asked for are held back, and the end of the outermost batch
  // commits them together. A process killed inside it leaves none of them in
  // the file. When any write inside it failed, or its commit did, none of them
  // is kept, in the file or in memory: the users, their values and the
  // current user are as they were when the batch began (what the file holds).
  // Every write made outside a batch of the caller's is a batch of its
  // own.
  class TBatch {
   public:
    explicit TBatch(TPrefsDB& db) : db_(db) { db_.BeginBatch(); }
    ~TBatch() { End(); }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

    // Ends the batch now (the destructor then does nothing): false when it
    // was undone (a write in it failed, or the commit it held back). A batch
    // inside another commits nothing itself and answers true.
    bool End() {
      if (ended_) return true;
      ended_ = true;
      return db_.EndBatch();
    }

   private:
    TPrefsDB& db_;
    bool ended_ = false;
  };

 private:
  static constexpr int kUnread = -2;

  void BeginBatch();
  // False when the outermost batch was undone.
  bool EndBatch();

  // A view's stored text; `defaultValue` (and *found false) when missing.
  TString ReadView(int view, const TString& key, const TString& defaultValue, bool* found = nullptr);
  bool WriteView(int view, const TString& key, const TString& value);
  // Writes to a user, creating it first when needed; refuses a bad index.
  bool WriteUser(int user, const TString& key, const TString& value);
  // Logs that the key's value was not saved.
  void NoteNotSaved(const TString& key);

  TStringCipher cipher_;
  TString keyText_;
  bool commitAllowed_;
  std::unique_ptr<TPrefsStorage> storage_;
  TString curUserKey_ = kCurrentUserKey;
  int currentUser_ = kUnread;
  // The current user's values read or written since it was last determined.
  std::unordered_map<TString, TString> userCache_;
  int batchDepth_ = 0;
  bool batchCommitAsked_ = false;
  // A write of the outermost batch failed: the batch is undone at its end.
  bool batchFailed_ = false;
  // currentUser_ when the outermost batch began, for a batch undone.
  int userAtBatchStart_ = kUnread;
  // A value not saved while the file cannot take changes was said.
  bool refusedWriteSaid_ = false;
};

}  // namespace TS50
