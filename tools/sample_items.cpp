// The play field's items.
#include <cmath>
#include <string>

#include "tools/sample_assets.h"

namespace sample {
namespace {

constexpr float kPi = 3.14159265358979f;

const Rgba kGold = Rgb255(214, 168, 62);
const Rgba kGoldLight = Rgb255(255, 232, 150);
const Rgba kGoldDark = Rgb255(128, 88, 28);
const Rgba kOutline = Rgb255(46, 28, 12);

// The shape painted from light (top) to dark (bottom), with a dark rim.
void FillLit(Canvas& canvas, const Shape& shape, const Rgba& light, const Rgba& dark, float rim = 0.8f) {
  canvas.Fill(shape, Linear(0, shape.top, light, 0, shape.bottom, dark));
  canvas.Fill(Outline(shape, rim), Solid(Shade(kOutline, 1.0f)), 1.0f, 0.85f);
}

std::string Key() {
  Canvas canvas(128, 64);
  const Shape bow = Subtract(Circle(30, 32, 21), Circle(30, 32, 10));
  const Shape shaft = RoundedRect(48, 27, 120, 37, 4);
  const Shape teeth = Union(RoundedRect(96, 35, 104, 52, 1.5f), RoundedRect(108, 35, 116, 47, 1.5f));
  const Shape collar = RoundedRect(46, 23, 54, 41, 2);
  const Shape key = Union(Union(bow, shaft), Union(teeth, collar));
  DropShadow(canvas, key, 3, 4, 4, 0.45f);
  FillLit(canvas, key, kGoldLight, kGoldDark);
  // A glint along the upper edge of the shaft and on the bow.
  canvas.Fill(Segment(58, 29.5f, 112, 29.5f, 1.2f), Solid(Rgba{1, 0.97f, 0.85f, 1}), 1.5f, 0.7f);
  canvas.Fill(Intersect(Outline(Circle(30, 32, 16), 1.2f), RoundedRect(8, 10, 30, 30, 0)),
              Solid(Rgba{1, 0.97f, 0.85f, 1}), 1.5f, 0.6f);
  return canvas.EncodePng();
}

// One frame of the chest, its lid opened by `angle` radians about the hinge at the back of its top. The
// view looks slightly down, so what lies further back shows higher up.
Canvas ChestFrame(float angle) {
  constexpr int kWidth = 192;
  constexpr int kHeight = 176;
  constexpr float kLeft = 24, kRight = 168;
  constexpr float kTop = 104;  // the top of the body's front
  constexpr float kBottom = 160;
  constexpr float kDepth = 56;
  constexpr float kLidHeight = 32;
  constexpr float kTilt = 0.35f;  // screen height per unit of depth
  Canvas canvas(kWidth, kHeight);
  const Rgba wood = Rgb255(150, 92, 48);
  const Rgba band = Rgb255(96, 92, 86);

  canvas.Fill(Ellipse(96, 160, 84, 10), Solid(Rgba{0, 0, 0, 1}), 8, 0.45f);
  // The body's front, its iron bands and corner caps.
  const Shape front = RoundedRect(kLeft, kTop, kRight, kBottom, 3);
  canvas.Fill(front, WoodPaint(wood, 11));
  for (float y : {123.0f, 142.0f}) canvas.Fill(Segment(kLeft + 2, y, kRight - 2, y, 0.8f), Solid(Shade(wood, 0.45f)));
  for (float x : {42.0f, 140.0f}) canvas.Fill(RoundedRect(x, kTop, x + 10, kBottom, 1), MetalPaint(band, kTop, kBottom));
  canvas.Fill(Outline(front, 0.8f), Solid(kOutline));

  // The opening, seen from above: dark inside, with coins catching the light.
  const float openingTop = kTop - kDepth * kTilt;
  const Shape opening = RoundedRect(kLeft + 4, openingTop, kRight - 4, kTop, 1);
  canvas.Fill(opening, Linear(0, openingTop, Rgb255(30, 18, 10), 0, kTop, Rgb255(62, 38, 20)));
  if (angle > 0.05f) {
    for (int i = 0; i < 9; ++i) {
      const float x = kLeft + 22 + static_cast<float>(i) * 13.5f;
      const float y = kTop - 4 - static_cast<float>((i * 5) % 3) * 3.0f;
      canvas.Fill(Intersect(Ellipse(x, y, 7, 3.2f), opening), Linear(0, y - 3, kGoldLight, 0, y + 3, kGoldDark));
    }
  }

  // The lid's cross-section: hinge, front bottom, front top, back top; (depth from the back, height).
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  struct Corner {
    float z, y;
  } corners[4] = {{0, 0}, {kDepth, 0}, {kDepth, kLidHeight}, {0, kLidHeight}};
  float screenY[4];
  for (int i = 0; i < 4; ++i) {
    const float z = corners[i].z * c - corners[i].y * s;
    const float y = corners[i].z * s + corners[i].y * c;
    screenY[i] = kTop - (y + kTilt * (kDepth - z));
    corners[i] = {z, y};
  }
  // Faces between consecutive corners, drawn back-facing first: underside, front, top, back.
  for (int pass = 0; pass < 2; ++pass) {
    for (int face = 0; face < 4; ++face) {
      const Corner& a = corners[face];
      const Corner& b = corners[(face + 1) % 4];
      // The outward normal; the viewer is in front and above.
      const float nz = b.y - a.y;
      const float ny = -(b.z - a.z);
      const float length = std::sqrt(nz * nz + ny * ny);
      const bool facing = nz + kTilt * ny > 0.0f;
      if (facing != (pass == 1)) continue;
      const float top = std::min(screenY[face], screenY[(face + 1) % 4]);
      const float bottom = std::max(screenY[face], screenY[(face + 1) % 4]);
      if (bottom - top < 0.5f) continue;
      const float light = 0.55f + 0.45f * Clamp01((0.5f * nz + 0.85f * ny) / length);
      const Shape side = RoundedRect(kLeft - 2, top, kRight + 2, bottom, 2);
      const bool inside = face == 0;  // the underside is the lid's inner face
      canvas.Fill(side, WoodPaint(Shade(inside ? Rgb255(120, 74, 40) : wood, light), 23 + face));
      if (!inside) {
        for (float x : {42.0f, 140.0f}) {
          canvas.Fill(Intersect(RoundedRect(x, top, x + 10, bottom, 0), side), MetalPaint(Shade(band, light), top, bottom));
        }
      }
      canvas.Fill(Outline(side, 0.7f), Solid(kOutline), 1.0f, 0.9f);
      // The lock plate on the lid's front while it faces the viewer.
      if (face == 1 && bottom - top > 14) {
        const Shape plate = RoundedRect(86, bottom - 16, 106, bottom + 6, 3);
        canvas.Fill(plate, MetalPaint(kGold, bottom - 16, bottom + 6));
        canvas.Fill(Outline(plate, 0.7f), Solid(kOutline));
        canvas.Fill(Union(Circle(96, bottom - 4, 2.5f), RoundedRect(95, bottom - 4, 97, bottom + 2, 0.5f)),
                    Solid(Rgb255(20, 12, 6)));
      }
    }
  }
  // Light from the treasure once the lid is up.
  if (angle > 0.05f) {
    const float glow = Clamp01(angle / 1.2f);
    canvas.Fill(Ellipse(96, openingTop + 6, 60, 26), Radial(96, openingTop + 6, 60, Rgba{1, 0.85f, 0.4f, 0.55f},
                                                           Rgba{1, 0.85f, 0.4f, 0}),
                1, glow);
  }
  return canvas;
}

void AddChest(Files* files) {
  constexpr int kFrames = 6;
  Canvas sheet(192 * kFrames, 176);
  for (int i = 0; i < kFrames; ++i) {
    // Up to 105 degrees: the lid leans back past upright.
    sheet.Draw(ChestFrame(static_cast<float>(i) / (kFrames - 1) * 105.0f * kPi / 180.0f), 192 * i, 0);
  }
  files->push_back({"images/items/chest.png", sheet.EncodePng()});
  files->push_back({"images/items/chest.xml", SheetAnimationXml("chest.png", "chest", kFrames, 192, 176, 70)});
}

// A lever on its plate, upright at the picture's left: the picture leaves room on the right for the lever
// pulled over about the foot of its stick (32, 106), to its knob.
std::string Lever() {
  Canvas canvas(128, 128);
  const Shape plate = RoundedRect(10, 100, 54, 122, 5);
  DropShadow(canvas, plate, 2, 3, 4, 0.5f);
  canvas.Fill(plate, MetalPaint(Rgb255(90, 94, 100), 100, 122));
  canvas.Fill(Outline(plate, 0.8f), Solid(kOutline));
  for (float x : {18.0f, 46.0f}) {
    canvas.Fill(Circle(x, 111, 3), Radial(x - 1, 110, 3, Rgb255(220, 220, 224), Rgb255(80, 80, 86)));
  }
  const Shape stick = Segment(32, 106, 32, 26, 4);
  DropShadow(canvas, stick, 3, 2, 3, 0.4f);
  canvas.Fill(stick, Linear(28, 0, Rgb255(230, 232, 236), 36, 0, Rgb255(96, 98, 104)));
  canvas.Fill(Outline(stick, 0.7f), Solid(kOutline), 1.0f, 0.8f);
  canvas.Fill(Ellipse(32, 106, 9, 5), MetalPaint(Rgb255(70, 72, 78), 101, 111));
  const Shape knob = Circle(32, 20, 11);
  DropShadow(canvas, knob, 2, 3, 3, 0.45f);
  canvas.Fill(knob, Radial(28, 16, 14, Rgb255(255, 120, 100), Rgb255(120, 16, 12)));
  canvas.Fill(Outline(knob, 0.7f), Solid(kOutline));
  canvas.Fill(Ellipse(28, 15, 4, 2.5f), Solid(Rgba{1, 1, 1, 1}), 2, 0.6f);
  return canvas.EncodePng();
}

// A brass combination dial: a ring of ticks, a longer one every fifth, and the pointer at the top.
std::string Dial() {
  Canvas canvas(128, 128);
  const Shape face = Circle(64, 64, 56);
  DropShadow(canvas, face, 3, 4, 5, 0.5f);
  canvas.Fill(face, Radial(50, 44, 80, kGoldLight, kGoldDark));
  canvas.Fill(Outline(Circle(64, 64, 52), 2.0f), Solid(Shade(kGoldDark, 0.8f)));
  for (int i = 0; i < 40; ++i) {
    const float a = static_cast<float>(i) / 40.0f * 2.0f * kPi;
    const float inner = i % 5 == 0 ? 38.0f : 43.0f;
    canvas.Fill(Segment(64 + std::sin(a) * inner, 64 - std::cos(a) * inner, 64 + std::sin(a) * 48,
                        64 - std::cos(a) * 48, i % 5 == 0 ? 1.3f : 0.7f),
                Solid(Rgb255(60, 36, 12)));
  }
  const Shape hub = Circle(64, 64, 24);
  canvas.Fill(Grow(hub, 2), Solid(Rgba{0, 0, 0, 1}), 4, 0.35f);
  canvas.Fill(hub, Radial(58, 56, 30, Rgb255(250, 236, 190), Rgb255(150, 110, 40)));
  canvas.Fill(Polygon({64, 14, 70, 30, 58, 30}), Solid(Rgb255(150, 20, 16)));
  canvas.Fill(Outline(face, 0.8f), Solid(kOutline));
  return canvas.EncodePng();
}

// A cut ruby seen from above: eight facets around a table, each lit by its own angle.
std::string Gem() {
  Canvas canvas(64, 64);
  std::vector<float> outer, table;
  for (int i = 0; i < 8; ++i) {
    const float a = (static_cast<float>(i) + 0.5f) / 8.0f * 2.0f * kPi;
    outer.insert(outer.end(), {32 + std::cos(a) * 27, 32 + std::sin(a) * 27});
    table.insert(table.end(), {32 + std::cos(a) * 13, 32 + std::sin(a) * 13});
  }
  const Shape gem = Polygon(outer);
  DropShadow(canvas, gem, 2, 3, 4, 0.5f);
  const Rgba ruby = Rgb255(196, 28, 58);
  for (int i = 0; i < 8; ++i) {
    const int j = (i + 1) % 8;
    const Shape facet = Polygon({outer[2 * i], outer[2 * i + 1], outer[2 * j], outer[2 * j + 1], table[2 * j],
                                 table[2 * j + 1], table[2 * i], table[2 * i + 1]});
    const float a = (static_cast<float>(i) + 1.0f) / 8.0f * 2.0f * kPi;
    // Light from the upper left.
    const float light = 0.55f + 0.6f * Clamp01(-std::cos(a) * 0.6f - std::sin(a) * 0.8f);
    canvas.Fill(Grow(facet, 0.3f), Solid(Shade(ruby, light)));
  }
  const Shape top = Polygon(table);
  canvas.Fill(top, Linear(20, 20, Rgb255(255, 120, 140), 44, 44, Rgb255(170, 20, 48)));
  canvas.Fill(Outline(gem, 0.8f), Solid(Rgb255(60, 6, 18)));
  canvas.Fill(Outline(top, 0.5f), Solid(Rgb255(255, 190, 200)), 1.0f, 0.5f);
  // A sparkle.
  canvas.Fill(Union(Segment(22, 16, 22, 28, 0.9f), Segment(16, 22, 28, 22, 0.9f)), Solid(Rgba{1, 1, 1, 1}), 1.5f, 0.9f);
  return canvas.EncodePng();
}

std::string Coin() {
  Canvas canvas(48, 48);
  const Shape coin = Circle(24, 24, 20);
  DropShadow(canvas, coin, 2, 2, 3, 0.5f);
  canvas.Fill(coin, Radial(18, 16, 28, kGoldLight, kGoldDark));
  canvas.Fill(Outline(Circle(24, 24, 16.5f), 1.2f), Solid(Shade(kGoldDark, 0.9f)), 1.0f, 0.8f);
  std::vector<float> star;
  for (int i = 0; i < 10; ++i) {
    const float a = static_cast<float>(i) / 10.0f * 2.0f * kPi - kPi / 2.0f;
    const float r = i % 2 == 0 ? 10.0f : 4.2f;
    star.insert(star.end(), {24 + std::cos(a) * r, 25 + std::sin(a) * r});
  }
  const Shape emblem = Polygon(star);
  canvas.Fill(Move(emblem, 0.8f, 0.8f), Solid(Shade(kGoldDark, 0.7f)));
  canvas.Fill(emblem, Solid(kGoldLight));
  canvas.Fill(Outline(coin, 0.8f), Solid(kOutline));
  return canvas.EncodePng();
}

}  // namespace

void AddItemPictures(Files* files) {
  files->push_back({"images/items/key.png", Key()});
  AddChest(files);
  files->push_back({"images/items/lever.png", Lever()});
  files->push_back({"images/items/dial.png", Dial()});
  files->push_back({"images/items/gem.png", Gem()});
  files->push_back({"images/items/coin.png", Coin()});
}

}  // namespace sample
