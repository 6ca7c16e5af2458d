// 200 play-field items of 32 x 32 pixels at 1024 x 768 on the software device, each with an OnDraw handler
// (colour and alpha through "gShader") and an OnVertex handler (its corners through "gVertexQuad"), drawn
// as the window tree draws them; beside the same items without handlers, the same pictures as plain
// sprites (TTexture::Draw in one 2D block), and the handlers' Lua work alone, once through the game's
// handler slots and tables and once through stock lua_pcall and lua_getfield. Heap allocations per frame
// (C++ operator new and the window script's Lua allocator) are counted for each: the handlers and the
// items' own drawing should add none to what drawing a window and a quad costs.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "bench/median_reporter.h"
#include "core/app/lua_wrappers.h"
#include "core/base/asset_manager.h"
#include "core/base/settings.h"
#include "core/render/texture.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/game_item.h"
#include "game/global_functions.h"
#include "game/item_shader_lua.h"

namespace {

// Allocations while counting is on: C++ operator new, and the window script's Lua allocator.
std::atomic<bool> gCounting{false};
std::atomic<long> gNewCount{0};
std::atomic<long> gLuaCount{0};

}  // namespace

// The replacements pair operator new with malloc and operator delete with free; g++ sees free reach a
// pointer from operator new through inlining and warns, though this pairing is the replacement itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gNewCount.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using namespace TS50;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kItems = 200;
constexpr int kSide = 32;

bool gFailed = false;

struct TCountingAllocator {
  lua_Alloc wrapped;
  void* wrappedData;
};

void* CountingAlloc(void* data, void* block, size_t oldSize, size_t newSize) {
  auto* allocator = static_cast<TCountingAllocator*>(data);
  if (newSize > 0 && (block == nullptr || newSize > oldSize) && gCounting.load(std::memory_order_relaxed))
    gLuaCount.fetch_add(1, std::memory_order_relaxed);
  return allocator->wrapped(allocator->wrappedData, block, oldSize, newSize);
}

constexpr char kHandlers[] =
    "gShader = {} gVertexQuad = {}\n"
    "shade = { OnDraw = function()\n"
    "  gShader.flag = 3 gShader.color_r = 1 gShader.color_g = 0.75 gShader.color_b = 0.5 gShader.alpha = 0.9\n"
    "  return true end }\n"
    "corners = { OnVertex = function()\n"
    "  local q = gVertexQuad\n"
    "  q.x1 = 0 q.y1 = 0 q.x2 = 32 q.y2 = 2 q.x3 = 0 q.y3 = 32 q.x4 = 32 q.y4 = 30\n"
    "  return true end }\n"
    "gVertexQuad.c1 = { 1, 1, 1, 1 } gVertexQuad.c2 = { 1, 0.5, 0.5, 1 }\n"
    "gVertexQuad.c3 = { 0.5, 1, 0.5, 1 } gVertexQuad.c4 = { 0.5, 0.5, 1, 1 }\n";

// The play field's surroundings without a shell: a renderer on the software device, an asset cache
// holding the picture, a window manager with its window script and root screen, the item drawing's
// tables, and 200 items over the screen.
class TItemScene {
 public:
  explicit TItemScene(bool handlers) : view_(kWidth, kHeight) {
    // The shell's texture budget: without one every texture is forgotten as soon as it is used.
    SetSetting("virtualvram", "67108864");
    picture_ = TTexture::Create(kSide, kSide, true, kTextureDefault);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (picture_ && picture_->Lock(&pixels, &pitch, kLockReadWrite)) {
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          pixels[y * pitch + x] = uint32_t((x * 8 + y * 4) & 0xFF) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8;
      picture_->Unlock();
    }
    assets_.RegisterAsset("picture.png", picture_, false);
    TWindowManager::SetStandaloneInstance(&manager_);
    manager_.SetScript(&script_);
    manager_.SetRootWindow(root_);
    manager_.RegisterWindowType("GameItem", GameItem::ClassId());
    lua_State* L = script_.GetOwnLuaState();
    allocator_.wrapped = lua_getallocf(L, &allocator_.wrappedData);
    lua_setallocf(L, &CountingAlloc, &allocator_);
    BindGlobalFunctions(script_.GetLuaState());
    Run(kHandlers);
    ShaderLua::GetInstance()->Init();
    VertexQuadLua::GetInstance()->Init();
    for (int i = 0; i < kItems; ++i) {
      const std::string name = "item" + std::to_string(i);
      const int x = (i % 20) * 48 + 16;
      const int y = (i / 20) * 64 + 64;
      positions_.emplace_back(static_cast<float>(x), static_cast<float>(y));
      Run("GameItem { name = '" + name + "', x = " + std::to_string(x) + ", y = " + std::to_string(y) +
          ", graphics = 'picture.png' }()");
      script_.ResetParentStack(root_);
      if (handlers) Run("SetShader('" + name + "', shade, false) SetVertex('" + name + "', corners)");
      items_.push_back(WindowCast<GameItem>(root_->FindChildWindow(name.c_str(), -1)));
    }
  }
  ~TItemScene() {
    ShaderLua::GetInstance()->Release();
    VertexQuadLua::GetInstance()->Release();
    manager_.Shutdown();
    TWindowManager::SetStandaloneInstance(nullptr);
  }
  TItemScene(const TItemScene&) = delete;
  TItemScene& operator=(const TItemScene&) = delete;

  bool Ready() const {
    if (!picture_ || items_.size() != kItems) return false;
    for (GameItem* item : items_)
      if (item == nullptr) return false;
    return true;
  }

  void DrawItems() {
    TRenderer* renderer = view_.renderer;
    renderer->BeginDraw();
    for (GameItem* item : items_) item->DrawTree(0);
    renderer->EndDraw(false);
    view_.device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  void DrawSprites() {
    TRenderer* renderer = view_.renderer;
    renderer->BeginDraw();
    renderer->Begin2d();
    for (const TVec2& position : positions_) {
      TDrawParams params(position, 1.0f, 1.0f, kUseRegistrationPoint);
      picture_->Draw(params);
    }
    renderer->End2d();
    renderer->EndDraw(false);
    view_.device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // What drawing an item asks of Lua, through the game's slots and tables.
  void CallHandlersThroughTheGame() {
    ShaderLua& shader = *ShaderLua::GetInstance();
    const VertexQuadLua& quad = *VertexQuadLua::GetInstance();
    for (GameItem* item : items_) {
      shader.WriteInputs(ShaderParams());
      if (item->Handler(kOnDraw).Fire()) benchmark::DoNotOptimize(shader.ReadOutputs());
      if (item->Handler(kOnVertex).Fire()) benchmark::DoNotOptimize(quad.Read());
    }
  }

  // The same Lua work with the stock interface: the handlers in the registry, the tables read by key.
  void PrepareStockCalls() {
    lua_State* L = script_.GetOwnLuaState();
    for (const char* global : {"gShader", "gVertexQuad"}) {
      lua_getglobal(L, global);
      stockTables_.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_getglobal(L, "shade");
    lua_getfield(L, -1, "OnDraw");
    stockOnDraw_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "corners");
    lua_getfield(L, -1, "OnVertex");
    stockOnVertex_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
  }
  bool CallHandlersStock() {
    lua_State* L = script_.GetOwnLuaState();
    static const char* const kCorners[] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};
    static const char* const kColours[] = {"c1", "c2", "c3", "c4"};
    for (size_t i = 0; i < items_.size(); ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, stockTables_[0]);
      lua_pushnumber(L, 1.0);
      lua_setfield(L, -2, "alpha");
      lua_pushnumber(L, 0.0);
      lua_setfield(L, -2, "time");
      lua_pushnumber(L, 0.0);
      lua_setfield(L, -2, "flag");
      lua_rawgeti(L, LUA_REGISTRYINDEX, stockOnDraw_);
      if (lua_pcall(L, 0, 1, 0) != 0) return false;
      lua_pop(L, 1);
      double sum = 0;
      for (const char* key : {"flag", "alpha", "color_r", "color_g", "color_b"}) {
        lua_getfield(L, -1, key);
        sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
      lua_rawgeti(L, LUA_REGISTRYINDEX, stockOnVertex_);
      if (lua_pcall(L, 0, 1, 0) != 0) return false;
      lua_pop(L, 1);
      lua_rawgeti(L, LUA_REGISTRYINDEX, stockTables_[1]);
      for (const char* key : kCorners) {
        lua_getfield(L, -1, key);
        sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
      }
      for (const char* key : kColours) {
        lua_getfield(L, -1, key);
        for (int entry = 1; entry <= 4; ++entry) {
          lua_rawgeti(L, -1, entry);
          sum += lua_tonumber(L, -1);
          lua_pop(L, 1);
        }
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
      benchmark::DoNotOptimize(sum);
    }
    return true;
  }

 private:
  void Run(const std::string& code) {
    lua_State* L = script_.GetLuaState();
    if (luaL_dostring(L, code.c_str()) != 0) {
      std::fprintf(stderr, "%s: %s\n", code.c_str(), lua_tostring(L, -1));
      items_.clear();
      lua_settop(L, 0);
    }
  }

  TBenchRenderer view_;
  TAssetManager assets_;
  std::shared_ptr<TTexture> picture_;
  TWindowScript script_;
  TWindowManager manager_;
  TScreen* root_ = new TScreen;
  TCountingAllocator allocator_{};
  std::vector<GameItem*> items_;
  std::vector<TVec2> positions_;
  std::vector<int> stockTables_;
  int stockOnDraw_ = LUA_NOREF;
  int stockOnVertex_ = LUA_NOREF;
};

// Runs the frame once untimed (textures bound, buffers grown), then timed, counting allocations.
template <class Frame>
void RunFrames(benchmark::State& state, TItemScene& scene, Frame&& frame) {
  if (!scene.Ready()) {
    state.SkipWithError("the scene could not be built");
    gFailed = true;
    return;
  }
  if (!frame()) {
    state.SkipWithError("a frame failed");
    gFailed = true;
    return;
  }
  gNewCount = 0;
  gLuaCount = 0;
  gCounting = true;
  for (auto _ : state) {
    if (!frame()) {
      gCounting = false;
      state.SkipWithError("a frame failed");
      gFailed = true;
      return;
    }
  }
  gCounting = false;
  const double frames = static_cast<double>(state.iterations());
  state.counters["new/frame"] = static_cast<double>(gNewCount.load()) / frames;
  state.counters["lua allocs/frame"] = static_cast<double>(gLuaCount.load()) / frames;
}

void BM_ItemsWithHandlers(benchmark::State& state) {
  TItemScene scene(true);
  RunFrames(state, scene, [&] {
    scene.DrawItems();
    return true;
  });
}

void BM_ItemsWithoutHandlers(benchmark::State& state) {
  TItemScene scene(false);
  RunFrames(state, scene, [&] {
    scene.DrawItems();
    return true;
  });
}

void BM_PlainSprites(benchmark::State& state) {
  TItemScene scene(false);
  RunFrames(state, scene, [&] {
    scene.DrawSprites();
    return true;
  });
}

void BM_HandlersThroughTheGame(benchmark::State& state) {
  TItemScene scene(true);
  RunFrames(state, scene, [&] {
    scene.CallHandlersThroughTheGame();
    return true;
  });
}

void BM_HandlersThroughStockLua(benchmark::State& state) {
  TItemScene scene(true);
  scene.PrepareStockCalls();
  RunFrames(state, scene, [&] { return scene.CallHandlersStock(); });
}

void Timing(benchmark::internal::Benchmark* benchmark) { benchmark->MinTime(0.3)->Unit(benchmark::kMicrosecond); }

}  // namespace

BENCHMARK(BM_ItemsWithHandlers)->Apply(Timing);
BENCHMARK(BM_ItemsWithoutHandlers)->Apply(Timing);
BENCHMARK(BM_PlainSprites)->Apply(Timing);
BENCHMARK(BM_HandlersThroughTheGame)->Apply(Timing);
BENCHMARK(BM_HandlersThroughStockLua)->Apply(Timing);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (gFailed) return 1;
  const auto ratio = [&](const char* a, const char* b) {
    const double denominator = reporter.MedianSeconds(b);
    return denominator > 0.0 ? reporter.MedianSeconds(a) / denominator : 0.0;
  };
  std::printf("200 items with OnDraw and OnVertex / the same pictures as plain sprites: %.2f x the time\n",
              ratio("BM_ItemsWithHandlers", "BM_PlainSprites"));
  std::printf("200 items with handlers / without: %.2f x the time\n",
              ratio("BM_ItemsWithHandlers", "BM_ItemsWithoutHandlers"));
  std::printf("the handlers' Lua work through the game / through stock lua_pcall: %.2f x the time\n",
              ratio("BM_HandlersThroughTheGame", "BM_HandlersThroughStockLua"));
  return 0;
}
