// The device texture back end as the platform object reaches it: format selection when a device is
// made, and the texture-data factory. Start-up installs the Direct3D one (core/render/d3d9); tests
// install fakes.
#pragma once

#include <memory>

#include "sys/video/device.h"

namespace TS50 {

class TTextureData;

class TTextureLink {
 public:
  virtual ~TTextureLink() = default;
  // Chooses the device formats for textures; false when the device has none it can use.
  virtual bool SelectTextureFormats(video::UINT adapter, video::D3DDEVTYPE deviceType,
                                    video::D3DFORMAT adapterFormat) = 0;
  virtual std::unique_ptr<TTextureData> CreateTextureData() = 0;
};

}  // namespace TS50
