// The SDL2 back end in a real window: run only where a display exists (for example under xvfb-run).
#include "sys/window/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(SDK_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

#include "sys/window/framework.h"

namespace TS50::winfw {
namespace {

// The desktop-bus library under SDL2 keeps buffers for the life of the process, which the leak checker
// would report; what this test allocates is left out of the check.
class LeakCheckPause {
 public:
#if defined(SDK_SANITIZED)
  LeakCheckPause() { __lsan_disable(); }
  ~LeakCheckPause() { __lsan_enable(); }
#endif
};

std::unique_ptr<SdlBackend> StartBackend() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return nullptr;
  auto backend = std::make_unique<SdlBackend>();
  return backend->IsAvailable() ? std::move(backend) : nullptr;
}

TEST(SdlBackend, ShowsTheBackBufferInAWindowOfItsSize) {
  [[maybe_unused]] const LeakCheckPause pause;  // does nothing where no leak checker runs
  std::unique_ptr<SdlBackend> backend = StartBackend();
  if (backend == nullptr) GTEST_SKIP() << "no display";
  SdlBackend* sdl = backend.get();
  // The software renderer keeps what it presented in the window's surface, so it can be read back.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  Framework framework(std::move(backend));
  int frames = 0;
  FrameworkCallbacks callbacks;
  callbacks.frameRender = [&](IDirect3DDevice9* device, double, float) {
    device->Clear(0, nullptr, video::D3DCLEAR_TARGET, 0xFF2040C0u, 1.0f, 0);
    ++frames;
    return true;
  };
  framework.SetCallbacks(callbacks);
  ASSERT_EQ(framework.CreateWindow("SDL test"), video::S_OK);
  ASSERT_EQ(framework.CreateDeviceFromSettings(WindowedDeviceSettings(160, 120)), video::S_OK);
  framework.Render3DEnvironment();
  EXPECT_EQ(frames, 1);

  int width = 0;
  int height = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(framework.GetHWND()), &width, &height);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  UINT desktopWidth = 0;
  UINT desktopHeight = 0;
  framework.GetDesktopResolution(0, &desktopWidth, &desktopHeight);
  EXPECT_GT(desktopWidth, 0u);
  EXPECT_GT(desktopHeight, 0u);

  // What the window shows is the presented frame.
  SDL_Renderer* renderer = SDL_GetRenderer(static_cast<SDL_Window*>(framework.GetHWND()));
  framework.Render3DEnvironment();
  Uint32 pixel = 0;
  const SDL_Rect one{80, 60, 1, 1};
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0) << SDL_GetError();
  EXPECT_EQ(pixel & 0x00FFFFFFu, 0x002040C0u);

  EXPECT_TRUE(sdl->SetClipboardText("copied"));
  std::string text;
  EXPECT_TRUE(sdl->GetClipboardText(&text));
  EXPECT_EQ(text, "copied");
  framework.DestroyWindow();
  EXPECT_EQ(framework.GetHWND(), nullptr);
}

}  // namespace
}  // namespace TS50::winfw
