// Alpha-blended 32 x 32 textured quads into an 800 x 600 target: the software device against SDL2's
// software renderer, point-sampled at integer positions and bilinear at fractional ones.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace {

using namespace TS50::video;

constexpr int kTargetWidth = 800;
constexpr int kTargetHeight = 600;
constexpr int kQuadSide = 32;
constexpr int kQuadsPerFrame = 2000;
constexpr double kPixelsPerFrame = double{kQuadsPerFrame} * kQuadSide * kQuadSide;

// A texture with every kind of alpha: opaque, transparent and graded texels.
std::vector<std::uint32_t> MakeTexels() {
  std::vector<std::uint32_t> texels(kQuadSide * kQuadSide);
  for (int y = 0; y < kQuadSide; ++y) {
    for (int x = 0; x < kQuadSide; ++x) {
      const std::uint32_t alpha = static_cast<std::uint32_t>((x * 8 + y * 4) & 0xFF);
      texels[y * kQuadSide + x] =
          (alpha << 24) | (static_cast<std::uint32_t>(x * 8) << 16) | (static_cast<std::uint32_t>(y * 8) << 8) | 0x40;
    }
  }
  return texels;
}

struct Placement {
  float x;
  float y;
};

std::vector<Placement> MakePlacements(bool fractional) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> column(0, kTargetWidth - kQuadSide - 1);
  std::uniform_int_distribution<int> row(0, kTargetHeight - kQuadSide - 1);
  std::uniform_real_distribution<float> fraction(0.05f, 0.95f);
  std::vector<Placement> placements(kQuadsPerFrame);
  for (Placement& p : placements) {
    p.x = static_cast<float>(column(random)) + (fractional ? fraction(random) : 0.0f);
    p.y = static_cast<float>(row(random)) + (fractional ? fraction(random) : 0.0f);
  }
  return placements;
}

struct SpriteVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};

// The software device set up as the renderer draws 2D: sprites through the half-pixel orthographic
// projection, texture x vertex colour, normal blending, alpha test at 1, clamped addressing.
void DrawWithDevice(benchmark::State& state, bool bilinear) {
  SoftwareDeviceOptions options;
  options.width = kTargetWidth;
  options.height = kTargetHeight;
  SoftwareDevice* device = CreateSoftwareDevice(options);
  IDirect3DTexture9* texture = nullptr;
  device->CreateTexture(kQuadSide, kQuadSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
  D3DLOCKED_RECT locked;
  texture->LockRect(0, &locked, nullptr, 0);
  const std::vector<std::uint32_t> texels = MakeTexels();
  for (int y = 0; y < kQuadSide; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kQuadSide], kQuadSide * 4);
  }
  texture->UnlockRect(0);

  D3DMATRIX projection{};
  projection.m[0][0] = 2.0f / kTargetWidth;
  projection.m[1][1] = -2.0f / kTargetHeight;
  projection.m[2][2] = 1.0f;
  projection.m[3][0] = -(kTargetWidth + 1.0f) / kTargetWidth;
  projection.m[3][1] = (kTargetHeight + 1.0f) / kTargetHeight;
  projection.m[3][3] = 1.0f;
  device->SetTransform(D3DTS_PROJECTION, &projection);
  device->SetRenderState(D3DRS_LIGHTING, 0);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_CLIPPING, 0);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device->SetRenderState(D3DRS_ALPHAREF, 1);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  const DWORD filter = bilinear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  device->SetTexture(0, texture);
  device->SetFVF(0x142);

  std::vector<SpriteVertex> vertices;
  for (const Placement& p : MakePlacements(bilinear)) {
    const float l = p.x, t = p.y, r = p.x + kQuadSide, b = p.y + kQuadSide;
    const SpriteVertex corners[4] = {{l, t, 0.1f, 0xFFFFFFFF, 0, 0},
                                     {r, t, 0.1f, 0xFFFFFFFF, 1, 0},
                                     {r, b, 0.1f, 0xFFFFFFFF, 1, 1},
                                     {l, b, 0.1f, 0xFFFFFFFF, 0, 1}};
    for (int index : {0, 1, 2, 0, 2, 3}) vertices.push_back(corners[index]);
  }
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  for (auto _ : state) {
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuadsPerFrame * 2, vertices.data(), sizeof(SpriteVertex));
    device->EndScene();
  }
  if (device->GetRasterStatistics().generalTriangles != 0) state.SkipWithError("quads left the 2D path");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixelsPerFrame));
  device->SetTexture(0, nullptr);
  texture->Release();
  device->Release();
}

void DrawWithSdl(benchmark::State& state, bool bilinear) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kTargetWidth, kTargetHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kQuadSide, kQuadSide);
  if (renderer == nullptr || texture == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const std::vector<std::uint32_t> texels = MakeTexels();
  SDL_UpdateTexture(texture, nullptr, texels.data(), kQuadSide * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const std::vector<Placement> placements = MakePlacements(bilinear);
  SDL_SetRenderDrawColor(renderer, 0x33, 0x66, 0x99, 0xFF);
  SDL_RenderClear(renderer);
  SDL_RenderFlush(renderer);
  for (auto _ : state) {
    for (const Placement& p : placements) {
      const SDL_FRect rect{p.x, p.y, static_cast<float>(kQuadSide), static_cast<float>(kQuadSide)};
      SDL_RenderCopyF(renderer, texture, nullptr, &rect);
    }
    SDL_RenderFlush(renderer);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPixelsPerFrame));
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

void BM_DevicePoint(benchmark::State& state) { DrawWithDevice(state, false); }
void BM_SdlPoint(benchmark::State& state) { DrawWithSdl(state, false); }
void BM_DeviceBilinear(benchmark::State& state) { DrawWithDevice(state, true); }
void BM_SdlBilinear(benchmark::State& state) { DrawWithSdl(state, true); }

// Several short repetitions each; the ratios compare medians, which a busy machine disturbs least.
BENCHMARK(BM_DevicePoint)->MinTime(0.1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlPoint)->MinTime(0.1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceBilinear)->MinTime(0.1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlBilinear)->MinTime(0.1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Prints the usual table and keeps the median pixel rate of each benchmark's repetitions.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0 &&
          run.real_accumulated_time > 0.0) {
        samples_[run.run_name.function_name].push_back(kPixelsPerFrame * static_cast<double>(run.iterations) /
                                                       run.real_accumulated_time);
      }
    }
  }

  // The median rate in pixels per second, or 0 when the benchmark did not run.
  double MedianRate(const std::string& name) {
    std::vector<double>& rates = samples_[name];
    if (rates.empty()) return 0.0;
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char* name, const char* ours, const char* theirs) {
    const double a = reporter.MedianRate(ours);
    const double b = reporter.MedianRate(theirs);
    if (a == 0.0 || b == 0.0) {
      std::printf("%s: not measured\n", name);
      return;
    }
    std::printf("%s: software device %.2f Gpixel/s, SDL2 software renderer %.2f Gpixel/s, ratio %.2f\n", name, a / 1e9,
                b / 1e9, a / b);
  };
  ratio("point, integer positions", "BM_DevicePoint", "BM_SdlPoint");
  ratio("bilinear, fractional positions", "BM_DeviceBilinear", "BM_SdlBilinear");
  return 0;
}
