// Reading the pixels of a device surface through the public interface, for tests and screen captures.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/video/device.h"

namespace TS50::video {

// The pixels of a 32-bit surface (A8R8G8B8 or X8R8G8B8), width x height, top row first, without padding.
// Lockable surfaces are read directly; render targets that cannot be locked are first copied into a
// system-memory surface. False when the surface is of another format or cannot be read.
bool ReadSurfacePixels(IDirect3DDevice9* device, IDirect3DSurface9* surface, std::vector<std::uint32_t>* pixels,
                       UINT* width = nullptr, UINT* height = nullptr);

// The back buffer's pixels, or an empty vector when it cannot be read.
std::vector<std::uint32_t> ReadBackBufferPixels(IDirect3DDevice9* device);

}  // namespace TS50::video
