// Animaction: key-frame tweens of a window's position, rotation, scale and size. A definition is a list of
// keys, each with its own duration, easing and Lua callbacks; the processor (animaction_processor.h)
// advances the started ones and applies their changes.
#pragma once

#include <memory>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/base/math/vec.h"
#include "core/base/string.h"

namespace TS50 {

// The eased progress of `x` in 0..1 for an easing mode; modes outside 0..7 give 0, so such a key never
// progresses.
double Ease(int mode, double x);
double EaseSineInOut(double x);
double EaseSineOutIn(double x);

// A key's clock: how far through its duration it is, and how much eased progress the last advance made.
struct AnimactionTimer {
  double elapsed = 0;
  double eased = 0;
  double lastStep = 0;
  double progressStep = 0;
  double duration = 0;
  int mode = 0;
  // Set by the advance that reached the end of the key (a zero-length key's change counts then, once).
  bool ended = false;

  // Moves the clock on by `dt` seconds and returns the seconds left over past the key's end.
  double Advance(double dt);
  void Reset();
};

// A pair of doubles: runs add up many small steps, and floats would lose the last pixel of a move.
struct AnimactionPair {
  double x = 0;
  double y = 0;

  AnimactionPair& operator+=(const AnimactionPair& other) {
    x += other.x;
    y += other.y;
    return *this;
  }
};

// A segment from `from` to `to`; its share of one advance is (to - from) times the progress step.
struct AnimactionSegment {
  AnimactionPair from;
  AnimactionPair to;
};

// The changes one advance of a key makes.
struct AnimactionDelta {
  AnimactionPair move;
  double rotation = 0;
  AnimactionPair scaleChange;
  AnimactionPair sizeChange;
  AnimactionPair targetMove;
  TVec2 pivot;
  bool positionChanged = false;
  bool rotationChanged = false;
  bool scaleChanged = false;
  bool sizeChanged = false;
};

class AnimactionKey {
 public:
  // Negative and non-finite durations count as 0.
  void SetTime(double seconds, int mode);
  void SetPivot(float x, float y) { pivot_ = TVec2(x, y); }
  void SetMove(double x, double y);
  void SetTurn(double degrees);
  void SetTurnRate(double degreesPerSecond);
  void SetScaleChange(double sx, double sy);
  void SetSizeChange(double qx, double qy);
  // A target above 9999 on an axis means that axis has none.
  void SetTarget(double tx, double ty);
  // The key becomes current with the window at `position`: an axis without a target stays where it is.
  void SetStart(const AnimactionPair& position);

  double Advance(double dt) { return timer_.Advance(dt); }
  AnimactionDelta Evaluate() const;
  void Reset();

  const AnimactionTimer& GetTimer() const { return timer_; }

 private:
  // The share of a segment in the last advance; the whole of it for a zero-length key that just ended.
  AnimactionPair SegmentDelta(const AnimactionSegment& segment) const;

  AnimactionSegment move_;
  bool moveSet_ = false;
  double turnFrom_ = 0;
  double turnTo_ = 0;
  double turnRate_ = 0;
  bool rotationSet_ = false;
  AnimactionSegment scale_;
  bool scaleSet_ = false;
  AnimactionSegment size_;
  bool sizeSet_ = false;
  AnimactionSegment targetSegment_;
  bool targetSet_ = false;
  bool xAbsent_ = false;
  bool yAbsent_ = false;
  AnimactionTimer timer_;
  TVec2 pivot_;
  AnimactionPair target_;
};

// The Lua callbacks of one key; owned by whoever holds the definition.
struct AnimactionCallbacks {
  std::unique_ptr<TLuaFunction> onStart;
  std::unique_ptr<TLuaFunction> onRun;
  std::unique_ptr<TLuaFunction> onEnd;
  bool started = false;
};

// A definition: its name, flags and keys with their callbacks at the same index. Moved, never copied, so
// exactly one owner holds the callbacks.
class Animaction {
 public:
  static constexpr int kLoop = 1;
  static constexpr int kUnique = 2;

  Animaction() = default;
  Animaction(TString name, int flags) : name_(std::move(name)), flags_(flags) {}
  Animaction(Animaction&&) = default;
  Animaction& operator=(Animaction&&) = default;

  void AddKey(const AnimactionKey& key, AnimactionCallbacks callbacks);
  // Every key's clock restarts and every started flag clears (a loop's next cycle).
  void ResetKeys();
  void ReleaseCallbacks();

  const TString& GetName() const { return name_; }
  int GetFlags() const { return flags_; }
  size_t GetKeyCount() const { return keys_.size(); }
  AnimactionKey& GetKey(size_t index) { return keys_[index]; }
  const AnimactionKey& GetKey(size_t index) const { return keys_[index]; }
  AnimactionCallbacks& GetCallbacks(size_t index) { return callbacks_[index]; }

 private:
  TString name_;
  int flags_ = 0;
  std::vector<AnimactionKey> keys_;
  std::vector<AnimactionCallbacks> callbacks_;
};

}  // namespace TS50
