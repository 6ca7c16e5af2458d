// A linear volume ramp on its own clock, owned by the voice that runs it. What happens at its end (stop or
// pause the voice) is the voice's business; the fade only carries the request.
#pragma once

#include <memory>

namespace TS50 {

class TClock;

class TSoundFade {
 public:
  enum class TEnd { kNothing, kStop, kPause };

  // Starts its clock now.
  TSoundFade(float seconds, float from, float to, TEnd end);

  // The level at the clock's time: from -> to linearly over the duration; `to`, with *over set, once the
  // duration has passed.
  float GetValue(bool* over) const;
  TEnd GetEnd() const { return end_; }

 private:
  std::shared_ptr<TClock> clock_;
  float duration_;
  float from_;
  float to_;
  TEnd end_;
};

}  // namespace TS50
