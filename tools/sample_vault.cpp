// The vault behind the workshop's door: a stone cellar lit by two torches.
#include <cmath>
#include <string>

#include "tools/sample_assets.h"

namespace sample {
namespace {

constexpr float kFloor = 560;

// Rough stone blocks in courses of 64 pixels, their joints staggered, darker away from the torches.
Rgba StoneWall(float x, float y) {
  const float course = std::floor(y / 64.0f);
  const float offset = std::fmod(course, 2.0f) * 60.0f;
  const float along = std::fmod(x + offset, 120.0f);
  const float inCourse = std::fmod(y, 64.0f);
  const float joint = std::min(std::min(along, 120.0f - along), std::min(inCourse, 64.0f - inCourse));
  const float mortar = SmoothStep(1.0f, 4.0f, joint);
  const float block = ValueNoise(std::floor((x + offset) / 120.0f) * 7.0f, course * 5.0f, 1.0f, 101);
  const float grain = FractalNoise(x, y, 26.0f, 4, 103);
  const Rgba stone = Shade(Mix(Rgb255(92, 86, 78), Rgb255(124, 112, 96), block), 0.78f + 0.34f * grain);
  return Mix(Rgb255(44, 40, 36), stone, mortar);
}

// Flagstones seen in perspective: rows deeper toward the viewer, each row's stones wider.
Rgba Flagstones(float x, float y) {
  const float depth = (y - kFloor) / (768.0f - kFloor);
  const float rowPosition = std::pow(depth, 0.8f) * 5.0f;
  const float row = std::floor(rowPosition);
  const float rowHeight = 30.0f + 12.0f * row;
  const float inRow = (rowPosition - row) * rowHeight;
  const float width = 110.0f + 24.0f * row;
  const float along = std::fmod(x + row * 53.0f, width);
  const float joint = std::min(std::min(along, width - along), std::min(inRow, rowHeight - inRow));
  const float stone = ValueNoise(std::floor((x + row * 53.0f) / width) * 3.0f, row * 7.0f, 1.0f, 109);
  const float grain = FractalNoise(x, y * 2.0f, 30.0f, 3, 107);
  const Rgba flag = Shade(Mix(Rgb255(104, 96, 86), Rgb255(76, 70, 62), stone), (0.8f + 0.3f * grain) * (1.05f - 0.25f * depth));
  return Mix(Rgb255(34, 30, 28), flag, SmoothStep(0.5f, 2.5f, joint));
}

std::string Background() {
  constexpr int kWidth = 1024, kHeight = 768;
  Canvas canvas(kWidth, kHeight);
  canvas.Apply([](int ix, int iy, const Rgba&) {
    const float x = static_cast<float>(ix) + 0.5f;
    const float y = static_cast<float>(iy) + 0.5f;
    return y < kFloor ? StoneWall(x, y) : Flagstones(x, y);
  });
  // The skirting shadow where the wall meets the floor.
  canvas.Fill(RoundedRect(-10, kFloor - 6, kWidth + 10, kFloor + 14, 0), Solid(Rgba{0, 0, 0, 1}), 14, 0.5f);
  // The arch back to the workshop, on the left: dark passage, stone voussoirs around it.
  const Shape opening = Union(RoundedRect(60, 250, 220, kFloor, 0), Circle(140, 250, 80));
  const Shape arch = Subtract(Union(RoundedRect(40, 250, 240, kFloor, 0), Circle(140, 250, 100)), opening);
  canvas.Fill(opening, Linear(0, 170, Rgb255(30, 24, 20), 0, kFloor, Rgb255(60, 46, 34)));
  DropShadow(canvas, arch, 4, 5, 8, 0.5f);
  canvas.Fill(arch, [](float x, float y) { return Shade(StoneWall(x * 1.3f + 31, y * 1.3f), 1.15f); });
  canvas.Fill(Outline(arch, 0.8f), Solid(Rgb255(30, 26, 22)));
  // A plinth for the chest in the middle, and two torches in iron brackets.
  const Shape plinth = RoundedRect(380, 520, 700, 600, 6);
  DropShadow(canvas, plinth, 5, 8, 10, 0.55f);
  canvas.Fill(plinth, MetalPaint(Rgb255(120, 110, 98), 520, 600));
  canvas.Fill(Outline(plinth, 0.8f), Solid(Rgb255(36, 32, 28)));
  for (const float tx : {340.0f, 820.0f}) {
    canvas.Fill(Circle(tx, 200, 220), Radial(tx, 200, 220, Rgba{1, 0.72f, 0.35f, 0.45f}, Rgba{1, 0.6f, 0.3f, 0}));
    const Shape bracket = Union(RoundedRect(tx - 5, 210, tx + 5, 290, 2), RoundedRect(tx - 16, 200, tx + 16, 214, 3));
    DropShadow(canvas, bracket, 3, 4, 4, 0.5f);
    canvas.Fill(bracket, MetalPaint(Rgb255(60, 56, 54), 200, 290));
    const Shape flame = Union(Ellipse(tx, 182, 12, 22), Circle(tx, 192, 11));
    canvas.Fill(flame, Radial(tx, 192, 26, Rgb255(255, 250, 200), Rgb255(255, 120, 20)), 3.0f);
  }
  // Everything darker toward the edges.
  canvas.Apply([](int ix, int iy, const Rgba& pixel) {
    const float dx = (static_cast<float>(ix) - 512.0f) / 512.0f;
    const float dy = (static_cast<float>(iy) - 384.0f) / 384.0f;
    return Shade(pixel, 1.0f - 0.45f * SmoothStep(0.4f, 1.6f, dx * dx + dy * dy));
  });
  return canvas.EncodePng(false);
}

}  // namespace

void AddVaultPictures(Files* files) { files->push_back({"images/vault/background.png", Background()}); }

}  // namespace sample
