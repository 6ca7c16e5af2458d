// The software device: scaling a presented frame into memory of another size.
#include "sys/video/software/software_device.h"

namespace TS50::video {

void SoftwareDevice::ScaleFrame(const PresentedFrame& frame, const FrameTarget& target) {
  CoreLock lock(Core().mutex);
  if (frame.width == 0 || frame.height == 0 || target.width == 0 || target.height == 0) return;
  DrawSetup setup;
  PixelSetup& pixel = setup.pixel;
  // The default stage: texel times the (white) vertex colour, texel alpha.
  pixel.sampler.bound = true;
  pixel.sampler.texels = TexelView{frame.pixels, static_cast<int>(frame.width), static_cast<int>(frame.height),
                                   static_cast<int>(frame.pitch), 0xFF000000};
  pixel.sampler.addressU = D3DTADDRESS_CLAMP;
  pixel.sampler.addressV = D3DTADDRESS_CLAMP;
  pixel.sampler.magFilter = D3DTEXF_LINEAR;
  pixel.sampler.minFilter = D3DTEXF_LINEAR;
  pixel.color = ColorTarget{target.pixels, static_cast<int>(target.width), static_cast<int>(target.height),
                            static_cast<int>(target.pitch), true};
  setup.raster.clip = Intersect(PixelRect{0, 0, static_cast<int>(target.width), static_cast<int>(target.height)},
                                PixelRect{0, static_cast<int>(target.firstRow), static_cast<int>(target.width),
                                          static_cast<int>(target.lastRow)});
  if (setup.raster.clip.IsEmpty()) return;
  setup.raster.cullMode = D3DCULL_NONE;
  setup.raster.fastPaths = fastPaths_;

  // One rectangle over the whole target, its edges on the pixel edges (pixel centres are at integers),
  // the frame's texels spread over it.
  const double right = static_cast<double>(target.width) - 0.5;
  const double bottom = static_cast<double>(target.height) - 0.5;
  const auto corner = [](double x, double y, double u, double v) {
    ScreenVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    vertex.valid = true;
    return vertex;
  };
  const ScreenVertex topLeft = corner(-0.5, -0.5, 0.0, 0.0);
  const ScreenVertex topRight = corner(right, -0.5, 1.0, 0.0);
  const ScreenVertex bottomLeft = corner(-0.5, bottom, 0.0, 1.0);
  const ScreenVertex bottomRight = corner(right, bottom, 1.0, 1.0);
  vertexScratch_.assign({topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft});
  varyingScratch_.clear();
  constexpr UINT kTriangles = 2;
  if (bands_ != nullptr) {
    bands_->Finish();
    bands_->RecordingLeavesKeptFrame();  // the window's pixels are no image a frame draws or reads
    bands_->Submit(setup, D3DPT_TRIANGLELIST, kTriangles, &vertexScratch_, &varyingScratch_, nullptr);
    bands_->Finish();
  } else {
    DrawPrimitives(setup, D3DPT_TRIANGLELIST, kTriangles, vertexScratch_.data(), nullptr, &statistics_);
  }
}

}  // namespace TS50::video
