// Software device: render targets, depth buffers, clears and copies between surfaces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sys/video/software/raster/texture_sampler.h"
#include "sys/video/software/raster/triangle_setup.h"
#include "sys/video/software/software_device.h"

namespace TS50::video {

namespace {

// Right and bottom are exclusive, as in the other pixel rectangles here: a 640 by 480 image gives
// 0, 0, 640, 480.
PixelRect WholeImage(Image& image) {
  return PixelRect{0, 0, static_cast<int>(image.Width()), static_cast<int>(image.Height())};
}

// A caller's rectangle inside a surface, or false when it is empty or reaches outside.
bool ReadRect(const RECT* rect, Image& image, PixelRect* out) {
  *out = WholeImage(image);
  // No rectangle means the whole surface, which the line above has already stored. That stored
  // value also serves as the bounds for the check below.
  if (rect == nullptr) return true;
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
      rect->right > out->right || rect->bottom > out->bottom) {
    return false;
  }
  *out = PixelRect{rect->left, rect->top, rect->right, rect->bottom};
  return true;
}

// The part of a rectangle inside `bounds`, every edge clamped first, so that a caller's extreme or inverted
// edges give an empty rectangle instead of an overflowing width.
PixelRect ClampInto(const PixelRect& rect, const PixelRect& bounds) {
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp
  // requires. Right is then clamped to no less than left: in an area from 0 to 640, edges 500 and
  // 100 become 500 and 500, a width of 0.
  const int left = std::clamp(rect.left, bounds.left, std::max(bounds.left, bounds.right));
  const int top = std::clamp(rect.top, bounds.top, std::max(bounds.top, bounds.bottom));
  return PixelRect{left, top, std::clamp(rect.right, left, std::max(left, bounds.right)),
                   std::clamp(rect.bottom, top, std::max(top, bounds.bottom))};
}

bool HasStencil(D3DFORMAT format) {
  return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

}  // namespace

// Only target 0 exists, and the surface must have been created as a render target in a renderable
// format. All checks come before any change, so a refused call keeps the current target, viewport
// and scissor.
HRESULT SoftwareDevice::SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) {
  CoreLock lock(Core().mutex);
  SoftwareSurface* surface = AsSoftwareSurface(renderTarget, Core());
  if (renderTargetIndex != 0 || surface == nullptr || (surface->Description().usage & D3DUSAGE_RENDERTARGET) == 0 ||
      !IsRenderableFormat(surface->Description().format)) {
    return D3DERR_INVALIDCALL;
  }
  Core().FinishDrawingToRead();
  BindRenderTarget(surface);
  // Any viewport or scissor set earlier is replaced here, so callers must set theirs after
  // changing the target.
  state_.CoverTarget(surface->Description().width, surface->Description().height);
  return D3D_OK;
}

HRESULT SoftwareDevice::GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) {
  CoreLock lock(Core().mutex);
  if (renderTarget == nullptr) return D3DERR_INVALIDCALL;
  if (renderTargetIndex != 0 || renderTarget_ == nullptr) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  *renderTarget = renderTarget_;
  return D3D_OK;
}

HRESULT SoftwareDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil) {
  CoreLock lock(Core().mutex);
  Core().FinishDrawingToRead();
  // Null is valid here, unlike for the render target: it leaves the device without a depth buffer,
  // and Clear then refuses depth and stencil flags. The viewport and scissor are not touched.
  if (newZStencil == nullptr) {
    BindDepthStencil(nullptr);
    return D3D_OK;
  }
  SoftwareSurface* surface = AsSoftwareSurface(newZStencil, Core());
  if (surface == nullptr || (surface->Description().usage & D3DUSAGE_DEPTHSTENCIL) == 0) return D3DERR_INVALIDCALL;
  BindDepthStencil(surface);
  return D3D_OK;
}

HRESULT SoftwareDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) {
  CoreLock lock(Core().mutex);
  if (zStencilSurface == nullptr) return D3DERR_INVALIDCALL;
  // Having no depth buffer is reported as not found, and the caller's pointer is left unwritten.
  if (depthStencil_ == nullptr) return D3DERR_NOTFOUND;
  depthStencil_->AddRef();
  *zStencilSurface = depthStencil_;
  return D3D_OK;
}

HRESULT SoftwareDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
  CoreLock lock(Core().mutex);
  const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
  // Count and rects must agree: either 0 with null, which clears the whole area, or a nonzero
  // count with an array.
  if (flags == 0 || (flags & ~known) != 0 || (count != 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
  // The code below uses depthStencil_ without testing it again, so this check must stay ahead of
  // it.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && depthStencil_ == nullptr) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) != 0 && !HasStencil(depthStencil_->Description().format)) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) != 0 && !std::isfinite(z)) return D3DERR_INVALIDCALL;
  // A lost device reports success without touching pixels, but only after the arguments have been
  // checked, so bad calls still fail.
  if (lost_) return D3D_OK;

  Image& target = renderTarget_->Pixels();
  const D3DVIEWPORT9& vp = state_.viewport;
  // X + Width is added in 64 bits so it cannot wrap, and each edge is capped before the cast to
  // int. A viewport reaching past the target is then cut down to it.
  PixelRect area{static_cast<int>(std::min<DWORD>(vp.X, kMaxImageSide)),
                 static_cast<int>(std::min<DWORD>(vp.Y, kMaxImageSide)),
                 static_cast<int>(std::min<std::uint64_t>(std::uint64_t{vp.X} + vp.Width, kMaxImageSide)),
                 static_cast<int>(std::min<std::uint64_t>(std::uint64_t{vp.Y} + vp.Height, kMaxImageSide))};
  area = Intersect(area, WholeImage(target));
  if (state_.renderStates[D3DRS_SCISSORTESTENABLE] != 0) {
    const RECT& s = state_.scissor;
    area = ClampInto(PixelRect{s.left, s.top, s.right, s.bottom}, area);
  }
  const ColorTarget colors = target.AsColorTarget();
  // Targets that force opacity get full alpha whatever the caller passed: 0x00336699 is written as
  // 0xFF336699.
  const std::uint32_t value = color | (colors.forceOpaque ? 0xFF000000u : 0u);
  // Out-of-range depths are clamped rather than refused, so 1.5 clears to 1.0.
  const float depth = std::clamp(z, 0.0f, 1.0f);
  if (bands_ != nullptr) {
    // Cleared in turn with the draws, by the drawing threads.
    const bool clearColor = (flags & D3DCLEAR_TARGET) != 0;
    const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
    DrawSetup setup;
    setup.pixel.color = colors;
    setup.raster.clip = area;
    if (clearColor) target.MarkModified();
    // Copied before the depth target is added, so a colour-only command is submitted with the
    // setup that was given none.
    DrawSetup depthSetup = setup;
    if (clearDepth) depthSetup.pixel.depth = depthStencil_->Pixels().AsDepthTarget();
    const auto submit = [&](const PixelRect& rect) {
      const PixelRect colorRect = ClampInto(rect, area);
      // The depth buffer can be smaller than the render target. With an 800 by 600 target and a
      // 640 by 480 depth buffer, a full clear gives two different rectangles and so two commands.
      const PixelRect depthRect = clearDepth ? ClampInto(colorRect, WholeImage(depthStencil_->Pixels())) : colorRect;
      // One command where both cover the same pixels, else one for each.
      if (clearColor && clearDepth && colorRect == depthRect) {
        bands_->SubmitClear(depthSetup, colorRect, true, value, true, depth);
        return;
      }
      if (clearColor) bands_->SubmitClear(setup, colorRect, true, value, false, depth);
      if (clearDepth) bands_->SubmitClear(depthSetup, depthRect, false, value, true, depth);
    };
    if (count == 0) {
      submit(area);
    } else {
      for (DWORD i = 0; i < count; ++i) submit(PixelRect{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    }
    return D3D_OK;
  }
  // From here the calling thread writes the pixels itself, so FinishDrawing has to come first.
  Core().FinishDrawing();
  auto fill = [&](const PixelRect& rect) {
    if ((flags & D3DCLEAR_TARGET) != 0) {
      const PixelRect r = ClampInto(rect, area);
      for (int y = r.top; y < r.bottom; ++y) {
        // The row offset is computed in 64 bits, because y times the pitch could overflow an int
        // on a large image.
        std::fill_n(colors.pixels + std::int64_t{y} * colors.pitch + r.left, r.right - r.left, value);
      }
      target.MarkModified();
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
      const DepthTarget depths = depthStencil_->Pixels().AsDepthTarget();
      // Clamped to the clear area first and then to the depth buffer. A rectangle wholly outside
      // the depth buffer ends with zero width or height and writes nothing.
      const PixelRect r = ClampInto(ClampInto(rect, area), WholeImage(depthStencil_->Pixels()));
      for (int y = r.top; y < r.bottom; ++y) {
        std::fill_n(depths.values + std::int64_t{y} * depths.pitch + r.left, r.right - r.left, depth);
      }
    }
  };
  if (count == 0) {
    fill(area);
  } else {
    for (DWORD i = 0; i < count; ++i) fill(PixelRect{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
  }
  return D3D_OK;
}

HRESULT SoftwareDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
  CoreLock lock(Core().mutex);
  SoftwareSurface* source = AsSoftwareSurface(renderTarget, Core());
  SoftwareSurface* destination = AsSoftwareSurface(destSurface, Core());
  if (source == nullptr || destination == nullptr || source == destination) return D3DERR_INVALIDCALL;
  Core().FinishDrawing();
  const SurfaceDescription& from = source->Description();
  const SurfaceDescription& to = destination->Description();
  // Equal format and size are required because the rows are copied byte for byte, with no
  // conversion or scaling.
  if ((from.usage & D3DUSAGE_RENDERTARGET) == 0 || to.pool != D3DPOOL_SYSTEMMEM || from.format != to.format ||
      from.width != to.width || from.height != to.height || destination->IsLocked()) {
    return D3DERR_INVALIDCALL;
  }
  Image& in = source->Pixels();
  Image& out = destination->Pixels();
  // Only the visible pixels of a row are copied, while each image steps by its own pitch, so the
  // two pitches may differ. A row of 100 pixels at 4 bytes each copies 400 bytes.
  const std::size_t rowBytes = std::size_t{from.width} * in.Layout().bytesPerPixel;
  for (UINT y = 0; y < from.height; ++y) {
    std::memcpy(out.Bytes() + std::size_t{y} * out.Pitch(), in.Bytes() + std::size_t{y} * in.Pitch(), rowBytes);
  }
  out.MarkModified();
  return D3D_OK;
}

HRESULT SoftwareDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                    IDirect3DSurface9* destSurface, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  CoreLock lock(Core().mutex);
  SoftwareSurface* source = AsSoftwareSurface(sourceSurface, Core());
  SoftwareSurface* destination = AsSoftwareSurface(destSurface, Core());
  if (source == nullptr || destination == nullptr || source->Description().pool != D3DPOOL_DEFAULT ||
      destination->Description().pool != D3DPOOL_DEFAULT || !IsRenderableFormat(source->Description().format) ||
      !IsRenderableFormat(destination->Description().format) ||
      (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)) {
    return D3DERR_INVALIDCALL;
  }
  PixelRect from, to;
  if (!ReadRect(sourceRect, source->Pixels(), &from) || !ReadRect(destRect, destination->Pixels(), &to)) {
    return D3DERR_INVALIDCALL;
  }
  // Pixels are written while the source is still being read, so an overlap within one surface
  // would sample pixels already overwritten. Separate areas of the same surface are allowed.
  if (source == destination && !Intersect(from, to).IsEmpty()) return D3DERR_INVALIDCALL;
  Core().FinishDrawing();

  // Sample the source rectangle as a clamped texture whose texel centres map onto destination pixel centres.
  SamplerSetup sampler;
  sampler.bound = true;
  sampler.texels = source->Pixels().SampleView();
  // Moving the origin to the rectangle's corner and shrinking the size makes clamping stop at the
  // rectangle's edge, so linear filtering does not pull in neighbouring pixels from outside it.
  sampler.texels.pixels += std::int64_t{from.top} * sampler.texels.pitch + from.left;
  sampler.texels.width = from.right - from.left;
  sampler.texels.height = from.bottom - from.top;
  sampler.addressU = sampler.addressV = D3DTADDRESS_CLAMP;
  const bool linear = filter == D3DTEXF_LINEAR;
  // ReadRect refuses empty rectangles from the caller, so these give no zero divisor. Shrinking
  // 100 pixels to 50 gives a scale of 2, and destination pixel 0 samples at 0.5 * 2 = 1.0, the
  // boundary between the first two texels.
  const double scaleX = static_cast<double>(sampler.texels.width) / (to.right - to.left);
  const double scaleY = static_cast<double>(sampler.texels.height) / (to.bottom - to.top);
  const ColorTarget out = destination->Pixels().AsColorTarget();
  const std::uint32_t orMask = out.forceOpaque ? 0xFF000000u : 0u;
  for (int y = to.top; y < to.bottom; ++y) {
    const std::int64_t t = ToSubTexel((y - to.top + 0.5) * scaleY);
    for (int x = to.left; x < to.right; ++x) {
      const std::int64_t s = ToSubTexel((x - to.left + 0.5) * scaleX);
      out.pixels[std::int64_t{y} * out.pitch + x] = SampleTexture(sampler, s, t, linear) | orMask;
    }
  }
  return D3D_OK;
}

}  // namespace TS50::video
