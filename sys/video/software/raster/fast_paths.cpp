#include "sys/video/software/raster/fast_paths.h"

#include <algorithm>
#include <bit>

#include "sys/video/software/raster/fragment_pipeline.h"
#include "sys/video/software/raster/pixel_math.h"
#include "sys/video/software/raster/span_kernels.h"
#include "sys/video/software/raster/texture_sampler.h"

namespace TS50::video {

namespace {

bool IsPlainArg(DWORD arg) {
  switch (arg) {
    case D3DTA_DIFFUSE:
    case D3DTA_CURRENT:
    case D3DTA_TEXTURE:
    case D3DTA_TFACTOR:
      return true;
    default:
      return false;  // specular, constants, temporaries and modifiers
  }
}

// Operations whose result per channel is either a constant or the texel times a constant.
bool IsLinearInTexel(DWORD op, DWORD arg1, DWORD arg2) {
  switch (op) {
    case D3DTOP_DISABLE:
      return true;
    case D3DTOP_SELECTARG1:
      return IsPlainArg(arg1);
    case D3DTOP_SELECTARG2:
      return IsPlainArg(arg2);
    case D3DTOP_MODULATE:
      return IsPlainArg(arg1) && IsPlainArg(arg2) && !(arg1 == D3DTA_TEXTURE && arg2 == D3DTA_TEXTURE);
    default:
      return false;
  }
}

bool IsOpaqueBlend(const BlendSetup& blend) {
  return !blend.enabled ||
         (blend.srcColor == D3DBLEND_ONE && blend.dstColor == D3DBLEND_ZERO && blend.colorOp == D3DBLENDOP_ADD &&
          blend.srcAlpha == D3DBLEND_ONE && blend.dstAlpha == D3DBLEND_ZERO && blend.alphaOp == D3DBLENDOP_ADD);
}

bool IsOverBlend(const BlendSetup& blend) {
  return blend.enabled && blend.srcColor == D3DBLEND_SRCALPHA && blend.dstColor == D3DBLEND_INVSRCALPHA &&
         blend.colorOp == D3DBLENDOP_ADD && blend.srcAlpha == D3DBLEND_SRCALPHA &&
         blend.dstAlpha == D3DBLEND_INVSRCALPHA && blend.alphaOp == D3DBLENDOP_ADD;
}

// The one colour of a triangle, or false when its colour varies.
bool UniformColorOf(const TriangleSetup& setup, Channels* color) {
  if (setup.flat) {
    *color = setup.flatDiffuse;
    return true;
  }
  if (!setup.uniformColor) return false;
  for (int channel = 0; channel < 4; ++channel) (*color)[channel] = RoundColorPlaneValue(setup.diffuse[channel].a);
  return true;
}

// Which corners of its bounding box a triangle uses: bit (x == right) + 2 (y == bottom) of each vertex.
bool CornerMask(const std::int64_t x[3], const std::int64_t y[3], std::int64_t box[4], int* mask) {
  box[0] = std::min({x[0], x[1], x[2]});
  box[1] = std::min({y[0], y[1], y[2]});
  box[2] = std::max({x[0], x[1], x[2]});
  box[3] = std::max({y[0], y[1], y[2]});
  *mask = 0;
  for (int i = 0; i < 3; ++i) {
    const bool left = x[i] == box[0], right = x[i] == box[2];
    const bool top = y[i] == box[1], bottom = y[i] == box[3];
    if (!(left || right) || !(top || bottom)) return false;
    *mask |= 1 << ((right ? 1 : 0) + (bottom ? 2 : 0));
  }
  return true;
}

// Whether two triangles (snapped vertices) tile one axis-aligned rectangle, which is stored in box
// (1/16 pixel).
bool TileRectangle(const std::int64_t ax[3], const std::int64_t ay[3], const std::int64_t bx[3],
                   const std::int64_t by[3], std::int64_t box[4]) {
  std::int64_t otherBox[4];
  int maskA, maskB;
  if (!CornerMask(ax, ay, box, &maskA) || !CornerMask(bx, by, otherBox, &maskB)) return false;
  if (!std::equal(box, box + 4, otherBox)) return false;
  const int missingA = 0xF & ~maskA;
  const int missingB = 0xF & ~maskB;
  // Each uses three corners; the corners they leave out must be opposite (indices differing in both bits).
  static constexpr int kOpposite[4] = {8, 4, 2, 1};
  for (int corner = 0; corner < 4; ++corner) {
    if (missingA == (1 << corner)) return missingB == kOpposite[corner];
  }
  return false;
}

// Channel by channel, without the library comparison of the whole array.
bool SameChannels(const Channels& a, const Channels& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// The colour a triangle of one colour takes before its set-up, or false when its set-up decides: flat
// shading's provoking colour, or the colour all three vertices share (speculars included, which the
// set-up also requires of a constant colour).
bool QuadColorOf(const QuadTriangle& triangle, bool flat, Channels* color) {
  const ScreenVertex& a = *triangle.v[0];
  const ScreenVertex& b = *triangle.v[1];
  const ScreenVertex& c = *triangle.v[2];
  if (flat) {
    *color = triangle.v[triangle.provoking]->diffuse;
    return true;
  }
  if (!(SameChannels(a.diffuse, b.diffuse) && SameChannels(b.diffuse, c.diffuse) && SameChannels(a.specular, b.specular) &&
        SameChannels(b.specular, c.specular))) {
    return false;
  }
  *color = a.diffuse;
  return true;
}

bool IsDiffuseArg(DWORD arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; }

// Whether stage 0 hands an untextured fragment's diffuse colour on unchanged, channel group by group.
bool PassesDiffuse(DWORD op, DWORD arg1, DWORD arg2) {
  return op == D3DTOP_DISABLE || StageOpReadsTexture(op, arg1, arg2) || (op == D3DTOP_SELECTARG1 && IsDiffuseArg(arg1)) ||
         (op == D3DTOP_SELECTARG2 && IsDiffuseArg(arg2));
}

// Tiles of kTileSide x kTileSide pixels, a bit each, in rows of 64-bit words.
constexpr int kTileShift = 3;
constexpr int kTileSide = 1 << kTileShift;
constexpr int kWordBits = 64;

// count (1 to 64) bits of a row of words from bit first on, in the low bits.
std::uint64_t BitsAt(const std::uint64_t* row, int first, int count) {
  const int word = first / kWordBits, shift = first % kWordBits;
  std::uint64_t bits = row[word] >> shift;
  if (shift != 0 && shift + count > kWordBits) bits |= row[word + 1] << (kWordBits - shift);
  return count == kWordBits ? bits : bits & ((std::uint64_t{1} << count) - 1);
}

void SetBits(std::uint64_t* row, int first, int count) {
  for (int bit = first; bit < first + count;) {
    const int word = bit / kWordBits, shift = bit % kWordBits;
    const int here = std::min(kWordBits - shift, first + count - bit);
    row[word] |= (here == kWordBits ? ~std::uint64_t{0} : ((std::uint64_t{1} << here) - 1)) << shift;
    bit += here;
  }
}

}  // namespace

struct FastPaths::Rectangle {
  PixelRect pixels;  // already clipped, not empty
  const FixedPlane* s;  // texture planes of a textured rectangle
  const FixedPlane* t;
  bool magnify;
  Channels color;
};

const FastPaths::Row FastPaths::kRows[] = {
    {FastShape::kRectangle, FastSource::kSolid, FastWrite::kCopy, &FastPaths::DrawSolidRectangle, nullptr},
    {FastShape::kRectangle, FastSource::kSolid, FastWrite::kOver, &FastPaths::DrawSolidRectangle, nullptr},
    {FastShape::kRectangle, FastSource::kTexturePoint, FastWrite::kCopy, &FastPaths::DrawTexturedRectangle, nullptr},
    {FastShape::kRectangle, FastSource::kTexturePoint, FastWrite::kOver, &FastPaths::DrawTexturedRectangle, nullptr},
    {FastShape::kRectangle, FastSource::kTextureLinear, FastWrite::kCopy, &FastPaths::DrawTexturedRectangle, nullptr},
    {FastShape::kRectangle, FastSource::kTextureLinear, FastWrite::kOver, &FastPaths::DrawTexturedRectangle, nullptr},
    {FastShape::kTriangle, FastSource::kShaded, FastWrite::kCopy, nullptr, &FastPaths::DrawShadedTriangle},
    {FastShape::kTriangle, FastSource::kShaded, FastWrite::kOver, nullptr, &FastPaths::DrawShadedTriangle},
};

const FastPaths::Row* FastPaths::FindRow(FastShape shape, FastSource source, FastWrite write) {
  for (const Row& row : kRows) {
    if (row.shape == shape && row.source == source && row.write == write) return &row;
  }
  return nullptr;
}

FastPaths::Scratch& FastPaths::ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

FastPaths::FastPaths(const DrawSetup& draw) : draw_(draw), scratch_(ThreadScratch()) {
  const PixelSetup& pixel = draw.pixel;
  const StageSetup& stage = pixel.stage;
  if (!draw.raster.fastPaths || pixel.depthTest || pixel.specularEnable || pixel.program != nullptr) return;
  // With mip levels in play only level 0 under magnification is read here; a bias or a coarser most
  // detailed level moves even magnified draws off it.
  if (pixel.sampler.levels != nullptr && (pixel.sampler.lodBias != 0.0f || pixel.sampler.baseLevel != 0)) return;
  if (!IsLinearInTexel(stage.colorOp, stage.colorArg1, stage.colorArg2) ||
      (stage.colorOp != D3DTOP_DISABLE && !IsLinearInTexel(stage.alphaOp, stage.alphaArg1, stage.alphaArg2))) {
    return;
  }
  // Every addressing mode that maps a texel index to a texel (the border colour is the general path's).
  auto addressable = [](DWORD mode) {
    return mode == D3DTADDRESS_CLAMP || mode == D3DTADDRESS_WRAP || mode == D3DTADDRESS_MIRROR ||
           mode == D3DTADDRESS_MIRRORONCE;
  };
  if (pixel.sampler.bound && !(addressable(pixel.sampler.addressU) && addressable(pixel.sampler.addressV))) return;
  if (!pixel.alphaTest || pixel.alphaFunc == D3DCMP_ALWAYS) {
    alphaRef_ = 0;
  } else if (pixel.alphaFunc == D3DCMP_GREATEREQUAL) {
    alphaRef_ = pixel.alphaRef;
  } else if (pixel.alphaFunc == D3DCMP_GREATER) {
    alphaRef_ = pixel.alphaRef + 1;
  } else {
    return;
  }
  if (IsOpaqueBlend(pixel.blend)) {
    write_ = FastWrite::kCopy;
  } else if (IsOverBlend(pixel.blend)) {
    write_ = FastWrite::kOver;
  } else {
    return;
  }
  const DWORD mask = pixel.writeMask & 0xF;
  orMask_ = pixel.color.forceOpaque ? 0xFF000000u : 0u;
  if (mask != 0xF && !(pixel.color.forceOpaque && mask == 0x7)) return;
  stagePassesDiffuse_ = !pixel.sampler.bound && PassesDiffuse(stage.colorOp, stage.colorArg1, stage.colorArg2) &&
                        (stage.colorOp == D3DTOP_DISABLE || PassesDiffuse(stage.alphaOp, stage.alphaArg1, stage.alphaArg2));
  enabled_ = true;
}

SpanWrite FastPaths::WriteFor(const Combiner& combiner) const {
  SpanWrite write;
  write.over = write_ == FastWrite::kOver;
  write.modulate = !combiner.identity;
  write.multiplier = combiner.multiplier;
  write.addend = combiner.addend;
  write.alphaRef = alphaRef_;
  write.orMask = orMask_;
  return write;
}

int FastPaths::ColumnAt(std::int64_t column) const {
  const SamplerSetup& sampler = draw_.pixel.sampler;
  return AddressTexel(column, sampler.texels.width, sampler.addressU);
}

int FastPaths::LineAt(std::int64_t line) const {
  const SamplerSetup& sampler = draw_.pixel.sampler;
  return AddressTexel(line, sampler.texels.height, sampler.addressV);
}

const std::uint32_t* FastPaths::FetchRow(const Rectangle& rect, int row, int left, int count, bool linear,
                                         std::uint32_t* scratch) const {
  const TexelView& view = draw_.pixel.sampler.texels;
  const std::uint32_t fill = view.alphaFill;
  auto rowAt = [&](int line) { return view.pixels + static_cast<std::int64_t>(line) * view.pitch; };
  auto texel = [&](int column, int line) { return rowAt(line)[column] | fill; };
  // The pixels i of [0, count) for which first + i lies in [0, limit), as [*begin, *end).
  auto inside = [count](std::int64_t first, std::int64_t limit, int* begin, int* end) {
    *begin = static_cast<int>(std::clamp<std::int64_t>(-first, 0, count));
    *end = static_cast<int>(std::clamp<std::int64_t>(limit - first, *begin, count));
  };
  // Wrapped across, a row runs on from the texture's first column after its last: read in place
  // between the seams, however far the coordinates have run.
  const bool wrapped = draw_.pixel.sampler.addressU == D3DTADDRESS_WRAP;
  // Consecutive texels of one texel row from column on, addressed at the texture's edges.
  auto pointRow = [&](std::int64_t column, std::int64_t line) -> const std::uint32_t* {
    const std::uint32_t* texels = rowAt(LineAt(line));
    int begin, end;
    inside(column, view.width, &begin, &end);
    if (begin == 0 && end == count && fill == 0) return texels + column;
    if (wrapped) {
      for (int i = 0; i < count;) {
        const int first = ColumnAt(column + i);
        const int run = std::min(count - i, view.width - first);
        for (int k = 0; k < run; ++k) scratch[i + k] = texels[first + k] | fill;
        i += run;
      }
      return scratch;
    }
    for (int i = 0; i < begin; ++i) scratch[i] = texels[ColumnAt(column + i)] | fill;
    for (int i = begin; i < end; ++i) scratch[i] = texels[column + i] | fill;
    for (int i = end; i < count; ++i) scratch[i] = texels[ColumnAt(column + i)] | fill;
    return scratch;
  };
  const FixedPlane& sPlane = *rect.s;
  const FixedPlane& tPlane = *rect.t;
  std::int64_t s = sPlane.At(left, row);
  std::int64_t t = tPlane.At(left, row);
  // Whether each pixel along the row reads texelsPerPixel whole texels further on the plane's axis than
  // the one before (0: the same), as rounded for sampling. A step a hair from whole (the planes come
  // from float coordinates) still qualifies where both ends of the row round to it: rounding is
  // monotonic and a whole texel moves a rounded value by exactly a texel, so the pixels between do too.
  const std::int64_t last = count - 1;
  auto steps = [&](const FixedPlane& plane, std::int64_t start, int texelsPerPixel) {
    const std::int64_t rounded = RoundTexPlaneValue(start);
    return RoundTexPlaneValue(start + last * plane.b) == rounded + texelsPerPixel * last * kSubTexelOne;
  };

  if (steps(sPlane, s, 1) && steps(tPlane, t, 0)) {
    // One texel per pixel along the row: consecutive texels of one texel row, with the same fractions.
    const std::int64_t su = RoundTexPlaneValue(s);
    const std::int64_t tv = RoundTexPlaneValue(t);
    if (!linear) return pointRow(su >> kSubTexelBits, tv >> kSubTexelBits);
    const std::int64_t sc = su - kSubTexelOne / 2;
    const std::int64_t tc = tv - kSubTexelOne / 2;
    const std::int64_t column = sc >> kSubTexelBits;
    const std::int64_t line = tc >> kSubTexelBits;
    const int fx = static_cast<int>(sc & (kSubTexelOne - 1));
    const int fy = static_cast<int>(tc & (kSubTexelOne - 1));
    // On texel centres the filter weighs one texel fully: a whole-pixel sprite reads its texels unfiltered.
    if (fx == 0 && fy == 0) return pointRow(column, line);
    const std::uint32_t* top = rowAt(LineAt(line));
    const std::uint32_t* bottom = rowAt(LineAt(line + 1));
    int begin, end;
    inside(column, view.width - 1, &begin, &end);  // both column + i and column + i + 1 inside
    auto addressed = [&](int i) {                   // texels at the texture's edge, where the pair leaves it
      const int c0 = ColumnAt(column + i), c1 = ColumnAt(column + i + 1);
      scratch[i] = BilinearTexel(top[c0] | fill, top[c1] | fill, bottom[c0] | fill, bottom[c1] | fill, fx, fy);
    };
    if (wrapped) {
      for (int i = 0; i < count;) {
        const int first = ColumnAt(column + i);
        const int run = std::min(count - i, view.width - 1 - first);  // pairs inside the texture
        if (run > 0) {
          BilinearSpan(top + first, bottom + first, fill, fx, fy, scratch + i, run);
          i += run;
        } else {
          addressed(i++);  // the pair across the seam
        }
      }
      return scratch;
    }
    for (int i = 0; i < begin; ++i) addressed(i);
    for (int i = end; i < count; ++i) addressed(i);
    if (end > begin) BilinearSpan(top + column + begin, bottom + column + begin, fill, fx, fy, scratch + begin, end - begin);
    return scratch;
  }

  if (steps(sPlane, s, 0) && (steps(tPlane, t, 1) || steps(tPlane, t, -1))) {
    return FetchTurnedRow(s, t, steps(tPlane, t, 1), count, linear, scratch);
  }

  for (int i = 0; i < count; ++i, s += sPlane.b, t += tPlane.b) {
    const std::int64_t su = RoundTexPlaneValue(s);
    const std::int64_t tv = RoundTexPlaneValue(t);
    if (!linear) {
      scratch[i] = texel(ColumnAt(su >> kSubTexelBits), LineAt(tv >> kSubTexelBits));
      continue;
    }
    const std::int64_t sc = su - kSubTexelOne / 2;
    const std::int64_t tc = tv - kSubTexelOne / 2;
    const std::int64_t column = sc >> kSubTexelBits;
    const std::int64_t line = tc >> kSubTexelBits;
    const int c0 = ColumnAt(column), c1 = ColumnAt(column + 1);
    const int r0 = LineAt(line), r1 = LineAt(line + 1);
    scratch[i] = BilinearTexel(texel(c0, r0), texel(c1, r0), texel(c0, r1), texel(c1, r1),
                               static_cast<int>(sc & (kSubTexelOne - 1)), static_cast<int>(tc & (kSubTexelOne - 1)));
  }
  return scratch;
}

const std::uint32_t* FastPaths::FetchTurnedRow(std::int64_t s, std::int64_t t, bool ascending, int count, bool linear,
                                               std::uint32_t* scratch) const {
  const TexelView& view = draw_.pixel.sampler.texels;
  std::int64_t su = RoundTexPlaneValue(s), tv = RoundTexPlaneValue(t);
  if (linear) {  // relative to texel centres
    su -= kSubTexelOne / 2;
    tv -= kSubTexelOne / 2;
  }
  const std::int64_t column = su >> kSubTexelBits;
  const std::int64_t line = tv >> kSubTexelBits;
  const int fx = linear ? static_cast<int>(su & (kSubTexelOne - 1)) : 0;
  const int fy = linear ? static_cast<int>(tv & (kSubTexelOne - 1)) : 0;
  // Pixel i reads texel row line + i (or line - i) with the same fractions all along; on texel centres
  // one texel, else also the next row and the next column. The texel column(s) are gathered from the
  // lowest row read upwards, then blended as a row whose neighbours are the next texel row.
  const bool filtered = fx != 0 || fy != 0;
  const int rows = count + (filtered ? 1 : 0);
  const std::int64_t lowest = ascending ? line : line - (count - 1);
  std::vector<std::uint32_t>& gathered = scratch_.turned;
  gathered.resize(3 * static_cast<std::size_t>(rows));
  const int insideBegin = static_cast<int>(std::clamp<std::int64_t>(-lowest, 0, rows));
  const int insideEnd = static_cast<int>(std::clamp<std::int64_t>(view.height - lowest, insideBegin, rows));
  auto gather = [&](std::int64_t texelColumn, std::uint32_t* into) {
    const std::uint32_t* texels = view.pixels + ColumnAt(texelColumn);
    auto at = [&](std::int64_t line) { return texels[line * view.pitch] | view.alphaFill; };
    for (int k = 0; k < insideBegin; ++k) into[k] = at(LineAt(lowest + k));
    for (int k = insideBegin; k < insideEnd; ++k) into[k] = at(lowest + k);
    for (int k = insideEnd; k < rows; ++k) into[k] = at(LineAt(lowest + k));
  };
  std::uint32_t* ordered = ascending ? scratch : gathered.data() + 2 * rows;
  if (!filtered) {
    gather(column, ordered);
  } else {
    gather(column, gathered.data());
    gather(column + 1, gathered.data() + rows);
    // The weights are each texel's as in place: the row's neighbour is the next texel row (fy), the
    // second gathered column the next texel column (fx).
    BilinearSpan(gathered.data(), gathered.data() + rows, 0, fy, fx, ordered, count);
  }
  if (!ascending) std::reverse_copy(ordered, ordered + count, scratch);
  return scratch;
}

const FastPaths::Combiner& FastPaths::CombinerFor(const Channels& color) {
  if (SameChannels(combiner_.color, color)) return combiner_;
  // Per channel stage 0 is the texel times a constant or a constant: read both off the general combiner.
  FragmentInput input;
  input.diffuse = color;
  const Channels atZero = CombineStage(draw_.pixel, Channels{0, 0, 0, 0}, input);
  const Channels atFull = CombineStage(draw_.pixel, Channels{255, 255, 255, 255}, input);
  combiner_.color = color;
  for (int channel = 0; channel < 4; ++channel) {
    combiner_.addend[channel] = atZero[channel];
    combiner_.multiplier[channel] = atZero[channel] == 0 ? atFull[channel] : 0;
  }
  combiner_.identity = combiner_.multiplier == Channels{255, 255, 255, 255} && combiner_.addend == Channels{0, 0, 0, 0};
  return combiner_;
}

QuadOutcome FastPaths::TryDrawQuad(const QuadTriangle& first, const QuadTriangle& second) {
  if (!enabled_) return QuadOutcome::kNotARectangle;
  // What the set-up of each triangle would check first: valid vertices, an area, the cull mode.
  const QuadTriangle* triangles[2] = {&first, &second};
  std::int64_t x[2][3], y[2][3];
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      const ScreenVertex& v = *triangles[k]->v[i];
      if (!v.valid) return QuadOutcome::kNotARectangle;
      x[k][i] = SnapToSubPixel(v.x);
      y[k][i] = SnapToSubPixel(v.y);
    }
    const std::int64_t area = (x[k][1] - x[k][0]) * (y[k][2] - y[k][0]) - (x[k][2] - x[k][0]) * (y[k][1] - y[k][0]);
    if (area == 0 || CullsArea(draw_.raster.cullMode, area, triangles[k]->reverseWinding)) {
      return QuadOutcome::kNotARectangle;
    }
  }
  std::int64_t box[4];
  if (!TileRectangle(x[0], y[0], x[1], y[1], box)) return QuadOutcome::kNotARectangle;
  // Both share the box and so the set-up's bounds: when those hold no pixel of the clip rectangle,
  // neither triangle survives its set-up.
  const PixelRect& clip = draw_.raster.clip;
  const PixelRect bounds{static_cast<int>(std::max<std::int64_t>(clip.left, CeilDiv(box[0], kSubPixelOne))),
                         static_cast<int>(std::max<std::int64_t>(clip.top, CeilDiv(box[1], kSubPixelOne))),
                         static_cast<int>(std::min<std::int64_t>(clip.right, FloorDiv(box[2], kSubPixelOne) + 1)),
                         static_cast<int>(std::min<std::int64_t>(clip.bottom, FloorDiv(box[3], kSubPixelOne) + 1))};
  if (bounds.IsEmpty()) return QuadOutcome::kOutsideClip;
  const bool flat = draw_.raster.shadeMode == D3DSHADE_FLAT;
  Channels color, otherColor;
  if (!QuadColorOf(first, flat, &color) || !QuadColorOf(second, flat, &otherColor) || !SameChannels(color, otherColor)) {
    return QuadOutcome::kNotARectangle;
  }
  if (!draw_.pixel.sampler.bound) {
    return DrawTiled(box, color, nullptr, nullptr, true) ? QuadOutcome::kDrawn : QuadOutcome::kNotARectangle;
  }
  AffineTexture textures[2];
  for (int k = 0; k < 2; ++k) {
    const ScreenVertex* const* v = triangles[k]->v;
    if (!(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw)) return QuadOutcome::kNotARectangle;
    SetupAffineTexture(draw_.pixel.sampler, x[k], y[k], v, &textures[k]);
    if (!textures[k].fixed) return QuadOutcome::kNotARectangle;
  }
  if (!(textures[0].s == textures[1].s) || !(textures[0].t == textures[1].t) ||
      textures[0].magnify != textures[1].magnify) {
    return QuadOutcome::kNotARectangle;
  }
  return DrawTiled(box, color, &textures[0].s, &textures[0].t, textures[0].magnify) ? QuadOutcome::kDrawn
                                                                                      : QuadOutcome::kNotARectangle;
}

bool FastPaths::TryDrawRectangle(const TriangleSetup& first, const TriangleSetup& second) {
  if (!enabled_) return false;
  std::int64_t box[4];
  if (!TileRectangle(first.x, first.y, second.x, second.y, box)) return false;
  Channels color, otherColor;
  if (!UniformColorOf(first, &color) || !UniformColorOf(second, &otherColor) || color != otherColor) return false;
  if (!draw_.pixel.sampler.bound) return DrawTiled(box, color, nullptr, nullptr, true);
  if (first.perspective || second.perspective || !first.fixedTexPlanes || !second.fixedTexPlanes ||
      !(first.s == second.s) || !(first.t == second.t) || first.magnify != second.magnify) {
    return false;
  }
  return DrawTiled(box, color, &first.s, &first.t, first.magnify);
}

bool FastPaths::DrawTiled(const std::int64_t box[4], const Channels& color, const FixedPlane* s, const FixedPlane* t,
                          bool magnify) {
  const bool textured = draw_.pixel.sampler.bound;
  // A minified draw reads the mip levels, which only the general path does.
  if (textured && draw_.pixel.sampler.levels != nullptr && !magnify) return false;
  FastSource source = FastSource::kSolid;
  if (textured) {
    const DWORD filter = magnify ? draw_.pixel.sampler.magFilter : draw_.pixel.sampler.minFilter;
    source = IsLinearFilter(filter) ? FastSource::kTextureLinear : FastSource::kTexturePoint;
  }
  const Row* row = FindRow(FastShape::kRectangle, source, write_);
  if (row == nullptr) return false;
  Rectangle rect;
  rect.pixels.left = static_cast<int>(CeilDiv(box[0], kSubPixelOne));
  rect.pixels.top = static_cast<int>(CeilDiv(box[1], kSubPixelOne));
  rect.pixels.right = static_cast<int>(CeilDiv(box[2], kSubPixelOne));
  rect.pixels.bottom = static_cast<int>(CeilDiv(box[3], kSubPixelOne));
  rect.pixels = Intersect(rect.pixels, draw_.raster.clip);
  if (rect.pixels.IsEmpty()) return true;
  rect.s = s;
  rect.t = t;
  rect.magnify = magnify;
  rect.color = color;
  (this->*row->rectangle)(rect);
  return true;
}

void FastPaths::DrawSolidRectangle(const Rectangle& rect) {
  const Combiner& combiner = CombinerFor(rect.color);
  const SpanWrite write = WriteFor(combiner);
  const std::uint32_t color = PackColor(combiner.addend);
  const int alpha = static_cast<int>(color >> 24);
  if (alpha < write.alphaRef) return;  // the alpha test keeps no pixel
  if (!write.over || alpha == 255) {
    // Written as plain stores, which later ones of the call may overwrite: held until the call's
    // rectangles are known.
    scratch_.waitingFills.push_back({rect.pixels, color | write.orMask});
    return;
  }
  WriteWaitingFills();
  const ColorTarget& target = draw_.pixel.color;
  std::uint32_t* destination = target.pixels + static_cast<std::int64_t>(rect.pixels.top) * target.pitch + rect.pixels.left;
  FillRows(destination, target.pitch, color, rect.pixels.right - rect.pixels.left, rect.pixels.bottom - rect.pixels.top,
           write);
}

void FastPaths::WriteWaitingFills() {
  std::vector<WaitingFill>& fills = scratch_.waitingFills;
  if (fills.empty()) return;
  const ColorTarget& target = draw_.pixel.color;
  auto fill = [&](const PixelRect& r, std::uint32_t value) {
    FillRows(target.pixels + static_cast<std::int64_t>(r.top) * target.pitch + r.left, target.pitch, value,
             r.right - r.left, r.bottom - r.top, SpanWrite{});
  };
  // Tiles wholly inside a later rectangle of the call need not be written by an earlier one, which the
  // later one overwrites there: a pass from the last rectangle back finds, for each, its tiles that no
  // later rectangle covers whole; the rectangles are then written in order, each only over those.
  PixelRect bounds = fills.front().pixels;
  for (const WaitingFill& waiting : fills) {
    bounds = {std::min(bounds.left, waiting.pixels.left), std::min(bounds.top, waiting.pixels.top),
              std::max(bounds.right, waiting.pixels.right), std::max(bounds.bottom, waiting.pixels.bottom)};
  }
  const int words = ((bounds.right - bounds.left + kTileSide - 1) / kTileSide + kWordBits - 1) / kWordBits + 1;
  const int tileRows = (bounds.bottom - bounds.top + kTileSide - 1) / kTileSide;
  std::vector<std::uint64_t>& covered = scratch_.coveredTiles;
  covered.assign(static_cast<std::size_t>(words) * static_cast<std::size_t>(tileRows), 0);
  std::vector<std::uint64_t>& open = scratch_.openTiles;
  open.clear();
  auto rowOf = [&](int tileRow) {
    return covered.data() + static_cast<std::size_t>(tileRow) * static_cast<std::size_t>(words);
  };
  // The tiles a rectangle touches, relative to the bounds.
  struct Tiles {
    int left, top, right, bottom;  // inclusive
  };
  auto tilesOf = [&](const PixelRect& r) {
    return Tiles{(r.left - bounds.left) >> kTileShift, (r.top - bounds.top) >> kTileShift,
                 (r.right - 1 - bounds.left) >> kTileShift, (r.bottom - 1 - bounds.top) >> kTileShift};
  };
  for (auto waiting = fills.rbegin(); waiting != fills.rend(); ++waiting) {
    const PixelRect& r = waiting->pixels;
    const Tiles tiles = tilesOf(r);
    const int across = tiles.right - tiles.left + 1;
    // Its open tiles, a tile row after another in chunks of 64 tiles, kept when some are covered.
    const std::size_t start = open.size();
    bool anyCovered = false, anyOpen = false;
    for (int ty = tiles.top; ty <= tiles.bottom; ++ty) {
      for (int tx = 0; tx < across; tx += kWordBits) {
        const int count = std::min(kWordBits, across - tx);
        const std::uint64_t all = count == kWordBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        const std::uint64_t free = ~BitsAt(rowOf(ty), tiles.left + tx, count) & all;
        anyCovered = anyCovered || free != all;
        anyOpen = anyOpen || free != 0;
        open.push_back(free);
      }
    }
    if (!anyCovered) open.resize(start);
    if (!anyOpen) {
      waiting->openTiles = WaitingFill::kNoneOpen;
    } else {
      waiting->openTiles = anyCovered ? static_cast<std::int64_t>(start) : WaitingFill::kAllOpen;
    }
    // The tiles it covers whole.
    const int left = (r.left - bounds.left + kTileSide - 1) >> kTileShift;
    const int right = (r.right - bounds.left) >> kTileShift;
    const int top = (r.top - bounds.top + kTileSide - 1) >> kTileShift;
    const int bottom = (r.bottom - bounds.top) >> kTileShift;
    for (int ty = top; ty < bottom && left < right; ++ty) SetBits(rowOf(ty), left, right - left);
  }
  for (const WaitingFill& waiting : fills) {
    const PixelRect& r = waiting.pixels;
    if (waiting.openTiles == WaitingFill::kAllOpen) {
      fill(r, waiting.value);
      continue;
    }
    if (waiting.openTiles == WaitingFill::kNoneOpen) continue;
    const Tiles tiles = tilesOf(r);
    const int across = tiles.right - tiles.left + 1;
    const std::uint64_t* free = open.data() + waiting.openTiles;
    for (int ty = tiles.top; ty <= tiles.bottom; ++ty) {
      const int rowTop = std::max(r.top, bounds.top + (ty << kTileShift));
      const int rowBottom = std::min(r.bottom, bounds.top + ((ty + 1) << kTileShift));
      for (int tx = 0; tx < across; tx += kWordBits, ++free) {
        // Each run of open tiles is written as one rectangle.
        for (std::uint64_t bits = *free; bits != 0;) {
          const int first = std::countr_zero(bits);
          const int run = std::countr_one(bits >> first);
          bits = first + run >= kWordBits ? 0 : bits & (~std::uint64_t{0} << (first + run));
          const int runLeft = bounds.left + ((tiles.left + tx + first) << kTileShift);
          const int runRight = bounds.left + ((tiles.left + tx + first + run) << kTileShift);
          fill({std::max(r.left, runLeft), rowTop, std::min(r.right, runRight), rowBottom}, waiting.value);
        }
      }
    }
  }
  fills.clear();
}

const std::uint32_t* FastPaths::TexelRowsOneToOne(const Rectangle& rect, int width, bool linear) {
  constexpr std::int64_t kTexelStep = std::int64_t{1} << kTexPlaneBits;
  if (rect.s->b != kTexelStep || rect.s->c != 0 || rect.t->b != 0 || rect.t->c != kTexelStep) return nullptr;
  // Every row then has the top row's columns and fractions, one texel row further down: when the top
  // and bottom rows both read their texels in place, from texel rows as far apart as they are, so does
  // every row between (a row addressed at the texture's edge breaks the distance).
  std::uint32_t* scratch = scratch_.row.data();
  const std::uint32_t* top = FetchRow(rect, rect.pixels.top, rect.pixels.left, width, linear, scratch);
  if (top == scratch) return nullptr;
  const std::uint32_t* bottom = FetchRow(rect, rect.pixels.bottom - 1, rect.pixels.left, width, linear, scratch);
  if (bottom == scratch) return nullptr;
  const std::int64_t rows = rect.pixels.bottom - rect.pixels.top;
  return bottom - top == (rows - 1) * draw_.pixel.sampler.texels.pitch ? top : nullptr;
}

bool FastPaths::DrawScaledBilinear(const Rectangle& rect, const SpanWrite& write) {
  const FixedPlane& s = *rect.s;
  const FixedPlane& t = *rect.t;
  const int left = rect.pixels.left;
  const int width = rect.pixels.right - left;
  // Every row reads the same columns (s does not change down the rectangle), in order one way or the
  // other, so the first and last pixels bound them.
  auto columnOf = [&](int i) { return (RoundTexPlaneValue(s.At(left + i, 0)) - kSubTexelOne / 2) >> kSubTexelBits; };
  const std::int64_t firstColumn = std::min(columnOf(0), columnOf(width - 1));
  const std::int64_t span = std::max(columnOf(0), columnOf(width - 1)) - firstColumn + 2;
  if (span > 4 * std::int64_t{width} + 2) return false;  // far minified: the general row reads fewer texels
  const int columns = static_cast<int>(span);
  scratch_.offsets.resize(static_cast<std::size_t>(width));
  scratch_.weights.resize(static_cast<std::size_t>(width));
  scratch_.verticals.resize(static_cast<std::size_t>(columns) * 4);
  std::int64_t sValue = s.At(left, 0);
  for (int i = 0; i < width; ++i, sValue += s.b) {
    const std::int64_t sc = RoundTexPlaneValue(sValue) - kSubTexelOne / 2;
    scratch_.offsets[i] = static_cast<std::int32_t>((sc >> kSubTexelBits) - firstColumn);
    scratch_.weights[i] = FilterWeights(static_cast<int>(sc & (kSubTexelOne - 1)));
  }
  const TexelView& view = draw_.pixel.sampler.texels;
  // The columns inside the texture are read straight, those beyond its edges through the addressing.
  const int insideBegin = static_cast<int>(std::clamp<std::int64_t>(-firstColumn, 0, columns));
  const int insideEnd = static_cast<int>(std::clamp<std::int64_t>(view.width - firstColumn, insideBegin, columns));
  auto rowAt = [&](int line) { return view.pixels + static_cast<std::int64_t>(line) * view.pitch; };
  std::uint16_t* verticals = scratch_.verticals.data();
  const ColorTarget& target = draw_.pixel.color;
  std::uint32_t* destination = target.pixels + static_cast<std::int64_t>(rect.pixels.top) * target.pitch + left;
  for (int py = rect.pixels.top; py < rect.pixels.bottom; ++py, destination += target.pitch) {
    PrefetchRowsAhead(destination, target.pitch, width, py - rect.pixels.top, rect.pixels.bottom - rect.pixels.top);
    const std::int64_t tc = RoundTexPlaneValue(t.At(left, py)) - kSubTexelOne / 2;
    const std::int64_t line = tc >> kSubTexelBits;
    const int fy = static_cast<int>(tc & (kSubTexelOne - 1));
    const std::uint32_t* top = rowAt(LineAt(line));
    const std::uint32_t* bottom = rowAt(LineAt(line + 1));
    auto addressed = [&](int j) {
      const int column = ColumnAt(firstColumn + j);
      BlendTexelColumn(top[column] | view.alphaFill, bottom[column] | view.alphaFill, fy, verticals + 4 * j);
    };
    for (int j = 0; j < insideBegin; ++j) addressed(j);
    BlendTexelRows(top + firstColumn + insideBegin, bottom + firstColumn + insideBegin, view.alphaFill, fy,
                   verticals + 4 * insideBegin, insideEnd - insideBegin);
    for (int j = insideEnd; j < columns; ++j) addressed(j);
    WriteFilteredRow(destination, verticals, scratch_.offsets.data(), scratch_.weights.data(), width, write);
  }
  return true;
}

void FastPaths::DrawTexturedRectangle(const Rectangle& rect) {
  const Combiner& combiner = CombinerFor(rect.color);
  const SpanWrite write = WriteFor(combiner);
  const int width = rect.pixels.right - rect.pixels.left;
  const int rows = rect.pixels.bottom - rect.pixels.top;
  if (scratch_.row.size() < static_cast<std::size_t>(width)) scratch_.row.resize(static_cast<std::size_t>(width));
  const bool linear = IsLinearFilter(rect.magnify ? draw_.pixel.sampler.magFilter : draw_.pixel.sampler.minFilter);
  const ColorTarget& target = draw_.pixel.color;
  std::uint32_t* destination = target.pixels + static_cast<std::int64_t>(rect.pixels.top) * target.pitch + rect.pixels.left;
  if (const std::uint32_t* texels = TexelRowsOneToOne(rect, width, linear)) {
    WriteRows(destination, target.pitch, texels, draw_.pixel.sampler.texels.pitch, width, rows, write);
    return;
  }
  constexpr std::int64_t kTexelStep = std::int64_t{1} << kTexPlaneBits;
  if (linear && rect.s->c == 0 && rect.t->b == 0 && rect.s->b != kTexelStep && DrawScaledBilinear(rect, write)) return;
  for (int py = rect.pixels.top; py < rect.pixels.bottom; ++py, destination += target.pitch) {
    PrefetchRowsAhead(destination, target.pitch, width, py - rect.pixels.top, rect.pixels.bottom - rect.pixels.top);
    const std::uint32_t* source = FetchRow(rect, py, rect.pixels.left, width, linear, scratch_.row.data());
    WriteRows(destination, 0, source, 0, width, 1, write);
  }
}

bool FastPaths::TryDrawSpanLine(const ScreenVertex& from, const ScreenVertex& to, const ScreenVertex& flatColor) {
  if (!enabled_ || draw_.pixel.sampler.bound || !from.valid || !to.valid || from.rhw != to.rhw) return false;
  const std::int64_t y = SnapToSubPixel(from.y);
  if (SnapToSubPixel(to.y) != y) return false;
  const bool flat = draw_.raster.shadeMode == D3DSHADE_FLAT;
  const Channels& color = flat ? flatColor.diffuse : from.diffuse;
  if (!flat && !SameChannels(from.diffuse, to.diffuse)) return false;
  // The line lights pixels whose diamonds (|x - cx| + |y - cy| < 1/2, the lower sides closed) it
  // meets: all in the row whose centre lies within (-1/2, 1/2] of it, over the stretch of the row
  // where each diamond is as high as the line (cx + lo to cx + hi, each end open or closed).
  constexpr std::int64_t kHalf = kSubPixelOne / 2;
  const std::int64_t row = CeilDiv(y - kHalf, kSubPixelOne);
  const std::int64_t d = y - row * kSubPixelOne;  // in (-1/2, 1/2]
  const std::int64_t lo = d > 0 ? d - kHalf : -kHalf - d;
  const std::int64_t hi = d > 0 ? kHalf - d : kHalf + d;
  const bool closed = d > 0;
  // The first pixel whose diamond reaches x from the left, the last that starts before it.
  auto firstReaching = [&](std::int64_t x) {
    return closed ? CeilDiv(x - hi, kSubPixelOne) : FloorDiv(x - hi, kSubPixelOne) + 1;
  };
  auto lastStarting = [&](std::int64_t x) {
    return closed ? FloorDiv(x - lo, kSubPixelOne) : CeilDiv(x - lo, kSubPixelOne) - 1;
  };
  const std::int64_t p = SnapToSubPixel(from.x), q = SnapToSubPixel(to.x);
  std::int64_t first = firstReaching(std::min(p, q));
  std::int64_t last = lastStarting(std::max(p, q));
  // The pixel the line ends in is lit only with the last-pixel state.
  const std::int64_t end = firstReaching(q);
  if (end == lastStarting(q) && !draw_.raster.lastPixel) {
    if (end == first) {
      ++first;
    } else if (end == last) {
      --last;
    } else if (first <= end && end <= last) {
      return false;  // not at either end of the run: left to the general path
    }
  }
  const PixelRect& clip = draw_.raster.clip;
  if (row < clip.top || row >= clip.bottom) return true;
  first = std::max<std::int64_t>(first, clip.left);
  last = std::min<std::int64_t>(last, clip.right - 1);
  if (first > last) return true;
  // A stage that hands the diffuse colour on needs no combiner (which a new colour per span would
  // rebuild every time).
  const Combiner& combiner = stagePassesDiffuse_ ? Combiner{color, {}, color, false} : CombinerFor(color);
  const ColorTarget& target = draw_.pixel.color;
  FillRows(target.pixels + row * target.pitch + first, target.pitch, PackColor(combiner.addend),
           static_cast<int>(last - first + 1), 1, WriteFor(combiner));
  return true;
}

bool FastPaths::TryDrawTriangle(const TriangleSetup& setup) {
  if (!enabled_ || !stagePassesDiffuse_ || setup.perspectiveColor) return false;
  const Row* row = FindRow(FastShape::kTriangle, FastSource::kShaded, write_);
  if (row == nullptr) return false;
  (this->*row->triangle)(setup);
  return true;
}

void FastPaths::DrawShadedTriangle(const TriangleSetup& setup) {
  const ColorTarget& target = draw_.pixel.color;
  const SpanWrite write = WriteFor(Combiner{{}, {}, {}, true});  // the vertex colours as they are
  std::vector<std::uint32_t>& row = scratch_.row;
  Channels uniform;
  const bool oneColor = UniformColorOf(setup, &uniform);
  for (int py = setup.bounds.top; py < setup.bounds.bottom; ++py) {
    int first, last;
    TriangleRowSpan(setup, py, &first, &last);
    if (first > last) continue;
    const int count = last - first + 1;
    if (row.size() < static_cast<std::size_t>(count)) row.resize(static_cast<std::size_t>(count));
    if (oneColor) {
      std::fill_n(row.data(), count, PackColor(uniform));
    } else {
      // The planes stepped one pixel at a time: the same integers the general path evaluates per pixel.
      std::int64_t value[4], step[4];
      for (int channel = 0; channel < 4; ++channel) {
        value[channel] = setup.diffuse[channel].At(first, py);
        step[channel] = setup.diffuse[channel].b;
      }
      ShadeSpan(value, step, row.data(), count);
    }
    WriteRows(target.pixels + static_cast<std::int64_t>(py) * target.pitch + first, 0, row.data(), 0, count, 1, write);
  }
}

}  // namespace TS50::video
