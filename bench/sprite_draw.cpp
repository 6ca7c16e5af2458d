// 10,000 textured 32 x 32 sprites a frame at 1024 x 768 on the software device: drawn one by one
// through TTexture::Draw (the renderer front end, batching and back end), against the same quads
// sent to the device directly as one triangle list. The ratio is the front end's overhead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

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
constexpr int kSprites = 10000;

class TBenchHost : public TRenderHost {
 public:
  video::IDirect3DDevice9* device = nullptr;
  video::IDirect3D9* direct3d = nullptr;
  video::IDirect3DDevice9* GetDevice() override { return device; }
  video::IDirect3D9* GetDirect3D() override { return direct3d; }
  TRect GetRootWindowRect() override { return TRect(0, 0, kWidth, kHeight); }
};

// A renderer over a software device, set up as the application shell sets it up, and one sprite
// texture with graded alpha.
struct TScene {
  TScene() {
    video::SoftwareDeviceOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.backBufferFormat = video::D3DFMT_A8R8G8B8;
    device = video::CreateSoftwareDevice(options);
    device->GetDirect3D(&host.direct3d);
    host.device = device;
    TRenderHost::Install(&host);
    TDxTextureData::SelectTextureFormats(0, video::D3DDEVTYPE_HAL, video::D3DFMT_X8R8G8B8);
    renderer = TRenderer::GetInstance();
    renderer->GetBackEnd().SetTargetSize(kWidth, kHeight);
    renderer->SetOption("initcache", "1");
    renderer->SetOption("width", TString::Format("%d", kWidth));
    renderer->SetOption("height", TString::Format("%d", kHeight));
    renderer->SetViewport(TRect(0, 0, kWidth, kHeight));
    renderer->PushClipRect(TRect(0, 0, kWidth, kHeight));

    texture = TTexture::Create(kSide, kSide, true, kTextureDefault);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (texture && texture->Lock(&pixels, &pitch, kLockReadWrite)) {
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          pixels[y * pitch + x] = uint32_t((x * 8 + y * 4) & 0xFF) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 0x40;
      texture->Unlock();
    }

    std::mt19937 random(42);
    std::uniform_int_distribution<int> column(kSide / 2, kWidth - kSide / 2);
    std::uniform_int_distribution<int> row(kSide / 2, kHeight - kSide / 2);
    for (int i = 0; i < kSprites; ++i) positions.emplace_back(static_cast<float>(column(random)), static_cast<float>(row(random)));
  }

  ~TScene() {
    texture.reset();
    TRenderer::DestroyInstance();
    TRenderHost::Install(nullptr);
    host.direct3d->Release();
    device->Release();
  }

  TBenchHost host;
  video::SoftwareDevice* device = nullptr;
  TRenderer* renderer = nullptr;
  std::shared_ptr<TTexture> texture;
  std::vector<TVec2> positions;
};

TScene* gScene = nullptr;

void ReportFrames(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TextureDraw(benchmark::State& state) {
  TScene& scene = *gScene;
  if (!scene.texture) {
    state.SkipWithError("no texture");
    return;
  }
  for (auto _ : state) {
    scene.renderer->BeginDraw();
    scene.renderer->Begin2d();
    for (const TVec2& position : scene.positions) scene.texture->Draw(TDrawParams(position, 1.0f, 1.0f, 0));
    scene.renderer->End2d();
    scene.renderer->EndDraw(false);
  }
  ReportFrames(state);
}

// The quads TTexture::Draw builds, as one list, in the device state the renderer leaves behind.
void BM_DeviceDirect(benchmark::State& state) {
  TScene& scene = *gScene;
  if (!scene.texture) {
    state.SkipWithError("no texture");
    return;
  }
  std::vector<TColorVertex> vertices;
  const TVec2 uvRect[2] = {TVec2(0.0f, 0.0f), TVec2(1.0f, 1.0f)};
  for (const TVec2& position : scene.positions) {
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
  scene.texture->Draw(TDrawParams(scene.positions[0], 1.0f, 1.0f, 0));
  scene.renderer->End2d();
  scene.renderer->EndDraw(false);
  scene.device->SetTexture(0, scene.texture->GetData()->GetDeviceTexture());
  scene.device->SetFVF(video::D3DFVF_XYZ | video::D3DFVF_DIFFUSE | video::D3DFVF_TEX1);
  for (auto _ : state) {
    scene.device->BeginScene();
    scene.device->DrawPrimitiveUP(video::D3DPT_TRIANGLELIST, kSprites * 2, vertices.data(), sizeof(TColorVertex));
    scene.device->EndScene();
  }
  ReportFrames(state);
}

BENCHMARK(BM_TextureDraw)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceDirect)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  {
    TScene scene;
    gScene = &scene;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gScene = nullptr;
  }
  benchmark::Shutdown();
  const double front = reporter.MedianSeconds("BM_TextureDraw");
  const double direct = reporter.MedianSeconds("BM_DeviceDirect");
  if (front == 0.0 || direct == 0.0) {
    std::printf("%d sprites at %dx%d: not measured\n", kSprites, kWidth, kHeight);
    return 0;
  }
  std::printf("%d sprites of %dx%d at %dx%d: TTexture::Draw %.1f fps, device directly %.1f fps, front end overhead x%.3f\n",
              kSprites, kSide, kSide, kWidth, kHeight, 1.0 / front, 1.0 / direct, front / direct);
  return 0;
}
