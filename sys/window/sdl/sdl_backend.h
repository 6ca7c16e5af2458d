// The SDL2 window back end: a real window whose client area shows the back buffer. Presenting uploads
// the buffer, unconverted, into a streaming texture of the same size; full screen is the desktop's own
// mode with the buffer scaled to fit (a logical size); vsync follows the presentation interval.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "sys/window/sdl/sdl_input_adapter.h"
#include "sys/window/window_backend.h"

namespace TS50::winfw {

class SdlBackend final : public WindowBackend {
 public:
  // Starts SDL's video subsystem; IsAvailable tells whether that worked (no display: it did not).
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool IsAvailable() const { return videoStarted_; }

  bool CreateWindow(const std::string& title) override;
  void DestroyWindow() override;
  HWND GetHandle() const override { return window_; }
  void ApplyDisplayMode(const DisplayModeRequest& request) override;
  void GetDesktopResolution(UINT* width, UINT* height) override;
  void MoveWindow(int x, int y, UINT width, UINT height) override;
  void Present(const video::SoftwareDevice::PresentedFrame& frame, const CursorRequest& cursor) override;
  void PumpEvents(std::deque<Message>* queue) override;
  void SetTimer(UINT id, UINT intervalMs) override;
  bool TrackMouse(bool hover, bool leave) override;
  void SetCapture(bool capture) override;
  void SetFocus() override;
  bool SetClipboardText(const std::string& text) override;
  bool GetClipboardText(std::string* text) override;

 private:
  bool EnsureTexture(UINT width, UINT height);
  void ShowCursor(const CursorRequest& cursor);
  void FreeImageCursor();

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  UINT textureWidth_ = 0;
  UINT textureHeight_ = 0;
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
