// Buttons, dialog frames, slider parts, particle dots and the cursor.
#include <cmath>
#include <string>

#include "tools/sample_assets.h"

namespace sample {
namespace {

constexpr float kPi = 3.14159265358979f;

const Rgba kBorder = Rgb255(52, 32, 16);
const Rgba kGoldLine = Rgb255(226, 182, 84);

// A wooden button of 220 x 60: `light` brightens it (rollover), `pressed` darkens it and moves its face
// down a pixel, `lit` gives it a gold rim (the "on" look of toggles).
std::string Button(float light, bool pressed, bool lit) {
  Canvas canvas(220, 60);
  const float shift = pressed ? 1.5f : 0.0f;
  const Shape body = RoundedRect(4, 3 + shift, 216, 55 + shift, 14);
  if (!pressed) DropShadow(canvas, body, 0, 2.5f, 4, 0.5f);
  const Rgba top = Shade(Rgb255(150, 104, 58), light);
  const Rgba bottom = Shade(Rgb255(92, 58, 30), light);
  canvas.Fill(body, Linear(0, body.top, pressed ? bottom : top, 0, body.bottom, pressed ? top : bottom));
  // A soft sheen over the upper half.
  canvas.Fill(Intersect(Grow(body, -3), RoundedRect(0, 0, 220, 29 + shift, 0)),
              Linear(0, 6 + shift, Rgba{1, 1, 1, 0.28f}, 0, 29 + shift, Rgba{1, 1, 1, 0.04f}));
  canvas.Fill(Outline(Grow(body, -3.5f), 0.8f), Solid(lit ? kGoldLine : Shade(top, 1.2f)), 1.0f, lit ? 1.0f : 0.5f);
  canvas.Fill(Outline(body, 1.2f), Solid(lit ? Shade(kGoldLine, 0.8f) : kBorder));
  return canvas.EncodePng();
}

// A framed panel: a wooden border with a gold inner line around parchment.
std::string DialogFrame(int width, int height) {
  Canvas canvas(width, height);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const Shape outer = RoundedRect(10, 8, w - 10, h - 12, 20);
  DropShadow(canvas, outer, 0, 5, 10, 0.6f);
  canvas.Fill(outer, WoodPaint(Rgb255(112, 70, 36), 41));
  canvas.Fill(Outline(outer, 1.2f), Solid(kBorder));
  const Shape inner = Grow(outer, -14);
  canvas.Fill(Grow(inner, 3), Solid(Rgba{0, 0, 0, 1}), 6, 0.5f);
  canvas.Fill(inner, [](float x, float y) {
    const float stain = FractalNoise(x, y, 90.0f, 4, 57);
    return Shade(Rgb255(238, 224, 190), 0.9f + 0.12f * stain);
  });
  canvas.Fill(Outline(Grow(inner, -6), 1.0f), Solid(kGoldLine), 1.0f, 0.8f);
  canvas.Fill(Outline(inner, 1.0f), Solid(kBorder));
  // Brass studs in the corners of the border.
  for (float x : {19.0f, w - 19.0f}) {
    for (float y : {17.0f, h - 21.0f}) canvas.Fill(Circle(x, y, 3.5f), Radial(x - 1, y - 1, 4, Rgb255(255, 230, 150), Rgb255(120, 84, 30)));
  }
  return canvas.EncodePng();
}

// A slider's groove as the slider takes it, in vertical strips (a horizontal slider lays them on their
// side): the start cap, a middle piece that stretches, the end cap; 20 pixels across.
void AddSliderParts(Files* files) {
  const auto groove = [](Canvas& canvas, const Shape& shape) {
    canvas.Fill(shape, Linear(6, 0, Rgb255(40, 26, 14), 15, 0, Rgb255(96, 66, 40)));
    canvas.Fill(Outline(shape, 0.7f), Solid(kBorder), 1.0f, 0.9f);
  };
  Canvas start(20, 10);
  groove(start, RoundedRect(6, 2, 15, 30, 4.5f));
  files->push_back({"images/ui/slider_railtop.png", start.EncodePng()});
  Canvas middle(20, 32);
  // Straight along, so that it stretches without a seam.
  middle.Fill(RoundedRect(6, -4, 15, 36, 0), Linear(6, 0, Rgb255(40, 26, 14), 15, 0, Rgb255(96, 66, 40)));
  middle.Fill(Segment(6, -4, 6, 36, 0.7f), Solid(kBorder), 1.0f, 0.9f);
  middle.Fill(Segment(15, -4, 15, 36, 0.7f), Solid(kBorder), 1.0f, 0.9f);
  files->push_back({"images/ui/slider_railmid.png", middle.EncodePng()});
  Canvas end(20, 10);
  groove(end, RoundedRect(6, -20, 15, 8, 4.5f));
  files->push_back({"images/ui/slider_railbot.png", end.EncodePng()});

  for (const auto& [name, light] : {std::pair<const char*, float>{"images/ui/slider_thumb.png", 1.0f},
                                    std::pair<const char*, float>{"images/ui/slider_thumb_rollover.png", 1.25f}}) {
    Canvas thumb(28, 36);
    const Shape knob = RoundedRect(4, 3, 24, 31, 6);
    DropShadow(thumb, knob, 1, 2, 3, 0.5f);
    thumb.Fill(knob, MetalPaint(Shade(Rgb255(214, 168, 62), light), 3, 31));
    for (float x : {10.0f, 14.0f, 18.0f}) thumb.Fill(Segment(x, 10, x, 24, 0.7f), Solid(Rgb255(110, 76, 26)), 1.0f, 0.8f);
    thumb.Fill(Outline(knob, 0.8f), Solid(kBorder));
    files->push_back({name, thumb.EncodePng()});
  }
}

// White, so that particles take their colour from their tint.
void AddParticleDots(Files* files) {
  Canvas soft(32, 32);
  soft.Fill(Circle(16, 16, 16), [](float x, float y) {
    const float d = std::sqrt((x - 16) * (x - 16) + (y - 16) * (y - 16)) / 16.0f;
    const float falloff = 1.0f - Clamp01(d);
    return Rgba{1, 1, 1, falloff * falloff};
  });
  files->push_back({"images/fx/dot_soft.png", soft.EncodePng()});
  Canvas hard(16, 16);
  hard.Fill(Circle(8, 8, 6.5f), Solid(Rgba{1, 1, 1, 1}));
  files->push_back({"images/fx/dot_hard.png", hard.EncodePng()});
  Canvas spark(32, 32);
  spark.Fill(Circle(16, 16, 12), Radial(16, 16, 12, Rgba{1, 1, 1, 0.7f}, Rgba{1, 1, 1, 0}));
  for (int i = 0; i < 4; ++i) {
    const float a = static_cast<float>(i) * kPi / 4.0f;
    const float length = i % 2 == 0 ? 15.0f : 8.0f;
    spark.Fill(Segment(16 - std::cos(a) * length, 16 - std::sin(a) * length, 16 + std::cos(a) * length,
                       16 + std::sin(a) * length, 0.8f),
               Radial(16, 16, length, Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 0}), 1.5f);
  }
  files->push_back({"images/fx/spark.png", spark.EncodePng()});
  Canvas smoke(64, 64);
  smoke.Fill(Circle(32, 32, 31), [](float x, float y) {
    const float d = std::sqrt((x - 32) * (x - 32) + (y - 32) * (y - 32)) / 31.0f;
    const float puff = FractalNoise(x, y, 20.0f, 3, 71);
    return Rgba{1, 1, 1, Clamp01((1.0f - d) * 1.6f) * (0.35f + 0.65f * puff) * 0.8f};
  });
  files->push_back({"images/fx/smoke.png", smoke.EncodePng()});
}

// A gold arrow with a dark outline; its hot spot is the tip at the top-left corner.
std::string Cursor() {
  Canvas canvas(32, 32);
  const Shape arrow = Polygon({1.5f, 1.5f, 1.5f, 23, 7, 18, 11.5f, 27.5f, 15.5f, 25.5f, 11, 16.5f, 18.5f, 16.5f});
  DropShadow(canvas, arrow, 2, 2, 2.5f, 0.55f);
  canvas.Fill(arrow, Linear(2, 2, Rgb255(255, 236, 160), 14, 24, Rgb255(176, 124, 36)));
  canvas.Fill(Outline(arrow, 0.9f), Solid(Rgb255(30, 18, 6)));
  return canvas.EncodePng();
}

}  // namespace

void AddInterfacePictures(Files* files) {
  files->push_back({"images/ui/button_normal.png", Button(1.0f, false, false)});
  files->push_back({"images/ui/button_pressed.png", Button(0.85f, true, false)});
  files->push_back({"images/ui/button_rollover.png", Button(1.2f, false, false)});
  files->push_back({"images/ui/button_on.png", Button(1.0f, true, true)});
  files->push_back({"images/ui/dialog_frame.png", DialogFrame(560, 400)});
  files->push_back({"images/ui/dialog_small.png", DialogFrame(360, 220)});
  AddSliderParts(files);
  AddParticleDots(files);
  files->push_back({"images/ui/cursor.png", Cursor()});
}

}  // namespace sample
