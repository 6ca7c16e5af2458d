/*
 * Times animation keys and works out how much each step changes position, rotation, scale and
 * size. A key is set up through its Set calls, its timer is advanced, and Evaluate turns the
 * timer's latest progress step into a delta. Deltas are increments, so those of a full run add up
 * to the whole change, and Evaluate should be applied once per advance. Animaction holds the keys
 * together with their callbacks.
 */
#include "game/animaction.h"

#include <cmath>

namespace TS50 {
namespace {

// The value of pi the easing curves were tuned with.
constexpr double kEasePi = 3.1415927;
// A target coordinate above this means the axis has no target.
constexpr double kNoTarget = 9999;

// Exact comparison: only a pair of true zeros counts as no change.
bool IsZero(const AnimactionPair& pair) { return pair.x == 0 && pair.y == 0; }

}  // namespace

// Slow at both ends: 0 gives 0, 0.5 gives 0.5 and 1 gives 1.
double EaseSineInOut(double x) { return (std::cos(kEasePi * (x + 1)) + 1) * 0.5; }

// Fast at both ends and slow in the middle: 0.25 gives about 0.354, 0.5 gives 0.5 and 0.75 about
// 0.646.
double EaseSineOutIn(double x) {
  const double c = std::cos(kEasePi * (x - 0.5)) * 0.5;
  return x <= 0.5 ? c : 1 - c;
}

double Ease(int mode, double x) {
  switch (mode) {
    case 0: return x;
    case 1: return x * x;
    case 2: return 1 - (1 - x) * (1 - x);
    case 3: return x * x * x;
    case 4: return 1 - (1 - x) * (1 - x) * (1 - x);
    case 5: return EaseSineInOut(x);
    case 6: return EaseSineInOut(EaseSineInOut(x));
    case 7: return EaseSineOutIn(x);
    // An unknown mode stays at 0, so a key with a duration makes no progress.
    default: return 0;
  }
}

double AnimactionTimer::Advance(double dt) {
  lastStep = dt;
  double leftOver = 0;
  // With duration 1, elapsed 0.9 and dt 0.25, the step is cut to 0.1 and 0.15 is returned as left
  // over. Landing exactly on the duration does not set ended; the next positive step does.
  if (duration < elapsed + dt) {
    lastStep = duration - elapsed;
    leftOver = dt - lastStep;
    elapsed = duration;
    ended = true;
  } else {
    elapsed += dt;
  }
  // A negative dt can take the time below zero.
  if (elapsed < 0) elapsed = 0;
  if (elapsed > duration) elapsed = duration;
  const double previous = eased;
  const double raw = duration > 0 ? elapsed / duration : 0;
  eased = Ease(mode, raw);
  // In mode 1, going from half to three quarters of the time moves eased from 0.25 to 0.5625, a
  // step of 0.3125.
  progressStep = duration > 0 ? eased - previous : 0;
  return leftOver;
}

// Duration and mode are kept, so the same key can run again.
void AnimactionTimer::Reset() {
  elapsed = 0;
  eased = 0;
  lastStep = 0;
  progressStep = 0;
  ended = false;
}

void AnimactionKey::SetTime(double seconds, int mode) {
  // NaN, infinite and negative times all become a zero-length key.
  timer_.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  timer_.mode = mode;
}

void AnimactionKey::SetMove(double x, double y) {
  move_ = {{}, {x, y}};
  moveSet_ = !IsZero(move_.to);
}

void AnimactionKey::SetTurn(double degrees) {
  // Zero leaves an earlier turn in place.
  if (degrees == 0) return;
  turnFrom_ = 0;
  turnTo_ = degrees;
  rotationSet_ = true;
}

void AnimactionKey::SetTurnRate(double degreesPerSecond) {
  turnRate_ = degreesPerSecond;
  rotationSet_ = true;
}

void AnimactionKey::SetScaleChange(double sx, double sy) {
  // Stored as the change from 1: a factor of 1.5 becomes 0.5, and a factor of 1 means no change.
  scale_ = {{}, {sx - 1, sy - 1}};
  scaleSet_ = !IsZero(scale_.to);
}

void AnimactionKey::SetSizeChange(double qx, double qy) {
  size_ = {{}, {qx, qy}};
  sizeSet_ = !IsZero(size_.to);
}

void AnimactionKey::SetTarget(double tx, double ty) {
  // With neither axis given, the key keeps the target it had.
  if (tx > kNoTarget && ty > kNoTarget) return;
  xAbsent_ = tx > kNoTarget;
  yAbsent_ = ty > kNoTarget;
  target_ = {xAbsent_ ? 0 : tx, yAbsent_ ? 0 : ty};
  targetSet_ = true;
}

void AnimactionKey::SetStart(const AnimactionPair& position) {
  AnimactionPair target = target_;
  // An axis without a target ends where it starts, so its delta is 0. The target segment is built
  // here, so a key with a target needs its start position before it is evaluated.
  if (xAbsent_) target.x = position.x;
  if (yAbsent_) target.y = position.y;
  targetSegment_ = {position, target};
}

void AnimactionKey::Reset() { timer_.Reset(); }

AnimactionPair AnimactionKey::SegmentDelta(const AnimactionSegment& segment) const {
  double share = timer_.progressStep;
  // A zero-length key changes by its whole amount once, in the advance that ends it.
  if (timer_.duration == 0) share = timer_.ended ? 1 : 0;
  return {(segment.to.x - segment.from.x) * share, (segment.to.y - segment.from.y) * share};
}

AnimactionDelta AnimactionKey::Evaluate() const {
  AnimactionDelta delta;
  if (moveSet_) delta.move = SegmentDelta(move_);
  if (targetSet_) delta.targetMove = SegmentDelta(targetSegment_);
  delta.positionChanged = moveSet_ || targetSet_;
  if (rotationSet_) {
    const double duration = timer_.duration;
    const double step = timer_.progressStep;
    const double whole = timer_.ended ? 1 : 0;
    const double turn = duration > 0 ? (turnTo_ - turnFrom_) * step : (turnTo_ - turnFrom_) * whole;
    // Over a full run, a rate of 90 and a duration of 2 add up to 180 degrees, spread by the
    // easing. At zero duration the rate counts as plain degrees.
    const double turnRate = duration > 0 ? duration * (step * turnRate_) : turnRate_ * whole;
    delta.rotation = turn + turnRate;
    delta.rotationChanged = true;
  }
  if (scaleSet_) {
    delta.scaleChange = SegmentDelta(scale_);
    delta.scaleChanged = true;
  }
  if (sizeSet_) {
    delta.sizeChange = SegmentDelta(size_);
    delta.sizeChanged = true;
  }
  delta.pivot = pivot_;
  return delta;
}

void Animaction::AddKey(const AnimactionKey& key, AnimactionCallbacks callbacks) {
  // Both lists grow together, so a key and its callbacks share an index.
  keys_.push_back(key);
  callbacks_.push_back(std::move(callbacks));
}

void Animaction::ResetKeys() {
  for (AnimactionKey& key : keys_) key.Reset();
  for (AnimactionCallbacks& callbacks : callbacks_) callbacks.started = false;
}

void Animaction::ReleaseCallbacks() {
  // Only the callbacks are dropped; the entries stay, so the indexes still match the keys.
  for (AnimactionCallbacks& callbacks : callbacks_) {
    callbacks.onStart.reset();
    callbacks.onRun.reset();
    callbacks.onEnd.reset();
  }
}

}  // namespace TS50
