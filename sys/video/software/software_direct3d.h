// The software adapter's Direct3D-9-shaped object, and the shortest way to a software device.
#pragma once

#include "sys/video/device.h"
#include "sys/video/software/adapter_config.h"

namespace TS50::video {

class SoftwareDevice;

// A new object with one reference, answering for one adapter described by config.
IDirect3D9* CreateSoftwareDirect3D(const SoftwareAdapterConfig& config = {});

struct SoftwareDeviceOptions {
  UINT width = 64;
  UINT height = 64;
  D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8;
  bool autoDepthStencil = false;
  D3DFORMAT depthFormat = D3DFMT_D16;
  SoftwareAdapterConfig adapter;
};

// A windowed software device with the given back buffer (one reference; the device keeps its object).
// Returns null when the options are invalid.
SoftwareDevice* CreateSoftwareDevice(const SoftwareDeviceOptions& options = {});

}  // namespace TS50::video
