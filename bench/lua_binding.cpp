// Costs of the Lua layer: a native call from Lua through the binding, and a
// coroutine's yield-resume round trip on a fiber, each beside the stock Lua
// operation it stands in for. Every load, call and resume is checked: a failing one returns at once and
// would pass for a fast figure, so the benchmark stops with an error instead.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "core/app/lua_binding.h"
#include "core/app/lua_thread.h"
#include "core/app/script.h"
#include "sys/os/fiber.h"

namespace TS50 {
namespace {

constexpr int kCallsPerChunk = 1000;

int gSink = 0;
bool gFailed = false;

// Marks the benchmark failed with the Lua error (or what) and tells whether status was a failure.
bool Failed(benchmark::State& state, int status, int expected, lua_State* L, const char* what) {
  if (status == expected) return false;
  std::string message = what;
  if (L != nullptr && lua_gettop(L) > 0 && lua_isstring(L, -1)) message += std::string(": ") + lua_tostring(L, -1);
  message += " (status " + std::to_string(status) + ")";
  state.SkipWithError(message.c_str());
  gFailed = true;
  return true;
}
void Accumulate(int value) { gSink += value; }

int StockAccumulate(lua_State* L) {
  gSink += static_cast<int>(lua_tointeger(L, 1));
  return 0;
}

// Runs `for i = 1, 1000 do Accumulate(i) end` once per iteration.
void RunCallLoop(benchmark::State& state, TScript& script) {
  lua_State* L = script.GetLuaState();
  if (Failed(state, luaL_loadstring(L, "local f = Accumulate; for i = 1, 1000 do f(i) end"), 0, L, "load")) return;
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (Failed(state, lua_pcall(L, 0, 0, 0), 0, L, "call")) return;
  }
  benchmark::DoNotOptimize(gSink);
  state.SetItemsProcessed(state.iterations() * kCallsPerChunk);
}

void BM_StockNativeCallFromLua(benchmark::State& state) {
  TScript script;
  lua_register(script.GetLuaState(), "Accumulate", &StockAccumulate);
  RunCallLoop(state, script);
}
BENCHMARK(BM_StockNativeCallFromLua);

void BM_BoundNativeCallFromLua(benchmark::State& state) {
  TScript script;
  LuaRegisterFunction(script.GetLuaState(), "Accumulate", &Accumulate);
  RunCallLoop(state, script);
}
BENCHMARK(BM_BoundNativeCallFromLua);

constexpr const char* kYieldLoop = "return function() while true do coroutine.yield() end end";

void BM_StockCoroutineResumeYield(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_State* thread = lua_newthread(L);
  // To the first yield.
  if (!Failed(state, luaL_dostring(thread, kYieldLoop), 0, thread, "load") &&
      !Failed(state, lua_resume(thread, 0), LUA_YIELD, thread, "first resume")) {
    for (auto _ : state) {
      if (Failed(state, lua_resume(thread, 0), LUA_YIELD, thread, "resume")) break;
    }
  }
  lua_close(L);
}
BENCHMARK(BM_StockCoroutineResumeYield);

// The same round trip driven from Lua, as scripts drive plain coroutines.
void BM_StockCoroutineResumeYieldFromLua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (Failed(state, luaL_dostring(L, "co = coroutine.create(function() while true do coroutine.yield() end end)"), 0,
             L, "load") ||
      Failed(state,
             luaL_loadstring(L, "local resume, co = coroutine.resume, co; "
                                "for i = 1, 1000 do if not resume(co) then error('resume failed') end end"),
             0, L, "load")) {
    lua_close(L);
    return;
  }
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (Failed(state, lua_pcall(L, 0, 0, 0), 0, L, "call")) break;
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerChunk);
  lua_close(L);
}
BENCHMARK(BM_StockCoroutineResumeYieldFromLua);

void BM_FiberCoroutineResumeYield(benchmark::State& state) {
  TScript script;
  script.DoLuaString(kYieldLoop);  // starts the coroutine, up to its first yield
  if (!script.IsYielded()) {
    Failed(state, LUA_ERRRUN, LUA_YIELD, nullptr, "the coroutine did not reach its first yield");
    return;
  }
  for (auto _ : state) {
    if (Failed(state, script.Resume(0), LUA_YIELD, script.GetLuaState(), "resume")) break;
  }
}
BENCHMARK(BM_FiberCoroutineResumeYield);

void BM_FiberSwitchRoundTrip(benchmark::State& state) {
  std::unique_ptr<TFiber> fiber;
  fiber = std::make_unique<TFiber>([&fiber] {
    while (fiber->Yield()) {
    }
  });
  for (auto _ : state) {
    if (!fiber->Resume()) {
      Failed(state, LUA_ERRRUN, 0, nullptr, "the fiber ended");
      break;
    }
  }
}
BENCHMARK(BM_FiberSwitchRoundTrip);

}  // namespace
}  // namespace TS50

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (TS50::gFailed) {
    std::fprintf(stderr, "lua_binding: a benchmark failed; its figures are not valid\n");
    return 1;
  }
  return 0;
}
