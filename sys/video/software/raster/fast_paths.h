// The specialised paths in front of the general one, as rows of one table keyed by the shape drawn,
// where its colour comes from and how it is written. Each draws exactly the pixels and values the
// general path draws for the same triangles, a row at a time.
//
// What every row needs of the draw: no depth test, no specular sum and no pixel program, stage 0 per
// channel a constant or the texel times a constant, level 0 of the texture only (no minified draw of a
// mipmapped one), clamped addressing, an alpha test that keeps alpha >= a reference (or none), opaque or normal
// (source-alpha) blending and all channels written (an X8R8G8B8 target may leave alpha out). Targets are
// A8R8G8B8 or X8R8G8B8 (the latter's alpha forced to 255); textures are any format the sampler reads as
// 32-bit texels.
#pragma once

#include <vector>

#include "sys/video/software/raster/raster_setup.h"
#include "sys/video/software/raster/triangle_setup.h"

namespace TS50::video {

// The key of a row.
enum class FastShape { kRectangle, kTriangle };  // two triangles tiling an axis-aligned rectangle, or one triangle
enum class FastSource { kSolid, kShaded, kTexturePoint, kTextureLinear };  // one colour, vertex colours, texels
enum class FastWrite { kCopy, kOver };

class FastPaths {
 public:
  explicit FastPaths(const DrawSetup& draw);

  // False when the draw's state needs the general path for every triangle.
  bool Enabled() const { return enabled_; }

  // Draws the rectangle the two triangles tile and returns true, or returns false having drawn nothing
  // when they do not qualify.
  bool TryDrawRectangle(const TriangleSetup& first, const TriangleSetup& second);
  // The same for one triangle of any shape.
  bool TryDrawTriangle(const TriangleSetup& setup);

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

  void DrawSolidRectangle(const Rectangle& rect);
  void DrawTexturedRectangle(const Rectangle& rect);
  void DrawShadedTriangle(const TriangleSetup& setup);

  // Rows of the target ahead of the one being written are fetched early: each row of a small rectangle
  // lies on its own page, where the hardware prefetchers do not follow.
  static constexpr int kPrefetchRows = 4;
  static constexpr int kCacheLine = 64;
  void PrefetchTargetRow(const Rectangle& rect, int row) const;

  // Writes one row of source colours over [destination, destination + count) as the draw blends.
  void WriteSpan(std::uint32_t* destination, const std::uint32_t* source, int count) const;

  // The texels of one row of the rectangle: a pointer into the texture when the row reads it unchanged,
  // else into scratch.
  const std::uint32_t* FetchRow(const TriangleSetup& setup, int row, int left, int count, bool linear,
                                std::uint32_t* scratch);

  // The texels of the rectangle's top row, read in place, when every row reads one texel per pixel
  // unchanged from consecutive texel rows; else null.
  const std::uint32_t* TexelRowsOneToOne(const Rectangle& rect, int width, bool linear);

  // Stage 0 as texel x multiplier / 255 + addend, for the last colour seen.
  struct Combiner {
    Channels color{-1, -1, -1, -1};
    Channels multiplier{};
    Channels addend{};
    bool identity = false;
  };
  const Combiner& CombinerFor(const Channels& color);

  const DrawSetup& draw_;
  Combiner combiner_;
  bool enabled_ = false;
  bool stagePassesDiffuse_ = false;  // untextured triangles take their vertex colours unchanged
  FastWrite write_ = FastWrite::kCopy;
  int alphaRef_ = 0;
  std::uint32_t orMask_ = 0;
  std::vector<std::uint32_t> row_;
  std::vector<std::int32_t> columns_;  // scaled bilinear rows: first texel column and fraction per pixel
  std::vector<std::int32_t> fractions_;
};

}  // namespace TS50::video
