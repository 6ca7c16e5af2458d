#include "sys/video/software/raster/fast_paths.h"

#include <algorithm>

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
bool CornerMask(const TriangleSetup& setup, std::int64_t box[4], int* mask) {
  box[0] = std::min({setup.x[0], setup.x[1], setup.x[2]});
  box[1] = std::min({setup.y[0], setup.y[1], setup.y[2]});
  box[2] = std::max({setup.x[0], setup.x[1], setup.x[2]});
  box[3] = std::max({setup.y[0], setup.y[1], setup.y[2]});
  *mask = 0;
  for (int i = 0; i < 3; ++i) {
    const bool left = setup.x[i] == box[0], right = setup.x[i] == box[2];
    const bool top = setup.y[i] == box[1], bottom = setup.y[i] == box[3];
    if (!(left || right) || !(top || bottom)) return false;
    *mask |= 1 << ((right ? 1 : 0) + (bottom ? 2 : 0));
  }
  return true;
}

// Whether the two triangles tile one axis-aligned rectangle, which is stored in box (1/16 pixel).
bool TileRectangle(const TriangleSetup& a, const TriangleSetup& b, std::int64_t box[4]) {
  std::int64_t otherBox[4];
  int maskA, maskB;
  if (!CornerMask(a, box, &maskA) || !CornerMask(b, otherBox, &maskB)) return false;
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


bool IsDiffuseArg(DWORD arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; }

// Whether stage 0 hands an untextured fragment's diffuse colour on unchanged, channel group by group.
bool PassesDiffuse(DWORD op, DWORD arg1, DWORD arg2) {
  return op == D3DTOP_DISABLE || StageOpReadsTexture(op, arg1, arg2) || (op == D3DTOP_SELECTARG1 && IsDiffuseArg(arg1)) ||
         (op == D3DTOP_SELECTARG2 && IsDiffuseArg(arg2));
}

}  // namespace

struct FastPaths::Rectangle {
  PixelRect pixels;  // already clipped, not empty
  const TriangleSetup* setup;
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

FastPaths::FastPaths(const DrawSetup& draw) : draw_(draw) {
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
  if (pixel.sampler.bound &&
      (pixel.sampler.addressU != D3DTADDRESS_CLAMP || pixel.sampler.addressV != D3DTADDRESS_CLAMP)) {
    return;
  }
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

void FastPaths::WriteSpan(std::uint32_t* destination, const std::uint32_t* source, int count) const {
  if (write_ == FastWrite::kOver) {
    BlendSpanOver(destination, source, count, alphaRef_, orMask_);
  } else {
    CopySpan(destination, source, count, alphaRef_, orMask_);
  }
}

const std::uint32_t* FastPaths::FetchRow(const TriangleSetup& setup, int row, int left, int count, bool linear,
                                         std::uint32_t* scratch) {
  const TexelView& view = draw_.pixel.sampler.texels;
  const int lastColumn = view.width - 1;
  const int lastRow = view.height - 1;
  auto clampTo = [](std::int64_t value, int last) {
    return static_cast<int>(value < 0 ? 0 : (value > last ? last : value));
  };
  auto rowAt = [&](int line) { return view.pixels + static_cast<std::int64_t>(line) * view.pitch; };
  auto texel = [&](int column, int line) { return rowAt(line)[column] | view.alphaFill; };
  // The pixels i of [0, count) for which first + i lies in [0, limit), as [*begin, *end).
  auto inside = [count](std::int64_t first, std::int64_t limit, int* begin, int* end) {
    *begin = static_cast<int>(std::clamp<std::int64_t>(-first, 0, count));
    *end = static_cast<int>(std::clamp<std::int64_t>(limit - first, *begin, count));
  };
  // Consecutive texels of one texel row from column on, clamped at the texture's edges.
  auto pointRow = [&](std::int64_t column, std::int64_t line) -> const std::uint32_t* {
    const std::uint32_t* texels = rowAt(clampTo(line, lastRow));
    int begin, end;
    inside(column, view.width, &begin, &end);
    if (begin == 0 && end == count && view.alphaFill == 0) return texels + column;
    std::fill(scratch, scratch + begin, texels[0] | view.alphaFill);
    for (int i = begin; i < end; ++i) scratch[i] = texels[column + i] | view.alphaFill;
    std::fill(scratch + end, scratch + count, texels[lastColumn] | view.alphaFill);
    return scratch;
  };
  std::int64_t s = setup.s.At(left, row);
  std::int64_t t = setup.t.At(left, row);

  if (setup.s.b == (std::int64_t{1} << kTexPlaneBits) && setup.t.b == 0) {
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
    const std::uint32_t* top = rowAt(clampTo(line, lastRow));
    const std::uint32_t* bottom = rowAt(clampTo(line + 1, lastRow));
    int begin, end;
    inside(column, lastColumn, &begin, &end);  // both column + i and column + i + 1 inside
    auto clamped = [&](int i) {                // texels at the texture's edge, where the pair leaves it
      const int c0 = clampTo(column + i, lastColumn), c1 = clampTo(column + i + 1, lastColumn);
      scratch[i] = BilinearTexel(top[c0] | view.alphaFill, top[c1] | view.alphaFill, bottom[c0] | view.alphaFill,
                                 bottom[c1] | view.alphaFill, fx, fy);
    };
    for (int i = 0; i < begin; ++i) clamped(i);
    for (int i = end; i < count; ++i) clamped(i);
    if (end > begin) {
      BilinearSpan(top + column + begin, bottom + column + begin, view.alphaFill, fx, fy, scratch + begin, end - begin);
    }
    return scratch;
  }

  if (linear && setup.t.b == 0) {
    // Scaled along the row: one pair of texel rows and one vertical fraction, a column pair and a
    // horizontal fraction per pixel.
    const std::int64_t tc = RoundTexPlaneValue(t) - kSubTexelOne / 2;
    const std::int64_t line = tc >> kSubTexelBits;
    columns_.resize(static_cast<std::size_t>(count) * 2);
    fractions_.resize(static_cast<std::size_t>(count));
    std::int32_t* left0 = columns_.data();
    std::int32_t* right0 = columns_.data() + count;
    for (int i = 0; i < count; ++i, s += setup.s.b) {
      const std::int64_t sc = RoundTexPlaneValue(s) - kSubTexelOne / 2;
      const std::int64_t column = sc >> kSubTexelBits;
      left0[i] = clampTo(column, lastColumn);
      right0[i] = clampTo(column + 1, lastColumn);
      fractions_[i] = static_cast<std::int32_t>(sc & (kSubTexelOne - 1));
    }
    BilinearColumnsSpan(rowAt(clampTo(line, lastRow)), rowAt(clampTo(line + 1, lastRow)), view.alphaFill, left0,
                        right0, fractions_.data(), static_cast<int>(tc & (kSubTexelOne - 1)), scratch, count);
    return scratch;
  }

  for (int i = 0; i < count; ++i, s += setup.s.b, t += setup.t.b) {
    const std::int64_t su = RoundTexPlaneValue(s);
    const std::int64_t tv = RoundTexPlaneValue(t);
    if (!linear) {
      scratch[i] = texel(clampTo(su >> kSubTexelBits, lastColumn), clampTo(tv >> kSubTexelBits, lastRow));
      continue;
    }
    const std::int64_t sc = su - kSubTexelOne / 2;
    const std::int64_t tc = tv - kSubTexelOne / 2;
    const std::int64_t column = sc >> kSubTexelBits;
    const std::int64_t line = tc >> kSubTexelBits;
    const int c0 = clampTo(column, lastColumn), c1 = clampTo(column + 1, lastColumn);
    const int r0 = clampTo(line, lastRow), r1 = clampTo(line + 1, lastRow);
    scratch[i] = BilinearTexel(texel(c0, r0), texel(c1, r0), texel(c0, r1), texel(c1, r1),
                               static_cast<int>(sc & (kSubTexelOne - 1)), static_cast<int>(tc & (kSubTexelOne - 1)));
  }
  return scratch;
}

const FastPaths::Combiner& FastPaths::CombinerFor(const Channels& color) {
  if (combiner_.color == color) return combiner_;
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

bool FastPaths::TryDrawRectangle(const TriangleSetup& first, const TriangleSetup& second) {
  if (!enabled_) return false;
  std::int64_t box[4];
  if (!TileRectangle(first, second, box)) return false;
  Rectangle rect;
  Channels otherColor;
  if (!UniformColorOf(first, &rect.color) || !UniformColorOf(second, &otherColor) || rect.color != otherColor) {
    return false;
  }
  const bool textured = draw_.pixel.sampler.bound;
  if (textured && (first.perspective || second.perspective || !first.fixedTexPlanes || !second.fixedTexPlanes ||
                   !(first.s == second.s) || !(first.t == second.t) || first.magnify != second.magnify)) {
    return false;
  }
  // A minified draw reads the mip levels, which only the general path does.
  if (textured && draw_.pixel.sampler.levels != nullptr && !first.magnify) return false;
  FastSource source = FastSource::kSolid;
  if (textured) {
    const DWORD filter = first.magnify ? draw_.pixel.sampler.magFilter : draw_.pixel.sampler.minFilter;
    source = IsLinearFilter(filter) ? FastSource::kTextureLinear : FastSource::kTexturePoint;
  }
  const Row* row = FindRow(FastShape::kRectangle, source, write_);
  if (row == nullptr) return false;

  rect.pixels.left = static_cast<int>(CeilDiv(box[0], kSubPixelOne));
  rect.pixels.top = static_cast<int>(CeilDiv(box[1], kSubPixelOne));
  rect.pixels.right = static_cast<int>(CeilDiv(box[2], kSubPixelOne));
  rect.pixels.bottom = static_cast<int>(CeilDiv(box[3], kSubPixelOne));
  rect.pixels = Intersect(rect.pixels, draw_.raster.clip);
  if (rect.pixels.IsEmpty()) return true;
  rect.setup = &first;
  (this->*row->rectangle)(rect);
  return true;
}

void FastPaths::DrawSolidRectangle(const Rectangle& rect) {
  const Combiner& combiner = CombinerFor(rect.color);
  const std::uint32_t color = PackColor(combiner.addend);
  const int width = rect.pixels.right - rect.pixels.left;
  const ColorTarget& target = draw_.pixel.color;
  std::uint32_t* destination = target.pixels + static_cast<std::int64_t>(rect.pixels.top) * target.pitch + rect.pixels.left;
  if (write_ == FastWrite::kCopy) {
    // One colour copied: the alpha test passes every pixel or none, and nothing of the target is read.
    if (static_cast<int>(color >> 24) < alphaRef_) return;
    for (int py = rect.pixels.top; py < rect.pixels.bottom; ++py, destination += target.pitch) {
      FillSpan(destination, color | orMask_, width);
    }
    return;
  }
  row_.assign(static_cast<std::size_t>(width), color);
  for (int py = rect.pixels.top; py < rect.pixels.bottom; ++py, destination += target.pitch) {
    BlendSpanOver(destination, row_.data(), width, alphaRef_, orMask_);
  }
}

void FastPaths::PrefetchTargetRow(const Rectangle& rect, int row) const {
  const ColorTarget& target = draw_.pixel.color;
  const std::uint32_t* first = target.pixels + static_cast<std::int64_t>(row) * target.pitch + rect.pixels.left;
  const char* begin = reinterpret_cast<const char*>(first);
  const char* last = reinterpret_cast<const char*>(first + (rect.pixels.right - rect.pixels.left - 1));
  for (const char* line = begin; line <= last; line += kCacheLine) __builtin_prefetch(line, 1);
  __builtin_prefetch(last, 1);  // the line the span ends in, when the steps above skipped past it
}

const std::uint32_t* FastPaths::TexelRowsOneToOne(const Rectangle& rect, int width, bool linear) {
  const TriangleSetup& setup = *rect.setup;
  constexpr std::int64_t kTexelStep = std::int64_t{1} << kTexPlaneBits;
  if (setup.s.b != kTexelStep || setup.s.c != 0 || setup.t.b != 0 || setup.t.c != kTexelStep) return nullptr;
  // Every row then has the top row's columns and fractions, one texel row further down: when the top
  // and bottom rows both read their texels in place, from texel rows as far apart as they are, so does
  // every row between (a row clamped at the texture's edge breaks the distance).
  const std::uint32_t* top = FetchRow(setup, rect.pixels.top, rect.pixels.left, width, linear, row_.data());
  if (top == row_.data()) return nullptr;
  const std::uint32_t* bottom = FetchRow(setup, rect.pixels.bottom - 1, rect.pixels.left, width, linear, row_.data());
  if (bottom == row_.data()) return nullptr;
  const std::int64_t rows = rect.pixels.bottom - rect.pixels.top;
  return bottom - top == (rows - 1) * draw_.pixel.sampler.texels.pitch ? top : nullptr;
}

void FastPaths::DrawTexturedRectangle(const Rectangle& rect) {
  const Combiner& combiner = CombinerFor(rect.color);
  const int width = rect.pixels.right - rect.pixels.left;
  row_.resize(static_cast<std::size_t>(width));
  const bool linear = IsLinearFilter(rect.setup->magnify ? draw_.pixel.sampler.magFilter : draw_.pixel.sampler.minFilter);
  const ColorTarget& target = draw_.pixel.color;
  for (int py = rect.pixels.top; py < std::min(rect.pixels.top + kPrefetchRows, rect.pixels.bottom); ++py) {
    PrefetchTargetRow(rect, py);
  }
  const std::uint32_t* texels = TexelRowsOneToOne(rect, width, linear);
  const std::int64_t texelPitch = draw_.pixel.sampler.texels.pitch;
  for (int py = rect.pixels.top; py < rect.pixels.bottom; ++py) {
    if (py + kPrefetchRows < rect.pixels.bottom) PrefetchTargetRow(rect, py + kPrefetchRows);
    const std::uint32_t* source = texels != nullptr ? texels + (py - rect.pixels.top) * texelPitch
                                                    : FetchRow(*rect.setup, py, rect.pixels.left, width, linear, row_.data());
    if (!combiner.identity) {
      ModulateSpan(source, row_.data(), width, combiner.multiplier, combiner.addend);
      source = row_.data();
    }
    WriteSpan(target.pixels + static_cast<std::int64_t>(py) * target.pitch + rect.pixels.left, source, width);
  }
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
  Channels uniform;
  const bool oneColor = UniformColorOf(setup, &uniform);
  for (int py = setup.bounds.top; py < setup.bounds.bottom; ++py) {
    int first, last;
    TriangleRowSpan(setup, py, &first, &last);
    if (first > last) continue;
    const int count = last - first + 1;
    if (row_.size() < static_cast<std::size_t>(count)) row_.resize(static_cast<std::size_t>(count));
    if (oneColor) {
      std::fill_n(row_.data(), count, PackColor(uniform));
    } else {
      // The planes stepped one pixel at a time: the same integers the general path evaluates per pixel.
      std::int64_t value[4], step[4];
      for (int channel = 0; channel < 4; ++channel) {
        value[channel] = setup.diffuse[channel].At(first, py);
        step[channel] = setup.diffuse[channel].b;
      }
      for (int i = 0; i < count; ++i) {
        row_[i] = static_cast<std::uint32_t>(RoundColorPlaneValue(value[kBlue])) |
                  static_cast<std::uint32_t>(RoundColorPlaneValue(value[kGreen])) << 8 |
                  static_cast<std::uint32_t>(RoundColorPlaneValue(value[kRed])) << 16 |
                  static_cast<std::uint32_t>(RoundColorPlaneValue(value[kAlpha])) << 24;
        for (int channel = 0; channel < 4; ++channel) value[channel] += step[channel];
      }
    }
    WriteSpan(target.pixels + static_cast<std::int64_t>(py) * target.pitch + first, row_.data(), count);
  }
}

}  // namespace TS50::video
