/*
 * Copies the back buffer into packed RGB bytes and writes them as a PNG through libpng, at most
 * once per run. SaveFirstFrameIfAsked resolves the path, then hands the pixels from ReadBackBuffer
 * to WritePng. Its flag is set before the attempt, so a failure is logged and not retried on later
 * frames.
 */
#include "game/first_frame.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "core/base/log.h"
#include "core/base/settings.h"
#include "launch/app_shell.h"
#include "platform/platform.h"

namespace TS50 {
namespace {

bool gFirstFrameSaved = false;

bool WritePng(const char* path, std::vector<png_byte>& rgb, int width, int height) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Constructed before setjmp, so a jump back from libpng does not skip its destructor. Each entry
  // points into rgb, which must not be resized while libpng reads the rows; at width 4, row 2
  // starts at byte 24.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = &rgb[static_cast<size_t>(y) * width * 3];
  // Set after the last libpng call, so a failure (a jump back to setjmp) leaves it false.
  volatile bool written = false;
  // setjmp first returns 0 and enters the block; a libpng error returns here with a non-zero value
  // and goes straight to the cleanup.
  if (info != nullptr && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  // The close comes first in the expression so that the file is closed after a failure too. It
  // also flushes buffered data, so a write error may show up only here.
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool ReadBackBuffer(std::vector<uint8_t>* rgb, int* width, int* height) {
  TAppShell* shell = TAppShell::Get();
  video::IDirect3DDevice9* device = shell != nullptr ? shell->GetPlatform()->GetFramework().GetD3D9Device() : nullptr;
  if (device == nullptr) return false;
  video::IDirect3DSurface9* surface = nullptr;
  if (video::FAILED(device->GetBackBuffer(0, 0, video::D3DBACKBUFFER_TYPE_MONO, &surface))) return false;
  video::D3DSURFACE_DESC desc{};
  video::D3DLOCKED_RECT locked{};
  bool read = false;
  if (video::SUCCEEDED(surface->GetDesc(&desc)) &&
      video::SUCCEEDED(surface->LockRect(&locked, nullptr, video::D3DLOCK_READONLY))) {
    *width = static_cast<int>(desc.Width);
    *height = static_cast<int>(desc.Height);
    rgb->resize(static_cast<size_t>(desc.Width) * desc.Height * 3);
    for (video::UINT y = 0; y < desc.Height; ++y) {
      // Pitch is the distance between rows in bytes and may exceed Width * 4, so the step is made
      // on a byte pointer before the cast.
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (video::UINT x = 0; x < desc.Width; ++x) {
        // The output has no padding: at width 800, pixel (5, 2) starts at (2 * 800 + 5) * 3 =
        // 4815.
        uint8_t* out = &(*rgb)[(static_cast<size_t>(y) * desc.Width + x) * 3];
        // Red is taken from bits 16 to 23 and the top byte is dropped: 0xFF102030 becomes 0x10,
        // 0x20, 0x30.
        out[0] = static_cast<uint8_t>(row[x] >> 16);
        out[1] = static_cast<uint8_t>(row[x] >> 8);
        out[2] = static_cast<uint8_t>(row[x]);
      }
    }
    surface->UnlockRect();
    read = true;
  }
  // GetBackBuffer added a reference, which is given back whether or not the lock succeeded.
  surface->Release();
  return read;
}

void SaveFirstFrameIfAsked() {
  if (gFirstFrameSaved) return;
  TString path = GetSetting("firstframefile", "");
  if (path.IsEmpty()) return;
  // The program folder is the working directory by now; a relative path is read, as a path typed on the
  // command line is, from the folder the game was started in.
  const TString startupFolder = GetSetting("startupdir", "");
  // With the startup folder "/home/player", "shots/a.png" becomes "/home/player/shots/a.png"; a
  // path starting with "/" is used unchanged.
  if (path.CharAt(0) != '/' && startupFolder.NotEmpty()) path = startupFolder + "/" + path;
  gFirstFrameSaved = true;
  std::vector<png_byte> rgb;
  int width = 0;
  int height = 0;
  if (ReadBackBuffer(&rgb, &width, &height) && WritePng(path.CStr(), rgb, width, height)) {
    DebugLog(TString::Format("First frame saved to %s", path));
  } else {
    DebugLog(TString::Format("First frame could not be saved to %s", path));
  }
}

}  // namespace TS50
