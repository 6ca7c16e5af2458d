/*
 * Runs particle effects whose per-particle work has been compiled from Lua into streams of ops.
 * Load runs the effect script, and SetNumParticles gives the records their memory. Update calls
 * the script's Update function and then runs the anim stream over the live records, while
 * CreateParticles fills free records with the init stream. Statements reach both streams through
 * AppendOp and AccumulateStream. With the setting "lpsonescript" the systems share one Lua state,
 * and static slots tell which system is being served.
 */
#include "core/graphics2d/luaparticlesystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/app/script_code.h"
#include "core/app/script_place.h"
#include "core/base/file.h"
#include "core/base/guid.h"
#include "core/base/log.h"
#include "core/base/math/random.h"
#include "core/base/settings.h"
#include "core/graphics2d/particle_program.h"

namespace TS50 {

TScript* TLuaParticleSystem::sharedScript_ = nullptr;
int TLuaParticleSystem::sharedUsers_ = 0;
uint32_t TLuaParticleSystem::nextInstance_ = 0;
TLuaParticleSystem::TSlot TLuaParticleSystem::sharedBound_ = nullptr;
TLuaParticleSystem::TSlot TLuaParticleSystem::sharedUpdating_ = nullptr;
TLuaParticleSystem::TSharedScope* TLuaParticleSystem::innermostScope_ = nullptr;

// Saves both slots and puts itself at the head of the scope chain, through which a system's
// destructor reaches the saved pointers. With a null system the slots keep their values for now
// but are still restored at the end.
TLuaParticleSystem::TSharedScope::TSharedScope(TLuaParticleSystem* system)
    : savedBound_(sharedBound_), savedUpdating_(sharedUpdating_), outer_(innermostScope_) {
  innermostScope_ = this;
  if (system != nullptr) sharedBound_ = sharedUpdating_ = system;
}

// Scopes have to end in the reverse order of their making, since each one sets the chain's head
// back to the scope around it.
TLuaParticleSystem::TSharedScope::~TSharedScope() {
  sharedBound_ = savedBound_;
  sharedUpdating_ = savedUpdating_;
  innermostScope_ = outer_;
}

namespace {

std::unique_ptr<TRandom> gRandom;
int gSystemCount = 0;

void SeedFromGuid(TRandom& random) {
  TGuid guid;
  CreateGuid(guid);
  random.SeedByArray(guid.words, 4);
}

}  // namespace

TRandom& TLuaParticleSystem::GetParticleRandom() {
  // Made on demand, so a seed fixed before the first system exists holds: the constructor then
  // finds the generator already made.
  if (!gRandom) {
    gRandom = std::make_unique<TRandom>();
    SeedFromGuid(*gRandom);
  }
  return *gRandom;
}

void TLuaParticleSystem::SeedParticleRandom(uint32_t seed) { GetParticleRandom().Seed(seed); }

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : renderer_(renderer), collection_(std::make_unique<TParticleCollection>()) {
  if (renderer_ == nullptr) {
    renderer_ = new T2dParticleRenderer();
    ownsRenderer_ = true;
  }
  GetParticleRandom();
  ++gSystemCount;
  // The number gives each system its own global update function in the shared state, such as
  // Update0 and Update1.
  if (GetSettingBool("lpsonescript")) instance_ = nextInstance_++;
  InitScript();
}

TLuaParticleSystem::~TLuaParticleSystem() {
  if (--gSystemCount == 0) gRandom.reset();
  if (sharedBound_ == this) sharedBound_ = nullptr;
  if (sharedUpdating_ == this) sharedUpdating_ = nullptr;
  // Scopes still open may hold this system as the one to restore. Their copies are set to null so
  // that their end does not bring back a dangling pointer.
  for (TSharedScope* scope = innermostScope_; scope != nullptr; scope = scope->outer_) {
    if (scope->savedBound_ == this) scope->savedBound_ = nullptr;
    if (scope->savedUpdating_ == this) scope->savedUpdating_ = nullptr;
  }
  if (GetSettingBool("lpsonescript") && sharedScript_ != nullptr && script_ == sharedScript_) {
    if (--sharedUsers_ == 0) {
      delete sharedScript_;
      sharedScript_ = nullptr;
    } else {
      // Other systems still use the state, so only this system's function is dropped. The full
      // collection then lets Lua free what nothing else refers to.
      script_->DoLuaString(TString::Format("Update%d=nil", instance_));
      lua_gc(script_->GetOwnLuaState(), LUA_GCCOLLECT, 0);
    }
  } else {
    delete script_;
  }
  script_ = nullptr;
  // The collection's lists point into the particle buffer, so the collection goes first.
  collection_.reset();
  particleBuffer_.reset();
  if (ownsRenderer_) delete renderer_;
}

void TLuaParticleSystem::ResetCompiledState() {
  // Ops refer to the width pool by offset, so the pool and the streams are cleared together.
  widthPool_.clear();
  compileStream_.clear();
  animStream_.clear();
  initStream_.clear();
  initDepth_ = animDepth_ = 0;
  statementRefused_ = false;
  particleSources_.clear();
  memberWidths_.clear();
  collection_->Clear();
  particleBuffer_.reset();
  bufferFloats_ = 0;
  animProgramStale_ = true;
}

bool TLuaParticleSystem::Load(const TString& nameOrCode) {
  // A fraction or debt of particles left by an earlier effect must not count for this one.
  pending_ = 0.0f;
  if (nameOrCode.Find(".lua") < 0) {
    // Text that does not compile is a failed load, as a file that does not compile is.
    lua_State* L = script_->GetLuaState();
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, nameOrCode.CStr(), static_cast<size_t>(nameOrCode.ByteLength()), "particle effect") != 0) {
      DebugLog(TString::Format("Particle effect text does not compile: %s", LuaToString(L, -1)));
      lua_settop(L, top);
      return false;
    }
    script_->RunFunction(0, 0);
    // The old height means something only in the state it was taken from, so it is restored only
    // if the system still has that state after the run.
    if (L == script_->GetLuaState()) lua_settop(L, top);
  } else {
    if (!FileExists(nameOrCode)) {
      DebugLog(WithScriptPlace(TString::Format("Particle effect %s not found", nameOrCode)));
      return false;
    }
    // For "fx/smoke/puff.lua" the folder becomes "fx/smoke/" and the search path
    // "fx/smoke/?;fx/?". A name without a slash gives an empty folder.
    const int slash = nameOrCode.Find('/', kReverse);
    scriptFolder_ = slash >= 0 ? nameOrCode.Substring(0, slash + 1) : TString();
    TString errorText;
    scriptCode_ = LoadScriptCode(nameOrCode, scriptFolder_ + "?;fx/?", &errorText);
    if (!scriptCode_) {
      DebugLog(TString::Format("Particle effect %s does not compile: %s", nameOrCode, errorText));
      return false;
    }
    lua_State* L = script_->GetLuaState();
    const int top = lua_gettop(L);
    const std::string& code = scriptCode_->GetCode();
    if (luaL_loadbuffer(L, code.data(), code.size(), nameOrCode.CStr()) != 0) {
      DebugLog(TString::Format("Particle effect %s does not load: %s", nameOrCode, LuaToString(L, -1)));
      lua_settop(L, top);
      return false;
    }
    script_->RunFunction(0, 0);
    if (L == script_->GetLuaState()) lua_settop(L, top);
  }
  // Every effect script defines the same global Update, so it is kept under this system's number
  // before another system's script replaces it.
  if (GetSettingBool("lpsonescript")) script_->DoLuaString(TString::Format("Update%d=Update", instance_));
  done_ = false;
  return true;
}

void TLuaParticleSystem::Update(int elapsedMs) {
  const double seconds = elapsedMs / 1000.0;
  if (GetSettingBool("lpsonescript")) {
    // Set before the script runs, because CreateParticles and Done find their system through this
    // slot.
    sharedUpdating_ = this;
    script_->DoLuaString(TString::Format("Update%d(%f);", instance_, seconds));
  } else {
    script_->DoLuaString(TString::Format("Update(%f);", seconds));
  }
  // Runs after the script, so particles spawned in this update are already animated by its whole
  // elapsed time.
  RunAnimStream(elapsedMs);
}

void TLuaParticleSystem::RunStream(const std::vector<TParticleOp>& stream, float* record, TParticleStack& particle,
                                   TParticleStack& values) {
  particle.data = record;
  particle.alive = true;
  TParticleArgs frame;
  frame.system = this;
  frame.stack = &values;
  RunParticleOps(stream, particle, frame);
}

namespace {

// The value stack and the particle view of one stream run, on the machine stack of the run.
struct TStreamViews {
  float scratch[TParticleStack::kScratchFloats] = {0};
  uint8_t widths[TParticleStack::kEntries + 1] = {0};
  TParticleStack values;
  TParticleStack particle;

  // One set of views serves a whole run over many records, with RunStream pointing the particle
  // view at each in turn. The view keeps a pointer into memberWidths, so that vector must not
  // change size while the views are in use.
  TStreamViews(std::vector<uint8_t>& memberWidths, int recordFloats, uint32_t time) {
    values.data = scratch;
    values.widths = widths;
    values.top = values.capacity = TParticleStack::kEntries;
    values.floatCount = TParticleStack::kScratchFloats;
    particle.widths = memberWidths.data();
    particle.SetWidths(0, memberWidths.data(), static_cast<int>(memberWidths.size()));
    particle.capacity = particle.top;
    particle.floatCount = static_cast<uint32_t>(recordFloats);
    particle.time = time;
  }
};

}  // namespace

void TLuaParticleSystem::CreateParticles(float n) {
  if (collection_->GetCapacity() == 0 || !std::isfinite(n)) return;
  pending_ += n;
  if (pending_ <= 0.0f) return;
  // The renderer may have more default floats than a record holds, so the copy is cut to the
  // shorter of the two.
  const int defaults = std::min(renderer_->GetFloatsPerParticle(), bufferFloats_);
  TStreamViews views(memberWidths_, bufferFloats_, 0);
  TQmLinkList<float*>& freeList = collection_->GetFreeList();
  do {
    pending_ -= 1.0f;
    if (freeList.IsEmpty() || freeList.Front() == nullptr) {
      // With no free record the rest of the request is dropped, so it does not burst out later
      // when particles expire.
      pending_ = 0.0f;
      return;
    }
    float* slot = freeList.Front();
    // A reused record still holds the floats of its last particle, so it is zeroed before the
    // defaults and the init stream write to it.
    std::fill(slot, slot + bufferFloats_, 0.0f);
    std::copy(renderer_->GetDefaults(), renderer_->GetDefaults() + defaults, slot);
    RunStream(initStream_, slot, views.particle, views.values);
    collection_->SpawnFront();
  } while (pending_ > 0.0f);
}

TParticleProgram* TLuaParticleSystem::AnimProgram() {
  if (animProgramStale_) {
    if (!animProgram_) animProgram_ = std::make_unique<TParticleProgram>();
    // A stream that cannot be compiled leaves the program null with the stale flag off, so the
    // compilation is not tried again at every update, only after the flag is next set.
    if (!animProgram_->Compile(animStream_, static_cast<uint32_t>(bufferFloats_))) animProgram_.reset();
    animProgramStale_ = false;
  }
  return animProgram_.get();
}

// Works through the live list in groups of up to kBatch records. The caller must have got a
// non-null AnimProgram() just before, as the program is used here without a check.
void TLuaParticleSystem::RunAnimBatches(int elapsedMs) {
  TParticleProgram& program = *animProgram_;
  TQmLinkList<float*>& live = collection_->GetLiveList();
  const auto end = live.End();
  float* records[TParticleProgram::kBatch];
  bool alive[TParticleProgram::kBatch];
  for (auto it = live.Begin(); !(it == end);) {
    const auto batchStart = it;
    int count = 0;
    for (; count < TParticleProgram::kBatch && !(it == end); ++count, ++it) {
      records[count] = *it;
      alive[count] = true;
    }
    program.Run(records, count, static_cast<uint32_t>(elapsedMs), alive);
    // Expired particles leave in list order, as they do one by one.
    if (std::find(alive, alive + count, false) == alive + count) continue;
    auto at = batchStart;
    for (int i = 0; i < count; ++i) {
      const auto particle = at;
      // Steps on before Kill takes the node out of the live list. The outer iterator already
      // stands past the batch, so removals do not touch it.
      ++at;
      if (!alive[i]) collection_->Kill(particle);
    }
  }
}

void TLuaParticleSystem::RunAnimStream(int elapsedMs) {
  if (collection_->GetLiveCount() == 0) return;
  if (batchedAnimation_ && AnimProgram() != nullptr) {
    RunAnimBatches(elapsedMs);
    return;
  }
  TStreamViews views(memberWidths_, bufferFloats_, static_cast<uint32_t>(elapsedMs));
  TQmLinkList<float*>& live = collection_->GetLiveList();
  const auto end = live.End();
  for (auto it = live.Begin(); !(it == end);) {
    RunStream(animStream_, *it, views.particle, views.values);
    if (views.particle.alive) {
      ++it;
    } else {
      const auto dead = it;
      ++it;
      collection_->Kill(dead);
    }
  }
}

void TLuaParticleSystem::Draw(const TVec3* origin) {
  if (collection_->GetLiveCount() != 0)
    renderer_->Draw(origin, alpha_, &collection_->GetLiveList(), collection_->GetCapacity());
}

// The old particles and buffer go first, so a refused count leaves the system without a buffer,
// not with the previous one.
void TLuaParticleSystem::SetNumParticles(double count) {
  collection_->Clear();
  particleBuffer_.reset();
  bufferFloats_ = 0;
  animProgramStale_ = true;  // compiled for records of the floats before
  // Written as a negation so that NaN, for which every comparison is false, becomes 0 as negative
  // counts do. The conversion to an integer below needs a number in range.
  if (!(count >= 0.0)) count = 0.0;
  if (count > kMaxParticles) {
    DebugLog(TString::Format("SetNumParticles: %f particles of %d floats cannot be allocated", count,
                             floatsPerParticle_));
    return;
  }
  const uint32_t particles = static_cast<uint32_t>(count);
  if (particles == 0 || floatsPerParticle_ == 0) return;
  // The nothrow form turns a lack of memory into a null pointer, which is logged below like a
  // refused Allocate.
  particleBuffer_.reset(new (std::nothrow) float[static_cast<size_t>(particles) * static_cast<size_t>(floatsPerParticle_)]);
  if (!particleBuffer_ ||
      !collection_->Allocate(static_cast<int>(particles), floatsPerParticle_, particleBuffer_.get())) {
    particleBuffer_.reset();
    collection_->Clear();
    DebugLog(TString::Format("SetNumParticles: %u particles of %d floats cannot be allocated", particles,
                             floatsPerParticle_));
    return;
  }
  // Set only on success, so it stays 0 whenever there is no buffer.
  bufferFloats_ = floatsPerParticle_;
}

// Adds one call to the statement being compiled. Up to three argument widths are kept in the op
// itself; more go to the pool. With 6 widths already pooled, a call of 4 arguments gets offset 6
// and the pool grows to 10.
void TLuaParticleSystem::AppendOp(std::shared_ptr<TParticleFunction> function, const uint8_t* widths, int argc) {
  TParticleOp op;
  op.argc = static_cast<uint8_t>(argc);
  uint8_t* target = op.inlineWidths;
  if (argc >= 4) {
    op.widthPoolOffset = static_cast<uint32_t>(widthPool_.size());
    widthPool_.insert(widthPool_.end(), widths, widths + argc);
    // Taken after the insert, which may move the pool's memory, and used only for the call below.
    target = widthPool_.data() + op.widthPoolOffset;
  } else {
    std::copy(widths, widths + argc, op.inlineWidths);
  }
  op.resultWidth = function->GetResultWidth(op.argc, target);
  // Both the result width and the kind are read from the function before the next line moves it
  // away.
  op.kind = ParticleOpKindOf(*function);
  op.function = std::move(function);
  compileStream_.push_back(std::move(op));
}

// Checks the whole statement before adding any of it, so a refused one leaves the stream and its
// depth as they were.
void TLuaParticleSystem::AccumulateStream(lua_State* L, std::vector<TParticleOp>& stream, int& depth) {
  // Follow the value stack through the statement: every call must find its arguments, and no value
  // may land on the last entry.
  int top = depth;
  for (const TParticleOp& op : compileStream_) {
    // The statement may have been refused while it was being compiled, or by the depth check of
    // the round before.
    if (statementRefused_) break;
    if (top < op.argc) {
      RefuseStatement(L, "Particle statement refused: a call lacks its arguments");
      break;
    }
    // A value holds at most 4 floats: a call promising more would push less than it promised.
    if (op.resultWidth > 4) {
      RefuseStatement(L, TString::Format("Particle statement refused: a call yields %d floats, more than a value holds",
                                         op.resultWidth));
      break;
    }
    // Each call takes its arguments off and puts at most one value on, whatever its width. From
    // depth 1, two constants and a two-argument call that yields a value go 2, 3, 2.
    top = top - op.argc + (op.resultWidth > 0 ? 1 : 0);
    if (top > TParticleStack::kEntries - 1)
      RefuseStatement(L, TString::Format("Particle statement refused: more than %d values deep",
                                         TParticleStack::kEntries - 1));
  }
  if (!statementRefused_) {
    stream.insert(stream.end(), compileStream_.begin(), compileStream_.end());
    depth = top;
    // Only the anim stream has a batch program, so only its growth calls for a new compilation.
    if (&stream == &animStream_) animProgramStale_ = true;
  }
  // Cleared whether or not the statement was added, so that a refusal does not carry over to the
  // next one.
  statementRefused_ = false;
  compileStream_.clear();
}

}  // namespace TS50
