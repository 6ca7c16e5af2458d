// The drawing kit of the sample-asset generator: an RGBA canvas in floating point, shapes given by their
// signed distance (negative inside, in pixels), filled with antialiased or soft edges and painted by
// gradients, and smooth value noise. Everything is computed from its arguments alone, so a picture
// comes out the same every time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sample {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};
// From 0..255 components.
Rgba Rgb255(int r, int g, int b, int a = 255);
Rgba Mix(const Rgba& a, const Rgba& b, float t);
// The colour's r, g, b times factor (alpha kept), for shading.
Rgba Shade(const Rgba& color, float factor);

float Clamp01(float value);
float SmoothStep(float edge0, float edge1, float x);

// A shape: the signed distance of a point to its outline, and a box outside which it is empty.
struct Shape {
  std::function<float(float, float)> distance;
  float left = 0, top = 0, right = 0, bottom = 0;
};

Shape Circle(float cx, float cy, float radius);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape RoundedRect(float left, float top, float right, float bottom, float radius);
// A stroke of half width `halfWidth` from a to b with round ends.
Shape Segment(float ax, float ay, float bx, float by, float halfWidth);
// A closed polygon (x, y pairs, either winding).
Shape Polygon(std::vector<float> points);
// The band of half width `halfWidth` around the shape's outline.
Shape Outline(const Shape& shape, float halfWidth);
// The shape grown (or with a negative amount shrunk) by `amount` pixels.
Shape Grow(const Shape& shape, float amount);
Shape Union(const Shape& a, const Shape& b);
Shape Intersect(const Shape& a, const Shape& b);
Shape Subtract(const Shape& a, const Shape& b);
Shape Move(const Shape& shape, float dx, float dy);
// Turned by `radians` about (cx, cy).
Shape Rotate(const Shape& shape, float cx, float cy, float radians);

// A colour for each point.
using Paint = std::function<Rgba(float, float)>;
Paint Solid(const Rgba& color);
// From c0 at (x0, y0) to c1 at (x1, y1), constant across.
Paint Linear(float x0, float y0, const Rgba& c0, float x1, float y1, const Rgba& c1);
// From c0 at the centre to c1 at the radius and beyond.
Paint Radial(float cx, float cy, float radius, const Rgba& c0, const Rgba& c1);

// Smooth noise in 0..1 of a lattice with cells of `cell` pixels; with `periodX` cells the noise repeats
// every periodX * cell pixels across.
float ValueNoise(float x, float y, float cell, uint32_t seed, int periodX = 0);
// Octaves of value noise, each half the cell and half the weight of the one before; 0..1.
float FractalNoise(float x, float y, float cell, int octaves, uint32_t seed, int periodX = 0);

class Canvas {
 public:
  Canvas(int width, int height, const Rgba& fill = Rgba{0, 0, 0, 0});

  int Width() const { return width_; }
  int Height() const { return height_; }
  const Rgba& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  // The colour over the pixel with the coverage (0..1) as its opacity factor.
  void Blend(int x, int y, const Rgba& color, float coverage);
  // Paints the shape; coverage falls from 1 to 0 over `edge` pixels across the outline (1: a crisp
  // antialiased edge; more: a soft one, for shadows and glows), times `opacity`.
  void Fill(const Shape& shape, const Paint& paint, float edge = 1.0f, float opacity = 1.0f);
  // Every pixel through the function (x, y, colour) -> colour.
  void Apply(const std::function<Rgba(int, int, const Rgba&)>& change);
  // Pastes the canvas with its top-left corner at (x, y).
  void Draw(const Canvas& other, int x, int y);

  // The PNG file: 8-bit RGBA, or RGB when withAlpha is false. Transparent pixels next to the picture
  // take its colours, so that filtering at its edges does not darken them.
  std::string EncodePng(bool withAlpha = true) const;

 private:
  std::vector<Rgba> BledEdges() const;

  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

}  // namespace sample
