// Costs of the Lua layer: a native call from Lua through the binding, and a
// coroutine's yield-resume round trip on a fiber, each beside the stock Lua
// operation it stands in for.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>

#include "core/app/lua_binding.h"
#include "core/app/lua_thread.h"
#include "core/app/script.h"
#include "sys/os/fiber.h"

namespace TS50 {
namespace {

constexpr int kCallsPerChunk = 1000;

int gSink = 0;
void Accumulate(int value) { gSink += value; }

int StockAccumulate(lua_State* L) {
  gSink += static_cast<int>(lua_tointeger(L, 1));
  return 0;
}

// Runs `for i = 1, 1000 do Accumulate(i) end` once per iteration.
void RunCallLoop(benchmark::State& state, TScript& script) {
  lua_State* L = script.GetLuaState();
  luaL_loadstring(L, "local f = Accumulate; for i = 1, 1000 do f(i) end");
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_call(L, 0, 0);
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
  luaL_dostring(thread, kYieldLoop);
  lua_resume(thread, 0);  // to the first yield
  for (auto _ : state) lua_resume(thread, 0);
  lua_close(L);
}
BENCHMARK(BM_StockCoroutineResumeYield);

// The same round trip driven from Lua, as scripts drive plain coroutines.
void BM_StockCoroutineResumeYieldFromLua(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, "co = coroutine.create(function() while true do coroutine.yield() end end)");
  luaL_loadstring(L, "local resume, co = coroutine.resume, co; for i = 1, 1000 do resume(co) end");
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_call(L, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerChunk);
  lua_close(L);
}
BENCHMARK(BM_StockCoroutineResumeYieldFromLua);

void BM_FiberCoroutineResumeYield(benchmark::State& state) {
  TScript script;
  script.DoLuaString(kYieldLoop);  // starts the coroutine, up to its first yield
  for (auto _ : state) script.Resume(0);
}
BENCHMARK(BM_FiberCoroutineResumeYield);

void BM_FiberSwitchRoundTrip(benchmark::State& state) {
  std::unique_ptr<TFiber> fiber;
  fiber = std::make_unique<TFiber>([&fiber] {
    while (fiber->Yield()) {
    }
  });
  for (auto _ : state) fiber->Resume();
}
BENCHMARK(BM_FiberSwitchRoundTrip);

}  // namespace
}  // namespace TS50

BENCHMARK_MAIN();
