#include "sys/window/sdl/sdl_backend.h"

#include <string>

#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "sys/window/backend_log.h"

namespace TS50::winfw {
namespace {

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;

// Whether the window's close button was pressed and the event waits in SDL's queue (it stays there).
bool CloseRequestWaits() {
  SDL_PumpEvents();
  SDL_Event events[32];
  const int count = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < count; ++i) {
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
  }
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

}  // namespace

void LogSdlFailure(const char* what) { BackendLog((std::string(what) + " failed: " + SDL_GetError()).c_str()); }

SdlBackend::SdlBackend() {
  // Only the window's own close button or a signal quits; SDL must not turn the window's close into a
  // second request.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  videoStarted_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!videoStarted_) LogSdlFailure("SDL video start-up");
  if (videoStarted_) SetCloseRequestProbe(&CloseRequestWaits);
}

SdlBackend::~SdlBackend() {
  if (videoStarted_) SetCloseRequestProbe(nullptr);
  DestroyWindow();
  if (arrowCursor_ != nullptr) SDL_FreeCursor(arrowCursor_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlBackend::CreateWindow(const std::string& title) {
  if (!videoStarted_) return false;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kInitialWidth,
                             kInitialHeight, SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    LogSdlFailure("SDL_CreateWindow");
    return false;
  }
  if (!ChoosePresentPath()) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  input_.SetWindow(window_);
  return true;
}

void SdlBackend::DestroyWindow() {
  FreeImageCursor();
  input_.KillTimers();
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  throughSurface_ = false;
  shown_.Forget();
  shownSurface_ = nullptr;
  textureWidth_ = 0;
  textureHeight_ = 0;
  shownClientWidth_ = 0;
  shownClientHeight_ = 0;
}

void SdlBackend::ApplyDisplayMode(const DisplayModeRequest& request) {
  if (window_ == nullptr) return;
  const HeldPointer held = HoldPointer();
  if (request.windowed) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, static_cast<int>(request.width), static_cast<int>(request.height));
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    // Without a window manager nothing acts on the full-screen request and the window would keep its
    // windowed place and size: it is put over the desktop first.
    SDL_Rect desktop{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(display >= 0 ? display : 0, &desktop) == 0) {
      SDL_SetWindowSize(window_, desktop.w, desktop.h);
      SDL_SetWindowPosition(window_, desktop.x, desktop.y);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_SetWindowGrab(window_, !request.windowed && request.clipCursorInFullScreen ? SDL_TRUE : SDL_FALSE);
  if (throughSurface_) {
    surfaceVsync_ = request.vsync;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const bool known = SDL_GetCurrentDisplayMode(display >= 0 ? display : 0, &mode) == 0;
    pacer_.SetRefreshRate(known ? mode.refresh_rate : 0);
  } else {
    SDL_RenderSetVSync(renderer_, request.vsync ? 1 : 0);
    EnsureTexture(request.width, request.height);
  }
  SDL_ShowWindow(window_);
  shownClientWidth_ = static_cast<int>(request.width);
  shownClientHeight_ = static_cast<int>(request.height);
  shownPictureWidth_ = static_cast<int>(request.pictureWidth);
  shownPictureHeight_ = static_cast<int>(request.pictureHeight);
  const PictureView view = ShownView();
  // Pointer positions read from now on map through the new sizes, not only from the next frame shown.
  input_.SetPointerScale(view.windowWidth, view.windowHeight, view.clientWidth, view.clientHeight);
  PlacePointer(held, view);
  ReadPointer();
}

PictureView SdlBackend::ShownView() const {
  PictureView view;
  SDL_GetWindowSize(window_, &view.windowWidth, &view.windowHeight);
  view.clientWidth = shownClientWidth_;
  view.clientHeight = shownClientHeight_;
  view.pictureWidth = shownPictureWidth_;
  view.pictureHeight = shownPictureHeight_;
  return view;
}

SdlBackend::HeldPointer SdlBackend::HoldPointer() const {
  HeldPointer held;
  // SDL moves only a pointer its window has, and a window not shown yet has no picture under it. The
  // point is the one of the moves the game has been told of: the display's own may be cached from
  // before the last warp.
  if (shownClientWidth_ == 0 || SDL_GetMouseFocus() != window_) return held;
  int x = 0, y = 0, left = 0, top = 0;
  SDL_GetMouseState(&x, &y);
  SDL_GetWindowPosition(window_, &left, &top);
  held.known = true;
  held.screenX = left + x;
  held.screenY = top + y;
  held.overPicture = PicturePixelUnder(ShownView(), x, y, &held.pixel);
  return held;
}

// SDL itself puts the pointer back at its old place in the window's pixels when the window goes to or
// from the full screen: once the window has another size and place, that is another point of the
// picture, or the title bar.
void SdlBackend::PlacePointer(const HeldPointer& held, const PictureView& view) {
  if (!held.known) return;
  if (held.overPicture) {
    const PicturePixel place = WindowPixelOverPicture(view, held.pixel);
    SDL_WarpMouseInWindow(window_, place.x, place.y);
  } else {
    SDL_WarpMouseGlobal(held.screenX, held.screenY);
  }
  // The moves the change made are not the player's: a held drag must not follow them. Where the pointer
  // is now is read once instead (ReadPointer).
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_MOUSEMOTION);
}

void SdlBackend::ReadPointer() {
  int globalX = 0, globalY = 0, left = 0, top = 0, width = 0, height = 0;
  SDL_GetGlobalMouseState(&globalX, &globalY);
  SDL_GetWindowPosition(window_, &left, &top);
  SDL_GetWindowSize(window_, &width, &height);
  const int x = globalX - left;
  const int y = globalY - top;
  input_.SetPointerPosition(x, y, x >= 0 && y >= 0 && x < width && y < height);
}

void SdlBackend::GetDesktopResolution(UINT* width, UINT* height) {
  SDL_DisplayMode mode{};
  if (!videoStarted_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = static_cast<UINT>(mode.w);
  *height = static_cast<UINT>(mode.h);
}

void SdlBackend::MoveWindow(int x, int y, UINT width, UINT height) {
  if (window_ == nullptr) return;
  SDL_SetWindowPosition(window_, x, y);
  SDL_SetWindowSize(window_, static_cast<int>(width), static_cast<int>(height));
}

void SdlBackend::ShowCursor(const CursorRequest& cursor) {
  if (!cursor.visible) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  if (cursor.systemArrow || cursor.image == nullptr || cursor.image->pixels.empty()) {
    if (arrowCursor_ == nullptr) arrowCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrowCursor_ != nullptr) SDL_SetCursor(arrowCursor_);
  } else {
    const video::SoftwareDevice::CursorState& image = *cursor.image;
    const bool changed = imageCursor_ == nullptr || image.pixels != imagePixels_ || image.width != imageWidth_ ||
                         image.height != imageHeight_ || image.hotSpotX != imageHotX_ ||
                         image.hotSpotY != imageHotY_;
    if (changed) {
      FreeImageCursor();
      imagePixels_ = image.pixels;
      SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
          imagePixels_.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
          static_cast<int>(image.width * sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
      if (surface != nullptr) {
        imageCursor_ = SDL_CreateColorCursor(surface, static_cast<int>(image.hotSpotX),
                                             static_cast<int>(image.hotSpotY));
        SDL_FreeSurface(surface);
      }
      imageWidth_ = image.width;
      imageHeight_ = image.height;
      imageHotX_ = image.hotSpotX;
      imageHotY_ = image.hotSpotY;
    }
    if (imageCursor_ != nullptr) SDL_SetCursor(imageCursor_);
  }
  SDL_ShowCursor(SDL_ENABLE);
}

void SdlBackend::FreeImageCursor() {
  if (imageCursor_ != nullptr) SDL_FreeCursor(imageCursor_);
  imageCursor_ = nullptr;
  imagePixels_.clear();
}

void SdlBackend::PumpEvents(std::deque<Message>* queue) {
  if (!videoStarted_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_WINDOWEVENT) NoteVisibility(event.window.event);
    input_.Translate(event, GetMonotonicMs(), queue);
    // The window manager places and sizes a shown window when it pleases: the pointer is read again.
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_SHOWN || event.window.event == SDL_WINDOWEVENT_MOVED ||
         event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      ReadPointer();
    }
  }
  input_.Tick(GetMonotonicMs(), queue);
}

void SdlBackend::NoteVisibility(Uint8 windowEvent) {
  switch (windowEvent) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      hidden_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // Uncovered, the window may have lost what it showed: the next frame shows all of itself again.
      shown_.Forget();
      hidden_ = false;
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      hidden_ = false;
      break;
    default:
      break;
  }
}

void SdlBackend::WaitForEvents(int timeoutMs) {
  // The event stays queued for PumpEvents.
  if (videoStarted_) SDL_WaitEventTimeout(nullptr, timeoutMs);
}

void SdlBackend::SetTimer(UINT id, UINT intervalMs) { input_.SetTimer(id, intervalMs, GetMonotonicMs()); }

bool SdlBackend::TrackMouse(bool hover, bool leave) {
  if (window_ == nullptr) return false;
  input_.TrackMouse(hover, leave, GetMonotonicMs());
  return true;
}

void SdlBackend::SetCapture(bool capture) {
  if (window_ != nullptr) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::SetFocus() {
  if (window_ != nullptr) SDL_SetWindowInputFocus(window_);
}

bool SdlBackend::SetClipboardText(const std::string& text) {
  return videoStarted_ && SDL_SetClipboardText(text.c_str()) == 0;
}

bool SdlBackend::GetClipboardText(std::string* text) {
  if (!videoStarted_ || SDL_HasClipboardText() != SDL_TRUE) return false;
  char* contents = SDL_GetClipboardText();
  if (contents == nullptr) return false;
  *text = contents;
  SDL_free(contents);
  return true;
}

}  // namespace TS50::winfw
