// Software device: draw calls. Counts, indices and vertices are checked before anything is read beyond
// what the caller declared.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sys/video/primitive_counts.h"
#include "sys/video/software/geometry/geometry_pipeline.h"
#include "sys/video/software/raster/rasteriser.h"
#include "sys/video/software/raster/vertex_input.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/toon_programs.h"

namespace TS50::video {

namespace {

// BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source side.
void ResolveBothFactors(DWORD* source, DWORD* destination) {
  // When the source names one of these two modes, the destination factor the caller set is
  // overwritten. Any other source factor leaves both values as they were.
  if (*source == D3DBLEND_BOTHSRCALPHA) {
    *source = D3DBLEND_SRCALPHA;
    *destination = D3DBLEND_INVSRCALPHA;
  } else if (*source == D3DBLEND_BOTHINVSRCALPHA) {
    *source = D3DBLEND_INVSRCALPHA;
    *destination = D3DBLEND_SRCALPHA;
  }
}

PixelRect RectOf(const RECT& rect) { return PixelRect{rect.left, rect.top, rect.right, rect.bottom}; }

// Two views count as the same image when their pixel pointers are equal. A cube sampler never has
// bound set, so its match can come only from the gathered levels.
bool SamplerReads(const SamplerSetup& sampler, const std::uint32_t* pixels) {
  if (sampler.bound && sampler.texels.pixels == pixels) return true;
  if (sampler.levels == nullptr) return false;
  return std::any_of(sampler.levels->views.begin(), sampler.levels->views.end(),
                     [pixels](const TexelView& view) { return view.pixels == pixels; });
}

// A draw that samples the target it draws into reads pixels it may itself have written; only drawing it
// whole, in order, on one thread gives the same answer every time.
bool ReadsItsOwnTarget(const DrawSetup& setup) {
  // The colour target's pixel pointer identifies the image, so a texture level bound both as
  // target and as source is recognised without comparing objects.
  const std::uint32_t* target = setup.pixel.color.pixels;
  if (SamplerReads(setup.pixel.sampler, target)) return true;
  // A fixed-function draw has just the one sampler checked above. A program draw leaves that one
  // unbound and keeps its textures in the program's own array, which is searched next.
  if (setup.pixel.program == nullptr) return false;
  return std::any_of(setup.pixel.program->samplers.begin(), setup.pixel.program->samplers.end(),
                     [target](const SamplerSetup& sampler) { return SamplerReads(sampler, target); });
}

}  // namespace

// Returns the address modes and filters even when nothing can be sampled. In that case bound and
// cube both stay false, and the early returns below rely on that.
SamplerSetup SoftwareDevice::BuildSamplerSetup(DWORD stage, bool forProgram) {
  const auto& states = state_.samplerStates[stage];
  SamplerSetup sampler;
  sampler.addressU = states[D3DSAMP_ADDRESSU];
  sampler.addressV = states[D3DSAMP_ADDRESSV];
  sampler.border = states[D3DSAMP_BORDERCOLOR];
  sampler.magFilter = states[D3DSAMP_MAGFILTER];
  sampler.minFilter = states[D3DSAMP_MINFILTER];
  sampler.mipFilter = states[D3DSAMP_MIPFILTER];
  // Direct3D passes this float through a DWORD state, so the bits are reinterpreted rather than
  // converted: 0x3F800000 means 1.0. A NaN or an infinity becomes 0, which keeps it out of the
  // later level arithmetic.
  sampler.lodBias = std::bit_cast<float>(states[D3DSAMP_MIPMAPLODBIAS]);
  if (!std::isfinite(sampler.lodBias)) sampler.lodBias = 0.0f;
  if (textures_[stage] == nullptr) return sampler;
  SoftwareBaseTexture* texture = AsSoftwareTexture(textures_[stage], Core());
  // A higher level number means less detail, so the larger of the sampler's limit and the
  // texture's own wins: 2 and 1 give 2. The cap at kMaxImageSide is applied while the value is
  // still unsigned, so a state of 0xFFFFFFFF cannot turn negative in the cast to int.
  sampler.baseLevel = static_cast<int>(std::min<DWORD>(std::max(states[D3DSAMP_MAXMIPLEVEL], texture->MostDetailedLevel()),
                                                       kMaxImageSide));
  if (texture->IsCube()) {
    // Only programs give a direction to sample a cube texture with.
    if (forProgram) {
      // The cube flag follows the pointer, so a sampler marked as a cube has levels to read. A
      // fixed-function draw gets neither and sees the stage as unbound.
      sampler.levels = texture->SampledLevels();
      sampler.cube = sampler.levels != nullptr;
    }
    return sampler;
  }
  // No sampled level leaves the sampler unbound, just as if the stage held no texture.
  Image* level = texture->SampledLevel();
  if (level == nullptr) return sampler;
  sampler.texels = level->SampleView();
  sampler.bound = sampler.texels.pixels != nullptr;
  // The levels below 0 are gathered only when a fixed-function draw may read them.
  if (sampler.bound && !forProgram && sampler.mipFilter != D3DTEXF_NONE && texture->SampledLevelCount() > 1) {
    sampler.levels = texture->SampledLevels();
  }
  return sampler;
}

// Gathers the current state by value, so a draw handed to the bands does not depend on states the
// caller sets afterwards. A render target must be bound, and with programs bound a pixel shader
// too, since both are dereferenced here without a check.
DrawSetup SoftwareDevice::BuildDrawSetup() {
  const auto& rs = state_.renderStates;
  const auto& stageStates = state_.stageStates[0];
  DrawSetup setup;
  PixelSetup& pixel = setup.pixel;

  pixel.stage.colorOp = stageStates[D3DTSS_COLOROP];
  pixel.stage.colorArg1 = stageStates[D3DTSS_COLORARG1];
  pixel.stage.colorArg2 = stageStates[D3DTSS_COLORARG2];
  pixel.stage.alphaOp = stageStates[D3DTSS_ALPHAOP];
  pixel.stage.alphaArg1 = stageStates[D3DTSS_ALPHAARG1];
  pixel.stage.alphaArg2 = stageStates[D3DTSS_ALPHAARG2];
  pixel.stage.constant = stageStates[D3DTSS_CONSTANT];

  if (ProgramsBound()) {
    // Held by shared pointer, so copies of the setup share one block of samplers and constants
    // instead of duplicating it for each draw.
    auto program = std::make_shared<ProgramSetup>();
    program->pixelProgram = FindPixelProgram(pixelShader_->Program());
    for (DWORD stage = 0; stage < kProgramSamplers; ++stage) program->samplers[stage] = BuildSamplerSetup(stage, true);
    std::copy_n(state_.pixelConstants.begin(), kPixelProgramConstants, program->constants.begin());
    pixel.program = std::move(program);
  } else {
    // Fixed-function drawing uses stage 0 alone, for the texture here and for the colour and alpha
    // operations above.
    pixel.sampler = BuildSamplerSetup(0, false);
    pixel.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
  }

  pixel.textureFactor = rs[D3DRS_TEXTUREFACTOR];
  pixel.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  pixel.alphaFunc = rs[D3DRS_ALPHAFUNC];
  // Just the low eight bits of the reference count, to match an 8-bit alpha: 0x180 compares as
  // 0x80.
  pixel.alphaRef = static_cast<int>(rs[D3DRS_ALPHAREF] & 0xFF);

  // Depth needs both a bound surface and the enable state. Writing hangs on testing, so with
  // D3DRS_ZENABLE off the depth buffer stays unchanged even if D3DRS_ZWRITEENABLE is set.
  pixel.depthTest = depthStencil_ != nullptr && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  pixel.depthWrite = pixel.depthTest && rs[D3DRS_ZWRITEENABLE] != 0;
  pixel.depthFunc = rs[D3DRS_ZFUNC];
  pixel.depthClip = rs[D3DRS_CLIPPING] != 0;
  pixel.depthMin = state_.viewport.MinZ;
  pixel.depthMax = state_.viewport.MaxZ;

  BlendSetup& blend = pixel.blend;
  blend.enabled = rs[D3DRS_ALPHABLENDENABLE] != 0;
  blend.srcColor = rs[D3DRS_SRCBLEND];
  blend.dstColor = rs[D3DRS_DESTBLEND];
  blend.colorOp = rs[D3DRS_BLENDOP];
  // This has to come before the alpha factors are chosen. Without separate alpha blending they are
  // copied from the colour factors, so D3DBLEND_BOTHSRCALPHA reaches alpha already split into
  // D3DBLEND_SRCALPHA and D3DBLEND_INVSRCALPHA.
  ResolveBothFactors(&blend.srcColor, &blend.dstColor);
  if (rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0) {
    blend.srcAlpha = rs[D3DRS_SRCBLENDALPHA];
    blend.dstAlpha = rs[D3DRS_DESTBLENDALPHA];
    blend.alphaOp = rs[D3DRS_BLENDOPALPHA];
    ResolveBothFactors(&blend.srcAlpha, &blend.dstAlpha);
  } else {
    blend.srcAlpha = blend.srcColor;
    blend.dstAlpha = blend.dstColor;
    blend.alphaOp = blend.colorOp;
  }
  blend.factor = rs[D3DRS_BLENDFACTOR];
  pixel.writeMask = rs[D3DRS_COLORWRITEENABLE];

  Image& target = renderTarget_->Pixels();
  // The target is marked as soon as the setup is built, even if geometry processing later finds no
  // primitive left to draw.
  target.MarkModified();
  pixel.color = target.AsColorTarget();

  RasterSetup& raster = setup.raster;
  const D3DVIEWPORT9& vp = state_.viewport;
  // Right and bottom are exclusive: X 10 with Width 100 covers columns 10 to 109. Each
  // intersection below can only shrink this rectangle, and that keeps the rasteriser inside both
  // the colour and the depth image.
  raster.clip = PixelRect{static_cast<int>(vp.X), static_cast<int>(vp.Y), static_cast<int>(vp.X + vp.Width),
                          static_cast<int>(vp.Y + vp.Height)};
  raster.clip = Intersect(raster.clip, PixelRect{0, 0, pixel.color.width, pixel.color.height});
  if (rs[D3DRS_SCISSORTESTENABLE] != 0) raster.clip = Intersect(raster.clip, RectOf(state_.scissor));
  // The depth surface may be smaller than the colour target. With a 640 by 480 target and a 320 by
  // 240 depth surface, drawing is confined to the 320 by 240 corner while the depth test is on.
  if (pixel.depthTest) {
    pixel.depth = depthStencil_->Pixels().AsDepthTarget();
    raster.clip = Intersect(raster.clip, PixelRect{0, 0, pixel.depth.width, pixel.depth.height});
  }
  // The scissor rectangle is kept as set, and an empty intersection keeps its extreme edges: the rasteriser
  // steps edges by a pixel (the last column and row), so an empty clip is made the one at the origin.
  if (raster.clip.IsEmpty()) raster.clip = PixelRect{};
  raster.cullMode = rs[D3DRS_CULLMODE];
  raster.fillMode = rs[D3DRS_FILLMODE];
  raster.shadeMode = rs[D3DRS_SHADEMODE];
  raster.lastPixel = rs[D3DRS_LASTPIXEL] != 0;
  raster.fastPaths = fastPaths_;
  return setup;
}

// DrawVertices asks this to decide who transforms the vertices, and Draw asks it again to decide
// who rasterises them. Both must use the same test.
bool SoftwareDevice::DrawsOnBands(const DrawSetup& setup) const {
  return bands_ != nullptr && !ReadsItsOwnTarget(setup);
}

// Expects the transformed vertices in vertexScratch_, and any program outputs in varyingScratch_.
// A null indices pointer means the vertices are used in the order they are stored.
void SoftwareDevice::Draw(const DrawSetup& setup, D3DPRIMITIVETYPE type, UINT primitiveCount,
                          const std::uint32_t* indices) {
  if (DrawsOnBands(setup)) {
    bands_->Submit(setup, type, primitiveCount, &vertexScratch_, &varyingScratch_, indices);
    return;
  }
  // Draws still queued on the bands must land first, because this one may read, blend over or
  // depth-test against their pixels.
  Core().FinishDrawing();
  RasterStatistics* statistics = &statistics_;
  RasterStatistics feedback;
  // Once bands exist, GetRasterStatistics reports their counters and not statistics_. The counts
  // of a draw made on this thread are therefore collected locally and added to the bands
  // afterwards.
  if (bands_ != nullptr) statistics = &feedback;
  DrawPrimitives(setup, type, primitiveCount, vertexScratch_.data(), indices, statistics, nullptr,
                 varyingScratch_.empty() ? nullptr : varyingScratch_.data());
  if (bands_ != nullptr) bands_->AddStatistics(feedback);
}

// A bound vertex declaration takes precedence over the FVF code. False means the format cannot be
// described, and both draw calls then reject the call.
bool SoftwareDevice::CurrentLayout(VertexLayout* layout) {
  const DWORD fvf = declaration_ != nullptr ? declaration_->EquivalentFvf() : state_.fvf;
  return DescribeFvf(fvf, layout);
}

HRESULT SoftwareDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                        const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
  CoreLock lock(Core().mutex);
  VertexLayout layout;
  // A zero result for a nonzero primitive count is treated below as an invalid type. Otherwise it
  // is the number of vertices read: two triangles take 6 as a list and 4 as a strip.
  const std::uint64_t vertexCount = VerticesForPrimitives(primitiveType, primitiveCount);
  // A lost device still rejects a call it could not read: callers (the recording device among them) take
  // success to mean the declared vertices are there.
  if (vertexStreamZeroData == nullptr || primitiveCount > caps_.MaxPrimitiveCount ||
      (primitiveCount != 0 && vertexCount == 0) || !CurrentLayout(&layout) || vertexStreamZeroStride < layout.size) {
    return D3DERR_INVALIDCALL;
  }
  if (lost_) return D3D_OK;  // a lost device accepts drawing and does nothing
  if (!inScene_) return D3DERR_INVALIDCALL;
  // An empty draw passes through the same argument and scene checks as any other before it
  // succeeds without drawing.
  if (primitiveCount == 0) return D3D_OK;
  DrawVertices(static_cast<const std::uint8_t*>(vertexStreamZeroData), vertexStreamZeroStride,
               static_cast<UINT>(vertexCount), layout, primitiveType, primitiveCount, nullptr);
  return D3D_OK;
}

HRESULT SoftwareDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                               UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                               const void* vertexStreamZeroData, UINT vertexStreamZeroStride) {
  CoreLock lock(Core().mutex);
  VertexLayout layout;
  const std::uint64_t indexCount = VerticesForPrimitives(primitiveType, primitiveCount);
  // MaxVertexIndex is the highest index, so the largest vertex count accepted is one more: 65535
  // allows 65536 vertices.
  if (indexData == nullptr || vertexStreamZeroData == nullptr ||
      (indexDataFormat != D3DFMT_INDEX16 && indexDataFormat != D3DFMT_INDEX32) ||
      primitiveCount > caps_.MaxPrimitiveCount || (primitiveCount != 0 && indexCount == 0) ||
      numVertices > caps_.MaxVertexIndex + 1 || !CurrentLayout(&layout) || vertexStreamZeroStride < layout.size) {
    return D3DERR_INVALIDCALL;
  }
  if (lost_) return D3D_OK;
  if (!inScene_) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;

  // Every index must name one of the numVertices vertices from minVertexIndex on; one that does not
  // rejects the call before any vertex is read.
  indexScratch_.resize(indexCount);
  // The sum is kept in 64 bits because it can pass the 32-bit range: 0xFFFFFFF0 plus 0x20 would
  // wrap to 0x10 and make the range test meaningless. With numVertices at 0 the range is empty and
  // every index is rejected.
  const std::uint64_t end = std::uint64_t{minVertexIndex} + numVertices;
  for (std::uint64_t i = 0; i < indexCount; ++i) {
    std::uint32_t index;
    if (indexDataFormat == D3DFMT_INDEX16) {
      std::uint16_t narrow;
      // The caller's index data need not be aligned, so each index is copied out rather than read
      // through a cast pointer.
      std::memcpy(&narrow, static_cast<const std::uint8_t*>(indexData) + 2 * i, sizeof narrow);
      index = narrow;
    } else {
      std::memcpy(&index, static_cast<const std::uint8_t*>(indexData) + 4 * i, sizeof index);
    }
    if (index < minVertexIndex || index >= end) return D3DERR_INVALIDCALL;
    // Indices are rebased to the first declared vertex: with minVertexIndex 100, index 105 becomes
    // 5. The data pointer passed to DrawVertices is advanced by the same 100 vertices, so the two
    // changes must stay together.
    indexScratch_[i] = index - minVertexIndex;
  }

  DrawVertices(
      static_cast<const std::uint8_t*>(vertexStreamZeroData) + std::size_t{minVertexIndex} * vertexStreamZeroStride,
      vertexStreamZeroStride, numVertices, layout, primitiveType, primitiveCount, indexScratch_.data());
  return D3D_OK;
}

// Takes one of two routes. Vertices that need no clipping, lighting or program are just
// transformed, on the bands if possible. The rest go through ProcessGeometry on the calling
// thread, and its output is then rasterised by Draw.
void SoftwareDevice::DrawVertices(const std::uint8_t* data, UINT stride, UINT vertexCount, const VertexLayout& layout,
                                  D3DPRIMITIVETYPE type, UINT primitiveCount, const std::uint32_t* indices) {
  // Programs run in pairs: a vertex program alone or a pixel program alone draws nothing.
  const bool programs = ProgramsBound();
  const VertexProgram* vertexProgram = vertexShader_ != nullptr ? FindVertexProgram(vertexShader_->Program()) : nullptr;
  // A vertex shader with no matching program also draws nothing, yet the API call still reports
  // success. Returning before BuildDrawSetup matters, since that function dereferences
  // pixelShader_ whenever programs are bound.
  if (programs && (vertexProgram == nullptr || pixelShader_ == nullptr)) return;
  DrawSetup setup = BuildDrawSetup();
  const auto& rs = state_.renderStates;
  // The low 16 bits of D3DTSS_TEXCOORDINDEX hold the coordinate set and the high bits a generation
  // mode, which is masked off here: 0x20001 selects set 1.
  VertexTransform transform =
      MakeVertexTransform(state_.world, state_.view, state_.projection, state_.viewport,
                          static_cast<int>(state_.stageStates[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF));
  const bool lighting = rs[D3DRS_LIGHTING] != 0 && !programs;
  const bool clipping = rs[D3DRS_CLIPPING] != 0;
  // Draw passes on varyings whenever this vector is not empty, so leftovers from an earlier
  // program draw would otherwise be attached to vertices they do not belong to.
  varyingScratch_.clear();
  if (layout.pretransformed || (!clipping && !lighting && !programs)) {
    // The drawing threads transform such vertices themselves, sharing the work out.
    if (DrawsOnBands(setup)) {
      bands_->SubmitUntransformed(setup, type, primitiveCount, data, stride, vertexCount, layout, transform, indices);
      return;
    }
    vertexScratch_.resize(vertexCount);
    TransformVertices(data, stride, vertexCount, layout, transform, vertexScratch_.data());
    Draw(setup, type, primitiveCount, indices);
    return;
  }
  // Declared outside the condition because geometry keeps a pointer to it, which must stay valid
  // until ProcessGeometry returns.
  LightingSetup lightingSetup;
  GeometrySetup geometry;
  geometry.transform = transform;
  if (lighting) {
    lightingSetup = MakeLightingSetup(state_);
    geometry.lighting = &lightingSetup;
  }
  geometry.program = vertexProgram;
  geometry.constants = &state_.vertexConstants;
  geometry.clipping = clipping;
  geometry.flat = setup.raster.shadeMode == D3DSHADE_FLAT;
  geometry.cullMode = setup.raster.cullMode;
  const GeometryResult result = ProcessGeometry(data, stride, vertexCount, layout, geometry, type, primitiveCount,
                                                indices, &vertexScratch_, &varyingScratch_);
  // A clipped result is a new vertex list, so the caller's indices no longer apply to it. The
  // geometry stage was given the cull mode, and the rasteriser must not cull its output again.
  if (result.clipped) {
    setup.raster.cullMode = D3DCULL_NONE;
    indices = nullptr;
  }
  if (result.primitiveCount == 0) return;
  Draw(setup, result.type, result.primitiveCount, indices);
}

}  // namespace TS50::video
