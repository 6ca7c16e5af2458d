// The one process-wide software rasteriser of vector glyphs. It runs a glyph's outline program into
// polygon edges (fills) and round-pen capsules (strokes), scan-converts them with 4 x 4 sub-samples
// per pixel into coverage counts and emits each run of equal coverage in a pixel row as one coloured
// line: to the renderer as a line list, or blended in software into a locked target texture. Only
// the sample lines and cells over the destination's pixels are worked, so a glyph far larger than
// its destination (a huge pen, say) costs what the destination holds. Every glyph drawn wholly
// inside its destination is remembered as its spans, keyed by what shapes it, so drawing it again
// replays them.
// Positions handed in are in quarter pixels; scales turn font units into quarter pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/rect.h"
#include "core/graphics2d/vec_font.h"
#include "core/render/vertex_array.h"

namespace TS50 {

class TTexture;

class TQmMiniVecDraw {
 public:
  static constexpr int kCells = 3200;
  static constexpr int kCellOrigin = 1600;
  static constexpr int kRows = 4;
  static constexpr int kRampEntries = 32;
  static constexpr int kBatchVertices = 256;
  static constexpr int kRetryBatchVertices = 64;
  // The span cache is dropped whole past this many bytes of span records.
  static constexpr size_t kMaxCacheBytes = size_t(16) << 20;

  // The singleton; the first call builds and calibrates it.
  static TQmMiniVecDraw* GetInstance();
  // The singleton when it exists; never builds one.
  static TQmMiniVecDraw* FindInstance();
  static void DestroyInstance();
  // What EndDraw calls after blending into a texture, so that the screen is drawn again; the window
  // system installs it at start-up.
  static void SetScreenInvalidator(std::function<void()> invalidate);

  virtual ~TQmMiniVecDraw();
  TQmMiniVecDraw(const TQmMiniVecDraw&) = delete;
  TQmMiniVecDraw& operator=(const TQmMiniVecDraw&) = delete;

  // Measures the sub-pixel line offsets that make span lines light exactly their pixels.
  void CalibrateText();

  // Sets the origin in pixels and switches the target (empty: the screen or current render target).
  bool BeginDraw(float x, float y, std::shared_ptr<TTexture> target);
  // Draws one outline with its origin at (x, y) quarter pixels from the BeginDraw origin, with the
  // scales, rotation, strokes and shear as they are now. A scale, rotation or stroke that is not
  // finite, or a scale that is not positive, draws nothing.
  void DrawGlyph(const TGlyphOutline& outline, int x, int y);
  // Sends what is batched and releases the target.
  void EndDraw();

  // A colour index's partial colours and the coverage ramp of its row. Index 1 is the glyph fill,
  // 255 stroke 0 and 254 stroke 1.
  void SetColorRamp(int colourIndex, const TColor& colour, float alphaScale);
  void SetLineOffsets(int a, int b, int c);

  // Glyph-shaping state, set directly by the client before DrawGlyph.
  float xScale = 1.0f;
  float yScale = 1.0f;
  float rotationCos = 1.0f;
  float rotationSin = 0.0f;
  float strokeWidths[2] = {0.0f, 0.0f};
  bool italicShear = false;
  // How spans are written into a target texture.
  bool replace = false;
  bool accumulate = false;

  // Read by tests and the benchmark.
  float GetStartXOffset() const { return startXOffset_; }
  float GetEndXOffset() const { return endXOffset_; }
  float GetYOffset() const { return yOffset_; }
  int GetBatchSize() const { return batchSize_; }
  size_t GetCachedGlyphCount() const { return cache_.size(); }
  TColor32 GetRampEntry(int row, int entry) const { return ramps_[row][entry]; }
  static int RowOfColour(int colourIndex);
  // Forgets every cached glyph.
  void ClearCache();

 private:
  struct TEdge {
    float topX, topY, bottomX, bottomY;
    float currentX, slope;
    int nextInBucket;
    int nextActive;
    uint8_t colour;
    uint8_t layer;
  };

  struct TGlyphKey {
    uint8_t kind;
    uint64_t identity;
    uint8_t xPhase, yPhase;
    uint32_t xScale, yScale, stroke0, stroke1;
    uint8_t shear;
    uint32_t cosine, sine;
    bool operator==(const TGlyphKey&) const = default;
  };
  struct TGlyphKeyHash {
    size_t operator()(const TGlyphKey& key) const;
  };

  struct TSpanRecord {
    int16_t start;
    int16_t end;
    int16_t row;
    uint8_t coverage;  // coverage count - 1; kEndMark ends a glyph's records
    uint8_t layerRow;
  };
  static constexpr uint8_t kEndMark = 255;

  TQmMiniVecDraw();

  bool ShapeIsDrawable() const;
  // The pixels spans can reach: the locked target's, or the screen's or render target's as the
  // device clips them; empty when nothing can be drawn.
  TRect DestinationRect() const;
  // Sets the sample lines and cells of a glyph at quarter position (qx, qy) that fall on the
  // destination; false when none do.
  bool ClipToDestination(int qx, int qy);
  TGlyphKey MakeKey(const TGlyphOutline& outline, int xPhase, int yPhase) const;
  void RunProgram(const TGlyphOutline& outline);
  void ScanConvert(int qy);
  void AddEdge(float x0, float y0, float x1, float y1, int fillColour, int secondColour, int layer);
  void AddStrokeSegment(float x0, float y0, float x1, float y1, int stroke);
  void Rotate(float* x, float* y) const;
  void AddCoverage(int a, int b);
  void EmitRow();
  void EmitSpan(int startCell, int endCell, int row, int coverage);
  void ReplaySpans(size_t first, int qx, int qy);
  void AppendLine(float x0, float x1, float y, TColor32 colour);
  void FlushSpans();
  void BlendSpans();
  bool LockTarget(const std::shared_ptr<TTexture>& texture, bool readOnly);
  void UnlockTarget();
  uint32_t ReadTargetPixel(int x, int y) const;
  void DrawCalibrationSpan(int x0, int x1, int y);
  // One calibration pass into texture; true when a test lit exactly its pixels.
  bool RunCalibrationPass(const std::shared_ptr<TTexture>& texture, int* blankTests);

  int batchSize_ = kBatchVertices;
  std::array<TScreenVertex, kBatchVertices> vertices_{};
  TVertexArray vertexArray_;
  int vertexCount_ = 0;

  int currentColour_ = 0;
  std::array<std::array<TColor32, 4>, 256> partialColours_{};

  std::vector<TEdge> edges_;
  std::vector<int> buckets_;
  int bucketOffset_ = 0;
  int smallestBucket_ = 0;
  int largestBucket_ = 0;
  int activeHead_ = -1;
  int layerCount_ = 2;
  int colourCount_ = 0;
  int colourBase_ = 0;
  int fillColour_ = 0;
  int secondColour_ = 0;

  int originX_ = 0;
  int originY_ = 0;
  int fractionX_ = 0;
  int fractionY_ = 0;
  int glyphPixelX_ = 0;
  int glyphXPhase_ = 0;
  int glyphQy_ = 0;
  // The glyph's sample lines (from its origin) and coverage cells over the destination, and whether
  // any of its edges or runs reached beyond them (its spans then hold only what was visible there,
  // so they are not cached).
  int firstLine_ = 0;
  int lastLine_ = 0;
  int firstCell_ = 0;
  int lastCell_ = kCells - 1;
  bool clipped_ = false;

  // One guard cell past the end of each row takes the writes of a run ending in the last column.
  std::array<std::array<int32_t, kCells + 1>, kRows> cells_{};
  int dirtyFirst_ = kCells - 1;
  int dirtyLast_ = 0;
  int pixelRow_ = 0;
  std::array<std::array<TColor32, kRampEntries>, kRows> ramps_{};
  std::array<int, 256> rowOfColour_{};
  int currentRow_ = 2;
  std::array<bool, kRows> rowDirty_{};
  int runStart_ = -999;
  int runEnd_ = -999;
  int scanColour_ = 0;

  std::unordered_map<TGlyphKey, size_t, TGlyphKeyHash> cache_;
  std::vector<TSpanRecord> spans_;
  bool recording_ = false;

  bool calibrating_ = false;
  float startXOffset_ = 0.25f;
  float endXOffset_ = 0.25f;
  float yOffset_ = 0.25f;

  std::shared_ptr<TTexture> target_;
  uint32_t* lockedPixels_ = nullptr;
  std::shared_ptr<TTexture> lockedTexture_;
  int lockedWidth_ = 0;
  int lockedHeight_ = 0;
  int lockedPitchBytes_ = 0;
};

}  // namespace TS50
