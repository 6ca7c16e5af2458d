// A ".mvec" vector font: parsed, its metrics read, and its glyphs rasterised at a few sizes, turned,
// stroked and sheared, blended into a texture and sent to the screen as span lines.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/graphics2d/mini_vec_draw.h"
#include "core/graphics2d/vec_font.h"
#include "tests/core/graphics2d/text_test_fixture.h"
#include "tests/fuzz/fuzz_fixture.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

namespace {

// More glyphs than this add time, not paths.
constexpr int kMaxGlyphsDrawn = 48;

struct TShape {
  int glyphs;  // drawn at most
  float scale;
  float degrees;
  float stroke0, stroke1;
  bool shear;
  int x, y;  // quarter pixels
};
constexpr TShape kShapes[] = {
    {kMaxGlyphsDrawn, 1.0f, 0.0f, 0.0f, 0.0f, false, 16, 96},
    {kMaxGlyphsDrawn, 0.25f, 30.0f, 2.0f, 0.0f, true, 40, 64},
    // Large enough to leave the coverage cells; a few glyphs show that.
    {4, 12.0f, -90.0f, 0.0f, 30.0f, false, -400, 2000},
};

class TMvecFuzz : public TFuzzFixture<TTextFixture> {
 public:
  TMvecFuzz() : target_(FilledTexture(32, 32, 0xFF000000u)) {}

  void Run(const uint8_t* data, size_t size) {
    const TVecFont font(std::vector<uint8_t>(data, data + size));
    font.GetLinePadding(true);
    TQmMiniVecDraw& r = *TQmMiniVecDraw::GetInstance();
    r.SetColorRamp(1, TColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    r.SetColorRamp(255, TColor(1.0f, 0.0f, 0.0f, 1.0f), 0.5f);
    for (const TShape& shape : kShapes) {
      const bool toScreen = &shape == &kShapes[0];
      if (toScreen && !Begin2dFrame()) continue;
      r.xScale = r.yScale = shape.scale;
      r.rotationCos = std::cos(shape.degrees * 3.14159265f / 180.0f);
      r.rotationSin = std::sin(shape.degrees * 3.14159265f / 180.0f);
      r.strokeWidths[0] = shape.stroke0;
      r.strokeWidths[1] = shape.stroke1;
      r.italicShear = shape.shear;
      r.BeginDraw(0.0f, 0.0f, toScreen ? nullptr : target_);
      for (int i = 0; i < std::min(font.GetGlyphCount(), shape.glyphs); ++i) {
        font.GetGlyphAdvance(i);
        font.GetGlyphScale(i);
        r.DrawGlyph(font.GetGlyphOutline(i), shape.x + 8 * i, shape.y);
      }
      r.EndDraw();
      if (toScreen) End2dFrame();
    }
    // The span cache holds the glyphs of a font about to go.
    r.ClearCache();
    FinishInput();
  }

 private:
  std::shared_ptr<TTestTexture> target_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMvecFuzz* const fuzz = new TMvecFuzz;
  fuzz->Run(data, size);
  return 0;
}
