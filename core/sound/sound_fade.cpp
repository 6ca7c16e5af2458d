/*
 * Computes a volume ramp from the time on its own clock; the caller polls it and acts on the end.
 */
#include "core/sound/sound_fade.h"

#include "core/app/clock.h"

namespace TS50 {

TSoundFade::TSoundFade(float seconds, float from, float to, TEnd end)
    : clock_(TClock::Create()), duration_(seconds), from_(from), to_(to), end_(end) {
  clock_->Start();
}

float TSoundFade::GetValue(bool* over) const {
  const float elapsed = static_cast<float>(clock_->GetTime()) / 1000.0f;
  *over = duration_ < elapsed;
  if (*over) return to_;
  // 0.5 s into a 2 s fade from 1 to 0, f is 0.25 and the level 0.75.
  const float f = elapsed / duration_;
  return from_ * (1 - f) + to_ * f;
}

}  // namespace TS50
