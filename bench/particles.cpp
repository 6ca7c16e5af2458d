// 10,000 live particles of a small effect: the anim stream (13 ops: a damped velocity moving the
// position) run by the particle interpreter, beside the same update written directly in C++ over the
// same records and live list; spawning the pool full; and drawing the particles as quads at
// 1024 x 768 on the software device. Reports the update cost per particle and its ratio to C++.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/bench_renderer.h"
#include "bench/median_reporter.h"
#include "core/base/math/vec.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace {

using namespace TS50;

constexpr int kParticles = 10000;
constexpr int kElapsedMs = 16;

constexpr const char* kEffect = R"(
RequireVelocity()
SetNumParticles(10000)
pPosition:Init(fRange(Vec2(0, 0), Vec2(1024, 768)))
pVelocity:Init(f2dRadius(100))
pVelocity:Anim(pVelocity * 0.99)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
)";

std::unique_ptr<TLuaParticleSystem> FullSystem() {
  auto system = std::make_unique<TLuaParticleSystem>();
  TLuaParticleSystem::SeedParticleRandom(42);
  system->Load(kEffect);
  system->CreateParticles(kParticles);
  return system;
}

void BM_InterpretedUpdate(benchmark::State& state) {
  auto system = FullSystem();
  for (auto _ : state) system->RunAnimStream(kElapsedMs);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_InterpretedUpdate);

// The same two statements over the same records, walking the same live list.
void BM_DirectUpdate(benchmark::State& state) {
  auto system = FullSystem();
  const int velocity = T2dParticleRenderer::kMemberFloats;
  for (auto _ : state) {
    const float seconds = static_cast<float>(kElapsedMs) / 1000.0f;
    for (float* particle : system->GetCollection().GetLiveList()) {
      particle[velocity] *= 0.99f;
      particle[velocity + 1] *= 0.99f;
      particle[0] += particle[velocity] * seconds;
      particle[1] += particle[velocity + 1] * seconds;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_DirectUpdate);

void BM_SpawnFullPool(benchmark::State& state) {
  auto system = FullSystem();
  for (auto _ : state) {
    state.PauseTiming();
    system->Load("SetNumParticles(10000)");
    state.ResumeTiming();
    system->CreateParticles(kParticles);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_SpawnFullPool);

void BM_Draw(benchmark::State& state) {
  TBenchRenderer view(1024, 768);
  TRenderer* renderer = view.renderer;
  {
    auto system = FullSystem();
    system->GetRenderer()->SetTexture(TTexture::Create(4, 4, true, kTextureDefault));
    const TVec3 origin(0.0f, 0.0f, 0.1f);
    for (auto _ : state) {
      if (renderer->BeginDraw() && renderer->Begin2d()) {
        system->Draw(&origin);
        renderer->End2d();
        renderer->EndDraw();
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double interpreted = reporter.MedianSeconds("BM_InterpretedUpdate");
  const double direct = reporter.MedianSeconds("BM_DirectUpdate");
  if (interpreted == 0.0 || direct == 0.0) {
    std::printf("particle update: not measured\n");
    return 0;
  }
  const double ratio = interpreted / direct;
  std::printf("particle update of %d particles, 13 ops: interpreter %.1f ns a particle, C++ %.1f ns (x%.2f)\n",
              kParticles, interpreted * 1e9 / kParticles, direct * 1e9 / kParticles, ratio);
  std::printf("goal interpreter within x3.00 of C++: x%.2f, %s\n", ratio, ratio <= 3.0 ? "met" : "not met");
  return 0;
}
