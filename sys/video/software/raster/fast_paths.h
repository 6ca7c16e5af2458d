// The specialised paths in front of the general one, as rows of one table keyed by the shape drawn,
// where its colour comes from and how it is written. Each draws exactly the pixels and values the
// general path draws for the same triangles, a row at a time.
//
// What every row needs of the draw: no depth test, no specular sum and no pixel program, stage 0 per
// channel a constant or the texel times a constant, level 0 of the texture only (no minified draw of a
// mipmapped one), clamped, wrapped or mirrored addressing, an alpha test that keeps alpha >= a reference
// (or none), opaque or normal (source-alpha) blending and all channels written (an X8R8G8B8 target may
// leave alpha out). Targets are A8R8G8B8 or X8R8G8B8 (the latter's alpha forced to 255); textures are any
// format the sampler reads as 32-bit texels.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/video/software/raster/raster_setup.h"
#include "sys/video/software/raster/span_kernels.h"
#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

// The key of a row.
enum class FastShape { kRectangle, kTriangle };  // two triangles tiling an axis-aligned rectangle, or one triangle
enum class FastSource { kSolid, kShaded, kTexturePoint, kTextureLinear };  // one colour, vertex colours, texels
enum class FastWrite { kCopy, kOver };

// One triangle of a pair offered as a rectangle before set-up.
struct QuadTriangle {
  const ScreenVertex* v[3];
  int provoking;
  bool reverseWinding;
};

enum class QuadOutcome {
  kDrawn,          // the two triangles tile a rectangle, which is drawn
  kOutsideClip,    // neither triangle would survive set-up (nothing to draw or count)
  kNotARectangle,  // nothing drawn: the caller sets the triangles up
};

class FastPaths {
 public:
  explicit FastPaths(const DrawSetup& draw);

  // False when the draw's state needs the general path for every triangle.
  bool Enabled() const { return enabled_; }

  // Draws the rectangle two triangles tile straight from their vertices, skipping their set-up, when
  // the set-up path would draw them as one rectangle too.
  QuadOutcome TryDrawQuad(const QuadTriangle& first, const QuadTriangle& second);
  // Draws the rectangle the two triangles tile and returns true, or returns false having drawn nothing
  // when they do not qualify.
  bool TryDrawRectangle(const TriangleSetup& first, const TriangleSetup& second);
  // The same for one triangle of any shape.
  bool TryDrawTriangle(const TriangleSetup& setup);
  // Writes the opaque one-colour rectangles held back so far, each pixel once: the call's drawing of
  // anything else, and its end, comes after them.
  void WriteWaitingFills();
  // Draws a line that lights one run of one pixel row in one colour (horizontal, untextured, one w)
  // as that run and returns true, or returns false having drawn nothing. flatColor is the vertex flat
  // shading takes its colour from.
  bool TryDrawSpanLine(const ScreenVertex& from, const ScreenVertex& to, const ScreenVertex& flatColor);

 private:
  struct Rectangle;
  using RectangleDrawer = void (FastPaths::*)(const Rectangle&);
  using TriangleDrawer = void (FastPaths::*)(const TriangleSetup&);
  struct Row {
    FastShape shape;
    FastSource source;
    FastWrite write;
    RectangleDrawer rectangle;  // for kRectangle rows
    TriangleDrawer triangle;    // for kTriangle rows
  };
  static const Row kRows[];
  static const Row* FindRow(FastShape shape, FastSource source, FastWrite write);

  // The rectangle of box (1/16 pixel, the corners both triangles use) in one colour, textured through
  // s and t when a texture is bound; false when no row takes it.
  bool DrawTiled(const std::int64_t box[4], const Channels& color, const FixedPlane* s, const FixedPlane* t,
                 bool magnify);

  void DrawSolidRectangle(const Rectangle& rect);
  void DrawTexturedRectangle(const Rectangle& rect);
  void DrawShadedTriangle(const TriangleSetup& setup);

  // The texels of one row of the rectangle: a pointer into the texture when the row reads it unchanged,
  // else into scratch.
  const std::uint32_t* FetchRow(const Rectangle& rect, int row, int left, int count, bool linear,
                                std::uint32_t* scratch) const;

  // A row reading one texel per pixel down a texel column (a picture stored turned), from the texel
  // at s, t on; texel rows ascending along the row or descending.
  const std::uint32_t* FetchTurnedRow(std::int64_t s, std::int64_t t, bool ascending, int count, bool linear,
                                      std::uint32_t* scratch) const;

  // The texels of the rectangle's top row, read in place, when every row reads one texel per pixel
  // unchanged from consecutive texel rows; else null.
  const std::uint32_t* TexelRowsOneToOne(const Rectangle& rect, int width, bool linear);

  // Draws a bilinear rectangle whose rows all read the same texel columns at any horizontal scale;
  // false, having drawn nothing, when its rows read too wide a stretch of texels for it.
  bool DrawScaledBilinear(const Rectangle& rect, const SpanWrite& write);

  // Texel column and row indices through the sampler's addressing.
  int ColumnAt(std::int64_t column) const;
  int LineAt(std::int64_t line) const;

  // Stage 0 as texel x multiplier / 255 + addend, for the last colour seen.
  struct Combiner {
    Channels color{-1, -1, -1, -1};
    Channels multiplier{};
    Channels addend{};
    bool identity = false;
  };
  const Combiner& CombinerFor(const Channels& color);
  // How a rectangle of this colour writes its source colours.
  SpanWrite WriteFor(const Combiner& combiner) const;

  struct WaitingFill {
    static constexpr std::int64_t kAllOpen = -1, kNoneOpen = -2;
    PixelRect pixels;
    std::uint32_t value;
    // Where its open tiles' bits start in Scratch::openTiles, or all or none of its tiles open.
    std::int64_t openTiles = kAllOpen;
  };

  // Buffers reused from draw to draw on the drawing thread.
  struct Scratch {
    std::vector<std::uint32_t> row;
    std::vector<std::int32_t> offsets;    // scaled rows: first vertical column per pixel
    std::vector<std::uint32_t> weights;   // and its horizontal weights
    std::vector<std::uint16_t> verticals; // the row's texel columns blended vertically
    std::vector<std::uint32_t> turned;    // turned rows: texel columns gathered, then ordered
    std::vector<WaitingFill> waitingFills;  // opaque one-colour rectangles not yet written, in call order
    std::vector<std::uint64_t> coveredTiles;  // while writing them: tiles later ones cover whole
    std::vector<std::uint64_t> openTiles;     // and each one's tiles no later one covers whole
  };
  static Scratch& ThreadScratch();

  const DrawSetup& draw_;
  Scratch& scratch_;
  Combiner combiner_;
  bool enabled_ = false;
  bool stagePassesDiffuse_ = false;  // untextured triangles take their vertex colours unchanged
  FastWrite write_ = FastWrite::kCopy;
  int alphaRef_ = 0;
  std::uint32_t orMask_ = 0;
};

}  // namespace TS50::video
