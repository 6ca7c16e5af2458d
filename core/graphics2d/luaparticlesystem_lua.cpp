// The Lua side of a particle system: setting up its state, the globals scripts call, and the compiler
// that turns value trees into ops.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/app/script.h"
#include "core/base/asset_manager.h"
#include "core/base/math/random.h"
#include "core/base/settings.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "core/render/texture.h"

namespace TS50 {

// The library chunk "particles.lua", embedded at build time.
extern const char kParticlesLua[];
extern const std::size_t kParticlesLuaSize;

namespace {

// What a member handle names.
struct TMemberHandle {
  // Zero or above, this is the offset of the member's first float within a particle, as
  // LuaAllocate hands it out. Below zero it names a particle source: -1 is the first entry of
  // particleSources_, -2 the second.
  int16_t base;
  uint16_t size;
};
// The struct is kept as a Lua string of its raw bytes and recognised by its length, so it must
// stay free of padding.
static_assert(sizeof(TMemberHandle) == 4);

// A member handle is an empty table with ParticleMemberMT for its metatable, and what it names is kept apart,
// in a table of the registry's keyed weakly by the handles. A script cannot forge one, as it cannot write
// there; and a table, unlike a userdata, is never finalised, so a __gc the script puts in ParticleMemberMT
// never runs from the collector.
constexpr char kMemberHandlesKey[] = "qmParticleMemberHandles";

// Finds the value by identity in the weak registry table, so a look-alike table is not taken for a
// handle. On false, *handle is left as it was.
bool ReadMemberHandle(lua_State* L, int index, TMemberHandle* handle) {
  if (!lua_istable(L, index)) return false;
  const TLuaStackGuard guard(L);
  // A negative index would point at something else once the registry table is pushed, so it is
  // made absolute first: with three values on the stack, -1 becomes 3.
  const int handleAt = index < 0 ? lua_gettop(L) + 1 + index : index;
  LuaPushWeakKeyedRegistryTable(L, kMemberHandlesKey);
  lua_pushvalue(L, handleAt);
  lua_rawget(L, -2);
  if (lua_type(L, -1) != LUA_TSTRING || lua_objlen(L, -1) != sizeof(TMemberHandle)) return false;
  // The copy is made while the string is still on the stack, which keeps its bytes alive.
  std::memcpy(handle, lua_tostring(L, -1), sizeof(TMemberHandle));
  return true;
}

// Leaves exactly one new value on the stack, the handle. The registry entry is what makes it a
// handle; the metatable only gives scripts its operators, so a script that replaced
// ParticleMemberMT with a non-table still gets a working handle.
void PushMemberHandle(lua_State* L, TMemberHandle handle) {
  lua_newtable(L);
  LuaGetGlobalRaw(L, "ParticleMemberMT");
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
  LuaPushWeakKeyedRegistryTable(L, kMemberHandlesKey);
  lua_pushvalue(L, -2);
  lua_pushlstring(L, reinterpret_cast<const char*>(&handle), sizeof(TMemberHandle));
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Both random globals draw from the one generator that GetParticleRandom returns, so each call
// moves the sequence on for the other.
int LuaRandomRange(lua_State* L) {
  LuaPushInt(L, TLuaParticleSystem::GetParticleRandom().RandomRange(LuaToInt(L, 1), LuaToInt(L, 2)));
  return 1;
}

int LuaRandomFloat(lua_State* L) {
  lua_pushnumber(L, TRandom::WordToUnitFloat(TLuaParticleSystem::GetParticleRandom().NextU32()));
  return 1;
}

// Loads and runs a chunk protected, with no error handler; its errors are ignored.
void RunChunkQuietly(lua_State* L, const char* bytes, std::size_t size, const char* chunkName) {
  const int top = lua_gettop(L);
  // A chunk that does not compile is not run. Either way an error message may be left behind, and
  // the settop below removes it.
  if (luaL_loadbuffer(L, bytes, size, chunkName) == 0) LuaProtectedCall(L, 0, 0, 0);
  lua_settop(L, top);
}

// Loaded now when it was not loaded yet, and not failed.
bool IsAssetUsable(const std::shared_ptr<TAsset>& asset) {
  if (!asset) return false;
  // The state is read again after the load, so an asset that fails just now is refused too.
  if (asset->GetLoadState() == TAssetLoadState::kNotLoaded) asset->LoadNow();
  return asset->GetLoadState() != TAssetLoadState::kFailed;
}

}  // namespace

template <int (TLuaParticleSystem::*Method)(lua_State*)>
int TLuaParticleSystem::CallBound(lua_State* L) {
  // The closure holds the address of a slot, not of a system. Changing the pointer in the slot
  // therefore redirects every function bound to it without registering them again, and a null slot
  // turns the calls into no-ops that return nothing.
  const auto* slot = static_cast<TSlot*>(lua_touserdata(L, lua_upvalueindex(2)));
  TLuaParticleSystem* system = slot != nullptr ? *slot : nullptr;
  return system != nullptr ? (system->*Method)(L) : 0;
}

template <int (TLuaParticleSystem::*Method)(lua_State*)>
void TLuaParticleSystem::Bind(lua_State* L, const char* name, TSlot* slot) {
  // The final 1 in the registration counts this pushed value, which CallBound reads back as its
  // second upvalue.
  lua_pushlightuserdata(L, slot);
  LuaRegisterRawFunction(L, name, &CallBound<Method>, 1);
}

// Prepares the Lua state and runs the renderer's init string in it. The order matters: the globals
// must exist before particles.lua and the init string run, since both may call them. With
// "lpsonescript" set, systems share one state, and sharedUsers_ counts those that have taken it
// up.
void TLuaParticleSystem::InitScript() {
  ResetCompiledState();
  const bool shared = GetSettingBool("lpsonescript");
  bool isNew = false;
  if (!shared || sharedScript_ == nullptr) {
    delete script_;
    script_ = new TScript(nullptr);
    lua_State* L = script_->GetOwnLuaState();
    LuaOpenLibrary(L, &luaopen_math, LUA_MATHLIBNAME);
    if (IsNoJit()) DisableJit(L);
    lua_newtable(L);
    LuaSetGlobalRaw(L, "ParticleMemberMT");
    LuaRegisterRawFunction(L, "RandomRange", &LuaRandomRange);
    LuaRegisterRawFunction(L, "RandomFloat", &LuaRandomFloat);
    if (shared) {
      sharedScript_ = script_;
      ++sharedUsers_;
    }
    isNew = true;
  } else if (script_ != sharedScript_) {
    script_ = sharedScript_;
    ++sharedUsers_;
  }
  lua_State* L = script_->GetOwnLuaState();
  RegisterFunctions(L);
  BindGlobals(L);
  // A shared state that already exists has run the library chunk before, so only a state created
  // just now runs it.
  if (isNew) RunChunkQuietly(L, kParticlesLua, kParticlesLuaSize, "@particles.lua");
  // Set to zero right before the init string, so that its first Allocate starts at offset 0.
  floatsPerParticle_ = 0;
  const TString init = renderer_->GetInitScript();
  RunChunkQuietly(L, init.CStr(), static_cast<std::size_t>(init.ByteLength()),
                  "TLuaParticleSystem ParticleRenderer init string");
}

// Operators get a factory only; value functions also become Lua globals that scripts can call by
// name.
void TLuaParticleSystem::RegisterFunctions(lua_State*) {
  factories_.clear();
  for (const TParticleFunctionName& entry : kParticleOperators) factories_[entry.luaName] = entry.factory;
  for (const TParticleFunctionName& entry : kParticleValueFunctions) AddValueFunction(entry.luaName, entry.factory);
}

void TLuaParticleSystem::AddValueFunction(const TString& name, TParticleFactory factory) {
  factories_[name] = factory;
  // The global builds a tree node instead of computing anything: fVec(a, b) returns
  // CreateValue('fVec',{a, b}), which is compiled later. CreateValue is looked up when the
  // function is called, so it need not exist yet. The name is pasted into Lua source, so it must
  // be a valid identifier.
  script_->DoLuaString(TString::Format("function %s(...) return CreateValue('%s',{...}); end", name, name));
}

void TLuaParticleSystem::BindGlobals(lua_State* L) {
  const bool shared = GetSettingBool("lpsonescript");
  // In a shared state the system initialised last takes both slots. There are two so that the
  // system being updated, which CreateParticles and Done act on, can differ from the one that
  // set-up and compile calls reach. Without sharing, both are the system's own self_.
  if (shared) sharedBound_ = sharedUpdating_ = this;
  TSlot* bound = shared ? &sharedBound_ : &self_;
  TSlot* updating = shared ? &sharedUpdating_ : &self_;
  Bind<&TLuaParticleSystem::LuaSetRendererOption<1>>(L, "SetRendererOption1", bound);
  Bind<&TLuaParticleSystem::LuaSetRendererOption<2>>(L, "SetRendererOption2", bound);
  Bind<&TLuaParticleSystem::LuaSetRendererOption<3>>(L, "SetRendererOption3", bound);
  Bind<&TLuaParticleSystem::LuaSetRendererOption<4>>(L, "SetRendererOption4", bound);
  Bind<&TLuaParticleSystem::LuaSetNumParticles>(L, "SetNumParticles", bound);
  Bind<&TLuaParticleSystem::LuaSetTexture>(L, "_SetTexture", bound);
  Bind<&TLuaParticleSystem::LuaCreateParticles>(L, "CreateParticles", updating);
  Bind<&TLuaParticleSystem::LuaAllocate>(L, "Allocate", bound);
  Bind<&TLuaParticleSystem::LuaCompileParam>(L, "CompileParam", bound);
  Bind<&TLuaParticleSystem::LuaGetParticleMemberParts>(L, "GetParticleMemberParts", bound);
  Bind<&TLuaParticleSystem::LuaGetParticleCount>(L, "GetParticleCount", bound);
  Bind<&TLuaParticleSystem::LuaAccumulateInitStream>(L, "AccumulateInitStream", bound);
  Bind<&TLuaParticleSystem::LuaAccumulateAnimStream>(L, "AccumulateAnimStream", bound);
  Bind<&TLuaParticleSystem::LuaDone>(L, "Done", updating);
}

int TLuaParticleSystem::AddParticleSource(const TString& name, TParticleFunction* source) {
  // The limit keeps the negated count within the int16_t base of a handle. Zero reports refusal,
  // and no source can have it as its base.
  if (source == nullptr || particleSources_.size() >= 32767) return 0;
  particleSources_.push_back(source);
  const int base = -static_cast<int>(particleSources_.size());
  lua_State* L = script_->GetOwnLuaState();
  PushMemberHandle(L, {static_cast<int16_t>(base), source->GetResultWidth(0, nullptr)});
  LuaSetGlobalRaw(L, name.CStr());
  source->SetFunctionName(name);
  return base;
}

// Factories are searched first, so a named function cannot replace a built-in of the same name. A
// factory makes a new object for each use, while a named function is one object shared by all its
// uses.
std::shared_ptr<TParticleFunction> TLuaParticleSystem::MakeFunction(lua_State* L, const TString& name) {
  if (const auto factory = factories_.find(name); factory != factories_.end())
    return std::shared_ptr<TParticleFunction>(factory->second());
  if (const auto named = namedFunctions_.find(name); named != namedFunctions_.end() && named->second) {
    named->second->SetFunctionName(name);
    return named->second;
  }
  LuaAlert(L, TString::Format("Type not found: %s", name));
  return nullptr;
}

void TLuaParticleSystem::RefuseStatement(lua_State* L, const TString& message) {
  // The flag outlives the alert: LuaCompileParam still returns a width of 0 to the script, so this
  // is what records that the statement must not be used.
  statementRefused_ = true;
  LuaAlert(L, message);
}

template <int N>
int TLuaParticleSystem::LuaSetRendererOption(lua_State* L) {
  std::vector<float> values(N);
  // The option's name is argument 1, so its values start at argument 2.
  for (int i = 0; i < N; ++i) values[static_cast<size_t>(i)] = LuaToFloat(L, 2 + i);
  renderer_->SetOption(LuaToString(L, 1), values);
  return 0;
}

int TLuaParticleSystem::LuaSetNumParticles(lua_State* L) {
  SetNumParticles(static_cast<double>(lua_tonumber(L, 1)));
  return 0;
}

int TLuaParticleSystem::LuaSetTexture(lua_State* L) {
  TAssetManager* manager = TAssetManager::GetInstance();
  if (manager == nullptr) return 0;
  const TString name = LuaToString(L, 1);
  // Assets already known are tried before anything is loaded, and the bare name before the one in
  // the script's folder. If all four tries fail, or the asset is not a texture, the renderer keeps
  // the texture it has.
  std::shared_ptr<TAsset> asset = manager->FindAsset(name);
  if (!IsAssetUsable(asset)) asset = manager->FindAsset(scriptFolder_ + name);
  if (!IsAssetUsable(asset)) asset = manager->LoadAsset(name, false, true);
  if (!IsAssetUsable(asset)) asset = manager->LoadAsset(scriptFolder_ + name, false, true);
  if (!IsAssetUsable(asset)) return 0;
  if (std::shared_ptr<TTexture> texture = AssetCast<TTexture>(asset)) renderer_->SetTexture(std::move(texture));
  return 0;
}

int TLuaParticleSystem::LuaCreateParticles(lua_State* L) {
  CreateParticles(LuaToFloat(L, 1));
  return 0;
}

int TLuaParticleSystem::LuaAllocate(lua_State* L) {
  const double count = static_cast<double>(lua_tonumber(L, 1));
  // Written as a negated range so that NaN fails as well. The range is tested first, so the cast
  // to int only sees values that fit, and the size also fits the uint8_t of memberWidths_.
  if (!(count >= 0.0 && count < 256.0) || floatsPerParticle_ + static_cast<int>(count) > kMaxFloatsPerParticle) {
    LuaAlert(L, TString::Format("Allocate(%f): a particle holds at most %d floats, %d are taken", count,
                                kMaxFloatsPerParticle, floatsPerParticle_));
    return 0;
  }
  const int size = static_cast<int>(count);
  // Members are laid out one after another: with 4 floats taken, Allocate(3) gives base 4 and size
  // 3, and the next member starts at 7. A fraction is dropped, so 2.7 takes 2 floats.
  PushMemberHandle(L, {static_cast<int16_t>(floatsPerParticle_), static_cast<uint16_t>(size)});
  floatsPerParticle_ += size;
  memberWidths_.push_back(static_cast<uint8_t>(size));
  return 1;
}

int TLuaParticleSystem::LuaGetParticleMemberParts(lua_State* L) {
  TMemberHandle handle{};
  if (!ReadMemberHandle(L, 1, &handle)) return 0;
  LuaPushInt(L, handle.base);
  LuaPushInt(L, handle.size);
  return 2;
}

int TLuaParticleSystem::LuaGetParticleCount(lua_State* L) {
  LuaPushInt(L, collection_->GetLiveCount());
  return 1;
}

int TLuaParticleSystem::LuaAccumulateInitStream(lua_State* L) {
  AccumulateStream(L, initStream_, initDepth_);
  return 0;
}

int TLuaParticleSystem::LuaAccumulateAnimStream(lua_State* L) {
  AccumulateStream(L, animStream_, animDepth_);
  return 0;
}

int TLuaParticleSystem::LuaDone(lua_State*) {
  done_ = true;
  return 0;
}

// Compiles one value into ops and returns how many floats it leaves, 0 when nothing was compiled.
// Handles, numbers and short number tables become a single op; other tables are calls whose
// arguments are compiled first.
int TLuaParticleSystem::LuaCompileParam(lua_State* L) {
  // With only the argument left, the parameter table pushed further down is sure to land at index
  // 2.
  lua_settop(L, 1);
  // A member handle is a table too, but no value tree.
  TMemberHandle handle{};
  if (ReadMemberHandle(L, 1, &handle)) {
    // Handle sizes are 16 bits wide but op widths 8, so a wide source is read only up to 255
    // floats.
    const uint8_t size = static_cast<uint8_t>(std::min<int>(handle.size, 255));
    AppendOp(std::shared_ptr<TParticleFunction>(NewParticleMemberRead(handle.base, size)), nullptr, 0);
    LuaPushInt(L, size);
    return 1;
  }
  if (lua_type(L, 1) != LUA_TTABLE) {
    // lua_isnumber also accepts a string that reads as a number, whereas the element test for
    // tables below asks for real numbers.
    if (lua_isnumber(L, 1)) {
      const float value = LuaToFloat(L, 1);
      AppendOp(std::shared_ptr<TParticleFunction>(NewParticlePush(&value, 1)), nullptr, 0);
      LuaPushInt(L, 1);
    } else {
      LuaPushInt(L, 0);
    }
    return 1;
  }
  const int count = static_cast<int>(lua_objlen(L, 1));
  bool allNumbers = true;
  for (int i = 1; i <= count && allNumbers; ++i) {
    lua_pushinteger(L, i);
    lua_gettable(L, 1);
    allNumbers = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
  }
  lua_getfield(L, 1, "cmd");
  if (lua_isnil(L, -1) && allNumbers) {
    lua_pop(L, 1);
    // {1, 2, 3} becomes one push of three floats. A number table with fewer than 2 or more than 4
    // elements adds no op and returns no value at all.
    if (count < 2 || count > 4) return 0;
    float values[4];
    for (int i = 0; i < count; ++i) {
      lua_pushinteger(L, i + 1);
      lua_gettable(L, 1);
      values[i] = LuaToFloat(L, -1);
      lua_pop(L, 1);
    }
    AppendOp(std::shared_ptr<TParticleFunction>(NewParticlePush(values, count)), nullptr, 0);
    LuaPushInt(L, count);
    return 1;
  }
  // A call: its name and arguments, or a vector of its own elements when it has no name.
  TString name = lua_isstring(L, -1) ? LuaToString(L, -1) : TString();
  lua_pop(L, 1);
  int argc = count;
  if (name.IsEmpty()) {
    name = "fVec";
    lua_pushvalue(L, 1);
  } else {
    lua_getfield(L, 1, "params");
    argc = lua_istable(L, -1) ? static_cast<int>(lua_objlen(L, -1)) : 0;
  }
  // Checked before anything is written, as widths has room for kEntries arguments only.
  if (argc > TParticleStack::kEntries - 1) {
    RefuseStatement(L, TString::Format("Particle statement refused: %s has %d arguments", name, argc));
    LuaPushInt(L, 0);
    return 1;
  }
  uint8_t widths[TParticleStack::kEntries] = {0};
  if (argc > 0) {
    // This runs before the function's own op is appended, so ops that CompileParameters adds
    // through CompileParam come earlier in the stream, operands before operator. It answers with a
    // table of widths; without one they all stay 0.
    LuaGetGlobalRaw(L, "CompileParameters");
    lua_pushvalue(L, 2);
    LuaCall(L, 1, 1);
    if (lua_istable(L, -1)) {
      for (int i = 0; i < argc; ++i) {
        lua_rawgeti(L, -1, i + 1);
        widths[i] = static_cast<uint8_t>(std::clamp(LuaToInt(L, -1), 0, 255));
        lua_pop(L, 1);
      }
    }
  }
  std::shared_ptr<TParticleFunction> function = MakeFunction(L, name);
  if (!function) {
    statementRefused_ = true;
    LuaPushInt(L, 0);
    return 1;
  }
  AppendOp(std::move(function), widths, argc);
  // The enclosing call receives this as the width of its argument, so widths travel upwards
  // through the tree.
  LuaPushInt(L, compileStream_.back().resultWidth);
  return 1;
}

}  // namespace TS50
