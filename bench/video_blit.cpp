// 2D drawing into a 1024 x 768 target: the software device (one thread) against SDL2's software
// renderer and pixman, with plain copies and fills of the same rows as the limit. Four operations:
// 64 x 64 sprites blended 1:1, the same sprites scaled to 96 x 96 with bilinear filtering, opaque
// 64 x 64 solid fills and Gouraud-shaded triangles.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace {

using namespace TS50::video;

constexpr int kTargetWidth = 1024;
constexpr int kTargetHeight = 768;
constexpr int kSide = 64;        // sprites, fills and the legs of the triangles
constexpr int kScaledSide = 96;  // the scaled sprites
constexpr int kItemsPerFrame = 1000;

enum class Operation { kBlit, kScaled, kFill, kGouraud };

int DrawnSide(Operation operation) { return operation == Operation::kScaled ? kScaledSide : kSide; }

double PixelsPerFrame(Operation operation) {
  const double side = DrawnSide(operation);
  const double perItem = operation == Operation::kGouraud ? side * side / 2.0 : side * side;
  return perItem * kItemsPerFrame;
}

constexpr std::uint32_t kFillColor = 0xFF3080C0;
constexpr std::uint32_t kClearColor = 0xFF336699;

// A texture with every kind of alpha: opaque, transparent and graded texels.
std::vector<std::uint32_t> MakeTexels() {
  std::vector<std::uint32_t> texels(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::uint32_t alpha = static_cast<std::uint32_t>((x * 8 + y * 4) & 0xFF);
      texels[y * kSide + x] =
          (alpha << 24) | (static_cast<std::uint32_t>(x * 4) << 16) | (static_cast<std::uint32_t>(y * 4) << 8) | 0x40;
    }
  }
  return texels;
}

// pixman blends premultiplied colours.
std::vector<std::uint32_t> Premultiplied(std::vector<std::uint32_t> texels) {
  for (std::uint32_t& texel : texels) {
    const std::uint32_t alpha = texel >> 24;
    std::uint32_t out = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) out |= (((texel >> shift) & 0xFF) * alpha + 127) / 255 << shift;
    texel = out;
  }
  return texels;
}

struct Placement {
  int x;
  int y;
};

std::vector<Placement> MakePlacements(Operation operation) {
  const int side = DrawnSide(operation);
  std::mt19937 random(42);
  std::uniform_int_distribution<int> column(0, kTargetWidth - side);
  std::uniform_int_distribution<int> row(0, kTargetHeight - side);
  std::vector<Placement> placements(kItemsPerFrame);
  for (Placement& p : placements) p = Placement{column(random), row(random)};
  return placements;
}

struct SpriteVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};

struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
};

// The software device on one thread, set up as the renderer draws 2D: the half-pixel orthographic
// projection, texture x vertex colour, normal blending with an alpha test at 1, clamped addressing.
class DeviceContender {
 public:
  explicit DeviceContender(Operation operation) : operation_(operation) {
    SoftwareDeviceOptions options;
    options.width = kTargetWidth;
    options.height = kTargetHeight;
    options.adapter.rasterThreads = 1;
    device_ = CreateSoftwareDevice(options);
    D3DMATRIX projection{};
    projection.m[0][0] = 2.0f / kTargetWidth;
    projection.m[1][1] = -2.0f / kTargetHeight;
    projection.m[2][2] = 1.0f;
    projection.m[3][0] = -(kTargetWidth + 1.0f) / kTargetWidth;
    projection.m[3][1] = (kTargetHeight + 1.0f) / kTargetHeight;
    projection.m[3][3] = 1.0f;
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_CLIPPING, 0);
    if (operation == Operation::kBlit || operation == Operation::kScaled) {
      SetUpSprites();
    } else {
      SetUpColors();
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColor, 1.0f, 0);
  }

  ~DeviceContender() {
    device_->SetTexture(0, nullptr);
    if (texture_ != nullptr) texture_->Release();
    device_->Release();
  }

  void DrawFrame() {
    device_->BeginScene();
    if (!spriteVertices_.empty()) {
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kItemsPerFrame * 2, spriteVertices_.data(), sizeof(SpriteVertex));
    } else {
      const UINT triangles = operation_ == Operation::kFill ? kItemsPerFrame * 2 : kItemsPerFrame;
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, colorVertices_.data(), sizeof(ColorVertex));
    }
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Sprites and fills must all have taken the 2D path.
  bool StayedOnFastPath() { return operation_ == Operation::kGouraud || device_->GetRasterStatistics().generalTriangles == 0; }

 private:
  void SetUpSprites() {
    device_->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr);
    D3DLOCKED_RECT locked;
    texture_->LockRect(0, &locked, nullptr, 0);
    const std::vector<std::uint32_t> texels = MakeTexels();
    for (int y = 0; y < kSide; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kSide], kSide * 4);
    }
    texture_->UnlockRect(0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRS_ALPHAREF, 1);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    const DWORD filter = operation_ == Operation::kScaled ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetTexture(0, texture_);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const float side = static_cast<float>(DrawnSide(operation_));
    for (const Placement& p : MakePlacements(operation_)) {
      const float l = static_cast<float>(p.x), t = static_cast<float>(p.y), r = l + side, b = t + side;
      const SpriteVertex corners[4] = {{l, t, 0.1f, 0xFFFFFFFF, 0, 0},
                                       {r, t, 0.1f, 0xFFFFFFFF, 1, 0},
                                       {r, b, 0.1f, 0xFFFFFFFF, 1, 1},
                                       {l, b, 0.1f, 0xFFFFFFFF, 0, 1}};
      for (int index : {0, 1, 2, 0, 2, 3}) spriteVertices_.push_back(corners[index]);
    }
  }

  void SetUpColors() {
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    for (const Placement& p : MakePlacements(operation_)) {
      const float l = static_cast<float>(p.x), t = static_cast<float>(p.y), r = l + kSide, b = t + kSide;
      if (operation_ == Operation::kFill) {
        const ColorVertex corners[4] = {
            {l, t, 0.1f, kFillColor}, {r, t, 0.1f, kFillColor}, {r, b, 0.1f, kFillColor}, {l, b, 0.1f, kFillColor}};
        for (int index : {0, 1, 2, 0, 2, 3}) colorVertices_.push_back(corners[index]);
      } else {
        colorVertices_.push_back({l, t, 0.1f, 0xFFFF0000});
        colorVertices_.push_back({r, t, 0.1f, 0xFF00FF00});
        colorVertices_.push_back({l, b, 0.1f, 0xFF0000FF});
      }
    }
  }

  Operation operation_;
  SoftwareDevice* device_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  std::vector<SpriteVertex> spriteVertices_;
  std::vector<ColorVertex> colorVertices_;
};

void BM_Device(benchmark::State& state, Operation operation) {
  DeviceContender device(operation);
  for (auto _ : state) device.DrawFrame();
  if (!device.StayedOnFastPath()) state.SkipWithError("quads left the 2D path");
}

void BM_Sdl(benchmark::State& state, Operation operation) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kTargetWidth, kTargetHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
  if (renderer == nullptr || texture == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const std::vector<std::uint32_t> texels = MakeTexels();
  SDL_UpdateTexture(texture, nullptr, texels.data(), kSide * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, operation == Operation::kScaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const std::vector<Placement> placements = MakePlacements(operation);
  SDL_SetRenderDrawColor(renderer, 0x33, 0x66, 0x99, 0xFF);
  SDL_RenderClear(renderer);
  SDL_RenderFlush(renderer);

  const int side = DrawnSide(operation);
  std::vector<SDL_Rect> rects;
  std::vector<SDL_Vertex> triangles;
  for (const Placement& p : placements) {
    rects.push_back(SDL_Rect{p.x, p.y, side, side});
    const float l = static_cast<float>(p.x), t = static_cast<float>(p.y);
    triangles.push_back(SDL_Vertex{{l, t}, {0xFF, 0, 0, 0xFF}, {0, 0}});
    triangles.push_back(SDL_Vertex{{l + kSide, t}, {0, 0xFF, 0, 0xFF}, {0, 0}});
    triangles.push_back(SDL_Vertex{{l, t + kSide}, {0, 0, 0xFF, 0xFF}, {0, 0}});
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, (kFillColor >> 16) & 0xFF, (kFillColor >> 8) & 0xFF, kFillColor & 0xFF, 0xFF);
  for (auto _ : state) {
    switch (operation) {
      case Operation::kBlit:
      case Operation::kScaled:
        for (const SDL_Rect& rect : rects) SDL_RenderCopy(renderer, texture, nullptr, &rect);
        break;
      case Operation::kFill:
        SDL_RenderFillRects(renderer, rects.data(), static_cast<int>(rects.size()));
        break;
      case Operation::kGouraud:
        SDL_RenderGeometry(renderer, nullptr, triangles.data(), static_cast<int>(triangles.size()), nullptr, 0);
        break;
    }
    SDL_RenderFlush(renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

void BM_Pixman(benchmark::State& state, Operation operation) {
  std::vector<std::uint32_t> target(std::size_t{kTargetWidth} * kTargetHeight, kClearColor);
  std::vector<std::uint32_t> texels = Premultiplied(MakeTexels());
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight, target.data(), kTargetWidth * 4);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, texels.data(), kSide * 4);
  if (operation == Operation::kScaled) {
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double{kSide} / kScaledSide),
                                pixman_double_to_fixed(double{kSide} / kScaledSide));
    pixman_image_set_transform(source, &scale);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  }
  const int side = DrawnSide(operation);
  const std::vector<Placement> placements = MakePlacements(operation);
  std::vector<pixman_rectangle16_t> rects;
  for (const Placement& p : placements) {
    rects.push_back(pixman_rectangle16_t{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                         static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side)});
  }
  const pixman_color_t fill{static_cast<std::uint16_t>(((kFillColor >> 16) & 0xFF) * 257),
                            static_cast<std::uint16_t>(((kFillColor >> 8) & 0xFF) * 257),
                            static_cast<std::uint16_t>((kFillColor & 0xFF) * 257), 0xFFFF};
  for (auto _ : state) {
    if (operation == Operation::kFill) {
      pixman_image_fill_rectangles(PIXMAN_OP_SRC, destination, &fill, static_cast<int>(rects.size()), rects.data());
    } else {
      for (const Placement& p : placements) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, destination, 0, 0, 0, 0, p.x, p.y, side, side);
      }
    }
    benchmark::DoNotOptimize(target.data());
  }
  pixman_image_unref(source);
  pixman_image_unref(destination);
}

// The limit: the same rows copied (sprites) or filled (fills) with no per-pixel work.
void BM_Memory(benchmark::State& state, Operation operation) {
  std::vector<std::uint32_t> target(std::size_t{kTargetWidth} * kTargetHeight, kClearColor);
  const std::vector<std::uint32_t> texels = MakeTexels();
  const std::vector<Placement> placements = MakePlacements(operation);
  for (auto _ : state) {
    for (const Placement& p : placements) {
      std::uint32_t* row = target.data() + std::size_t(p.y) * kTargetWidth + p.x;
      for (int y = 0; y < kSide; ++y, row += kTargetWidth) {
        if (operation == Operation::kFill) {
          std::fill_n(row, kSide, kFillColor);
        } else {
          std::memcpy(row, &texels[std::size_t(y) * kSide], kSide * 4);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(target.data());
}

void Register(const char* name, void (*function)(benchmark::State&, Operation), Operation operation) {
  benchmark::RegisterBenchmark(name, function, operation)->MinTime(0.2)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register("BM_DeviceBlit", BM_Device, Operation::kBlit);
  Register("BM_SdlBlit", BM_Sdl, Operation::kBlit);
  Register("BM_PixmanBlit", BM_Pixman, Operation::kBlit);
  Register("BM_MemcpyBlit", BM_Memory, Operation::kBlit);
  Register("BM_DeviceScaled", BM_Device, Operation::kScaled);
  Register("BM_SdlScaled", BM_Sdl, Operation::kScaled);
  Register("BM_PixmanScaled", BM_Pixman, Operation::kScaled);
  Register("BM_DeviceFill", BM_Device, Operation::kFill);
  Register("BM_SdlFill", BM_Sdl, Operation::kFill);
  Register("BM_PixmanFill", BM_Pixman, Operation::kFill);
  Register("BM_MemsetFill", BM_Memory, Operation::kFill);
  Register("BM_DeviceGouraud", BM_Device, Operation::kGouraud);
  Register("BM_SdlGouraud", BM_Sdl, Operation::kGouraud);
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  struct Row {
    const char* title;
    Operation operation;
    const char* suffix;
    const char* target;  // the contender the goal compares with
    double goal;         // device rate / that contender's rate must reach this
  };
  const Row rows[] = {
      {"64x64 sprites, alpha over, 1:1", Operation::kBlit, "Blit", "Pixman", 1.0},
      {"64 -> 96 scaled, bilinear, alpha over", Operation::kScaled, "Scaled", "Pixman", 1.0 / 1.5},
      {"64x64 opaque solid fills", Operation::kFill, "Fill", "Pixman", 1.0},
      {"Gouraud triangles (legs of 64)", Operation::kGouraud, "Gouraud", "Sdl", 2.0},
  };
  for (const Row& row : rows) {
    const std::string suffix = row.suffix;
    auto rate = [&](const std::string& contender) {
      const double seconds = reporter.MedianSeconds("BM_" + contender + suffix);
      return seconds > 0.0 ? PixelsPerFrame(row.operation) / seconds / 1e9 : 0.0;
    };
    const double device = rate("Device");
    std::printf("%s (Gpixel/s): device %.2f", row.title, device);
    for (const char* contender : {"Sdl", "Pixman", "Memcpy", "Memset"}) {
      const double other = rate(contender);
      if (other > 0.0) std::printf(", %s %.2f (device x%.2f)", contender, other, device / other);
    }
    const double reference = rate(row.target);
    if (device == 0.0 || reference == 0.0) {
      std::printf(": not measured\n");
      continue;
    }
    const double ratio = device / reference;
    std::printf("; goal device/%s >= %.2f: %s\n", row.target, row.goal, ratio >= row.goal ? "holds" : "does not hold");
  }
  return 0;
}
