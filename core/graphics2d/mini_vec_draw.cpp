// Glyph interpretation, scan conversion, coverage and the span cache of the vector-glyph rasteriser.
#include "core/graphics2d/mini_vec_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/render/render_types.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"

namespace TS50 {
namespace {

TQmMiniVecDraw* gInstance = nullptr;

// Quarter-pixel positions beyond this are clamped before they become integers; the coverage cells
// clip far nearer anyway.
constexpr float kMaxQuarter = 16777216.0f;
// The bucket rows follow the y scale up to this many sample lines (32768 pixels).
constexpr int kMaxBucketRows = 1 << 17;

// Rows select both a coverage buffer in cells_ and a colour ramp in ramps_. EmitRow draws them
// from 0 upwards, so the fill row lands on top of the strokes.
constexpr int kStrokeRow0 = 0;
constexpr int kFillRow = 3;

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. The tests are negated so that NaN
// takes the first return and never reaches the cast.
int RoundHalfAway(float value) {
  if (!(value > -kMaxQuarter)) return static_cast<int>(-kMaxQuarter);
  if (!(value < kMaxQuarter)) return static_cast<int>(kMaxQuarter);
  return static_cast<int>(std::round(value));
}

// Reads the low byte first, one byte at a time, so operands may sit at odd addresses; FF FF gives
// -1.
int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Keys hold bit patterns, so two scales match only when they are exactly equal; 0.0 and -0.0 count
// as different.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// An offset from an end of a stroke segment, in units of the stroke width, along the segment and
// at right angles to it.
struct TCapPoint {
  float along, across;
};
// The first half of each table goes round the segment's start and the second half round its end,
// in one continuous turn. AddStrokeSegment relies on that split at count / 2.
constexpr TCapPoint kCap6[] = {{0, 1}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {0, 1}};
constexpr TCapPoint kCap10[] = {{0, 1},  {-0.7071f, 0.7071f}, {-1, 0}, {-0.7071f, -0.7071f}, {0, -1},
                                {0, -1}, {0.7071f, -0.7071f}, {1, 0},  {0.7071f, 0.7071f},   {0, 1}};
constexpr TCapPoint kCap14[] = {{0, 1},           {-0.5f, 0.866f}, {-0.866f, 0.5f}, {-1, 0},         {-0.866f, -0.5f},
                                {-0.5f, -0.866f}, {0, -1},         {0, -1},         {0.5f, -0.866f}, {0.866f, -0.5f},
                                {1, 0},           {0.866f, 0.5f},  {0.5f, 0.866f},  {0, 1}};

}  // namespace

TQmMiniVecDraw* TQmMiniVecDraw::GetInstance() {
  if (gInstance == nullptr) {
    // The pointer is set before CalibrateText runs, so that a GetInstance call made from there
    // finds this object instead of building another.
    gInstance = new TQmMiniVecDraw();
    gInstance->CalibrateText();
  }
  return gInstance;
}

TQmMiniVecDraw* TQmMiniVecDraw::FindInstance() { return gInstance; }

// The destructor clears gInstance, so a later GetInstance starts afresh. Without an instance this
// does nothing.
void TQmMiniVecDraw::DestroyInstance() { delete gInstance; }

TQmMiniVecDraw::TQmMiniVecDraw() {
  // Depth and rhw are the same for all vertices and are set only here; AppendLine writes just
  // position and colour.
  for (TScreenVertex& vertex : vertices_) {
    vertex.z = 0.1f;
    vertex.rhw = 0.5f;
  }
  vertexArray_ = TVertexArray::FromScreenVertices(vertices_.data(), 0);
  edges_.reserve(512);
  // -1 marks an empty bucket, since buckets hold indices into edges_.
  buckets_.assign(4096, -1);
  for (int i = 0; i < 256; ++i) rowOfColour_[i] = RowOfColour(i);
}

TQmMiniVecDraw::~TQmMiniVecDraw() {
  // The target has to be unlocked while it is still held.
  UnlockTarget();
  target_.reset();
  if (gInstance == this) gInstance = nullptr;
}

// Colours 255 and 254 are the ones ScanConvert gives to stroke layers 0 and 1. Colours that fall
// in the same row share that row's ramp.
int TQmMiniVecDraw::RowOfColour(int colourIndex) {
  if (colourIndex == 255) return kStrokeRow0;
  if (colourIndex == 254) return 1;
  if (colourIndex == 1) return kFillRow;
  return 2;
}

void TQmMiniVecDraw::SetColorRamp(int colourIndex, const TColor& colour, float alphaScale) {
  colourIndex = std::clamp(colourIndex, 0, 255);
  const TColor32 c(colour);
  // A negative or NaN alpha ends up as 0 and a large one is cut to 255.
  const float scaled = static_cast<float>(c.Alpha()) * alphaScale;
  const int alpha = scaled > 0.0f ? static_cast<int>(std::min(scaled, 255.0f)) : 0;
  static constexpr int kQuarterLevels[4] = {17, 40, 73, 128};
  for (int i = 0; i < 4; ++i)
    partialColours_[colourIndex][i] = TColor32(c.Red(), c.Green(), c.Blue(), (kQuarterLevels[i] * alpha) >> 8);
  std::array<TColor32, kRampEntries>& ramp = ramps_[rowOfColour_[colourIndex]];
  for (int k = 0; k < kRampEntries; ++k) {
    // Coverage counts sixteenths of a pixel, and entry k stands for k + 1 of them. With alpha 255,
    // entry 0 gives 16 * 255 >> 8 = 15 and entry 15, a fully covered pixel, gives 255. Later
    // entries serve overlaps.
    const int level = k < 16 ? 16 * (k + 1) : 255;
    ramp[k] = TColor32(c.Red(), c.Green(), c.Blue(), (level * alpha) >> 8);
  }
}

void TQmMiniVecDraw::SetLineOffsets(int a, int b, int c) {
  // The arguments are quarter pixels, and the two x offsets lie one pixel lower: 4 gives 0.0 and 8
  // gives 1.0.
  startXOffset_ = a / 4.0f - 1.0f;
  endXOffset_ = b / 4.0f - 1.0f;
  yOffset_ = c / 4.0f;
}

void TQmMiniVecDraw::ClearCache() {
  // Both go together, because the cache maps keys to positions in spans_.
  cache_.clear();
  spans_.clear();
}

// Mixes in every field that MakeKey fills, small ones packed side by side into one word. A new key
// field belongs here too, or glyphs differing only in it will share a hash.
size_t TQmMiniVecDraw::TGlyphKeyHash::operator()(const TGlyphKey& key) const {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t value) {
    h ^= value;
    h *= 1099511628211ull;
  };
  mix(key.kind);
  mix(key.identity);
  mix(static_cast<uint64_t>(key.xPhase) << 8 | key.yPhase);
  mix(static_cast<uint64_t>(key.xScale) << 32 | key.yScale);
  mix(static_cast<uint64_t>(key.stroke0) << 32 | key.stroke1);
  mix(static_cast<uint64_t>(key.cosine) << 32 | key.sine);
  mix(key.shear);
  return static_cast<size_t>(h);
}

// Scales must be above zero because AddStrokeSegment divides by them. Stroke widths need only be
// finite, as zero means no stroke.
bool TQmMiniVecDraw::ShapeIsDrawable() const {
  const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
  return positive(xScale) && positive(yScale) && std::isfinite(rotationCos) && std::isfinite(rotationSin) &&
         std::isfinite(strokeWidths[0]) && std::isfinite(strokeWidths[1]);
}

// Holds what decides the shape of the spans. The position enters only as its quarter-pixel phases,
// so one recording serves all whole-pixel positions, with up to 16 recordings for a shape. Colours
// and line offsets are left out because replay applies the current ones.
TQmMiniVecDraw::TGlyphKey TQmMiniVecDraw::MakeKey(const TGlyphOutline& outline, int xPhase, int yPhase) const {
  TGlyphKey key{};
  key.kind = outline.kind;
  key.identity = outline.identity;
  key.xPhase = static_cast<uint8_t>(xPhase);
  key.yPhase = static_cast<uint8_t>(yPhase);
  key.xScale = FloatBits(xScale);
  key.yScale = FloatBits(yScale);
  key.stroke0 = FloatBits(strokeWidths[0]);
  key.stroke1 = FloatBits(strokeWidths[1]);
  key.shear = italicShear ? 1 : 0;
  key.cosine = FloatBits(rotationCos);
  key.sine = FloatBits(rotationSin);
  return key;
}

// Takes the position in quarter pixels. A glyph seen before is replayed from its recorded spans;
// otherwise its program is run into edges, these are scan converted, and the spans are recorded
// while they are drawn. Lines may remain in the batch afterwards, so FlushSpans must follow before
// they are sure to show.
void TQmMiniVecDraw::DrawGlyph(const TGlyphOutline& outline, int x, int y) {
  recording_ = false;
  if (!outline.IsValid() || !ShapeIsDrawable()) return;
  const auto clampQuarter = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 28), 1 << 28)); };
  // Added in 64 bits and then clamped, so the later int arithmetic on positions has room to spare.
  const int qx = clampQuarter(static_cast<int64_t>(x) + fractionX_);
  const int qy = clampQuarter(static_cast<int64_t>(y) + fractionY_);
  // Shift and mask split the position into whole pixels and a phase from 0 to 3, for negative
  // values too: -5 gives pixel -2 and phase 3, as -8 + 3 = -5.
  glyphPixelX_ = qx >> 2;
  glyphXPhase_ = qx & 3;
  glyphQy_ = qy;
  if (!ClipToDestination(qx, qy)) return;

  const TGlyphKey key = MakeKey(outline, qx & 3, qy & 3);
  const auto found = cache_.find(key);
  if (found != cache_.end()) {
    ReplaySpans(found->second, qx, qy);
    return;
  }
  // Tested before firstSpan is taken, because clearing moves the end of spans_. A single glyph may
  // still push the cache past the limit; the next new one then empties it.
  if (spans_.size() * sizeof(TSpanRecord) > kMaxCacheBytes) ClearCache();
  const size_t firstSpan = spans_.size();
  recording_ = true;
  clipped_ = false;

  RunProgram(outline);
  ScanConvert(qy);
  recording_ = false;
  // A glyph cut by the destination's edge has left only part of its spans, and replaying those
  // elsewhere would show it incomplete. They are dropped, and the glyph is converted again next
  // time.
  if (clipped_) {
    spans_.resize(firstSpan);
  } else {
    // The end mark tells ReplaySpans where to stop. A glyph without spans is cached as the mark
    // alone.
    spans_.push_back({0, 0, 0, kEndMark, 0});
    cache_.emplace(key, firstSpan);
  }
}

TRect TQmMiniVecDraw::DestinationRect() const {
  // A target that is not locked gives an empty rectangle, so nothing is drawn rather than falling
  // back to the screen.
  if (target_) return lockedPixels_ != nullptr ? TRect(0, 0, lockedWidth_, lockedHeight_) : TRect();
  const TRenderer* renderer = TRenderer::FindInstance();
  return renderer != nullptr ? renderer->GetDrawableRect() : TRect();
}

// Turns the destination into ranges of cells and sample lines relative to this glyph, which
// AddEdge and AddCoverage then cut against. False means that nothing can show.
bool TQmMiniVecDraw::ClipToDestination(int qx, int qy) {
  const TRect destination = DestinationRect();
  if (destination.IsEmpty()) return false;
  // Sample line y lights pixel row originY_ + (y + qy) / 4 (rounded down); cell c lights pixel
  // column cellBase + c.
  const int64_t cellBase = int64_t{originX_} + (qx >> 2) - kCellOrigin;
  const int64_t firstCell = destination.left - cellBase;
  const int64_t lastCell = destination.right - 1 - cellBase;
  if (lastCell < 0 || firstCell >= kCells) return false;
  firstCell_ = static_cast<int>(std::max<int64_t>(firstCell, 0));
  lastCell_ = static_cast<int>(std::min<int64_t>(lastCell, kCells - 1));
  // Far beyond any bucket row, so the bucket rows clip first.
  const auto clampLine = [](int64_t line) { return static_cast<int>(std::clamp<int64_t>(line, -(1 << 30), 1 << 30)); };
  // With top 0, bottom 100, originY_ 0 and qy 10, the lines run from -10 to 389: (-10 + 10) / 4 is
  // row 0 and (389 + 10) / 4 is row 99.
  firstLine_ = clampLine(4 * (int64_t{destination.top} - originY_) - qy);
  lastLine_ = clampLine(4 * (int64_t{destination.bottom} - originY_) - qy - 1);
  return true;
}

// Walks the outline's commands and fills edges_ and the buckets for ScanConvert, which must run
// next: it also empties the buckets again.
void TQmMiniVecDraw::RunProgram(const TGlyphOutline& outline) {
  const float largestScale = std::max(xScale, yScale);
  // A largest scale of 2.5 gives 3 * 1024 = 3072 rows. The comparison is made in float, so a huge
  // scale meets the cap before it could overflow the cast.
  const int rows = largestScale + 1.0f >= kMaxBucketRows / 1024 ? kMaxBucketRows
                                                                 : static_cast<int>(largestScale + 1.0f) * 1024;
  if (static_cast<int>(buckets_.size()) < rows) {
    size_t capacity = buckets_.size();
    while (capacity < static_cast<size_t>(rows)) capacity *= 2;
    // A full refill is needed only on growth, as ScanConvert resets each bucket it visits to -1.
    buckets_.assign(capacity, -1);
  }
  bucketOffset_ = rows / 2;
  // Layers 0 and 1 belong to the two strokes, so fills start at layer 2.
  layerCount_ = 2;
  colourCount_ = 0;
  SetColorRamp(0, TColor(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  edges_.clear();
  fillColour_ = secondColour_ = colourBase_ = 0;
  // Starting values that cross over: when no edge is added, the loop in ScanConvert does not run.
  smallestBucket_ = 99999;
  largestBucket_ = -99999;

  const uint8_t* program = outline.program;
  float px = 0.0f;
  float py = 0.0f;
  // Each segment yields a fill edge and, where widths are set, a closed outline for each stroke.
  // The second stroke is drawn only along with the first.
  const auto lineTo = [this, &px, &py](float x, float y) {
    if (strokeWidths[0] != 0.0f) {
      AddStrokeSegment(px, py, x, y, 0);
      if (strokeWidths[1] != 0.0f) AddStrokeSegment(px, py, x, y, 1);
    }
    AddEdge(px, py, x, y, fillColour_, secondColour_, layerCount_);
    px = x;
    py = y;
  };
  // Operands number colours within their fill group: 0 is no colour, and with colourBase_ 3
  // operand 2 means colour 5.
  const auto colourOf = [this](uint8_t c) { return c == 0 ? 0 : std::min(c + colourBase_, 255); };

  for (int at = 0; at < outline.length;) {
    const uint8_t opcode = program[at];
    const int size = OutlineCommandSize(opcode);
    // An unknown opcode, a command running past the end or the end command stops the walk; what
    // was gathered so far is still drawn. Operands are read only after this test.
    if (size == 0 || at + size > outline.length || opcode == kOpEnd) break;
    const uint8_t* operands = program + at + 1;
    const auto coordinate = [operands](int i) { return ReadS16(operands + 2 * i) / TVecFont::kUnitsPerValue; };
    switch (opcode) {
      case kOpNewFillGroup:
        ++layerCount_;
        colourBase_ = colourCount_;
        fillColour_ = secondColour_ = 0;
        break;
      case kOpFillColor:
        fillColour_ = colourOf(operands[0]);
        break;
      case kOpSecondColor:
        secondColour_ = colourOf(operands[0]);
        break;
      case kOpMoveTo:
        // Moving adds no edge, so an open contour is not closed here.
        px = coordinate(0);
        py = coordinate(1);
        break;
      case kOpLineTo:
        lineTo(coordinate(0), coordinate(1));
        break;
      case kOpCurveTo: {
        const float x0 = px, y0 = py;
        const float cx = coordinate(0), cy = coordinate(1), x1 = coordinate(2), y1 = coordinate(3);
        // The quadratic curve becomes three chords. For x0 = 0, cx = 3 and x1 = 3, the first ends
        // at 2 - 1/3 = 1.667. The last uses the end point itself, so rounding cannot leave a gap
        // before the next segment.
        for (int piece = 1; piece <= 3; ++piece) {
          const float t = piece / 3.0f;
          if (piece == 3) {
            lineTo(x1, y1);
          } else {
            lineTo(x0 + 2 * t * (cx - x0) + t * t * (x1 - 2 * cx + x0), y0 + 2 * t * (cy - y0) + t * t * (y1 - 2 * cy + y0));
          }
        }
        break;
      }
      case kOpDefineColor:
        colourCount_ = std::min(colourCount_ + 1, 255);
        SetColorRamp(colourCount_, TColor(operands[0] / 255.0f, operands[1] / 255.0f, operands[2] / 255.0f, 1.0f), 1.0f);
        break;
      default:
        break;
    }
    at += size;
  }
}

void TQmMiniVecDraw::Rotate(float* x, float* y) const {
  const float rx = *x * rotationCos - *y * rotationSin;
  const float ry = *x * rotationSin + *y * rotationCos;
  *x = rx;
  *y = ry;
}

// Takes outline coordinates and stores the edge in quarter pixels, top end first. Shear comes
// before scaling and rotation, in outline units: a point at y = -6 moves right by 2.
void TQmMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, int fillColour, int secondColour, int layer) {
  if (italicShear) {
    x0 -= y0 / 3.0f;
    x1 -= y1 / 3.0f;
  }
  x0 *= xScale;
  x1 *= xScale;
  y0 *= yScale;
  y1 *= yScale;
  if (rotationSin != 0.0f) {
    Rotate(&x0, &y0);
    Rotate(&x1, &y1);
  }
  // Finite inputs can still overflow when multiplied.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  bool swapped = false;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    swapped = true;
  }
  uint8_t colour = static_cast<uint8_t>(fillColour != 0 ? fillColour : secondColour);
  // On stroke layers the colour only carries direction for the winding count: nonzero for edges
  // that ran upwards, 0 for those that ran down.
  if (layer < 2 && !swapped) colour = 0;

  // Only the bucket rows in use are scanned: the parts of an edge beyond them are cut off.
  const float lowest = static_cast<float>(-bucketOffset_);
  const float highest = static_cast<float>(static_cast<int>(buckets_.size()) - 1 - bucketOffset_);
  if (y1 < lowest || y0 > highest) return;
  if (y0 < lowest) {
    x0 += (x1 - x0) * (lowest - y0) / (y1 - y0);
    y0 = lowest;
  }
  if (y1 > highest) {
    x1 = x0 + (x1 - x0) * (highest - y0) / (y1 - y0);
    y1 = highest;
  }
  const int top = static_cast<int>(std::floor(y0));
  const int bottom = static_cast<int>(std::floor(y1));
  if (top == bottom) return;
  // The edge crosses sample lines top + 1 to bottom; only those over the destination are scanned.
  // An edge reaching above them enters on the first, at its exact position there.
  if (top + 1 < firstLine_ || bottom > lastLine_) clipped_ = true;
  if (bottom < firstLine_ || top >= lastLine_) return;

  TEdge edge{};
  edge.topX = x0;
  edge.topY = y0;
  edge.bottomX = x1;
  edge.bottomY = y1;
  edge.colour = colour;
  edge.layer = static_cast<uint8_t>(std::min(layer, kRows - 1));
  // The edge reaches at least firstLine_ after the test above, so the bucket stays within the
  // array. Links are indices rather than pointers because edges_ may move as it grows.
  const int bucket = std::max(top, firstLine_) + bucketOffset_;
  edge.nextInBucket = buckets_[bucket];
  edge.nextActive = -1;
  buckets_[bucket] = static_cast<int>(edges_.size());
  edges_.push_back(edge);
  smallestBucket_ = std::min(smallestBucket_, bucket);
  largestBucket_ = std::max(largestBucket_, std::min(bottom, lastLine_) + bucketOffset_);
}

// Builds a closed polygon round the segment, with a cap at each end, and passes it to AddEdge on
// the stroke's own layer.
void TQmMiniVecDraw::AddStrokeSegment(float x0, float y0, float x1, float y1, int stroke) {
  const float width = strokeWidths[stroke];
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A segment without length has no direction to offset along.
  if (length == 0.0f) return;
  // Dividing by the scale cancels the scaling in AddEdge, so the width stays in pixels at any
  // glyph size: width 1 at scale 2 gives an offset of 2 units, which become 4 quarters, one pixel.
  const float alongX = width * 4.0f / xScale * dx / length;
  const float alongY = width * 4.0f / yScale * dy / length;
  const float acrossX = alongY;
  const float acrossY = -alongX;
  const TCapPoint* cap = kCap6;
  int count = 6;
  // Wider strokes get more points on their caps, where corners would begin to show.
  if (width > 4.0f) {
    cap = kCap14;
    count = 14;
  } else if (width > 2.0f) {
    cap = kCap10;
    count = 10;
  }
  float xs[14];
  float ys[14];
  for (int k = 0; k < count; ++k) {
    const float cx = k < count / 2 ? x0 : x1;
    const float cy = k < count / 2 ? y0 : y1;
    xs[k] = cx + cap[k].along * alongX + cap[k].across * acrossX;
    ys[k] = cy + cap[k].along * alongY + cap[k].across * acrossY;
  }
  for (int k = 0; k < count; ++k) {
    const int next = (k + 1) % count;
    AddEdge(xs[k], ys[k], xs[next], ys[next], 1, 0, stroke);
  }
}

// Sweeps the sample lines from top to bottom, four to a pixel row, keeping the edges in reach in a
// list sorted by x. Stretches of one colour between crossings go to AddCoverage, and EmitRow turns
// each finished pixel row into spans.
void TQmMiniVecDraw::ScanConvert(int qy) {
  runStart_ = runEnd_ = -999;
  scanColour_ = 0;
  currentRow_ = 2;
  activeHead_ = -1;
  int layerColour[kRows];
  int winding[2];
  for (int s = smallestBucket_; s <= largestBucket_; ++s) {
    const int y = s - bucketOffset_;
    const float sampleY = static_cast<float>(y);
    pixelRow_ = originY_ + ((y + qy) >> 2);

    // Drop the edges that ended, step the rest down one sample line.
    for (int* link = &activeHead_; *link >= 0;) {
      // Walking by the address of the link lets an edge be unhooked without tracking the one
      // before it.
      TEdge& edge = edges_[*link];
      if (edge.bottomY < sampleY) {
        *link = edge.nextActive;
      } else {
        edge.currentX += edge.slope;
        link = &edge.nextActive;
      }
    }
    // Neighbour swaps until the list is in x order again.
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int* link = &activeHead_; *link >= 0 && edges_[*link].nextActive >= 0; link = &edges_[*link].nextActive) {
        const int first = *link;
        const int second = edges_[first].nextActive;
        // Edges seldom change order between two lines, so few swaps are needed.
        if (edges_[second].currentX < edges_[first].currentX) {
          edges_[first].nextActive = edges_[second].nextActive;
          edges_[second].nextActive = first;
          *link = second;
          swapped = true;
        }
      }
    }
    // Enter this bucket's edges in x order.
    for (int e = buckets_[s]; e >= 0;) {
      TEdge& edge = edges_[e];
      const int nextInBucket = edge.nextInBucket;
      edge.slope = (edge.bottomX - edge.topX) / (edge.bottomY - edge.topY);
      edge.currentX = edge.topX + edge.slope * (sampleY - edge.topY) + static_cast<float>(glyphXPhase_);
      int* link = &activeHead_;
      while (*link >= 0 && edges_[*link].currentX < edge.currentX) link = &edges_[*link].nextActive;
      edge.nextActive = *link;
      *link = e;
      e = nextInBucket;
    }
    buckets_[s] = -1;

    std::fill(std::begin(layerColour), std::end(layerColour), 0);
    winding[0] = winding[1] = 0;
    const int topLayer = std::min(layerCount_, kRows - 1);
    for (int e = activeHead_; e >= 0; e = edges_[e].nextActive) {
      const TEdge& edge = edges_[e];
      // An edge counts on lines after its top up to and including its bottom. Two edges meeting on
      // a line are thus counted once, not twice.
      if (sampleY <= edge.topY) continue;
      int left = 0;
      // The highest layer with a colour decides what shows to the left of the crossing, so fills
      // hide strokes and later fill groups hide earlier ones.
      for (int layer = topLayer; layer >= 0; --layer) {
        if (layerColour[layer] != 0) {
          left = layerColour[layer];
          break;
        }
      }
      const int crossing = RoundHalfAway(edge.currentX);
      if (left != 0) {
        // Neighbouring stretches of the same colour grow into one run. A change of colour hands
        // over the old run and starts the new one where it ended.
        if (left != scanColour_) {
          if (runEnd_ != runStart_) AddCoverage(runStart_, runEnd_);
          runStart_ = runEnd_;
          scanColour_ = left;
          currentRow_ = rowOfColour_[left];
        }
        runEnd_ = crossing;
      } else {
        if (runEnd_ != runStart_) AddCoverage(runStart_, runEnd_);
        // Nothing lies to the left of this crossing, so the next run can begin only here.
        runStart_ = runEnd_ = crossing;
      }
      const int layer = edge.layer;
      if (layer >= 2) {
        // Crossing an edge of the present colour leaves the area; one of another colour switches
        // to it.
        layerColour[layer] = layerColour[layer] == edge.colour ? 0 : edge.colour;
      } else {
        // Strokes use the nonzero rule, so overlapping parts of one polygon or of neighbouring
        // segments stay filled. The colours 255 and 254 lead to rows 0 and 1.
        winding[layer] += edge.colour != 0 ? 1 : -1;
        layerColour[layer] = winding[layer] != 0 ? 255 - layer : 0;
      }
    }
    if (runEnd_ != runStart_) AddCoverage(runStart_, runEnd_);
    runStart_ = runEnd_;
    // This was the fourth and last sample line of the pixel row. The call after the loop covers a
    // row that ended early.
    if (((y + qy) & 3) == 3) EmitRow();
  }
  EmitRow();
}

// Adds a run of quarters, b included, as differences between neighbouring cells; EmitRow sums them
// up. For a = 2 and b = 9, s is 1600 and t is 1602, and the entries from 1600 on change by +2, +2,
// -2, -2. The sums are 2, 4, 2, 0, which is 8 quarters.
void TQmMiniVecDraw::AddCoverage(int a, int b) {
  if (b < a) return;
  // The shift of 6400 quarters is 1600 cells and makes room for parts left of the origin. EmitSpan
  // takes it off again as kCellOrigin, so the two must agree.
  int s = a + 6400 < 0 ? 0 : (a + 6400) >> 2;
  const int e = b + 6401;
  if (e < 0 || s >= kCells) return;
  int t = std::min(e >> 2, kCells - 1);
  // Quarters of its first cell the run leaves uncovered, and of the cell holding its end it covers.
  int startGap = a & 3;
  int endCover = e & 3;
  // Cut to the destination's cells: a run entering from the left covers its first visible cell
  // whole, and one leaving on the right ends at the cell past the last visible one.
  if (s < firstCell_ || t > lastCell_) clipped_ = true;
  if (t < firstCell_ || s > lastCell_) return;
  if (s < firstCell_) {
    s = firstCell_;
    startGap = 0;
  }
  if (t > lastCell_) {
    t = lastCell_ + 1;
    endCover = 0;
  }
  // By now t is at most kCells - 1, so writing t + 1 stays within the kCells + 1 entries.
  std::array<int32_t, kCells + 1>& cells = cells_[currentRow_];
  cells[s] += 4 - startGap;
  cells[s + 1] += startGap;
  cells[t] -= 4 - endCover;
  cells[t + 1] -= endCover;
  rowDirty_[currentRow_] = true;
  dirtyFirst_ = std::min(dirtyFirst_, s);
  dirtyLast_ = std::max(dirtyLast_, t);
}

void TQmMiniVecDraw::EmitRow() {
  for (int row = 0; row < kRows; ++row) {
    if (!rowDirty_[row]) continue;
    rowDirty_[row] = false;
    std::array<int32_t, kCells + 1>& cells = cells_[row];
    int coverage = 0;
    int spanStart = 0;
    // The loop goes one past dirtyLast_ because AddCoverage also writes the cell after t.
    for (int c = dirtyFirst_; c <= dirtyLast_ + 1; ++c) {
      const int32_t value = cells[c];
      if (value == 0) continue;
      // Coverage is constant between two nonzero differences, so that whole stretch becomes one
      // span. Its end cell is exclusive.
      if (coverage != 0) EmitSpan(spanStart, c, row, coverage);
      coverage += value;
      // Cleared while reading, which leaves the buffer ready for the next pixel row.
      cells[c] = 0;
      spanStart = c;
    }
  }
  // An empty range, first above last, for the minimum and maximum in AddCoverage to widen.
  dirtyFirst_ = kCells - 1;
  dirtyLast_ = 0;
}

void TQmMiniVecDraw::EmitSpan(int startCell, int endCell, int row, int coverage) {
  // Overlapping runs of a crafted outline can pile up past the ramp; they draw as full coverage.
  const int entry = std::clamp(coverage, 1, kRampEntries) - 1;
  const int pixelX = originX_ + glyphPixelX_ - kCellOrigin;
  AppendLine(static_cast<float>(pixelX + startCell) + startXOffset_, static_cast<float>(pixelX + endCell) + endXOffset_,
             static_cast<float>(pixelRow_) + yOffset_, ramps_[row][entry]);
  if (recording_) {
    // Rows are recorded relative to the glyph's pixel row: row 5 with glyphQy_ 10 and originY_ 0
    // is stored as 3, and a replay at qy 22 draws it at 5 + 3 = 8.
    const int relativeRow = std::clamp(pixelRow_ - originY_ - (glyphQy_ >> 2), -32768, 32767);
    spans_.push_back({static_cast<int16_t>(startCell - kCellOrigin), static_cast<int16_t>(endCell - kCellOrigin),
                      static_cast<int16_t>(relativeRow), static_cast<uint8_t>(entry), static_cast<uint8_t>(row)});
  }
}

// Records hold a ramp row and entry instead of a colour, so a replay uses the ramps as they are
// now. The key guarantees equal phases, so whole-pixel shifts are enough.
void TQmMiniVecDraw::ReplaySpans(size_t first, int qx, int qy) {
  const int pixelX = originX_ + (qx >> 2);
  const int pixelY = originY_ + (qy >> 2);
  for (size_t i = first; i < spans_.size() && spans_[i].coverage != kEndMark; ++i) {
    const TSpanRecord& span = spans_[i];
    AppendLine(static_cast<float>(pixelX + span.start) + startXOffset_,
               static_cast<float>(pixelX + span.end) + endXOffset_, static_cast<float>(pixelY + span.row) + yOffset_,
               ramps_[span.layerRow][span.coverage]);
  }
}

void TQmMiniVecDraw::AppendLine(float x0, float x1, float y, TColor32 colour) {
  TScreenVertex& start = vertices_[vertexCount_];
  TScreenVertex& end = vertices_[vertexCount_ + 1];
  start.x = x0;
  end.x = x1;
  start.y = end.y = y;
  start.color = end.color = colour.argb;
  vertexCount_ += 2;
  // Lines of different colours share a batch, since the colour is stored in each vertex.
  if (vertexCount_ >= batchSize_) FlushSpans();
}

// Blends the lines into the target if there is one, or else draws them through the renderer. With
// neither, the batch is discarded, as the count is reset in any case.
void TQmMiniVecDraw::FlushSpans() {
  if (vertexCount_ == 0) return;
  if (target_) {
    BlendSpans();
  } else if (TRenderer* renderer = TRenderer::FindInstance()) {
    vertexArray_.SetCount(vertexCount_);
    renderer->DrawVertices(kLineList, vertexArray_);
  }
  vertexCount_ = 0;
}

}  // namespace TS50
