// Textured 32 x 32 sprites at whole-pixel positions, 1,000, 10,000 and 50,000 a frame at 1024 x 768 on
// the software device: drawn one by one through TTexture::Draw (the renderer front end, batching and
// back end, which sets a linear filter) with one drawing thread, four and one per core, beside pixman
// compositing the same sprites and beside the same quads sent to the device directly as one list, on
// one thread and on one per core.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bench/bench_renderer.h"
#include "bench/median_reporter.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/surface_texture.h"
#include "core/render/texture_data.h"
#include "core/render/vertex_helpers.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace {

using namespace TS50;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSide = 32;
constexpr int kSpriteCounts[] = {1000, 10000, 50000};

int AllThreads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

std::uint32_t SpriteTexel(int x, int y) {
  return uint32_t((x * 8 + y * 4) & 0xFF) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x40;
}

// Sprite centres at whole pixels: with an even side the corners land on whole pixels too.
std::vector<TVec2> MakePositions(int count) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> column(kSide / 2, kWidth - kSide / 2);
  std::uniform_int_distribution<int> row(kSide / 2, kHeight - kSide / 2);
  std::vector<TVec2> positions;
  for (int i = 0; i < count; ++i) positions.emplace_back(static_cast<float>(column(random)), static_cast<float>(row(random)));
  return positions;
}

// A renderer over a software device drawing on the given number of threads, set up as the application
// shell sets it up, and one sprite texture with graded alpha.
struct TScene {
  explicit TScene(int threads) : view(kWidth, kHeight, static_cast<unsigned>(threads)) {
    texture = TTexture::Create(kSide, kSide, true, kTextureDefault);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (texture && texture->Lock(&pixels, &pitch, kLockReadWrite)) {
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels[y * pitch + x] = SpriteTexel(x, y);
      texture->Unlock();
    }
  }

  void Present() { device->Present(nullptr, nullptr, nullptr, nullptr); }

  TBenchRenderer view;
  video::SoftwareDevice* device = view.device;
  TRenderer* renderer = view.renderer;
  std::shared_ptr<TTexture> texture;
};

void ReportFrames(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: sprites, drawing threads.
void BM_TextureDraw(benchmark::State& state) {
  TScene scene(static_cast<int>(state.range(1)));
  if (!scene.texture) {
    state.SkipWithError("no texture");
    return;
  }
  const std::vector<TVec2> positions = MakePositions(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.renderer->BeginDraw();
    scene.renderer->Begin2d();
    for (const TVec2& position : positions) scene.texture->Draw(TDrawParams(position, 1.0f, 1.0f, 0));
    scene.renderer->End2d();
    scene.renderer->EndDraw(false);
    scene.Present();
  }
  ReportFrames(state);
}

// The quads TTexture::Draw builds, as one list, in the device state the renderer leaves behind: the
// device alone, without the renderer's front end. Arguments: sprites, drawing threads.
void BM_DeviceDirect(benchmark::State& state) {
  TScene scene(static_cast<int>(state.range(1)));
  if (!scene.texture) {
    state.SkipWithError("no texture");
    return;
  }
  const std::vector<TVec2> positions = MakePositions(static_cast<int>(state.range(0)));
  std::vector<TColorVertex> vertices;
  const TVec2 uvRect[2] = {TVec2(0.0f, 0.0f), TVec2(1.0f, 1.0f)};
  for (const TVec2& position : positions) {
    const float half = kSide / 2.0f;
    const TVec2 corners[4] = {position + TVec2(-half, -half), position + TVec2(half, -half),
                              position + TVec2(half, half), position + TVec2(-half, half)};
    TColorVertex quad[4];
    BuildQuad(quad, corners, uvRect, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int index : {0, 1, 2, 0, 2, 3}) vertices.push_back(quad[index]);
  }
  // One frame through the renderer puts the device into its 2D state.
  scene.renderer->BeginDraw();
  scene.renderer->Begin2d();
  scene.texture->Draw(TDrawParams(positions[0], 1.0f, 1.0f, 0));
  scene.renderer->End2d();
  scene.renderer->EndDraw(false);
  scene.device->SetTexture(0, scene.texture->GetData()->GetDeviceTexture());
  scene.device->SetFVF(video::D3DFVF_XYZ | video::D3DFVF_DIFFUSE | video::D3DFVF_TEX1);
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.device->DrawPrimitiveUP(video::D3DPT_TRIANGLELIST, static_cast<video::UINT>(positions.size() * 2),
                                  vertices.data(), sizeof(TColorVertex));
    scene.device->EndScene();
    scene.Present();
  }
  ReportFrames(state);
}

// pixman compositing the same sprites (premultiplied) over a 1024 x 768 image. Arguments: sprites.
void BM_Pixman(benchmark::State& state) {
  std::vector<std::uint32_t> target(std::size_t{kWidth} * kHeight, 0xFF336699);
  std::vector<std::uint32_t> texels(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::uint32_t texel = SpriteTexel(x, y), alpha = texel >> 24;
      std::uint32_t premultiplied = alpha << 24;
      for (int shift = 0; shift < 24; shift += 8) premultiplied |= (((texel >> shift) & 0xFF) * alpha + 127) / 255 << shift;
      texels[y * kSide + x] = premultiplied;
    }
  }
  pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, texels.data(), kSide * 4);
  const std::vector<TVec2> positions = MakePositions(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const TVec2& p : positions) {
      pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0,
                               static_cast<int>(p.x) - kSide / 2, static_cast<int>(p.y) - kSide / 2, kSide, kSide);
    }
    benchmark::DoNotOptimize(target.data());
  }
  pixman_image_unref(source);
  pixman_image_unref(destination);
  ReportFrames(state);
}

std::vector<int> ThreadCounts() {
  std::vector<int> counts{1, 4, AllThreads()};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  return counts;
}

void Timing(benchmark::internal::Benchmark* benchmark) {
  benchmark->MinTime(0.3)->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
  for (int sprites : kSpriteCounts) {
    for (int threads : ThreadCounts()) {
      benchmark::RegisterBenchmark("BM_TextureDraw", BM_TextureDraw)->Args({sprites, threads})->Apply(Timing);
    }
    for (int threads : {1, AllThreads()}) {
      benchmark::RegisterBenchmark("BM_DeviceDirect", BM_DeviceDirect)->Args({sprites, threads})->Apply(Timing);
    }
    benchmark::RegisterBenchmark("BM_Pixman", BM_Pixman)->Args({sprites})->Apply(Timing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto fps = [&](const std::string& name) {
    const double seconds = reporter.MedianSeconds(name);
    return seconds > 0.0 ? 1.0 / seconds : 0.0;
  };
  const int all = AllThreads();
  const std::string allCount = std::to_string(all);
  for (int sprites : kSpriteCounts) {
    const std::string count = std::to_string(sprites);
    const double one = fps("BM_TextureDraw/" + count + "/1");
    const double four = fps("BM_TextureDraw/" + count + "/4");
    const double every = fps("BM_TextureDraw/" + count + "/" + allCount);
    const double pixman = fps("BM_Pixman/" + count);
    const double direct = fps("BM_DeviceDirect/" + count + "/1");
    const double directAll = fps("BM_DeviceDirect/" + count + "/" + allCount);
    if (one == 0.0 || pixman == 0.0) {
      std::printf("%d sprites of %dx%d at %dx%d: not measured\n", sprites, kSide, kSide, kWidth, kHeight);
      continue;
    }
    std::printf("%d sprites of %dx%d at %dx%d through TTexture::Draw: 1 thread %.1f fps, 4 threads %.1f fps (x%.2f), "
                "%d threads %.1f fps (x%.2f); pixman %.1f fps; device directly: 1 thread %.1f fps, %d threads %.1f fps\n",
                sprites, kSide, kSide, kWidth, kHeight, one, four, four / one, all, every, every / one, pixman, direct,
                all, directAll);
  }
  auto ratio = [](double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; };
  const double pixman = fps("BM_Pixman/10000");
  const double direct = fps("BM_DeviceDirect/10000/1");
  PrintGoal("10,000 sprites 32x32 at whole pixels (renderer's linear filter), device on 1 thread over pixman",
            ratio(direct, pixman), 1.0);
  PrintGoal("10,000 sprites, device on all " + allCount + " cores over 1 thread",
            ratio(fps("BM_DeviceDirect/10000/" + allCount), direct), 4.0);
  // The renderer's own front end (TTexture::Draw per sprite, batching) runs on the calling thread before
  // the device sees a vertex: these figures include it.
  const double one = fps("BM_TextureDraw/10000/1");
  std::printf("through TTexture::Draw (renderer front end included): 1 thread over pixman x%.2f, %s threads over 1 "
              "x%.2f, 4 threads over 1 x%.2f\n",
              ratio(one, pixman), allCount.c_str(), ratio(fps("BM_TextureDraw/10000/" + allCount), one),
              ratio(fps("BM_TextureDraw/10000/4"), one));
  return 0;
}
