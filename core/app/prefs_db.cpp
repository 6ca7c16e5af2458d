#include "core/app/prefs_db.h"

#include <string>
#include <vector>

#include "core/base/file.h"
#include "core/base/file_index.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/settings.h"

namespace TS50 {

namespace {

constexpr char kInstallKeyFile[] = "install.txt";
constexpr char kLastKey[] = "lastkey";
constexpr char kUnknownInstall[] = "unknown";

// The path the database lives at; "" when the name leads to no disk file.
TString DatabasePath(TFileLocation* location) {
  *location = ResolveLocation(TPrefsDB::kFileName, false);
  return location->kind == TFileLocation::kDiskFile ? location->path : TString();
}

}  // namespace

TPrefsDB::TPrefsDB(bool commitAllowed)
    : commitAllowed_(commitAllowed), storage_(std::make_unique<TPrefsStorage>(commitAllowed)) {
  keyText_ = GetSetting("encryptionkey", "");
  cipher_.SetKey(keyText_);
  if (keyText_.IsEmpty()) DebugLog("ERROR: No encryption key set before TPrefsDB construction!");

  TFileLocation location;
  storage_->Open(DatabasePath(&location));
  if (!storage_->IsInMemory()) RememberLocation(location);
  storage_->SelectInstall(GetInstallKey());
}

TPrefsDB::~TPrefsDB() = default;

TString TPrefsDB::GetInstallKey() {
  std::string bytes;
  if (ReadWholeFile(kInstallKeyFile, &bytes, kMaxWholeFileBytes)) {
    if (!bytes.empty()) {
      TString text(bytes.c_str());
      return cipher_.Encrypt(text.ToLower());
    }
    // An empty file keeps the key of the previous run, already enciphered.
    TPrefsStorage::TBytes lastKey;
    if (storage_->ReadMeta(kLastKey, &lastKey) && !lastKey.empty()) {
      return TString(reinterpret_cast<const char*>(lastKey.data()), int(lastKey.size()));
    }
    return kUnknownInstall;
  }
  TString key = GetSetting("installkey", "");
  key.ToLower();
  return cipher_.Encrypt(key.IsEmpty() ? TString(kUnknownInstall) : key);
}

TString TPrefsDB::ReadView(int view, const TString& key, const TString& defaultValue, bool* found) {
  TPrefsStorage::TBytes sealed;
  const bool stored = storage_->Read(view, key, &sealed);
  if (found != nullptr) *found = stored;
  if (!stored) return defaultValue;
  // Deciphering never yields more bytes than it is given.
  std::vector<char> plain(sealed.size() + 1);
  if (cipher_.DecryptBuffer(sealed.data(), int(sealed.size()), plain.data(), int(plain.size()), false) != 0) {
    return TString();
  }
  // Values are opaque bytes: a saved game may hold NULs.
  return TString::FromBytes(plain.data(), cipher_.GetLastSize());
}

bool TPrefsDB::WriteView(int view, const TString& key, const TString& value) {
  const int length = value.ByteLength();
  // The padding adds at most one block.
  TPrefsStorage::TBytes sealed(size_t(length) + 8);
  if (cipher_.EncryptBuffer(value.CStr(), length, sealed.data(), int(sealed.size()), false) != 0) {
    DebugLog(TString::Format("TPrefsDB: the value of %s cannot be enciphered; not written", key));
    return false;
  }
  sealed.resize(size_t(cipher_.GetLastSize()));
  return storage_->Write(view, key, sealed);
}

bool TPrefsDB::WriteUser(int user, const TString& key, const TString& value) {
  if (user < 0 || user > kMaxUserIndex) {
    DebugLog(TString::Format("TPrefsDB: no user %d; %s not written", user, key));
    return false;
  }
  storage_->AddUsersUpTo(user);
  return WriteView(user, key, value);
}

int TPrefsDB::GetCurrentUser() {
  if (currentUser_ != kUnread) return currentUser_;
  int stored = GetPrefInt(curUserKey_, kGlobal, kNoUser);
  // A user that is no longer there (deleted, or a damaged file) is no user.
  if (stored < 0 || stored >= GetNumUsers()) stored = kNoUser;
  currentUser_ = stored;
  userCache_.clear();
  return currentUser_;
}

TString TPrefsDB::GetPref(const TString& key, int user, const TString& defaultValue) {
  if (user == kGlobal) return ReadView(TPrefsStorage::kGlobals, key, defaultValue);
  const int current = GetCurrentUser();
  if (user != kCurrentUser && user != current) return ReadView(user, key, defaultValue);  // nothing cached
  if (current == kNoUser) return ReadView(TPrefsStorage::kGlobals, key, defaultValue);

  if (key != curUserKey_) {
    const auto cached = userCache_.find(key);
    // An empty value is read again each time.
    if (cached != userCache_.end() && cached->second.NotEmpty()) return cached->second;
  }
  bool found = false;
  TString value = ReadView(current, key, defaultValue, &found);
  // Only stored values are cached: a default belongs to one call.
  if (found) userCache_[key] = value;
  return value;
}

int TPrefsDB::GetPrefInt(const TString& key, int user, int defaultValue) {
  return GetPref(key, user, TString::Format("%d", defaultValue)).ToInt();
}

bool TPrefsDB::SetPref(const TString& key, const TString& value, int user, bool commit) {
  TBatch batch(*this);
  const int current = user == kGlobal ? kNoUser : GetCurrentUser();
  bool written;
  if (user != kGlobal && user != kCurrentUser && user != current) {
    written = WriteUser(user, key, value);
  } else if (user != kGlobal && current != kNoUser) {
    written = WriteUser(current, key, value);
    // A value that did not reach the database must not be read back as if it had.
    if (written) {
      userCache_[key] = value;
    } else {
      userCache_.erase(key);
    }
  } else {
    written = WriteView(TPrefsStorage::kGlobals, key, value);
    // A "curuser" that was not written leaves the current user as it was chosen.
    if (written && key == curUserKey_) currentUser_ = kUnread;
  }
  if (written && commit) batchCommitAsked_ = true;
  if (!written) batchFailed_ = true;
  written = batch.End() && written;
  if (!written) NoteNotSaved(key);
  return written;
}

void TPrefsDB::NoteNotSaved(const TString& key) {
  // A file that cannot take changes refuses every write alike, and the storage says so once: one value
  // named is enough.
  if (storage_->RefusesChanges()) {
    if (refusedWriteSaid_) return;
    refusedWriteSaid_ = true;
  }
  DebugLog(TString::Format("TPrefsDB: preference %s was not saved", key));
}

bool TPrefsDB::SetPrefInt(const TString& key, int value, int user, bool commit) {
  return SetPref(key, TString::Format("%d", value), user, commit);
}

bool TPrefsDB::SetCurrentUser(int user, bool commit) {
  if (user < kGlobal) user = kNoUser;
  // Written only when it changes: each start chooses the user the file holds, which then needs no room on
  // a full disk and says nothing. The file holding the choice, it is saved.
  const bool saved =
      GetPrefInt(curUserKey_, kGlobal, kNoUser) == user || SetPrefInt(curUserKey_, user, kGlobal, commit);
  // Chosen whether or not the file took it: a player whose choice cannot be saved still plays.
  currentUser_ = user;
  userCache_.clear();
  return saved;
}

bool TPrefsDB::DeleteUser(int n) {
  TBatch batch(*this);
  if (!storage_->DeleteUser(n)) {
    batchFailed_ = true;
    return false;
  }
  batchCommitAsked_ = true;
  // The later users moved down: cached values of the old index belong to
  // another user now, and the current user may be gone. Reading it again
  // checks it and empties the cache.
  currentUser_ = kUnread;
  return batch.End();
}

void TPrefsDB::BeginBatch() {
  if (batchDepth_++ > 0) return;
  batchCommitAsked_ = false;
  batchFailed_ = false;
  userAtBatchStart_ = currentUser_;
  storage_->BeginBatch();
}

bool TPrefsDB::EndBatch() {
  if (--batchDepth_ > 0) return true;
  bool kept = storage_->EndBatch(!batchFailed_);
  if (kept && batchCommitAsked_ && commitAllowed_) kept = storage_->Commit();
  batchCommitAsked_ = false;
  batchFailed_ = false;
  if (!kept) {
    // The file holds what it held before the batch, and the storage's users follow it: the current user
    // and the cached values go back too. A user no longer there is no user: "curuser" is read again.
    currentUser_ = userAtBatchStart_ < GetNumUsers() ? userAtBatchStart_ : kUnread;
    userCache_.clear();
  }
  return kept;
}

}  // namespace TS50
