/*
 * Shared drawing and export helpers for the picture generators: a shadow pass, two procedural
 * paints and the animation XML for a one-row sprite sheet. The paints are closures that a canvas
 * fill evaluates at canvas coordinates, so a shape drawn elsewhere shows another part of the
 * grain.
 */
#include <cmath>
#include <string>

#include "tools/sample_assets.h"
#include "writers/animation_writer.h"

namespace sample {

// Call this before filling the shape itself, or the shadow covers it.
void DropShadow(Canvas& canvas, const Shape& shape, float dx, float dy, float softness, float opacity) {
  canvas.Fill(Move(shape, dx, dy), Solid(Rgba{0.05f, 0.03f, 0.02f, 1.0f}), softness, opacity);
}

Paint WoodPaint(const Rgba& base, uint32_t seed, float grainScale) {
  // Captured by value, since the paint outlives this call's arguments.
  return [base, seed, grainScale](float x, float y) {
    // Long streaks along x, with a finer ripple.
    const float grain = FractalNoise(x * 0.25f, y * 4.0f * grainScale, 24.0f, 3, seed);
    const float ripple = ValueNoise(x, y * 2.0f, 6.0f, seed + 17u);
    return Shade(base, 0.78f + 0.34f * grain + 0.06f * ripple);
  };
}

Paint MetalPaint(const Rgba& base, float top, float bottom) {
  return [base, top, bottom](float, float y) {
    // Needs bottom != top. At t = 0.3 the factor peaks at 1.125; at t = 1 the band is clamped to
    // 0, leaving 0.45.
    const float t = Clamp01((y - top) / (bottom - top));
    // A bright band a third of the way down, as on a polished cylinder.
    const float band = 1.0f - std::abs(t - 0.3f) * 2.2f;
    return Shade(base, 0.7f + 0.5f * Clamp01(band) - 0.25f * t);
  };
}

std::string SheetAnimationXml(const std::string& sheetName, const std::string& name, int count, int w, int h,
                              int frameMs) {
  TS50::TAnimXmlFile file = TS50::RowOfFramesXml(sheetName, count, w, h);
  file.root = {{"name", name}, {"source", "make_sample_assets"}};
  for (TS50::TAnimXmlFrame& frame : *file.frames) {
    for (auto& [key, value] : frame.attributes) {
      // Overwrites an existing regy only; none is added.
      if (key == "regy") value = std::to_string(h);
    }
  }
  TS50::TAnimXmlTimeline open{{{"name", "main"}, {"frametime", std::to_string(frameMs)}}, {}};
  TS50::TAnimXmlTimeline close{{{"name", "close"}, {"frametime", std::to_string(frameMs)}}, {}};
  for (int i = 1; i <= count; ++i) {
    open.keyFrames.push_back({{"frame", std::to_string(i)}});
    // Counts down from the last frame: 6 to 1 for count 6.
    close.keyFrames.push_back({{"frame", std::to_string(count + 1 - i)}});
  }
  // Needs count >= 1, as back() on an empty list is undefined.
  open.keyFrames.back().push_back({"time", "pause"});
  close.keyFrames.back().push_back({"time", "pause"});
  file.timelines = {open, close};
  return TS50::WriteAnimationXml(file);
}

}  // namespace sample
