// The SDL2 window back end: a real window whose client area shows the back buffer, scaled to fill it (in
// a window the two are the same size; full screen is the desktop's own mode, and a letterboxed game
// has given its back buffer the desktop's shape). Frames reach the window one of two ways:
// - the renderer: the buffer is uploaded, unconverted, into a streaming texture that SDL's accelerated
//   renderer scales; vsync follows the presentation interval;
// - the window's surface (shared memory on X11): the device's drawing threads scale the buffer straight
//   into it, and presents are paced at the display's refresh rate when vsync is asked for. Where SDL's
//   only renderer draws in software (llvmpipe, softpipe, SDL's own) this costs a fraction of it. Only
//   the rows a frame changes are scaled and sent: a still frame sends nothing.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "sys/window/pointer_mapping.h"
#include "sys/window/refresh_pacer.h"
#include "sys/window/sdl/sdl_input_adapter.h"
#include "sys/window/shown_frame.h"
#include "sys/window/window_backend.h"

namespace TS50::winfw {

// Logs what failed with SDL's reason.
void LogSdlFailure(const char* what);

class SdlBackend final : public WindowBackend {
 public:
  // Starts SDL's video subsystem; IsAvailable tells whether that worked (no display: it did not).
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool IsAvailable() const { return videoStarted_; }

  void SetPresentPath(PresentPath path) override { requestedPath_ = path; }
  bool CreateWindow(const std::string& title) override;
  void DestroyWindow() override;
  HWND GetHandle() const override { return window_; }
  void ApplyDisplayMode(const DisplayModeRequest& request) override;
  void GetDesktopResolution(UINT* width, UINT* height) override;
  void MoveWindow(int x, int y, UINT width, UINT height) override;
  void Present(const video::SoftwareDevice::PresentedFrame& frame, video::SoftwareDevice& device,
               const CursorRequest& cursor) override;
  void PumpEvents(std::deque<Message>* queue) override;
  bool IsWindowShown() const override { return !hidden_; }
  void WaitForEvents(int timeoutMs) override;
  void SetTimer(UINT id, UINT intervalMs) override;
  bool TrackMouse(bool hover, bool leave) override;
  void SetCapture(bool capture) override;
  void SetFocus() override;
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string* text) override;

 private:
  // Makes the renderer or takes the surface, as asked; false when neither can be had.
  bool ChoosePresentPath();
  void UseWindowSurface(const std::string& why);
  bool EnsureTexture(UINT width, UINT height);
  void PresentThroughRenderer(const video::SoftwareDevice::PresentedFrame& frame);
  void PresentThroughSurface(const video::SoftwareDevice::PresentedFrame& frame, video::SoftwareDevice& device);
  void ShowCursor(const CursorRequest& cursor);
  // Where the pointer was before a mode change: on the screen, and over which pixel of the picture.
  struct HeldPointer {
    bool known = false;  // false before the window is first shown
    int screenX = 0;
    int screenY = 0;
    bool overPicture = false;
    PicturePixel pixel;
  };
  HeldPointer HoldPointer() const;
  // After a mode change: the pointer over the same pixel of the picture as the window shows it now, or,
  // when it was off the picture, where it was on the screen.
  void PlacePointer(const HeldPointer& held, const PictureView& view);
  // The window's size now, with the sizes of the last mode applied.
  PictureView ShownView() const;
  // Tells the input adapter where the pointer is now, as the display reports it: a window shown, moved
  // or resized under a resting pointer may hear no enter or move (under some window managers), and
  // SDL's own point is then stale.
  void ReadPointer();
  void FreeImageCursor();
  // Follows the window's minimizing, hiding and showing.
  void NoteVisibility(Uint8 windowEvent);

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  PresentPath requestedPath_ = PresentPath::kAuto;
  bool throughSurface_ = false;
  bool surfaceVsync_ = false;
  RefreshPacer pacer_;
  // Surfaces of another layout than the back buffer's get the scaled frame converted from here.
  std::vector<std::uint32_t> conversion_;
  ShownFrame shown_;
  bool hidden_ = false;  // minimized or hidden, as the last window event said
  // The surface the shown frame went to: another one (the window was resized) holds none of it.
  SDL_Surface* shownSurface_ = nullptr;
  UINT shownSurfaceWidth_ = 0;
  UINT shownSurfaceHeight_ = 0;
  bool surfaceFailureLogged_ = false;
  UINT textureWidth_ = 0;
  UINT textureHeight_ = 0;
  // The client area and the picture of the mode applied last; 0 before the first.
  int shownClientWidth_ = 0;
  int shownClientHeight_ = 0;
  int shownPictureWidth_ = 0;
  int shownPictureHeight_ = 0;
  SdlInputAdapter input_;
  SDL_Cursor* arrowCursor_ = nullptr;
  SDL_Cursor* imageCursor_ = nullptr;
  // What the image cursor was made from, so that it is made again only when the picture changes.
  std::vector<std::uint32_t> imagePixels_;
  UINT imageWidth_ = 0;
  UINT imageHeight_ = 0;
  UINT imageHotX_ = 0;
  UINT imageHotY_ = 0;
};

}  // namespace TS50::winfw
