/*
 * Turns an adapter's configuration into the answers callers see: a filled capability structure and
 * a yes or no for each format. Texture limits, primitive count and shader versions come from the
 * configuration, while the other capabilities are fixed here. Format checks need both a configured
 * entry and, for colour, a format the pixel code can handle.
 */
#include "sys/video/software/adapter_config.h"

#include <algorithm>

#include "sys/video/d3d_results.h"
#include "sys/video/software/pixel_format.h"

namespace TS50::video {

D3DCAPS9 BuildDeviceCaps(const SoftwareAdapterConfig& config) {
  // Zeroing first means a capability not set below reads as unsupported.
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = 0;
  caps.Caps2 = D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps.CursorCaps = D3DCURSORCAPS_COLOR;
  caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_BLENDOP |
                           D3DPMISCCAPS_SEPARATEALPHABLEND;
  caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SCISSORTEST;
  const DWORD allCompares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                            D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
  caps.ZCmpCaps = allCompares;
  caps.AlphaCmpCaps = allCompares;
  caps.SrcBlendCaps = D3DPBLENDCAPS_ALL;
  caps.DestBlendCaps = D3DPBLENDCAPS_ALL;
  caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  caps.TextureCaps =
      D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP;
  // Set without the conditional non-power-of-two flag, this tells callers that sizes such as 640
  // by 480 are refused and must be rounded up, to 1024 by 512 here.
  if (config.pow2TexturesOnly) caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
  if (config.squareTexturesOnly) caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
  // There is no linear filter between mip levels in this set, so callers should not expect
  // trilinear filtering.
  const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                        D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureFilterCaps = filters;
  caps.CubeTextureFilterCaps = filters;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
  caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
  caps.MaxTextureWidth = config.maxTextureWidth;
  caps.MaxTextureHeight = config.maxTextureHeight;
  caps.MaxTextureRepeat = 8192;
  // The longest side over a side of 1: with the default 4096 limits, a 4096 by 1 texture is the
  // extreme.
  caps.MaxTextureAspectRatio = std::max(config.maxTextureWidth, config.maxTextureHeight);
  caps.MaxAnisotropy = 1;
  caps.MaxVertexW = 1.0e10f;
  caps.GuardBandLeft = -1048576.0f;
  caps.GuardBandTop = -1048576.0f;
  caps.GuardBandRight = 1048576.0f;
  caps.GuardBandBottom = 1048576.0f;
  // The low word is the number of texture coordinate sets a vertex may carry.
  caps.FVFCaps = 8;
  caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                       D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                       D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT;
  // With one stage and one texture, fixed-function effects that combine several textures have to
  // be split into passes.
  caps.MaxTextureBlendStages = 1;
  caps.MaxSimultaneousTextures = 1;
  caps.MaxActiveLights = 8;
  caps.MaxPointSize = 1.0f;
  caps.MaxPrimitiveCount = config.maxPrimitiveCount;
  // A value above 0xFFFF tells callers that 32-bit indices are accepted.
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 1;
  caps.MaxStreamStride = 255;
  caps.VertexShaderVersion = config.vertexShaderVersion;
  caps.MaxVertexShaderConst = 256;
  caps.PixelShaderVersion = config.pixelShaderVersion;
  caps.PixelShader1xMaxValue = 8.0f;
  caps.NumSimultaneousRTs = 1;
  caps.StretchRectFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
  return caps;
}

bool ListsFormat(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

HRESULT CheckFormatSupport(const SoftwareAdapterConfig& config, DWORD usage, D3DRESOURCETYPE resourceType,
                           D3DFORMAT format) {
  // Volume textures and buffers are turned down here whatever their format.
  if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_CUBETEXTURE && resourceType != D3DRTYPE_SURFACE) {
    return D3DERR_NOTAVAILABLE;
  }
  bool supported;
  // Depth is tested before render target, so usage with both bits follows the depth rule. Other
  // usage bits, such as D3DUSAGE_DYNAMIC, do not change the answer.
  if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) {
    // Depth formats are offered for plain surfaces alone; a depth texture is refused even when its
    // format is listed.
    supported = ListsFormat(config.depthFormats, format) && resourceType == D3DRTYPE_SURFACE;
  } else if ((usage & D3DUSAGE_RENDERTARGET) != 0) {
    // A listed format still has to be one the rasteriser can draw into, so configuring an extra
    // format does not enable it.
    supported = ListsFormat(config.renderTargetFormats, format) && IsRenderableFormat(format);
  } else {
    FormatLayout layout;
    // The layout itself is not used; the call only tells whether the format has one.
    supported = ListsFormat(config.textureFormats, format) && GetColorFormatLayout(format, &layout);
  }
  return supported ? D3D_OK : D3DERR_NOTAVAILABLE;
}

}  // namespace TS50::video
