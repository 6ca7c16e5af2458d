#pragma once

#include <memory>

#include "core/base/asset.h"

namespace TS50 {

// The platform time that clocks, timed tasks and metrics count on: the
// application shell's timer (milliseconds since the platform started, less the
// time a portal host has held the game paused), or the monotonic clock less
// those pauses while there is no shell. Any thread may read it.
int GetPlatformTime();

// A pausable millisecond clock over the platform timer. It starts paused at 0;
// its first Start begins counting from 0. Always held by a shared pointer.
class TClock : public std::enable_shared_from_this<TClock> {
 public:
  static std::shared_ptr<TClock> Create();

  static TClassId ClassId();
  virtual const char* GetClassName() const { return "TClock"; }
  virtual TClassId GetClassId() const { return ClassId(); }
  virtual bool IsKindOf(TClassId id) const { return id == ClassId(); }
  virtual ~TClock() = default;

  // Runs the clock on from the time it was paused at; nothing when running.
  virtual void Start();
  // True (and nothing changes) when already paused.
  virtual bool Pause();
  // Back to 0 and paused; the next Start counts on from 0.
  virtual void Stop();
  virtual int GetTime() const;
  // The clock reads `ms` from now on; a paused clock stays paused.
  virtual void SetTime(int ms);

  bool IsPaused() const { return paused_; }

 protected:
  TClock() = default;

 private:
  // What the clock would read if it were running.
  int RunningTime() const;

  bool paused_ = true;
  bool started_ = false;
  int startStamp_ = 0;   // platform time at the last SetTime
  int base_ = 0;         // clock time given to the last SetTime
  int frozen_ = 0;       // the reading while paused
  int pausedTotal_ = 0;  // ms spent paused since the last SetTime
};

}  // namespace TS50
