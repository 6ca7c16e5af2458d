// The room's background, the sky and the workshop's pictures.
#include <cmath>
#include <string>
#include <vector>

#include "tools/sample_assets.h"

namespace sample {
namespace {

constexpr float kPi = 3.14159265358979f;

const Rgba kOutline = Rgb255(40, 24, 12);

// The workshop window's pane on the background, where the scrolling sky shows.
constexpr float kPaneLeft = 640, kPaneTop = 96, kPaneRight = 880, kPaneBottom = 360;

// The window's frame, bars and sill around the pane, drawn with the background's origin at (-dx, -dy).
void DrawWindowFrame(Canvas& canvas, float dx, float dy) {
  const Shape pane = Move(RoundedRect(kPaneLeft, kPaneTop, kPaneRight, kPaneBottom, 4), -dx, -dy);
  const Shape frame = Subtract(Move(RoundedRect(624, 80, 896, 376, 8), -dx, -dy), pane);
  const Shape bars = Move(Union(RoundedRect(755, 96, 765, 360, 1), RoundedRect(640, 223, 880, 233, 1)), -dx, -dy);
  DropShadow(canvas, Union(frame, bars), 4, 5, 6, 0.5f);
  canvas.Fill(frame, WoodPaint(Rgb255(140, 96, 58), 19));
  canvas.Fill(bars, WoodPaint(Rgb255(140, 96, 58), 29));
  canvas.Fill(Outline(frame, 0.8f), Solid(kOutline));
  canvas.Fill(Move(RoundedRect(612, 372, 908, 388, 3), -dx, -dy), MetalPaint(Rgb255(132, 90, 52), 372 - dy, 388 - dy));
}

// The frame alone, with a clear pane, laid over the sky: the background's frame from (608, 72) on.
std::string WindowFrame() {
  constexpr float kLeft = 608, kTop = 72;
  Canvas canvas(320, 328);
  DrawWindowFrame(canvas, kLeft, kTop);
  // The background's glow and darkened corners, on the frame's own pixels.
  canvas.Apply([&](int ix, int iy, const Rgba& pixel) {
    const float x = static_cast<float>(ix) + kLeft + 0.5f;
    const float y = static_cast<float>(iy) + kTop + 0.5f;
    const float glow = 0.22f * Clamp01(1.0f - std::hypot(x - 760.0f, y - 230.0f) / 300.0f);
    Rgba lit = Mix(pixel, Rgba{1, 0.9f, 0.7f, pixel.a}, glow);
    const float dx = (x - 0.5f - 512.0f) / 512.0f;
    const float dy = (y - 0.5f - 384.0f) / 384.0f;
    lit = Shade(lit, 1.0f - 0.35f * SmoothStep(0.5f, 1.5f, dx * dx + dy * dy));
    lit.a = pixel.a;
    return lit;
  });
  return canvas.EncodePng();
}

// The safe's steel body and its shadow, under both the closed and the opened safe.
const Rgba kSafeSteel = Rgb255(72, 88, 84);

Canvas SafeBody() {
  Canvas canvas(256, 256);
  const Shape body = RoundedRect(12, 10, 244, 242, 14);
  DropShadow(canvas, body, 4, 6, 8, 0.55f);
  canvas.Fill(body, Linear(12, 10, Shade(kSafeSteel, 1.25f), 244, 242, Shade(kSafeSteel, 0.7f)));
  canvas.Fill(Outline(body, 1.0f), Solid(Rgb255(20, 26, 24)));
  return canvas;
}

// The safe opened: its door swung aside on the right hinges, the dark inside with a shelf.
std::string SafeOpen() {
  Canvas canvas = SafeBody();
  const Rgba steel = kSafeSteel;
  const Shape inside = RoundedRect(32, 30, 224, 222, 8);
  canvas.Fill(inside, Linear(0, 30, Rgb255(20, 18, 22), 0, 222, Rgb255(44, 40, 46)));
  canvas.Fill(RoundedRect(36, 150, 220, 160, 2), MetalPaint(Rgb255(90, 96, 94), 150, 160));
  canvas.Fill(Outline(inside, 1.0f), Solid(Rgb255(10, 12, 12)));
  // The door seen edge-on past the right side, its handle turned outward.
  const Shape door = Polygon({222, 30, 252, 14, 252, 238, 222, 222});
  canvas.Fill(door, Linear(222, 0, Shade(steel, 1.2f), 252, 0, Shade(steel, 0.7f)));
  canvas.Fill(Outline(door, 0.8f), Solid(Rgb255(20, 26, 24)));
  return canvas.EncodePng();
}

// A room: papered wall with a window, wainscot, and a plank floor, lit from the window.
std::string Background() {
  constexpr int kWidth = 1024, kHeight = 768;
  constexpr float kRail = 430, kBaseboard = 548, kFloor = 566;
  Canvas canvas(kWidth, kHeight);
  canvas.Apply([&](int ix, int iy, const Rgba&) {
    const float x = static_cast<float>(ix) + 0.5f;
    const float y = static_cast<float>(iy) + 0.5f;
    if (y < kRail) {
      // Striped paper, brighter towards the window.
      const float stripe = 0.5f + 0.5f * std::sin(x * 2.0f * kPi / 56.0f);
      const float wear = FractalNoise(x, y, 160.0f, 4, 3);
      const Rgba paper = Mix(Rgb255(96, 74, 56), Rgb255(146, 112, 78), y / kRail);
      return Shade(paper, 0.9f + 0.06f * stripe + 0.12f * wear);
    }
    if (y < kFloor) {
      const float grain = FractalNoise(x * 0.2f, y * 2.0f, 30.0f, 3, 5);
      return Shade(Rgb255(98, 62, 36), 0.82f + 0.3f * grain);
    }
    // Planks of 34 pixels, their joints staggered from row to row.
    const float row = std::floor((y - kFloor) / 34.0f);
    const float offset = std::fmod(row * 173.0f, 260.0f);
    const float along = std::fmod(x + offset, 260.0f);
    const float seam = std::min(std::fmod(y - kFloor, 34.0f), along) < 1.5f ? 0.55f : 1.0f;
    const float grain = FractalNoise(x * 0.15f + row * 97.0f, y * 3.0f, 24.0f, 3, 7);
    const float depth = (y - kFloor) / (kHeight - kFloor);
    return Shade(Mix(Rgb255(126, 82, 46), Rgb255(84, 52, 28), depth), seam * (0.8f + 0.35f * grain));
  });
  // Wainscot panels with bevelled edges, the rail and the baseboard.
  for (int i = 0; i < 8; ++i) {
    const float left = 24.0f + static_cast<float>(i) * 124.0f;
    const Shape panel = RoundedRect(left, kRail + 24, left + 104, kBaseboard - 18, 3);
    canvas.Fill(Outline(Move(panel, -1, -1), 1.2f), Solid(Rgba{1, 0.9f, 0.7f, 1}), 1.0f, 0.18f);
    canvas.Fill(Outline(Move(panel, 1, 1), 1.2f), Solid(Rgba{0, 0, 0, 1}), 1.0f, 0.35f);
  }
  canvas.Fill(RoundedRect(-4, kRail - 6, kWidth + 4, kRail + 8, 3), MetalPaint(Rgb255(120, 78, 42), kRail - 6, kRail + 8));
  canvas.Fill(RoundedRect(-4, kBaseboard, kWidth + 4, kFloor + 2, 2), MetalPaint(Rgb255(86, 52, 28), kBaseboard, kFloor));
  // The window: sky behind glass, a frame and its bars.
  const Shape pane = RoundedRect(kPaneLeft, kPaneTop, kPaneRight, kPaneBottom, 4);
  canvas.Fill(pane, [](float x, float y) {
    const float cloud = SmoothStep(0.55f, 0.8f, FractalNoise(x, y * 1.6f, 70.0f, 4, 13));
    return Mix(Mix(Rgb255(70, 120, 190), Rgb255(190, 214, 236), (y - 96) / 264), Rgba{1, 1, 1, 1}, cloud * 0.8f);
  });
  DrawWindowFrame(canvas, 0, 0);
  // Daylight on the floor, a glow around the window, dark corners.
  canvas.Fill(Polygon({600, 768, 760, 590, 940, 590, 1024, 700, 1024, 768}), Solid(Rgba{1, 0.92f, 0.7f, 1}), 60, 0.16f);
  canvas.Fill(Circle(760, 230, 300), Radial(760, 230, 300, Rgba{1, 0.9f, 0.7f, 0.22f}, Rgba{1, 0.9f, 0.7f, 0}));
  canvas.Apply([](int ix, int iy, const Rgba& pixel) {
    const float dx = (static_cast<float>(ix) - 512.0f) / 512.0f;
    const float dy = (static_cast<float>(iy) - 384.0f) / 384.0f;
    return Shade(pixel, 1.0f - 0.35f * SmoothStep(0.5f, 1.5f, dx * dx + dy * dy));
  });
  return canvas.EncodePng(false);
}

// A day sky whose right edge continues into its left: the cloud noise repeats across the width.
std::string Sky() {
  constexpr int kWidth = 512, kHeight = 256;
  constexpr float kCell = 128.0f;
  Canvas canvas(kWidth, kHeight);
  canvas.Apply([&](int ix, int iy, const Rgba&) {
    const float x = static_cast<float>(ix) + 0.5f;
    const float y = static_cast<float>(iy) + 0.5f;
    const Rgba air = Mix(Rgb255(38, 78, 160), Rgb255(176, 206, 234), std::pow(y / kHeight, 1.3f));
    const float density = FractalNoise(x, y * 1.8f, kCell, 5, 29, kWidth / static_cast<int>(kCell));
    const float cloud = SmoothStep(0.5f, 0.72f, density) * (0.4f + 0.6f * y / kHeight);
    const float shade = 0.82f + 0.18f * FractalNoise(x, y, 32.0f, 2, 31, kWidth / 32);
    return Mix(air, Shade(Rgba{1, 1, 1, 1}, shade), cloud);
  });
  return canvas.EncodePng(false);
}

// A point inside the quad (top-left, top-right, bottom-right, bottom-left) at (u, v) in 0..1.
struct Point {
  float x, y;
};
Point InQuad(const Point quad[4], float u, float v) {
  const Point top{quad[0].x + (quad[1].x - quad[0].x) * u, quad[0].y + (quad[1].y - quad[0].y) * u};
  const Point bottom{quad[3].x + (quad[2].x - quad[3].x) * u, quad[3].y + (quad[2].y - quad[3].y) * u};
  return Point{top.x + (bottom.x - top.x) * v, top.y + (bottom.y - top.y) * v};
}
Shape QuadPart(const Point quad[4], float u0, float v0, float u1, float v1) {
  const Point a = InQuad(quad, u0, v0), b = InQuad(quad, u1, v0), c = InQuad(quad, u1, v1), d = InQuad(quad, u0, v1);
  return Polygon({a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y});
}

// One frame of the door, opened by `angle` radians on its left hinges, away from the viewer.
Canvas DoorFrame(float angle) {
  constexpr float kLeft = 22, kRight = 154, kTop = 24, kBottom = 312;
  Canvas canvas(176, 320);
  // The doorway: the dim room beyond, then the jambs and lintel around it.
  const Shape doorway = RoundedRect(kLeft, kTop, kRight, kBottom, 0);
  canvas.Fill(doorway, Linear(0, kTop, Rgb255(56, 50, 66), 0, kBottom, Rgb255(22, 18, 26)));
  canvas.Fill(Polygon({kLeft, kBottom, kRight, kBottom, kRight - 10, kBottom - 40, kLeft + 30, kBottom - 40}),
              Solid(Rgb255(80, 70, 60)), 30, 0.35f);
  const Shape casing = Subtract(RoundedRect(kLeft - 16, kTop - 18, kRight + 16, kBottom + 6, 3), doorway);
  DropShadow(canvas, casing, 3, 4, 5, 0.5f);
  canvas.Fill(casing, WoodPaint(Rgb255(112, 74, 42), 37));
  canvas.Fill(Outline(casing, 0.8f), Solid(kOutline));

  // The leaf narrows as it turns, and its far edge shortens.
  const float width = (kRight - kLeft) * std::cos(angle);
  const float sag = 16.0f * std::sin(angle);
  const Point leaf[4] = {{kLeft, kTop}, {kLeft + width, kTop + sag}, {kLeft + width, kBottom - sag}, {kLeft, kBottom}};
  const Shape door = QuadPart(leaf, 0, 0, 1, 1);
  if (width > 1.0f) {
    const float light = 0.6f + 0.4f * std::cos(angle);
    canvas.Fill(door, WoodPaint(Shade(Rgb255(150, 96, 52), light), 43));
    for (const auto& [v0, v1] : {std::pair<float, float>{0.07f, 0.45f}, std::pair<float, float>{0.55f, 0.93f}}) {
      const Shape panel = QuadPart(leaf, 0.16f, v0, 0.84f, v1);
      canvas.Fill(panel, WoodPaint(Shade(Rgb255(132, 84, 44), light), 47));
      canvas.Fill(Outline(panel, 1.0f), Solid(Shade(Rgb255(60, 36, 18), light)), 1.0f, 0.8f);
    }
    const Point knob = InQuad(leaf, 0.88f, 0.52f);
    const float radius = 3.0f + 4.0f * std::cos(angle);
    canvas.Fill(Circle(knob.x, knob.y, radius), Radial(knob.x - 1, knob.y - 2, radius + 2, Rgb255(255, 226, 140),
                                                        Rgb255(120, 82, 24)));
    canvas.Fill(Outline(door, 0.8f), Solid(kOutline));
  }
  return canvas;
}

void AddDoor(Files* files) {
  constexpr int kFrames = 5;
  Canvas sheet(176 * kFrames, 320);
  for (int i = 0; i < kFrames; ++i) {
    sheet.Draw(DoorFrame(static_cast<float>(i) / (kFrames - 1) * 80.0f * kPi / 180.0f), 176 * i, 0);
  }
  files->push_back({"images/workshop/door.png", sheet.EncodePng()});
  files->push_back({"images/workshop/door.xml", SheetAnimationXml("door.png", "door", kFrames, 176, 320, 90)});
}

// A steel safe with riveted door, a handle and the recess the separate dial turns in (its centre at 104,
// 128). Nothing there stays still that could be taken for the dial's mark.
std::string Safe() {
  Canvas canvas = SafeBody();
  const Rgba steel = kSafeSteel;
  const Shape door = RoundedRect(32, 30, 224, 222, 8);
  canvas.Fill(Grow(door, 2), Solid(Rgba{0, 0, 0, 1}), 4, 0.5f);
  canvas.Fill(door, Linear(32, 30, Shade(steel, 1.1f), 224, 222, Shade(steel, 0.8f)));
  for (float x : {44.0f, 212.0f}) {
    for (float y : {42.0f, 210.0f}) canvas.Fill(Circle(x, y, 4), Radial(x - 1, y - 1.5f, 5, Rgb255(200, 210, 206), Rgb255(40, 48, 46)));
  }
  canvas.Fill(Circle(104, 128, 56), Solid(Rgb255(28, 34, 32)));
  // The handle: a hub with three spokes.
  for (int i = 0; i < 3; ++i) {
    const float a = static_cast<float>(i) / 3.0f * 2.0f * kPi + 0.3f;
    const Shape spoke = Segment(184, 128, 184 + std::cos(a) * 26, 128 + std::sin(a) * 26, 3.5f);
    DropShadow(canvas, spoke, 2, 3, 3, 0.4f);
    canvas.Fill(spoke, Solid(Rgb255(190, 196, 194)));
    canvas.Fill(Circle(184 + std::cos(a) * 26, 128 + std::sin(a) * 26, 5.5f),
                Radial(182 + std::cos(a) * 26, 126 + std::sin(a) * 26, 7, Rgb255(240, 240, 236), Rgb255(90, 96, 94)));
  }
  canvas.Fill(Circle(184, 128, 10), Radial(181, 125, 12, Rgb255(230, 232, 228), Rgb255(80, 86, 84)));
  canvas.Fill(Outline(door, 0.8f), Solid(Rgb255(20, 26, 24)), 1.0f, 0.8f);
  return canvas.EncodePng();
}

// The safe's dial, all of which turns: a ring with ticks round a steel grip with notches around its edge.
// Its mark, a red arrow on the ring at the top with a red line across the grip to it, is the one the note
// speaks of.
std::string SafeDial() {
  constexpr float c = 60;
  Canvas canvas(120, 120);
  const Shape ring = Circle(c, c, 54);
  canvas.Fill(ring, Radial(c - 8, c - 10, 66, Rgb255(150, 160, 156), Rgb255(50, 58, 56)));
  canvas.Fill(Outline(ring, 0.8f), Solid(Rgb255(20, 24, 22)));
  for (int i = 0; i < 20; ++i) {
    const float a = static_cast<float>(i) / 20.0f * 2.0f * kPi;
    canvas.Fill(Segment(c + std::sin(a) * 44, c - std::cos(a) * 44, c + std::sin(a) * 50, c - std::cos(a) * 50,
                        i % 5 == 0 ? 1.4f : 0.8f),
                Solid(Rgb255(16, 20, 18)));
  }
  Shape knob = Circle(c, c, 38);
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) / 24.0f * 2.0f * kPi;
    knob = Subtract(knob, Circle(c + std::sin(a) * 40, c - std::cos(a) * 40, 3.2f));
  }
  DropShadow(canvas, knob, 2, 3, 4, 0.55f);
  canvas.Fill(knob, Radial(c - 10, c - 14, 60, Rgb255(236, 238, 234), Rgb255(70, 76, 74)));
  canvas.Fill(Outline(knob, 0.8f), Solid(Rgb255(20, 24, 22)));
  canvas.Fill(Outline(Circle(c, c, 26), 1.2f), Solid(Rgb255(60, 66, 64)), 1.0f, 0.7f);
  canvas.Fill(Circle(c, c, 14), Radial(c - 4, c - 5, 18, Rgb255(250, 250, 246), Rgb255(120, 126, 124)));
  canvas.Fill(Segment(c, c - 14, c, c - 40, 3.0f), Solid(Rgb255(200, 36, 28)));
  const Shape arrow = Polygon({c, c - 54, c + 9, c - 38, c - 9, c - 38});
  canvas.Fill(arrow, Solid(Rgb255(220, 40, 30)));
  canvas.Fill(Outline(arrow, 0.8f), Solid(Rgb255(255, 240, 220)));
  return canvas.EncodePng();
}

// A sheet of paper with lines of handwriting.
std::string Note() {
  Canvas canvas(160, 200);
  const Shape paper = Polygon({12, 10, 148, 14, 144, 188, 10, 184});
  DropShadow(canvas, paper, 3, 4, 5, 0.45f);
  canvas.Fill(paper, [](float x, float y) {
    return Shade(Rgb255(240, 230, 200), 0.9f + 0.1f * FractalNoise(x, y, 40.0f, 3, 83) - 0.06f * (y / 200.0f));
  });
  canvas.Fill(Segment(12, 96, 146, 100, 0.6f), Solid(Rgb255(180, 166, 130)), 1.5f, 0.6f);
  const Rgba ink = Rgb255(36, 40, 86);
  for (int line = 0; line < 7; ++line) {
    const float baseline = 36.0f + static_cast<float>(line) * 20.0f;
    const float end = line == 6 ? 90.0f : 128.0f - static_cast<float>((line * 37) % 23);
    float previousX = 26.0f;
    float previousY = baseline;
    for (float x = 27.0f; x <= end; x += 1.5f) {
      // Letters as loops of a wobbling pen, words parted by gaps.
      const bool gap = std::fmod(x + static_cast<float>(line) * 13.0f, 34.0f) > 28.0f;
      const float y = baseline - 3.5f * std::fabs(std::sin(x * 0.55f + static_cast<float>(line))) +
                      1.2f * std::sin(x * 0.13f);
      if (!gap) canvas.Fill(Segment(previousX, previousY, x, y, 0.75f), Solid(ink), 1.0f, 0.85f);
      previousX = x;
      previousY = y;
    }
  }
  canvas.Fill(Outline(paper, 0.6f), Solid(Rgb255(150, 136, 100)), 1.0f, 0.8f);
  return canvas.EncodePng();
}

// The inventory along the bottom of the screen: a wooden bar with eight slots.
std::string InventoryBar() {
  Canvas canvas(1024, 96);
  const Shape bar = RoundedRect(6, 8, 1018, 92, 18);
  DropShadow(canvas, bar, 0, -3, 8, 0.5f);
  canvas.Fill(bar, WoodPaint(Rgb255(116, 74, 40), 53, 0.6f));
  canvas.Fill(Intersect(Grow(bar, -2), RoundedRect(0, 0, 1024, 30, 0)),
              Linear(0, 10, Rgba{1, 0.95f, 0.8f, 0.25f}, 0, 30, Rgba{1, 0.95f, 0.8f, 0}));
  canvas.Fill(Outline(bar, 1.2f), Solid(kOutline));
  for (int i = 0; i < 8; ++i) {
    const float left = 80.0f + static_cast<float>(i) * 110.0f;
    const Shape slot = RoundedRect(left, 14, left + 78, 86, 10);
    canvas.Fill(slot, Linear(0, 14, Rgb255(44, 28, 16), 0, 86, Rgb255(82, 54, 32)));
    canvas.Fill(Outline(Move(slot, 0, 1.5f), 1.0f), Solid(Rgba{1, 0.9f, 0.7f, 1}), 1.0f, 0.2f);
    canvas.Fill(Outline(slot, 1.0f), Solid(kOutline));
  }
  for (float x : {30.0f, 994.0f}) canvas.Fill(Circle(x, 50, 6), Radial(x - 2, 48, 7, Rgb255(255, 230, 150), Rgb255(120, 84, 30)));
  return canvas.EncodePng();
}

// A gold arrow pointing right; the scripts turn it for the other directions.
std::string Arrow() {
  Canvas canvas(64, 64);
  const Shape arrow = Grow(Polygon({10, 24, 34, 24, 34, 12, 56, 32, 34, 52, 34, 40, 10, 40}), 1.5f);
  DropShadow(canvas, arrow, 2, 3, 4, 0.5f);
  canvas.Fill(arrow, Linear(0, 12, Rgb255(255, 232, 150), 0, 52, Rgb255(168, 116, 34)));
  canvas.Fill(Outline(arrow, 1.0f), Solid(kOutline));
  return canvas.EncodePng();
}

}  // namespace

void AddScenePictures(Files* files) {
  files->push_back({"images/background.png", Background()});
  files->push_back({"images/sky.png", Sky()});
  AddDoor(files);
  files->push_back({"images/workshop/window_frame.png", WindowFrame()});
  files->push_back({"images/workshop/safe.png", Safe()});
  files->push_back({"images/workshop/safe_open.png", SafeOpen()});
  files->push_back({"images/workshop/safe_dial.png", SafeDial()});
  files->push_back({"images/workshop/note.png", Note()});
  files->push_back({"images/workshop/inventory_bar.png", InventoryBar()});
  files->push_back({"images/workshop/arrow.png", Arrow()});
}

}  // namespace sample
