#pragma once

#include <string>

namespace TS50 {

// One running copy per lock file: the file is held with flock while the copy runs and removed when it
// ends, so no lock file outlives its copy (but for one killed outright, whose file the next copy
// takes over).
//
// Removing the file is what could let two copies run: a copy that opened the file just before the
// holder removed it would lock the removed file, while a third copy makes a new one under the name and
// locks that. So the holder removes the file while it still holds the lock, and a copy that gets the
// lock checks that the name still leads to the file it locked; when it does not, it starts again on
// the file now under the name.
class TInstanceLock {
 public:
  enum class TResult {
    kTaken,
    kHeldByAnother,  // another copy runs
    kFailed,         // the file could not be made or locked (the reason in *error)
  };

  TInstanceLock() = default;
  ~TInstanceLock() { Release(); }
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Takes the lock of the file at `path`, making the file when it is missing; a file that is there but may
  // not be written (a read-only folder, another user's) is locked through a read-only descriptor. *error
  // (when not null) gets the system's error number of a failure.
  TResult Take(const std::string& path, int* error);
  // Removes the file and lets the lock go; nothing when none is held.
  void Release();
  bool IsHeld() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
  std::string path_;
};

}  // namespace TS50
