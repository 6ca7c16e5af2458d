/*
 * Runs particle code as a small stack machine. RunParticleOps walks a stream of operations, hands
 * each one the top entries of a stack of short float vectors, and lets its result take their
 * place. A function's GetResultWidth tells how wide that result is, and its Evaluate does the work
 * for one particle, returning false to end that particle's code. Two tables map names to
 * factories, while ParticleOpKindOf tags the frequent classes so that the loop can call them
 * without virtual dispatch. Beyond the stack, functions touch the particle's record, one shared
 * random generator and the cycles' own counters.
 */
#include "core/graphics2d/particle_function.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "core/base/log.h"
#include "core/base/math/color.h"
#include "core/base/math/random.h"
#include "core/graphics2d/luaparticlesystem.h"

namespace TS50 {

// Lays out n entries from pos and drops whatever lay above them. offsets[pos] must already be
// right, since each later offset is summed from it: with offsets[1] = 2, widths 3 and 1 set at pos
// 1 give offsets 5 and 6 and a top of 3. pos may not exceed kEntries, because the clamp needs an
// upper bound of at least 0.
void TParticleStack::SetWidths(int pos, const uint8_t* newWidths, int n) {
  n = std::clamp(n, 0, kEntries - pos);
  // The caller may have written the widths in place already; then only the offsets need computing.
  if (newWidths != widths + pos) std::copy(newWidths, newWidths + n, widths + pos);
  for (int i = pos; i < pos + n; ++i) offsets[i + 1] = offsets[i] + widths[i];
  top = pos + n;
}

TFailure& TFailure::Get() {
  static TFailure failure;
  return failure;
}

void TFailure::Report(const char* message, int line, const char* file) {
  DebugLog(TString::Format("%s(%d): %s", file, line, message));
}

// Passing the message through "%s" keeps percent signs in it from being taken as format codes.
void TFailure::Report(const char* message) { DebugLog(TString::Format("%s", message)); }

namespace {

// A float truncated toward zero into *out; false for NaN and values beyond the int range, whose
// truncation is undefined.
bool TruncToInt(float value, int* out) {
  // The test is written as a negation because NaN fails every comparison and so ends up rejected.
  // -3.7 becomes -3, and 2147483648 is refused.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return false;
  *out = static_cast<int>(value);
  return true;
}

// The first float of argument k, which starts after the widths of the arguments before it.
float ArgScalar(const TParticleArgs& frame, int k) {
  int at = 0;
  for (int i = 0; i < k; ++i) at += frame.ArgWidth(i);
  return *frame.ArgFloats(at);
}

// The start of argument k.
const float* ArgStart(const TParticleArgs& frame, int k) {
  // Arguments lie one after another with their own widths, so the start is a sum: with widths 1, 3
  // and 1, argument 2 starts at float 4.
  int at = 0;
  for (int i = 0; i < k; ++i) at += frame.ArgWidth(i);
  return frame.ArgFloats(at);
}

// The random functions here share this one generator, so each draw moves the sequence on for
// whatever draws next.
TRandom& Generator() { return TLuaParticleSystem::GetParticleRandom(); }

// A record read: base >= 0 reads the record, base < 0 runs a particle source in its place.
class FGetParticleParam final : public TParticleFunction {
 public:
  FGetParticleParam(int16_t base, uint8_t size) : base_(base), size_(size) {}
  int16_t Base() const { return base_; }
  uint8_t Size() const { return size_; }
  // The width is fixed when the read is made and does not depend on any arguments.
  uint8_t GetResultWidth(uint8_t, const uint8_t*) override { return size_; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (base_ >= 0) {
      if (size_ > 4) return false;
      // The offset wraps at 256, so base 260 reads from float 4. FIndex and FNewIndex wrap the
      // same way and must agree with this for a member to be the same float everywhere.
      const uint32_t base = static_cast<uint32_t>(base_) % 256;
      if (base + size_ > particle.floatCount) return false;
      frame.PushResult(particle.data + base, size_);
      return true;
    }
    // Negative bases count sources from -1 down: -1 is source 0 and -3 is source 2. The source
    // pushes its value into this same frame, so the caller cannot tell it from a record read.
    TParticleFunction* source = frame.system ? frame.system->GetParticleSource(-base_ - 1) : nullptr;
    return source != nullptr && source->Evaluate(particle, frame);
  }

 private:
  int16_t base_;
  uint8_t size_;
};

// A constant of N floats. The values are copied in, so the caller's array may go away afterwards.
template <int N>
class FPush final : public TParticleFunction {
 public:
  explicit FPush(const float* values) { std::copy(values, values + N, values_); }
  const float* Values() const { return values_; }
  uint8_t GetResultWidth(uint8_t, const uint8_t*) override { return N; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    frame.PushResult(values_, N);
    return true;
  }

 private:
  float values_[N];
};

// Stores a value in the particle's record. The value comes first and the record offset second; a
// third argument must be present but is not read. Nothing is pushed, which matches the result
// width of 0.
class FAssign final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FAssign)
  uint8_t GetResultWidth(uint8_t, const uint8_t*) override { return 0; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (frame.argc != 3) return false;
    const uint8_t width = frame.ArgWidth(0);
    int base = 0;
    // The offset sits right behind the value, at float number width. Unlike a member read it does
    // not wrap at 256, and a negative one, which would name a source, is refused.
    if (!TruncToInt(*frame.ArgFloats(width), &base) || base < 0) return false;
    // Past its member is allowed, past the record is not.
    if (static_cast<uint32_t>(base) + width > particle.floatCount) return false;
    const float* value = frame.ArgFloats(0);
    std::copy(value, value + width, particle.data + base);
    return true;
  }
};

class FTimeScale final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FTimeScale)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 1 ? widths[0] : 0; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (frame.argc != 1) return false;
    const uint8_t width = frame.ArgWidth(0);
    // With a time of 16 the scale is 0.016, which turns 50 into 0.8.
    const float scale = static_cast<float>(particle.time) / 1000.0f;
    const float* a = frame.ArgFloats(0);
    float* result = frame.ResultSlot(width);
    // Without a slot nothing is pushed, yet the call counts as done; the argument check in
    // RunParticleOps stops the code once a later operation finds too few entries.
    if (result == nullptr) return true;
    for (int i = 0; i < width; ++i) result[i] = a[i] * scale;
    frame.CommitResult(width);
    return true;
  }
};

// Marks the particle dead when its argument is anything but 0, negative numbers included. Only the
// flag is cleared: the operations after this one still run for the particle, and they can use the
// pushed 0 or 1.
class FExpire final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FExpire)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 1 ? 1 : 0; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (frame.argc != 1 || frame.ArgWidth(0) != 1) return false;
    // NaN is "not 0" too.
    const float result = *frame.ArgFloats(0) == 0.0f ? 0.0f : 1.0f;
    if (result != 0.0f) particle.alive = false;
    frame.PushResult(&result, 1);
    return true;
  }
};

// Pushes the same particle.time that FTimeScale divides by 1000, but unscaled.
class FAge final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FAge)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 0 ? 1 : 0; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (frame.argc != 0) return false;
    const float age = static_cast<float>(particle.time);
    frame.PushResult(&age, 1);
    return true;
  }
};

class FVec final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FVec)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc >= 1 && argc <= 4 ? argc : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc < 1 || frame.argc > 4) return false;
    // Scalar arguments already lie side by side, so the vector is the same floats pushed as a
    // single entry: three entries of width 1 become one of width 3.
    frame.PushResult(frame.ArgFloats(0), frame.argc);
    return true;
  }
};

// a op b per component, b read with a's width.
template <class Op>
class FComponentwise : public TParticleFunction {
 public:
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 2 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 2) return false;
    const uint8_t width = frame.ArgWidth(0);
    if (width > 4) return false;
    const float* a = frame.ArgFloats(0);
    const float* b = frame.ArgFloats(width);
    // In place: b follows a, so component i of either is read before position i is written.
    float* result = frame.ResultSlot(width);
    if (result == nullptr) return true;
    // For (1, 2) and (10, 20) the floats are 1, 2, 10, 20; addition writes 11 and 22 over the
    // first two.
    for (int i = 0; i < width; ++i) result[i] = Op{}(a[i], b[i]);
    frame.CommitResult(width);
    return true;
  }
};

class FAdd final : public FComponentwise<std::plus<float>> {
 public:
  TS50_PARTICLE_FUNCTION(FAdd)
};

class FSub final : public FComponentwise<std::minus<float>> {
 public:
  TS50_PARTICLE_FUNCTION(FSub)
};

// a op b for a scalar b.
template <class Op>
class FScaled : public TParticleFunction {
 public:
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 2 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    // The scalar must be the second argument; a scalar in front of a vector fails here.
    if (frame.argc != 2 || frame.ArgWidth(1) != 1) return false;
    const uint8_t width = frame.ArgWidth(0);
    if (width > 4) return false;
    const float* a = frame.ArgFloats(0);
    // The scalar follows directly after the vector, so it sits at index width and outside the
    // floats the loop writes.
    const float b = a[width];
    float* result = frame.ResultSlot(width);
    if (result == nullptr) return true;
    for (int i = 0; i < width; ++i) result[i] = Op{}(a[i], b);
    frame.CommitResult(width);
    return true;
  }
};

class FMul final : public FScaled<std::multiplies<float>> {
 public:
  TS50_PARTICLE_FUNCTION(FMul)
};

// Division by 0 is not treated as a failure: it yields an infinity or NaN, and the particle's code
// goes on with that.
class FDiv final : public FScaled<std::divides<float>> {
 public:
  TS50_PARTICLE_FUNCTION(FDiv)
};

class FUnm final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FUnm)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 1 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 1) return false;
    const uint8_t width = frame.ArgWidth(0);
    // The negated values go through a local array because the result takes the argument's place on
    // the stack.
    float result[4];
    for (int i = 0; i < width && i < 4; ++i) result[i] = -frame.ArgFloats(0)[i];
    frame.PushResult(result, width);
    return true;
  }
};

// Compares two scalars and pushes 1 or 0, a form FSelect can use as its selector. A comparison
// with NaN gives 0.
template <class Compare>
class FComparison : public TParticleFunction {
 public:
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 2 ? 1 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 2 || frame.ArgWidth(0) != 1 || frame.ArgWidth(1) != 1) return false;
    // Both arguments have width 1, so the second one is the next float after the first.
    const float result = Compare{}(frame.ArgFloats(0)[0], frame.ArgFloats(0)[1]) ? 1.0f : 0.0f;
    frame.PushResult(&result, 1);
    return true;
  }
};

class FLt final : public FComparison<std::less<float>> {
 public:
  TS50_PARTICLE_FUNCTION(FLt)
};

class FLe final : public FComparison<std::less_equal<float>> {
 public:
  TS50_PARTICLE_FUNCTION(FLe)
};

class FHSL final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FHSL)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 1 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    TFailure& failure = TFailure::Get();
    if (frame.argc != 1) {
      // The formatted string is a temporary that lives until the end of this statement, so its
      // character pointer is valid for the whole call.
      failure.Report(TString::Format("fHsl: Wrong number of parameters. Expecting 1, found %d", frame.argc).CStr(),
                     kHslCountLine, TFailure::kSourceFile);
      return false;
    }
    // Four components are required because alpha is passed along with the three colour values.
    // GetResultWidth does not check this; a narrower argument is caught only here, when it runs.
    if (frame.ArgWidth(0) != 4) {
      failure.Report("fHsl: Parameter not a Color() value", kHslWidthLine, TFailure::kSourceFile);
      return false;
    }
    const float* c = frame.ArgFloats(0);
    const TColor color = HslToColor(c[0], c[1], c[2], c[3]);
    const float result[4] = {color.r, color.g, color.b, color.a};
    frame.PushResult(result, 4);
    return true;
  }
};

// Euclidean distance between two vectors, the second read with the first one's width. (0, 0) and
// (3, 4) give 5.
class FDistance final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FDistance)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 2 ? 1 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 2) return false;
    const uint8_t width = frame.ArgWidth(0);
    if (width > 4) return false;
    const float* a = frame.ArgFloats(0);
    const float* b = frame.ArgFloats(width);
    float sum = 0.0f;
    for (int i = 0; i < width; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const float result = std::sqrt(sum);
    frame.PushResult(&result, 1);
    return true;
  }
};

// From a towards b in period steps, one step per particle evaluated; the closed cycle reaches b.
template <bool Closed>
class FCycle : public TParticleFunction {
 public:
  // The result is one float whatever the width of a and b, because only their first components are
  // used.
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 3 ? 1 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 3) return false;
    const uint8_t width = frame.ArgWidth(0);
    if (frame.ArgWidth(1) != width) return false;
    const float* a = frame.ArgFloats(0);
    // The period lies behind both vectors, at float 2 * width.
    const float period = a[2 * width];
    // From 0 to 10 with period 5, the open cycle gives 0, 2, 4, 6, 8 and the closed one 0, 2.5, 5,
    // 7.5, 10. The closed one divides by one less, so that its last step lands on b.
    const float t = static_cast<float>(count_) / (Closed ? period - 1.0f : period);
    const float result = a[0] + t * (a[width] - a[0]);
    ++count_;
    // The period is read anew on each call, so one that shrinks below the count restarts the cycle
    // straight away.
    if (static_cast<float>(count_) >= period) count_ = 0;
    frame.PushResult(&result, 1);
    return true;
  }

 private:
  // The counter belongs to the function object and not to a particle: particles running this
  // operation take successive steps, and the order they are evaluated in decides which value each
  // one gets.
  uint32_t count_ = 0;
};

class FOpenCycle final : public FCycle<false> {
 public:
  TS50_PARTICLE_FUNCTION(FOpenCycle)
};

class FClosedCycle final : public FCycle<true> {
 public:
  TS50_PARTICLE_FUNCTION(FClosedCycle)
};

// Logs its arguments as bracketed groups, for example "(1.000000,2.000000) (3.000000) ", and
// pushes nothing, so it cannot stand where a value is needed.
class FDebug final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FDebug)
  uint8_t GetResultWidth(uint8_t, const uint8_t*) override { return 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    TString text;
    const float* value = frame.ArgFloats(0);
    for (int i = 0; i < frame.argc; ++i) {
      text += "(";
      const int width = frame.ArgWidth(i);
      for (int j = 0; j < width; ++j) text += TString::Format(j == 0 ? "%f" : ",%f", static_cast<double>(value[j]));
      text += ") ";
      // Widths differ between arguments, so the pointer moves on by the width just printed.
      value += width;
    }
    TFailure::Get().Report(TString::Format("Particle Values: %s", text).CStr());
    return true;
  }
};

class FAlpha final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FAlpha)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc >= 2 ? 4 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc < 2) return false;
    const uint8_t width = frame.ArgWidth(0);
    if (width < 3) return false;
    const float* c = frame.ArgFloats(0);
    // c[width] is the first float of the second argument, wherever the colour ends. A colour of
    // width 3 gets a fourth component; one of width 4 has its own replaced.
    const float result[4] = {c[0], c[1], c[2], c[width]};
    frame.PushResult(result, 4);
    return true;
  }
};

class FVIndex final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FVIndex)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 2 ? 1 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 2) return false;
    const uint8_t width = frame.ArgWidth(0);
    int k = 0;
    if (!TruncToInt(frame.ArgFloats(0)[width], &k)) return false;
    // Indices count from 1. As an unsigned number, k = 0 becomes 4294967295, so the single
    // comparison below refuses indices that are too small as well as too large. For width 3, k = 3
    // reads the last component.
    const uint32_t i = static_cast<uint32_t>(k) - 1;
    if (i >= width) return false;
    const float result = frame.ArgFloats(0)[i];
    frame.PushResult(&result, 1);
    return true;
  }
};

// Reads one component of a member given by its base number. A base of 0 or more points into the
// particle's record, and a negative one names a source that has to be run first to get a value to
// index.
class FIndex final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FIndex)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 2 ? 1 : 0; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (frame.argc != 2 || frame.ArgWidth(0) != 1 || frame.ArgWidth(1) != 1) return false;
    int base = 0, k = 0;
    if (!TruncToInt(frame.ArgFloats(0)[0], &base) || !TruncToInt(frame.ArgFloats(0)[1], &k)) return false;
    // Subtracting as unsigned avoids signed overflow when k is the smallest int.
    const int i = static_cast<int>(static_cast<uint32_t>(k) - 1);
    if (base >= 0) {
      // Base 260 with k = 2 gives 4 + 1 = 5. The unsigned sum lets one comparison also catch an
      // index below the record: base 0 with k = 0 wraps to 4294967295.
      const uint32_t j = static_cast<uint32_t>(base) % 256 + static_cast<uint32_t>(i);
      if (j >= particle.floatCount) {
        ReportIndex(TString::Format("Out of range parameter index [%d]", k), kMemberIndexLine);
        return false;
      }
      frame.PushResult(particle.data + j, 1);
      return true;
    }
    // The same numbering as in FGetParticleParam: base -1 is source 0.
    const uint32_t sourceIndex = static_cast<uint32_t>(-(static_cast<int64_t>(base) + 1));
    TParticleFunction* source = frame.system ? frame.system->GetParticleSource(sourceIndex) : nullptr;
    if (source == nullptr) return false;
    // Sources run without arguments, so their width is asked for with none. Checking it first
    // reports a bad index before the source has done any work.
    if (static_cast<uint32_t>(i) >= source->GetResultWidth(0, nullptr)) {
      ReportIndex(
          TString::Format("Out of range parameter index [%d] when indexing %s", k, source->GetFunctionName()),
          kSourceIndexLine);
      return false;
    }
    // Let the source push its value where the arguments were, then keep component i of it.
    frame.top = frame.first;
    frame.argc = 0;
    // A push moves frame.first forward, so the old value is kept, both to find what the source
    // pushed and to see whether it pushed anything.
    const uint8_t at = frame.first;
    float result = 0.0f;
    // A source that fails, pushes nothing or pushes too few components gives 0 here, and the
    // particle's code carries on.
    if (source->Evaluate(particle, frame) && frame.first > at &&
        static_cast<uint32_t>(i) < frame.stack->widths[at])
      result = frame.stack->data[frame.stack->offsets[at] + i];
    // Going back to the old position drops the source's whole vector, so that the single component
    // takes its place.
    frame.first = frame.top = at;
    frame.PushResult(&result, 1);
    return true;
  }

 private:
  static void ReportIndex(const TString& message, int line) {
    TFailure::Get().Report(message.CStr(), line, TFailure::kSourceFile);
  }
};

// Writes one float of the particle's record and pushes that float as the result. Sources cannot be
// written, so a negative base is refused.
class FNewIndex final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FNewIndex)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 3 ? 1 : 0; }
  bool Evaluate(TParticleStack& particle, TParticleArgs& frame) override {
    if (frame.argc != 3 || frame.ArgWidth(0) != 1 || frame.ArgWidth(1) != 1 || frame.ArgWidth(2) != 1) return false;
    const float* args = frame.ArgFloats(0);
    int base = 0, k = 0;
    if (!TruncToInt(args[0], &base) || base < 0 || !TruncToInt(args[1], &k)) return false;
    // Base 10 with k = 2 writes float 11. As in FIndex, the unsigned sum makes results below 0
    // fail the range check too.
    const uint32_t j = static_cast<uint32_t>(base) % 256 + static_cast<uint32_t>(k) - 1;
    if (j >= particle.floatCount) return false;
    // The value is copied out first, because pushing the result writes where the arguments lie.
    const float value = args[2];
    particle.data[j] = value;
    frame.PushResult(&value, 1);
    return true;
  }
};

// u in [0, 1) as the Lua RandomFloat draws it.
float RandomUnit() { return TRandom::WordToUnitFloat(Generator().NextU32()); }

// Each component gets its own draw, so two corner vectors give points across the whole box between
// them and not just on the line joining them. Vectors of width 3 use three numbers from the shared
// generator.
class FRange final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FRange)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 2 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc != 2) return false;
    const uint8_t width = frame.ArgWidth(0);
    if (frame.ArgWidth(1) != width) return false;
    const float* a = frame.ArgFloats(0);
    const float* b = frame.ArgFloats(width);
    float result[4];
    // From 10 to 20 with a draw of 0.25, the component is 12.5.
    for (int i = 0; i < width; ++i) result[i] = a[i] + RandomUnit() * (b[i] - a[i]);
    frame.PushResult(result, width);
    return true;
  }
};

// The arguments have been computed before one is picked, so those not picked have still had their
// effects, such as random draws or cycle steps.
class FPick final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FPick)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc >= 1 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc < 1) return false;
    // Truncation gives equal shares: with three arguments a draw of 0.7 makes 2.1 and picks the
    // last. The draw has to stay below 1 for the index to stay below argc.
    const int pick = static_cast<int>(Generator().RandomReal53() * frame.argc);
    frame.PushResult(ArgStart(frame, pick), frame.ArgWidth(pick));
    return true;
  }
};

class FSelect final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FSelect)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc >= 2 ? widths[1] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc < 2) return false;
    int selector = 0;
    if (!TruncToInt(*frame.ArgFloats(0), &selector)) return false;
    // The selector counts from 0 over the arguments after it, so 1 picks the third argument. A
    // negative selector turns into a huge unsigned number and fails this same test.
    if (static_cast<uint32_t>(selector) >= static_cast<uint32_t>(frame.argc - 1)) return false;
    const int chosen = selector + 1;
    frame.PushResult(ArgStart(frame, chosen), frame.ArgWidth(chosen));
    return true;
  }
};

// fFade(t, x0, d1, x1, ...): a piecewise-linear curve through the values with the durations between.
class FFade final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(FFade)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc >= 2 ? widths[1] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    const int argc = frame.argc;
    if (argc < 2) return false;
    // Times before the start are held at 0, which gives the first value.
    float b = std::max(ArgScalar(frame, 0), 0.0f);
    int i = 1;
    float d = 0.0f;
    // A trailing duration with no value after it ends the curve.
    while (i + 2 < argc) {
      // Steps over whole segments, taking their durations off b. For t = 250 with 0, 100, 10, 300,
      // 20, the first segment uses up 100 and leaves 150, which is less than 300, so the loop
      // stops with i at the value 10.
      d = ArgScalar(frame, i + 1);
      // Stopping only when b is strictly less than d steps over segments of duration 0. The
      // division below therefore has a d greater than 0.
      if (b < d) break;
      b -= d;
      i += 2;
    }
    const float* from = ArgStart(frame, i);
    const uint8_t width = frame.ArgWidth(i);
    // No complete segment is left, so the curve holds its last value from here on.
    if (i + 2 >= argc) {
      frame.PushResult(from, width);
      return true;
    }
    // Only the two values being mixed are compared, so a mismatch elsewhere on the curve goes
    // unnoticed until the time gets there.
    if (frame.ArgWidth(i + 2) != width || width > 4) return false;
    const float* to = ArgStart(frame, i + 2);
    float result[4];
    // In the example above, b / d is 150 / 300, so the result is 10 + 0.5 * 10 = 15.
    for (int j = 0; j < width; ++j) result[j] = from[j] + (b / d) * (to[j] - from[j]);
    frame.PushResult(result, width);
    return true;
  }
};

// Picks a random point on the circle of radius r around the origin. Only the angle is random, so
// the points lie on the rim and not inside it.
class F2dRadius final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(F2dRadius)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc == 1 || argc == 2 ? 2 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    // An optional centre must be a 2-vector; it does not move the point.
    if (frame.argc < 1 || frame.argc > 2 || frame.ArgWidth(0) != 1) return false;
    if (frame.argc == 2 && frame.ArgWidth(1) != 2) return false;
    const float r = *frame.ArgFloats(0);
    const float theta = 2.0f * std::numbers::pi_v<float> * RandomUnit();
    const float result[2] = {r * std::cos(theta), r * std::sin(theta)};
    frame.PushResult(result, 2);
    return true;
  }
};

// Turns an angle in radians into the unit vector pointing that way: 0 gives (1, 0). Arguments
// after the first are ignored.
class F2dRotation final : public TParticleFunction {
 public:
  TS50_PARTICLE_FUNCTION(F2dRotation)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t*) override { return argc >= 1 ? 2 : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.argc < 1 || frame.ArgWidth(0) != 1) return false;
    const float a = *frame.ArgFloats(0);
    const float result[2] = {std::cos(a), std::sin(a)};
    frame.PushResult(result, 2);
    return true;
  }
};

}  // namespace

// The size is written out, so it must grow with the list: an extra row will not build without it,
// while a size that is too large leaves zero-filled entries at the end. The last two rows share
// their classes with the "lt" and "le" operators.
const TParticleFunctionName kParticleValueFunctions[18] = {
    {"fTimeScale", &FTimeScale::Create},   {"fAge", &FAge::Create},
    {"fPick", &FPick::Create},             {"fSelect", &FSelect::Create},
    {"fFade", &FFade::Create},             {"fHsl", &FHSL::Create},
    {"fOpenCycle", &FOpenCycle::Create},   {"fClosedCycle", &FClosedCycle::Create},
    {"fAlpha", &FAlpha::Create},           {"fDebug", &FDebug::Create},
    {"fDistance", &FDistance::Create},     {"f2dRadius", &F2dRadius::Create},
    {"f2dRotation", &F2dRotation::Create}, {"fVec", &FVec::Create},
    {"fRange", &FRange::Create},           {"fExpire", &FExpire::Create},
    {"fLess", &FLt::Create},               {"fLessEqual", &FLe::Create},
};

// There is no entry for greater-than, since Lua turns a > b into b < a. "index" reads through a
// member's base number, whereas "vindex" takes a component of a vector that is already on the
// stack.
const TParticleFunctionName kParticleOperators[11] = {
    {"assign", &FAssign::Create}, {"lt", &FLt::Create},       {"le", &FLe::Create},
    {"add", &FAdd::Create},       {"unm", &FUnm::Create},     {"mul", &FMul::Create},
    {"div", &FDiv::Create},       {"sub", &FSub::Create},     {"index", &FIndex::Create},
    {"vindex", &FVIndex::Create}, {"newindex", &FNewIndex::Create},
};

namespace {

// A qualified call: no virtual dispatch, and the body is inlined into the loop.
template <class Function>
bool EvaluateAs(const TParticleOp& op, TParticleStack& particle, TParticleArgs& frame) {
  // The cast is unchecked, so op.kind must be what ParticleOpKindOf returned for this very
  // function; any other kind would treat the object as the wrong class.
  return static_cast<Function*>(op.function.get())->Function::Evaluate(particle, frame);
}

bool EvaluateOp(const TParticleOp& op, TParticleStack& particle, TParticleArgs& frame) {
  // The switch has no default, so compilers that warn about unhandled enum values can point out a
  // newly added kind.
  switch (op.kind) {
    case TParticleOpKind::kPush1:
      return EvaluateAs<FPush<1>>(op, particle, frame);
    case TParticleOpKind::kPush2:
      return EvaluateAs<FPush<2>>(op, particle, frame);
    case TParticleOpKind::kPush3:
      return EvaluateAs<FPush<3>>(op, particle, frame);
    case TParticleOpKind::kPush4:
      return EvaluateAs<FPush<4>>(op, particle, frame);
    case TParticleOpKind::kMemberRead:
      return EvaluateAs<FGetParticleParam>(op, particle, frame);
    case TParticleOpKind::kAssign:
      return EvaluateAs<FAssign>(op, particle, frame);
    case TParticleOpKind::kAdd:
      return EvaluateAs<FAdd>(op, particle, frame);
    case TParticleOpKind::kSub:
      return EvaluateAs<FSub>(op, particle, frame);
    case TParticleOpKind::kMul:
      return EvaluateAs<FMul>(op, particle, frame);
    case TParticleOpKind::kDiv:
      return EvaluateAs<FDiv>(op, particle, frame);
    case TParticleOpKind::kTimeScale:
      return EvaluateAs<FTimeScale>(op, particle, frame);
    case TParticleOpKind::kUnm:
      return EvaluateAs<FUnm>(op, particle, frame);
    case TParticleOpKind::kAge:
      return EvaluateAs<FAge>(op, particle, frame);
    case TParticleOpKind::kExpire:
      return EvaluateAs<FExpire>(op, particle, frame);
    case TParticleOpKind::kVirtual:
      break;
  }
  // The virtual call reaches the same Evaluate body as the direct ones, so leaving a class without
  // its own kind costs speed and does not change results.
  return op.function->Evaluate(particle, frame);
}

}  // namespace

// typeid on a reference to a polymorphic class gives the type of the actual object. A new kind
// needs a test here and a case in EvaluateOp; without the test its functions go on taking the
// virtual route.
TParticleOpKind ParticleOpKindOf(const TParticleFunction& function) {
  // The classes are final, so the exact type is the kind.
  const std::type_info& type = typeid(function);
  if (type == typeid(FPush<1>)) return TParticleOpKind::kPush1;
  if (type == typeid(FPush<2>)) return TParticleOpKind::kPush2;
  if (type == typeid(FPush<3>)) return TParticleOpKind::kPush3;
  if (type == typeid(FPush<4>)) return TParticleOpKind::kPush4;
  if (type == typeid(FGetParticleParam)) return TParticleOpKind::kMemberRead;
  if (type == typeid(FAssign)) return TParticleOpKind::kAssign;
  if (type == typeid(FAdd)) return TParticleOpKind::kAdd;
  if (type == typeid(FSub)) return TParticleOpKind::kSub;
  if (type == typeid(FMul)) return TParticleOpKind::kMul;
  if (type == typeid(FDiv)) return TParticleOpKind::kDiv;
  if (type == typeid(FTimeScale)) return TParticleOpKind::kTimeScale;
  if (type == typeid(FUnm)) return TParticleOpKind::kUnm;
  if (type == typeid(FAge)) return TParticleOpKind::kAge;
  if (type == typeid(FExpire)) return TParticleOpKind::kExpire;
  return TParticleOpKind::kVirtual;
}

// Exposes the constants inside pushes and member reads, so a caller can use them without
// evaluating the function. kind must be the function's own, because the casts are unchecked. The
// values pointer leads into the function object and is good only as long as that object lives.
TParticleOpOperands ParticleOpOperandsOf(const TParticleFunction& function, TParticleOpKind kind) {
  TParticleOpOperands operands;
  switch (kind) {
    case TParticleOpKind::kPush1:
      operands.values = static_cast<const FPush<1>&>(function).Values();
      break;
    case TParticleOpKind::kPush2:
      operands.values = static_cast<const FPush<2>&>(function).Values();
      break;
    case TParticleOpKind::kPush3:
      operands.values = static_cast<const FPush<3>&>(function).Values();
      break;
    case TParticleOpKind::kPush4:
      operands.values = static_cast<const FPush<4>&>(function).Values();
      break;
    case TParticleOpKind::kMemberRead: {
      const auto& read = static_cast<const FGetParticleParam&>(function);
      operands.base = read.Base();
      operands.size = read.Size();
      break;
    }
    default:
      break;
  }
  return operands;
}

// Runs the operations in order for one particle. A failing one ends the run, but what earlier
// operations wrote into the record stays there.
void RunParticleOps(const std::vector<TParticleOp>& stream, TParticleStack& particle, TParticleArgs& frame) {
  for (const TParticleOp& op : stream) {
    // The compiler keeps every statement's arguments on the stack; only a function that pushed less
    // than it promised gets here, and the particle's code ends as for a failed call.
    if (frame.top < op.argc) return;
    frame.SetArgs(op.argc);
    if (!EvaluateOp(op, particle, frame)) return;
    // Results were written from where the arguments began, and first now stands just behind them,
    // so this drops the leftover arguments. With five entries on the stack, FAdd takes entries 3
    // and 4, leaves the sum in entry 3 and top becomes 4.
    frame.top = frame.first;
  }
}

// The width is a template parameter, so each one needs its own case. Widths outside 1 to 4 give
// null, which the caller must check for; otherwise it owns the new object.
TParticleFunction* NewParticlePush(const float* values, int width) {
  switch (width) {
    case 1:
      return new FPush<1>(values);
    case 2:
      return new FPush<2>(values);
    case 3:
      return new FPush<3>(values);
    case 4:
      return new FPush<4>(values);
    default:
      return nullptr;
  }
}

// Neither number is checked here: a record read wider than four floats, or one past the end of the
// record, is made without complaint and fails when it is evaluated. The caller owns the object.
TParticleFunction* NewParticleMemberRead(int16_t base, uint8_t size) { return new FGetParticleParam(base, size); }

}  // namespace TS50
