// What the software adapter answers about itself: description, capabilities and supported formats.
// Tests configure it to look like the adapters the renderer treats specially.
#pragma once

#include <string>
#include <vector>

#include "sys/video/d3d_types.h"

namespace TS50::video {

struct SoftwareAdapterConfig {
  std::string description = "Software Rasteriser";
  std::string driver = "software.drv";
  DWORD vendorId = 0;
  DWORD deviceId = 0;

  bool pow2TexturesOnly = false;
  bool squareTexturesOnly = false;
  UINT maxTextureWidth = 4096;
  UINT maxTextureHeight = 4096;
  UINT maxPrimitiveCount = 0xFFFFF;
  // The models of the built-in programs, the only ones the device runs.
  DWORD vertexShaderVersion = D3DVS_VERSION(1, 1);
  DWORD pixelShaderVersion = D3DPS_VERSION(1, 4);

  // Threads that rasterise a device's draws: 0 for one per core, 1 to draw on the calling thread. The
  // platform caps it with maxRasterThreads (0: no cap).
  UINT rasterThreads = 0;
  UINT maxRasterThreads = 0;

  // Formats for textures and offscreen surfaces; the device can store any format that has a layout.
  std::vector<D3DFORMAT> textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  // Render-target formats; only 32-bit formats (A8R8G8B8, X8R8G8B8) can be drawn into.
  std::vector<D3DFORMAT> renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  std::vector<D3DFORMAT> depthFormats = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};

  D3DDISPLAYMODE desktopMode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> displayModes = {
      {640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8},
      {1280, 720, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
  };
};

D3DCAPS9 BuildDeviceCaps(const SoftwareAdapterConfig& config);

bool ListsFormat(const std::vector<D3DFORMAT>& formats, D3DFORMAT format);

// The CheckDeviceFormat answer for one usage and resource type: D3D_OK or D3DERR_NOTAVAILABLE.
HRESULT CheckFormatSupport(const SoftwareAdapterConfig& config, DWORD usage, D3DRESOURCETYPE resourceType,
                           D3DFORMAT format);

}  // namespace TS50::video
