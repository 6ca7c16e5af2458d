// Particle functions: the instructions of a compiled particle script. Each takes its arguments from a
// value stack of 1- to 4-float entries, computes one value for one particle (or writes into the
// particle's record) and leaves the value in place of its arguments. The SDK's functions are below;
// a game adds its own by deriving from TParticleFunction and publishing the class with
// TLuaParticleSystem::AddValueFunction (a factory under a Lua name) or an instance with
// TLuaParticleSystem::AddParticleSource (a read-only member).
#pragma once

#include <cstdint>

#include "core/base/string.h"

namespace TS50 {

class TLuaParticleSystem;
class TParticleFunction;

// Makes a new function with an empty name; a class's factory is also its class id.
using TParticleFactory = TParticleFunction* (*)();

// A view of float entries: the value stack while a stream runs, or one particle's record.
struct TParticleStack {
  static constexpr int kEntries = 255;
  // Floats of the value stack's scratch area: 4 per entry, and 4 more so that a function that reads
  // a narrower argument with a wider argument's width still reads inside it.
  static constexpr int kScratchFloats = kEntries * 4 + 4;

  float* data = nullptr;
  uint8_t* widths = nullptr;
  int offsets[kEntries + 1] = {0};
  int top = 0;
  int capacity = 0;
  // The floats data holds: the record's floats for a particle, the scratch size for the value stack.
  uint32_t floatCount = 0;
  // Elapsed milliseconds of the update in the anim stream, 0 in the init stream.
  uint32_t time = 0;
  bool alive = true;

  // Copies n widths to entries pos.. (unless they are already there), recomputes the offsets after
  // pos as running sums and sets top = pos + n. Entries past kEntries are dropped.
  void SetWidths(int pos, const uint8_t* newWidths, int n);
};

// The evaluation frame handed to every function: where its arguments are on the value stack.
struct TParticleArgs {
  TLuaParticleSystem* system = nullptr;
  TParticleStack* stack = nullptr;
  uint8_t first = 0;  // the current call's first argument
  uint8_t top = 0;    // the next free entry
  int limit = TParticleStack::kEntries;
  uint8_t argc = 0;

  int ArgCount() const { return argc; }
  uint8_t ArgWidth(int i) const { return stack->widths[static_cast<uint8_t>(first + i)]; }
  // The float i positions after the start of the first argument (the arguments are contiguous).
  const float* ArgFloats(int i) const { return stack->data + stack->offsets[first] + i; }
  // Puts a value of width floats (at most 4) in place of the call's arguments. The source may be a
  // later part of the stack. A push that would fill the last entry is dropped: the compiler refuses
  // statements that deep, so only a misbehaving function gets there.
  void PushResult(const float* values, uint8_t width) {
    float* slot = ResultSlot(width);
    if (slot == nullptr) return;
    for (int i = 0; i < width; ++i) slot[i] = values[i];
    CommitResult(width);
  }
  // Where PushResult(.., width) puts its value, or null when it would drop it. The slot is where the
  // first argument starts, so a function that reads each float before it writes that position may
  // build its result there in place, then CommitResult: no copy through a temporary.
  float* ResultSlot(uint8_t width) const {
    if (first >= limit - 1 || width > 4) return nullptr;
    return stack->data + stack->offsets[first];
  }
  // Makes the width floats written at ResultSlot(width) (not null) the call's result.
  void CommitResult(uint8_t width) {
    stack->widths[first] = width;
    stack->offsets[first + 1] = stack->offsets[first] + width;
    first = static_cast<uint8_t>(first + 1);
    top = first;
    stack->top = first;
  }
  // The call's arguments are the last n entries; nothing changes when fewer are on the stack.
  void SetArgs(uint8_t n) {
    if (top >= n) {
      first = static_cast<uint8_t>(top - n);
      argc = n;
    }
  }
};

class TParticleFunction {
 public:
  TParticleFunction() = default;
  TParticleFunction(const TParticleFunction&) = delete;
  TParticleFunction& operator=(const TParticleFunction&) = delete;
  virtual ~TParticleFunction() = default;

  // The base's class id: a factory that makes nothing.
  static TParticleFunction* ClassId() { return nullptr; }
  // The class name; "TParticleFunction" for classes that do not name themselves.
  virtual const char* GetName() const { return "TParticleFunction"; }
  // True for the class's own factory and for the base's id.
  virtual bool IsKindOf(TParticleFactory id) const { return id == &TParticleFunction::ClassId; }

  // The width of the value the function yields for arguments of these compile-time widths; 0 when it
  // yields nothing or when the arguments it needs are missing. Called with (0, null) for a source.
  virtual uint8_t GetResultWidth(uint8_t argc, const uint8_t* argWidths) = 0;
  // Runs for one particle: checks its arguments, then pushes zero or one result and returns true; false
  // (nothing pushed) ends the particle's code for this run.
  virtual bool Evaluate(TParticleStack& particle, TParticleArgs& frame) = 0;

  // The Lua name of a function published as a particle source; empty otherwise.
  const TString& GetFunctionName() const { return name_; }
  void SetFunctionName(const TString& name) { name_ = name; }

 private:
  TString name_;
};

// The public part of every concrete function class: its factory (also its class id), its name and
// the kind test.
#define TS50_PARTICLE_FUNCTION(Class)                                                                    \
  static ::TS50::TParticleFunction* Create() { return new Class(); }                                     \
  const char* GetName() const override { return #Class; }                                                \
  bool IsKindOf(::TS50::TParticleFactory id) const override {                                           \
    return id == &Class::Create || ::TS50::TParticleFunction::IsKindOf(id);                              \
  }

// The process-wide reporter of misused particle functions; it writes to the debug log.
class TFailure {
 public:
  // The file particle functions name in their reports.
  static constexpr const char* kSourceFile = "..\\core\\luaparticlesystem.cpp";

  static TFailure& Get();
  virtual ~TFailure() = default;
  // Logs "file(line): message".
  virtual void Report(const char* message, int line, const char* file);
  virtual void Report(const char* message);
};

// Lines the functions report with.
constexpr int kHslCountLine = 347;
constexpr int kHslWidthLine = 353;
constexpr int kSourceIndexLine = 626;
constexpr int kMemberIndexLine = 652;

// The SDK's functions by Lua name: the value functions ("fTimeScale" ...) and the operators ("add" ...).
struct TParticleFunctionName {
  const char* luaName;
  TParticleFactory factory;
};
extern const TParticleFunctionName kParticleValueFunctions[18];
extern const TParticleFunctionName kParticleOperators[11];

// The SDK functions the interpreter calls directly rather than through Evaluate's virtual slot: the
// compiler tags each op with its function's kind once, so running a particle switches on a byte and
// the common functions' bodies are inlined into the loop.
enum class TParticleOpKind : uint8_t {
  kVirtual,
  kPush1,
  kPush2,
  kPush3,
  kPush4,
  kMemberRead,
  kAssign,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kTimeScale,
  kUnm,
  kAge,
  kExpire,
};
TParticleOpKind ParticleOpKindOf(const TParticleFunction& function);

// What the batch form of a stream reads of an instruction: a push's values, a member read's base and
// size (as the compiler made them).
struct TParticleOpOperands {
  const float* values = nullptr;  // kPush1 .. kPush4
  int16_t base = 0;               // kMemberRead
  uint8_t size = 0;
};
TParticleOpOperands ParticleOpOperandsOf(const TParticleFunction& function, TParticleOpKind kind);

// Instructions the compiler makes itself rather than by name.
TParticleFunction* NewParticlePush(const float* values, int width);
// A member read: base >= 0 reads size floats of the record; base < 0 evaluates particle source
// -base - 1 of the running system.
TParticleFunction* NewParticleMemberRead(int16_t base, uint8_t size);

}  // namespace TS50
