// A particle effect described in Lua. The effect script reserves per-particle members and states, as
// Lua expressions over members, constants and particle functions, how each member starts and how it
// changes every update. Each expression is compiled once into postfix code (a vector of ops run by a
// small stack interpreter) on the init stream, run once per new particle, or the anim stream, run on
// every live particle at every update; so per-particle work never enters Lua. Lua runs once per update:
// the script's global `Update(seconds)` decides how many particles to spawn and when the effect is done.
//
// Main thread only.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/math/vec.h"
#include "core/base/string.h"
#include "core/graphics2d/particle_collection.h"
#include "core/graphics2d/particle_function.h"
#include "core/graphics2d/particle_renderer.h"

namespace TS50 {

class TParticleProgram;
class TRandom;
class TScript;
class TScriptCode;

// One compiled instruction. Ops are copied between streams, so the compile-time argument widths are
// kept by value (up to three) or as an offset into the owning system's width pool, never as a pointer.
struct TParticleOp {
  std::shared_ptr<TParticleFunction> function;
  uint32_t widthPoolOffset = 0;
  uint8_t inlineWidths[3] = {0, 0, 0};
  uint8_t argc = 0;
  // What the function said it yields; the compiler follows the value stack's depth with it.
  uint8_t resultWidth = 0;
  TParticleOpKind kind = TParticleOpKind::kVirtual;
};

// Runs the ops in order on one particle until one fails or an op finds fewer arguments on the value
// stack than it takes (particle_function.cpp, where the SDK's function classes are known).
void RunParticleOps(const std::vector<TParticleOp>& stream, TParticleStack& particle, TParticleArgs& frame);

class TLuaParticleSystem {
 public:
  // Most particles one system holds; a larger count is refused like a failed allocation.
  static constexpr uint32_t kMaxParticles = 1u << 20;
  // Floats a record holds at most: the member offsets are 8-bit.
  static constexpr int kMaxFloatsPerParticle = 255;

  // A null renderer makes a T2dParticleRenderer owned by the system.
  explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
  virtual ~TLuaParticleSystem();
  TLuaParticleSystem(const TLuaParticleSystem&) = delete;
  TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

  // Runs an effect file (a name containing ".lua") or Lua text. False for a missing file or one that
  // does not compile, both logged with the name; errors the script raises are logged and do not change
  // the result.
  virtual bool Load(const TString& nameOrCode);
  // One update: the script's Update, then the anim stream over every live particle.
  virtual void Update(int elapsedMs);
  void Draw(const TVec3* origin);
  bool IsDone() const { return done_; }

  // Publishes a native value as a read-only member under a Lua name (the source is not owned and must
  // outlive the system); returns its base, -(k + 1) for the k-th source.
  int AddParticleSource(const TString& name, TParticleFunction* source);
  // Publishes a particle function under a Lua name.
  void AddValueFunction(const TString& name, TParticleFactory factory);
  // The k-th source, or null when there is none.
  TParticleFunction* GetParticleSource(uint32_t k) const {
    return k < particleSources_.size() ? particleSources_[k] : nullptr;
  }

  void SetAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const { return alpha_; }
  TScript* GetScript() const { return script_; }
  TParticleRenderer* GetRenderer() const { return renderer_; }
  TParticleCollection& GetCollection() { return *collection_; }
  int GetFloatsPerParticle() const { return floatsPerParticle_; }
  const std::vector<TParticleOp>& GetInitStream() const { return initStream_; }
  const std::vector<TParticleOp>& GetAnimStream() const { return animStream_; }
  float GetPendingParticles() const { return pending_; }

  // The generator every particle script draws from (RandomRange, RandomFloat, fRange, ...): made and
  // seeded from a fresh GUID by the first system, deleted with the last.
  static TRandom& GetParticleRandom();
  // Fixes the generator's seed (tests and benchmarks).
  static void SeedParticleRandom(uint32_t seed);

  // In the shared state ("lpsonescript") the bound globals serve the system set up last, and
  // CreateParticles and Done the one updating. While a scope lives they all serve the system given (null:
  // whichever they served); when it ends they serve again the systems they served before, those that
  // still exist. So a system set up or run from inside another's script leaves the outer one served.
  // Scopes nest; main thread only.
  class TSharedScope {
   public:
    explicit TSharedScope(TLuaParticleSystem* system);
    ~TSharedScope();
    TSharedScope(const TSharedScope&) = delete;
    TSharedScope& operator=(const TSharedScope&) = delete;

   private:
    friend class TLuaParticleSystem;
    TLuaParticleSystem* savedBound_;
    TLuaParticleSystem* savedUpdating_;
    TSharedScope* outer_;
  };

  // Spawns n particles (a fraction carries over to the next call); the Lua global "CreateParticles".
  void CreateParticles(float n);
  // Runs the anim stream over the live particles and removes those that expired.
  void RunAnimStream(int elapsedMs);
  // Off, the anim stream always runs particle by particle, as it does when it cannot be compiled for
  // batches (tests compare both ways).
  void SetBatchedAnimation(bool enabled) { batchedAnimation_ = enabled; }
  // Whether the anim stream as it stands runs in batches (else particle by particle).
  bool AnimStreamRunsInBatches() { return batchedAnimation_ && AnimProgram() != nullptr; }

 private:
  // Where the Lua globals find the system they work on: the system itself, or in a shared state the
  // system set up last (cleared when that system goes).
  using TSlot = TLuaParticleSystem*;

  void InitScript();
  void ResetCompiledState();
  void BindGlobals(lua_State* L);
  void RegisterFunctions(lua_State* L);
  std::shared_ptr<TParticleFunction> MakeFunction(lua_State* L, const TString& name);
  // The anim stream compiled for batches, compiled again after the stream or the records changed;
  // null when the stream needs the interpreter.
  TParticleProgram* AnimProgram();
  void RunAnimBatches(int elapsedMs);
  // Runs the stream over one record.
  void RunStream(const std::vector<TParticleOp>& stream, float* record, TParticleStack& particle,
                 TParticleStack& values);
  // Appends the compile stream to stream (or drops it when the statement was refused) and empties it.
  void AccumulateStream(lua_State* L, std::vector<TParticleOp>& stream, int& depth);
  void SetNumParticles(double count);

  // The Lua API (luaparticlesystem_lua.cpp).
  int LuaSetNumParticles(lua_State* L);
  int LuaSetTexture(lua_State* L);
  int LuaCreateParticles(lua_State* L);
  int LuaAllocate(lua_State* L);
  int LuaCompileParam(lua_State* L);
  int LuaGetParticleMemberParts(lua_State* L);
  int LuaGetParticleCount(lua_State* L);
  int LuaAccumulateInitStream(lua_State* L);
  int LuaAccumulateAnimStream(lua_State* L);
  int LuaDone(lua_State* L);
  template <int N>
  int LuaSetRendererOption(lua_State* L);
  template <int (TLuaParticleSystem::*Method)(lua_State*)>
  static int CallBound(lua_State* L);
  template <int (TLuaParticleSystem::*Method)(lua_State*)>
  void Bind(lua_State* L, const char* name, TSlot* slot);
  void AppendOp(std::shared_ptr<TParticleFunction> function, const uint8_t* widths, int argc);
  // Refuses the statement being compiled: it is dropped when accumulated.
  void RefuseStatement(lua_State* L, const TString& message);

  bool ownsRenderer_ = false;
  TParticleRenderer* renderer_ = nullptr;
  std::unique_ptr<TParticleCollection> collection_;
  TScript* script_ = nullptr;
  uint32_t instance_ = 0;
  std::shared_ptr<TScriptCode> scriptCode_;
  TString scriptFolder_;
  std::unique_ptr<float[]> particleBuffer_;
  int floatsPerParticle_ = 0;
  // The floats per record the particle buffer was made with: what streams may touch.
  int bufferFloats_ = 0;
  std::vector<uint8_t> memberWidths_;
  std::vector<TParticleFunction*> particleSources_;
  std::map<TString, TParticleFactory> factories_;
  std::map<TString, std::shared_ptr<TParticleFunction>> namedFunctions_;
  std::vector<uint8_t> widthPool_;
  std::vector<TParticleOp> initStream_, animStream_, compileStream_;
  // The value stack's depth where each stream ends (a statement may leave values behind).
  int initDepth_ = 0, animDepth_ = 0;
  bool statementRefused_ = false;
  std::unique_ptr<TParticleProgram> animProgram_;
  bool animProgramStale_ = true;
  bool batchedAnimation_ = true;
  float alpha_ = 1.0f;
  bool done_ = false;
  float pending_ = 0.0f;
  TSlot self_ = this;

  // The shared state of "lpsonescript": one Lua state for every system.
  static TScript* sharedScript_;
  static int sharedUsers_;
  static uint32_t nextInstance_;
  static TSlot sharedBound_;     // the system set up last
  static TSlot sharedUpdating_;  // the system updating now, for CreateParticles and Done
  static TSharedScope* innermostScope_;
};

}  // namespace TS50
