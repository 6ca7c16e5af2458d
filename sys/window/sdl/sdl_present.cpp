// The SDL2 back end: choosing how frames reach the window, and presenting them.
#include <cstring>
#include <string>

#include "sys/window/backend_log.h"
#include "sys/window/sdl/sdl_backend.h"

namespace TS50::winfw {
namespace {

// glGetString(GL_RENDERER), fetched through SDL so that nothing links the GL library.
constexpr unsigned kGlRenderer = 0x1F01;
using GlGetString = const unsigned char* (*)(unsigned name);

// What draws for the renderer: SDL's name for it, and for a GL one the GL renderer's own name.
std::string DescribeRenderer(SDL_Renderer* renderer, bool* software) {
  SDL_RendererInfo info{};
  // A renderer that cannot be queried counts as hardware, so the automatic choice keeps it.
  if (SDL_GetRendererInfo(renderer, &info) != 0) {
    *software = false;
    return "unknown";
  }
  std::string description = info.name != nullptr ? info.name : "unknown";
  *software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || description == "software";
  // The search is held to position 0, which makes it a prefix test that also takes in the OpenGL
  // ES renderers. glGetString answers only for a current context, hence the second condition.
  if (description.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext() != nullptr) {
    const auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name != nullptr) {
      const std::string glName = reinterpret_cast<const char*>(name);
      description += " (" + glName + ")";
      // A software GL driver looks like an accelerated renderer to SDL, so its flags do not show
      // it; the name the driver reports does.
      for (const char* rasteriser : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (glName.find(rasteriser) != std::string::npos) *software = true;
      }
    }
  }
  return description;
}

// Both formats keep red, green and blue in the same bits of a 32-bit pixel. RGB888 ignores the top
// byte, so the buffer's rows can be written to either without conversion.
bool IsBackBufferLayout(Uint32 format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

// Gives false only when the setting insists on a renderer and none can be made. True does not
// promise a working surface, as that is first fetched when a frame is presented.
bool SdlBackend::ChoosePresentPath() {
  if (requestedPath_ == PresentPath::kSurface) {
    UseWindowSurface("as the setting asks");
    return true;
  }
  // With index -1 and no flags SDL picks a driver itself and may settle for its software one,
  // which is why the result is examined below.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    LogSdlFailure("SDL_CreateRenderer");
    if (requestedPath_ == PresentPath::kRenderer) return false;
    UseWindowSurface("as no renderer could be made");
    return true;
  }
  bool software = false;
  const std::string renderer = DescribeRenderer(renderer_, &software);
  if (requestedPath_ == PresentPath::kAuto && software) {
    // SDL does not allow a window's surface to be used together with a renderer on the same
    // window, so the renderer has to go first.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    UseWindowSurface("as SDL's renderer, " + renderer + ", draws in software");
    return true;
  }
  BackendLog(("Presenting through SDL's renderer " + renderer).c_str());
  return true;
}

void SdlBackend::UseWindowSurface(const std::string& why) {
  // Without this SDL would back the window's surface with a texture of its own renderer again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  throughSurface_ = true;
  // Allows one failure to be logged again for the newly chosen path.
  surfaceFailureLogged_ = false;
  BackendLog(("Presenting through the window's surface, scaled by the drawing threads, " + why).c_str());
}

bool SdlBackend::EnsureTexture(UINT width, UINT height) {
  if (texture_ != nullptr && textureWidth_ == width && textureHeight_ == height) return true;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  // ARGB8888 is the back buffer's own layout (bytes B, G, R, A in memory), so uploads copy rows as they are.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               static_cast<int>(width), static_cast<int>(height));
  // After a failure the texture is null and its size 0, so the next frame tries again.
  textureWidth_ = texture_ != nullptr ? width : 0;
  textureHeight_ = texture_ != nullptr ? height : 0;
  if (texture_ == nullptr) LogSdlFailure("SDL_CreateTexture");
  return texture_ != nullptr;
}

void SdlBackend::Present(const video::SoftwareDevice::PresentedFrame& frame, video::SoftwareDevice& device,
                         const CursorRequest& cursor) {
  if (window_ == nullptr) return;
  // Either way the frame fills the window, which may be larger (full screen) or stretched.
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  // SDL_GetWindowSize answers in the units of mouse events, which may differ from the surface's
  // pixels on a high-density display. Doing this for every frame lets the pointer follow a change
  // of either size.
  input_.SetPointerScale(windowWidth, windowHeight, static_cast<int>(frame.width), static_cast<int>(frame.height));
  if (throughSurface_) {
    PresentThroughSurface(frame, device);
  } else {
    PresentThroughRenderer(frame);
  }
  ShowCursor(cursor);
}

void SdlBackend::PresentThroughRenderer(const video::SoftwareDevice::PresentedFrame& frame) {
  if (renderer_ == nullptr || !EnsureTexture(frame.width, frame.height)) return;
  // The frame's pitch counts pixels and SDL wants bytes: 1024 pixels become 4096.
  SDL_UpdateTexture(texture_, nullptr, frame.pixels, static_cast<int>(frame.pitch * sizeof(std::uint32_t)));
  // The copy covers the whole output, so nothing needs clearing first.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void SdlBackend::PresentThroughSurface(const video::SoftwareDevice::PresentedFrame& frame,
                                       video::SoftwareDevice& device) {
  // Asked for anew with every frame, because a resize makes the earlier surface invalid.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    if (!surfaceFailureLogged_) LogSdlFailure("SDL_GetWindowSurface");
    surfaceFailureLogged_ = true;
    return;
  }
  const UINT width = static_cast<UINT>(surface->w);
  const UINT height = static_cast<UINT>(surface->h);
  // A surface made anew (the window was resized) holds nothing yet.
  if (surface != shownSurface_ || width != shownSurfaceWidth_ || height != shownSurfaceHeight_) shown_.Forget();
  // The size is remembered beside the pointer because a new surface can be allocated at the old
  // one's address.
  shownSurface_ = surface;
  shownSurfaceWidth_ = width;
  shownSurfaceHeight_ = height;
  // Changed rows are counted in the frame's height and converted to the surface's, which may
  // differ.
  const RowRange rows = ScaledRows(shown_.Show(frame), frame.height, height);
  // The wait comes before the test for an empty range, so a still picture is paced too; otherwise
  // a caller relying on vsync would run unchecked whenever nothing changes.
  if (surfaceVsync_) pacer_.Wait();
  if (rows.Empty()) return;

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const bool direct = IsBackBufferLayout(surface->format->format);
  // Sized for the whole surface and not just the band, so a row has the same index in either
  // target.
  if (!direct) conversion_.resize(std::size_t{width} * height);
  // The target's pitch is in pixels: a surface row may be padded, so its byte pitch is divided by
  // 4, while rows in the conversion buffer are exactly width long.
  const video::SoftwareDevice::FrameTarget target{
      direct ? static_cast<std::uint32_t*>(surface->pixels) : conversion_.data(), width, height,
      direct ? static_cast<UINT>(surface->pitch) / 4 : width, rows.first, rows.last};
  if (width == frame.width && height == frame.height) {
    // Copied row by row, as the two pitches may differ even when the sizes agree.
    for (UINT y = rows.first; y < rows.last; ++y) {
      std::memcpy(target.pixels + std::size_t{y} * target.pitch, frame.pixels + std::size_t{y} * frame.pitch,
                  width * sizeof(std::uint32_t));
    }
  } else {
    device.ScaleFrame(frame, target);
  }
  // The last row is exclusive: rows 100 to 140 make a band 40 high, and at a width of 800 its data
  // starts 80000 pixels into the conversion buffer.
  const int bandHeight = static_cast<int>(rows.last - rows.first);
  if (!direct) {
    const std::size_t offset = std::size_t{rows.first} * width;
    SDL_ConvertPixels(static_cast<int>(width), bandHeight, SDL_PIXELFORMAT_ARGB8888, conversion_.data() + offset,
                      static_cast<int>(width * 4), surface->format->format,
                      static_cast<std::uint8_t*>(surface->pixels) + std::size_t{rows.first} * surface->pitch,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect band{0, static_cast<int>(rows.first), static_cast<int>(width), bandHeight};
  // The band spans the full width because changes are tracked by row only. The log flag is shared
  // with the failure to get a surface, so an error repeated with every frame is written once.
  if (SDL_UpdateWindowSurfaceRects(window_, &band, 1) != 0 && !surfaceFailureLogged_) {
    LogSdlFailure("SDL_UpdateWindowSurfaceRects");
    surfaceFailureLogged_ = true;
  }
}

}  // namespace TS50::winfw
