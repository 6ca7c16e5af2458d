// 2D drawing into a 1024 x 768 target: the software device (one thread, and one per core) against
// SDL2's software renderer and pixman, with plain copies and fills of the same rows as the limit. Five
// operations: 64 x 64 sprites blended 1:1, the same sprites scaled to 96 x 96 with bilinear filtering,
// opaque and half-transparent 64 x 64 solid fills, and Gouraud-shaded triangles.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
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

// The first two values draw textured quads, the other three plain coloured vertices. Each
// contender branches on this value, so a new operation needs a case in each of them as well as in
// the tables in main.
enum class Operation { kBlit, kScaled, kFill, kBlendFill, kGouraud };

// 1,000 sprites or rectangles a frame, or 2,000 triangles.
int ItemsPerFrame(Operation operation) { return operation == Operation::kGouraud ? 2000 : 1000; }

// Placement ranges and quad sizes both come from here, so a scaled sprite is kept inside the
// target by its drawn 96 pixels, not by the 64 of its texture.
int DrawnSide(Operation operation) { return operation == Operation::kScaled ? kScaledSide : kSide; }

bool IsFill(Operation operation) { return operation == Operation::kFill || operation == Operation::kBlendFill; }

// A nominal count: overlapping items count in full, and so do transparent texels. Blits give 64 *
// 64 * 1,000 = 4,096,000 pixels, scaled sprites 96 * 96 * 1,000 = 9,216,000, and triangles, at
// half a square each, 2,048 * 2,000 = 4,096,000.
double PixelsPerFrame(Operation operation) {
  const double side = DrawnSide(operation);
  const double perItem = operation == Operation::kGouraud ? side * side / 2.0 : side * side;
  return perItem * ItemsPerFrame(operation);
}

// hardware_concurrency may return 0 when the count is unknown; the lower bound of 1 keeps that
// from reaching the device as a thread count.
int AllThreads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// Opaque, or half transparent for the blended fills.
std::uint32_t FillColor(Operation operation) {
  return operation == Operation::kBlendFill ? 0x803080C0 : 0xFF3080C0;
}
// BM_Sdl spells the same colour out channel by channel, so a change here has to be repeated there.
constexpr std::uint32_t kClearColor = 0xFF336699;

// A texture with every kind of alpha: opaque, transparent and graded texels.
std::vector<std::uint32_t> MakeTexels() {
  std::vector<std::uint32_t> texels(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // The mask wraps the gradient inside a row: at y = 0, alpha is 248 at x = 31 and 0 again at
      // x = 32. The colour channels need no mask, since 63 * 4 = 252 still fits a byte.
      const std::uint32_t alpha = static_cast<std::uint32_t>((x * 8 + y * 4) & 0xFF);
      texels[y * kSide + x] =
          (alpha << 24) | (static_cast<std::uint32_t>(x * 4) << 16) | (static_cast<std::uint32_t>(y * 4) << 8) | 0x40;
    }
  }
  return texels;
}

// pixman blends premultiplied colours.
std::vector<std::uint32_t> Premultiplied(std::vector<std::uint32_t> texels) {
  // The vector was taken by value, so the caller's straight-alpha texels stay as they are.
  for (std::uint32_t& texel : texels) {
    const std::uint32_t alpha = texel >> 24;
    std::uint32_t out = alpha << 24;
    // Adding 127 before dividing by 255 rounds to nearest: a channel of 64 at alpha 128 gives
    // (8192 + 127) / 255 = 32. Alpha 255 leaves a channel unchanged and alpha 0 clears it.
    for (int shift = 0; shift < 24; shift += 8) out |= (((texel >> shift) & 0xFF) * alpha + 127) / 255 << shift;
    texel = out;
  }
  return texels;
}

struct Placement {
  int x;
  int y;
};

// The fixed seed gives every contender the same positions for the same operation, so they draw the
// same overlaps. Both bounds are inclusive: a 64-pixel item starts at 960 at the latest and ends
// exactly at the right edge. BM_Memory writes its rows without bounds checks and depends on this.
std::vector<Placement> MakePlacements(Operation operation) {
  const int side = DrawnSide(operation);
  std::mt19937 random(42);
  std::uniform_int_distribution<int> column(0, kTargetWidth - side);
  std::uniform_int_distribution<int> row(0, kTargetHeight - side);
  std::vector<Placement> placements(static_cast<std::size_t>(ItemsPerFrame(operation)));
  // Braces evaluate their elements left to right, so the column is always drawn before the row; a
  // parenthesised call would not promise that order.
  for (Placement& p : placements) p = Placement{column(random), row(random)};
  return placements;
}

// The field order and the 24-byte size follow the vertex format set in SetUpSprites: position,
// diffuse colour, one texture coordinate pair. Changing one without the other makes the device
// misread the vertices.
struct SpriteVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};

// The same layout without texture coordinates, 16 bytes, matching the format set in SetUpColors.
struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
};

// The software device on the given number of drawing threads, set up as the renderer draws 2D: the
// half-pixel orthographic projection, texture x vertex colour, normal blending with an alpha test at 1,
// clamped addressing.
class DeviceContender {
 public:
  DeviceContender(Operation operation, int threads) : operation_(operation) {
    SoftwareDeviceOptions options;
    options.width = kTargetWidth;
    options.height = kTargetHeight;
    // The thread count travels in the creation options, so it has to be set before the device is
    // created.
    options.adapter.rasterThreads = static_cast<unsigned>(threads);
    device_ = CreateSoftwareDevice(options);
    // Zero-initialised, so only the non-zero elements are set below. The extra 1.0f in the
    // translations shifts everything by half a pixel: x = 0 maps to -1025/1024 in clip space,
    // which is -0.5 on the screen. Direct3D 9 has pixel centres at whole coordinates, so a quad
    // from 0 to 64 covers exactly pixels 0 to 63 and its texels meet the pixels one to one.
    D3DMATRIX projection{};
    projection.m[0][0] = 2.0f / kTargetWidth;
    projection.m[1][1] = -2.0f / kTargetHeight;
    projection.m[2][2] = 1.0f;
    projection.m[3][0] = -(kTargetWidth + 1.0f) / kTargetWidth;
    projection.m[3][1] = (kTargetHeight + 1.0f) / kTargetHeight;
    projection.m[3][3] = 1.0f;
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    // With lighting on, which is the Direct3D 9 default, the diffuse colours in the vertices would
    // not be used directly.
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Without a depth test, items at the same z simply cover each other in list order, as they do
    // for the other contenders.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Clipping can be off because MakePlacements keeps every item inside the target.
    device_->SetRenderState(D3DRS_CLIPPING, 0);
    if (operation == Operation::kBlit || operation == Operation::kScaled) {
      SetUpSprites();
    } else {
      SetUpColors();
    }
    // The clear happens once, during set-up, so its cost stays out of the timed frames.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColor, 1.0f, 0);
  }

  // The texture is unbound first so that the device drops its reference, then this object's own
  // reference goes, and the device is released last. For fills and triangles texture_ is still
  // null.
  ~DeviceContender() {
    device_->SetTexture(0, nullptr);
    if (texture_ != nullptr) texture_->Release();
    device_->Release();
  }

  void DrawFrame() {
    device_->BeginScene();
    // The constructor fills just one of the two vertex lists, so a non-empty sprite list
    // identifies the textured operations. A triangle list takes three vertices per primitive:
    // 1,000 sprites are 6,000 vertices and 2,000 triangles.
    if (!spriteVertices_.empty()) {
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(spriteVertices_.size() / 3), spriteVertices_.data(),
                               sizeof(SpriteVertex));
    } else {
      device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(colorVertices_.size() / 3), colorVertices_.data(),
                               sizeof(ColorVertex));
    }
    device_->EndScene();
    // Presenting is part of the frame and therefore of the measured time.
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
      // Rows are copied one at a time because Pitch is in bytes and may be larger than the 256
      // bytes of a row of texels.
      std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kSide], kSide * 4);
    }
    texture_->UnlockRect(0);
    // These factors suit straight alpha: source times alpha plus target times one minus alpha.
    // That is why the texels are uploaded without going through Premultiplied.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texels with alpha 0 fail this test and are dropped before blending; they would not have
    // changed the target anyway.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRS_ALPHAREF, 1);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // The default alpha operation of stage 0 takes the texture's alpha alone; modulating brings in
    // the vertex alpha too. With the white, opaque vertices below the result equals the texel.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // At 1:1 each pixel centre falls on a texel centre, so point sampling is enough; scaling from
    // 64 to 96 needs the blend of neighbouring texels.
    const DWORD filter = operation_ == Operation::kScaled ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    // Under the default wrap mode, bilinear samples at a sprite's border would mix in texels from
    // the opposite edge.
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
      // Two triangles share the diagonal from corner 0 (top left) to corner 2 (bottom right),
      // which makes six vertices per sprite.
      for (int index : {0, 1, 2, 0, 2, 3}) spriteVertices_.push_back(corners[index]);
    }
  }

  void SetUpColors() {
    const bool blended = operation_ == Operation::kBlendFill;
    // Opaque fills and triangles switch blending off, and the two factors below then have no
    // effect.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blended ? 1 : 0);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    const D3DCOLOR fill = FillColor(operation_);
    for (const Placement& p : MakePlacements(operation_)) {
      const float l = static_cast<float>(p.x), t = static_cast<float>(p.y), r = l + kSide, b = t + kSide;
      if (IsFill(operation_)) {
        const ColorVertex corners[4] = {{l, t, 0.1f, fill}, {r, t, 0.1f, fill}, {r, b, 0.1f, fill}, {l, b, 0.1f, fill}};
        for (int index : {0, 1, 2, 0, 2, 3}) colorVertices_.push_back(corners[index]);
      } else {
        // The right angle is at the top left and the legs are kSide long, so a triangle covers
        // half its square, as PixelsPerFrame assumes. BM_Sdl uses the same corners and colours.
        colorVertices_.push_back({l, t, 0.1f, 0xFFFF0000});
        colorVertices_.push_back({r, t, 0.1f, 0xFF00FF00});
        colorVertices_.push_back({l, b, 0.1f, 0xFF0000FF});
      }
    }
  }

  Operation operation_;
  // Created in the constructor and released in the destructor.
  SoftwareDevice* device_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  std::vector<SpriteVertex> spriteVertices_;
  std::vector<ColorVertex> colorVertices_;
};

void BM_Device(benchmark::State& state, Operation operation) {
  DeviceContender device(operation, 1);
  for (auto _ : state) device.DrawFrame();
  // Checked after the loop, when the statistics include the drawn frames. A quad that took the
  // general path turns the run into an error, so its time is not reported as a 2D path result.
  if (!device.StayedOnFastPath()) state.SkipWithError("quads left the 2D path");
}

void BM_DeviceAllCores(benchmark::State& state, Operation operation) {
  // Apart from the thread count this is the same work as BM_Device, so the ratio of the two rates
  // shows how drawing scales over cores.
  DeviceContender device(operation, AllThreads());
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
  // The blend mode is set on the texture because SDL_RenderCopy uses that one; the renderer's draw
  // blend mode, set further down, governs the fills and the untextured triangles.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, operation == Operation::kScaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const std::vector<Placement> placements = MakePlacements(operation);
  SDL_SetRenderDrawColor(renderer, 0x33, 0x66, 0x99, 0xFF);
  SDL_RenderClear(renderer);
  // SDL may queue render commands; flushing here keeps the clear out of the first timed iteration.
  SDL_RenderFlush(renderer);

  const int side = DrawnSide(operation);
  std::vector<SDL_Rect> rects;
  std::vector<SDL_Vertex> triangles;
  // Both lists are built for every operation, though the switch below reads at most one of them.
  // Building them here keeps that cost out of the timing.
  for (const Placement& p : placements) {
    rects.push_back(SDL_Rect{p.x, p.y, side, side});
    const float l = static_cast<float>(p.x), t = static_cast<float>(p.y);
    triangles.push_back(SDL_Vertex{{l, t}, {0xFF, 0, 0, 0xFF}, {0, 0}});
    triangles.push_back(SDL_Vertex{{l + kSide, t}, {0, 0xFF, 0, 0xFF}, {0, 0}});
    triangles.push_back(SDL_Vertex{{l, t + kSide}, {0, 0, 0xFF, 0xFF}, {0, 0}});
  }
  const std::uint32_t fill = FillColor(operation);
  SDL_SetRenderDrawBlendMode(renderer, operation == Operation::kBlendFill ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer, (fill >> 16) & 0xFF, (fill >> 8) & 0xFF, fill & 0xFF, fill >> 24);
  for (auto _ : state) {
    switch (operation) {
      case Operation::kBlit:
      case Operation::kScaled:
        for (const SDL_Rect& rect : rects) SDL_RenderCopy(renderer, texture, nullptr, &rect);
        break;
      case Operation::kFill:
      case Operation::kBlendFill:
        SDL_RenderFillRects(renderer, rects.data(), static_cast<int>(rects.size()));
        break;
      case Operation::kGouraud:
        SDL_RenderGeometry(renderer, nullptr, triangles.data(), static_cast<int>(triangles.size()), nullptr, 0);
        break;
    }
    // Without the flush an iteration might only queue its draws, and the time would leave out the
    // pixel work.
    SDL_RenderFlush(renderer);
  }
  // Destroying a renderer also destroys its textures, so the texture goes first. The surface goes
  // last because the renderer draws into it.
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

void BM_Pixman(benchmark::State& state, Operation operation) {
  std::vector<std::uint32_t> target(std::size_t{kTargetWidth} * kTargetHeight, kClearColor);
  std::vector<std::uint32_t> texels = Premultiplied(MakeTexels());
  // pixman works directly on the vectors' memory and does not own it, so both vectors have to
  // outlive the images. The stride is in bytes.
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kTargetWidth, kTargetHeight, target.data(), kTargetWidth * 4);
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, texels.data(), kSide * 4);
  if (operation == Operation::kScaled) {
    pixman_transform_t scale;
    // A pixman transform maps destination coordinates to source coordinates, so enlarging from 64
    // to 96 takes a factor of 64 / 96, about 0.667, and not 1.5.
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(double{kSide} / kScaledSide),
                                pixman_double_to_fixed(double{kSide} / kScaledSide));
    pixman_image_set_transform(source, &scale);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Extends the edge texels outwards, the counterpart of the clamped addressing on the device;
    // with no repeat, the borders would blend with transparent black.
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
  }
  const int side = DrawnSide(operation);
  const std::vector<Placement> placements = MakePlacements(operation);
  std::vector<pixman_rectangle16_t> rects;
  for (const Placement& p : placements) {
    // The narrowing loses nothing: positions stay between 0 and 960, and sides are at most 96.
    rects.push_back(pixman_rectangle16_t{static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                         static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side)});
  }
  // pixman's colours are premultiplied, 16 bits a channel.
  const std::uint32_t fillColor = Premultiplied({FillColor(operation)})[0];
  // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 0xC0 becomes 0xC0C0
  // and 0xFF becomes 0xFFFF, so full intensity stays full.
  const pixman_color_t fill{static_cast<std::uint16_t>(((fillColor >> 16) & 0xFF) * 257),
                            static_cast<std::uint16_t>(((fillColor >> 8) & 0xFF) * 257),
                            static_cast<std::uint16_t>((fillColor & 0xFF) * 257),
                            static_cast<std::uint16_t>((fillColor >> 24) * 257)};
  for (auto _ : state) {
    if (IsFill(operation)) {
      // SRC overwrites the target, as an unblended fill does, while OVER blends the
      // half-transparent colour.
      pixman_image_fill_rectangles(operation == Operation::kFill ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, destination, &fill,
                                   static_cast<int>(rects.size()), rects.data());
    } else {
      for (const Placement& p : placements) {
        // All operations that are not fills end up here, Gouraud included, which would draw
        // sprites instead of triangles; the table in main therefore leaves pixman out for it.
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
      // Rows are addressed in pixels, not bytes: the item at x = 10, y = 2 starts at index 2 *
      // 1024 + 10 = 2058.
      std::uint32_t* row = target.data() + std::size_t(p.y) * kTargetWidth + p.x;
      for (int y = 0; y < kSide; ++y, row += kTargetWidth) {
        // Just the opaque fill writes a colour; any other operation copies texel rows, so this
        // function is a fitting limit for the fill and the 1:1 sprites alone.
        if (operation == Operation::kFill) {
          std::fill_n(row, kSide, FillColor(operation));
        } else {
          std::memcpy(row, &texels[std::size_t(y) * kSide], kSide * 4);
        }
      }
    }
    // Makes the compiler treat memory as read here, so that it cannot drop writes which the next
    // iteration overwrites.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(target.data());
}

void Register(const char* name, void (*function)(benchmark::State&, Operation), Operation operation) {
  benchmark::RegisterBenchmark(name, function, operation)->MinTime(0.2)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // The flags say which contenders are registered beside the one-thread device, which always is. A
  // floor makes no sense for scaling or blending, which need work on each pixel.
  struct Contenders {
    const char* suffix;
    Operation operation;
    bool sdl, pixman, floor, allCores;
  };
  const Contenders operations[] = {
      {"Blit", Operation::kBlit, true, true, true, true},        {"Scaled", Operation::kScaled, true, true, false, true},
      {"Fill", Operation::kFill, true, true, true, false},       {"BlendFill", Operation::kBlendFill, true, true, false, false},
      {"Gouraud", Operation::kGouraud, true, false, false, false},
  };
  for (const Contenders& c : operations) {
    const std::string suffix = c.suffix;
    // The names are built from prefix and suffix, and the report below puts them together again to
    // look up the medians; the two places have to agree.
    Register(("BM_Device" + suffix).c_str(), BM_Device, c.operation);
    if (c.allCores) Register(("BM_DeviceAllCores" + suffix).c_str(), BM_DeviceAllCores, c.operation);
    if (c.sdl) Register(("BM_Sdl" + suffix).c_str(), BM_Sdl, c.operation);
    if (c.pixman) Register(("BM_Pixman" + suffix).c_str(), BM_Pixman, c.operation);
    if (c.floor) {
      Register((std::string(c.operation == Operation::kFill ? "BM_Memset" : "BM_Memcpy") + suffix).c_str(), BM_Memory,
               c.operation);
    }
  }
  // Registration comes before this point so that the benchmarks are known when they run. A filter
  // on the command line can leave some of them out, which the report has to cope with.
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  struct Row {
    const char* title;
    Operation operation;
    const char* suffix;
    const char* target;  // the contender the goal compares with ("DeviceAllCores": all cores over one)
    double goal;         // the faster one's rate over the slower's must reach this
  };
  const Row rows[] = {
      {"1,000 sprites 64x64, alpha over, 1:1, device over pixman", Operation::kBlit, "Blit", "Pixman", 1.0},
      {"1,000 sprites 64x64, alpha over, 1:1, device over SDL2", Operation::kBlit, "Blit", "Sdl", 3.5},
      {"1,000 sprites 64 -> 96, bilinear, alpha over, device over pixman", Operation::kScaled, "Scaled", "Pixman", 1.0},
      {"1,000 opaque rectangles 64x64, device over pixman fill", Operation::kFill, "Fill", "Pixman", 1.0},
      {"1,000 rectangles 64x64, 50% alpha over, device over pixman fill OVER", Operation::kBlendFill, "BlendFill",
       "Pixman", 1.0},
      {"2,000 Gouraud triangles, device over SDL2 RenderGeometry", Operation::kGouraud, "Gouraud", "Sdl", 2.8},
      {"1,000 sprites 64 -> 96 bilinear, all cores over one thread", Operation::kScaled, "Scaled", "DeviceAllCores", 4.0},
      {"1,000 sprites 64x64 1:1, all cores over one thread", Operation::kBlit, "Blit", "DeviceAllCores", 4.0},
  };
  std::printf("%d cores\n", AllThreads());
  for (const Row& row : rows) {
    const std::string suffix = row.suffix;
    // Turns a median frame time into gigapixels a second: 4,096,000 pixels in 2 ms are 2.05. A
    // time of 0 stands for a benchmark without a result and gives a rate of 0.
    auto rate = [&](const std::string& contender) {
      const double seconds = reporter.MedianSeconds("BM_" + contender + suffix);
      return seconds > 0.0 ? PixelsPerFrame(row.operation) / seconds / 1e9 : 0.0;
    };
    const double device = rate("Device");
    std::printf("%s (Gpixel/s): device %.2f", row.title, device);
    // Contenders that were not registered for this operation, or have no result, come back as 0
    // and are left out of the line.
    for (const char* contender : {"DeviceAllCores", "Sdl", "Pixman", "Memcpy", "Memset"}) {
      const double other = rate(contender);
      if (other > 0.0) std::printf(", %s %.2f", contender, other);
    }
    std::printf("\n");
    const double reference = rate(row.target);
    const bool allCores = std::string(row.target) == "DeviceAllCores";
    double ratio = 0.0;
    // For the all-cores rows the reference is the faster side, so the division is turned round: 8
    // Gpixel/s on all cores over 2 on one thread gives 4. If either rate is missing the ratio
    // stays 0, which also avoids dividing by zero.
    if (device > 0.0 && reference > 0.0) ratio = allCores ? reference / device : device / reference;
    PrintGoal(row.title, ratio, row.goal);
  }
  return 0;
}
