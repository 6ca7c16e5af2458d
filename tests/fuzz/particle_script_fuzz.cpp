// A particle effect script: loaded, updated a few times (spawning and running its streams) and drawn.
#include <lua.hpp>

#include <string>

#include "core/app/script.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

namespace {

// Scripts may loop for ever; the fuzzer stops them after a budget of instructions.
void StopRunawayScript(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget spent"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  TLuaParticleSystem system;
  lua_sethook(system.GetScript()->GetOwnLuaState(), StopRunawayScript, LUA_MASKCOUNT, 1000000);
  TLuaParticleSystem::SeedParticleRandom(1);
  system.Load(script.c_str());
  for (int update = 0; update < 4; ++update) system.Update(33);
  const TVec3 origin(0.0f, 0.0f, 0.0f);
  system.Draw(&origin);
  return 0;
}
