// Drawing: preparing the device for a vertex format, the draw calls, and rectangle fills.
#include "core/base/log.h"
#include "core/render/d3d9/device_errors.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/render/vertex_helpers.h"
#include "sys/video/d3d_results.h"

namespace TS50 {

using namespace video;

namespace {

// The flags must match the memory layout of the vertices, because the device reads them by these
// flags and the stride alone. XYZRHW marks positions that are already in target pixels, which the
// device does not transform. The default formats carry a normal in place of a colour, for
// lighting.
DWORD FlexibleFormatOf(TVertexFormat format) {
  switch (format) {
    case kFormatColor:
    case kFormat2d:
      return D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    case kFormatScreen:
      return D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    default:
      return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
  }
}

// Turns a vertex or index count into whole primitives: 7 in a triangle list give 2 and the odd one
// is ignored, while 4 in a strip or fan give 2. Too few give zero or less, such as 1 - 2 = -1 for
// a strip, and the draw methods then skip the device call.
int PrimitiveCountOf(int primitiveType, int count) {
  switch (primitiveType) {
    case kLineList:
      return count / 2;
    case kLineStrip:
      return count - 1;
    case kTriangleList:
      return count / 3;
    case kTriangleStrip:
    case kTriangleFan:
      return count - 2;
    default:
      return count;
  }
}

}  // namespace

int TRendererImpl::PrepareDraw(TVertexFormat format, int primitiveType, int count) {
  // This comes first because the choices below read the applied shade mode, not the pending one.
  ApplyState();
  IDirect3DDevice9* device = Device();
  // These three formats carry a colour in each vertex and no normal, so the device must take that
  // colour as it is instead of computing light.
  if (format == kFormatColor || format == kFormat2d || format == kFormatScreen) {
    cache_.SetRenderState(device, D3DRS_LIGHTING, FALSE);
  } else {
    cache_.SetRenderState(device, D3DRS_LIGHTING, TRUE);
    switch (applied_.shadeMode) {
      case -1:
      case kShadeFlat:
      case kShadeGouraud:
      case kShadeToon:
        break;
      // Any shade mode not listed above is drawn as lines. For kShadeWireframeOnce, AfterDraw
      // returns to solid filling once the draw is done.
      default:
        SetWireframe(true);
        break;
    }
  }
  // The toon path needs normals, so other formats use the fixed-function set-up even while toon
  // shading is selected.
  if (format == kFormatNormal && applied_.shadeMode == kShadeToon) {
    ApplyToonShading();
  } else {
    SetVertexFormat(format);
  }
  return PrimitiveCountOf(primitiveType, count);
}

void TRendererImpl::SetVertexFormat(TVertexFormat format) {
  cache_.SetFixedFunctionFormat(Device(), FlexibleFormatOf(format));
}

// Switching off also clears line antialiasing, which switching on leaves alone. Both go through
// the cache, so repeated calls cost no device call.
void TRendererImpl::SetWireframe(bool on) {
  IDirect3DDevice9* device = Device();
  if (on) {
    cache_.SetRenderState(device, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    return;
  }
  cache_.SetRenderState(device, D3DRS_FILLMODE, D3DFILL_SOLID);
  cache_.SetRenderState(device, D3DRS_ANTIALIASEDLINEENABLE, FALSE);
}

void TRendererImpl::AfterDraw() {
  if (applied_.shadeMode == kShadeWireframeOnce) SetWireframe(false);
}

void TRendererImpl::DrawVertices(int primitiveType, const TVertexArray& vertices) {
  IDirect3DDevice9* device = Device();
  // Tested before PrepareDraw, so a skipped draw leaves the pending and applied states untouched.
  if (deviceLossSeen_ || !device || !vertices.GetVertices()) return;
  const int primitives = PrepareDraw(vertices.GetFormat(), primitiveType, vertices.GetCount());
  if (primitives > 0) {
    const HRESULT result =
        device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitiveType), static_cast<UINT>(primitives),
                                vertices.GetVertices(), static_cast<UINT>(GetVertexStride(vertices.GetFormat())));
    // Running out of video memory is only logged and the draw is dropped; other results go through
    // the common check.
    if (result == D3DERR_OUTOFVIDEOMEMORY)
      DebugLog("DrawVertices out of video memory");
    else
      CheckDeviceCall(result);
  }
  // Runs even when nothing was drawn, since PrepareDraw may already have switched to wireframe.
  AfterDraw();
}

// The primitive count comes from the indexes, while the vertex count tells the device the range
// they may refer to: each index must be below GetCount().
void TRendererImpl::DrawIndexedVertices(int primitiveType, const TVertexArray& vertices, const uint16_t* indices,
                                        int indexCount) {
  IDirect3DDevice9* device = Device();
  if (deviceLossSeen_ || !device || !vertices.GetVertices() || !indices) return;
  const int primitives = PrepareDraw(vertices.GetFormat(), primitiveType, indexCount);
  if (primitives > 0) {
    const HRESULT result = device->DrawIndexedPrimitiveUP(
        static_cast<D3DPRIMITIVETYPE>(primitiveType), 0, static_cast<UINT>(vertices.GetCount()),
        static_cast<UINT>(primitives), indices, D3DFMT_INDEX16, vertices.GetVertices(),
        static_cast<UINT>(GetVertexStride(vertices.GetFormat())));
    if (result == D3DERR_OUTOFVIDEOMEMORY)
      DebugLog("DrawVertices out of video memory");
    else
      CheckDeviceCall(result);
  }
  AfterDraw();
}

void TRendererImpl::FillRect(int left, int top, int right, int bottom, const TColor& colour,
                             const std::shared_ptr<TTexture>& target) {
  // An empty or inverted rectangle draws nothing and opens no frame.
  if (left >= right || top >= bottom) return;

  if (target) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!target->Lock(&pixels, &pitch, kLockReadWrite)) return;
    const uint32_t packed = TColor32(colour).argb;
    // Right and bottom are exclusive. The pitch counts pixels, not bytes, as it indexes 32-bit
    // values. Nothing is clipped here, so the rectangle must lie inside the texture.
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) pixels[y * pitch + x] = packed;
    target->Unlock();
    return;
  }

  TRenderHost& host = TRenderHost::Get();
  float scale = 1.0f;
  // Only screen coordinates are scaled. With a scale of 1.5, a left of 3 becomes 4.5 and rounds to
  // 5. Edges are rounded rather than sizes, so rectangles that share an edge still meet.
  if (host.GetViewportScale(&scale) && IsDrawingToScreen()) {
    left = RoundToInt(static_cast<float>(left) * scale);
    top = RoundToInt(static_cast<float>(top) * scale);
    right = RoundToInt(static_cast<float>(right) * scale);
    bottom = RoundToInt(static_cast<float>(bottom) * scale);
  }

  // The fill overwrites many pending settings, so the whole state is kept and put back on both
  // ways out below.
  const TRenderState saved = pending_;
  // Outside a draw block the fill opens a frame of its own and must close it again at the end.
  const bool beganFrame = !owner_.IsInDrawBlock();
  if (beganFrame && !owner_.BeginDraw()) {
    pending_ = saved;
    return;
  }
  const bool was2d = owner_.IsIn2d();
  const bool was3d = owner_.IsIn3d();
  TMat4 view, world, projection;
  // The matrices are copied while the 3D block is still open, then set again after it is reopened.
  if (was3d) {
    owner_.CopyViewMatrix(&view);
    owner_.CopyWorldMatrix(&world);
    owner_.CopyProjectionMatrix(&projection);
    owner_.End3d();
  }
  float savedScale = 1.0f;
  const bool intoRenderTarget = !IsDrawingToScreen();
  // One unit must be one pixel of the render target, so the host's scale is set to 1 for the fill
  // and restored afterwards.
  if (intoRenderTarget) {
    host.GetViewportScale(&savedScale);
    host.SetViewportScale(1.0f);
  }
  if (!was2d) owner_.Begin2d();

  TVec2 corners[4] = {{static_cast<float>(left), static_cast<float>(top)},
                      {static_cast<float>(right), static_cast<float>(top)},
                      {static_cast<float>(right), static_cast<float>(bottom)},
                      {static_cast<float>(left), static_cast<float>(bottom)}};
  const TVec2 uvRect[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  TColorVertex quad[4];
  // The coordinates already contain the viewport's offset, so its negative is passed to take it
  // out again: x = 120 with a viewport left of 100 becomes 20.
  BuildTransformedQuad(TVec2(static_cast<float>(-viewport_.left), static_cast<float>(-viewport_.top)), quad,
                       corners, uvRect, TMat3(), colour.a, colour.r, colour.g, colour.b);
  SetTexture(nullptr);
  // Colour and alpha are written as given, whatever the last effect left in the pending state.
  SetWriteColor(true);
  SetWriteAlpha(true);
  SetBlendMode(kBlendCopy);
  SetAlphaRef(0);
  // With no depth test the fill covers whatever is there, and with no depth write it leaves the
  // depth buffer as it was.
  SetDepthWrite(false);
  SetDepthTest(false);
  // Four corners in order around the rectangle make a fan of 4 - 2 = 2 triangles.
  DrawVertices(kTriangleFan, TVertexArray::From2dVertices(quad, 4));

  // The blocks are undone in the reverse order of their opening: 2D, scale, 3D, then the frame.
  if (!was2d) owner_.End2d();
  if (intoRenderTarget) host.SetViewportScale(savedScale);
  if (was3d) {
    owner_.Begin3d();
    owner_.SetViewMatrix(view);
    owner_.SetWorldMatrix(world);
    owner_.SetProjectionMatrix(projection);
  }
  if (beganFrame) owner_.EndDraw(false);
  // Only the pending state goes back. The applied state still describes the device after the fill,
  // so the next draw sends the differences.
  pending_ = saved;
}

}  // namespace TS50
