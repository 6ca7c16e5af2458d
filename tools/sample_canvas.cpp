/*
 * Draws pictures in memory from mathematical shapes and turns them into PNG bytes. A shape pairs a
 * signed-distance function with a bounding box, and the shape operations wrap the distance
 * functions of their inputs in new closures while deriving a matching box. Canvas::Fill scans only
 * that box, turns the distance at each pixel centre into coverage and hands the paint's colour to
 * Blend, which composites it with straight, not premultiplied, alpha. Colours stay in floating
 * point until EncodePng rounds them to bytes. Noise comes from hashing lattice coordinates with a
 * seed, so no random state is kept between calls.
 */
#include "tools/sample_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "writers/png_writer.h"

namespace sample {
namespace {

constexpr float kHuge = std::numeric_limits<float>::max();

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Clamping comes first because shading with a factor above 1 can push a component out of range.
// Rounds to nearest: 0.5 gives 127.5, stored as 128.
uint8_t ToByte(float value) { return static_cast<uint8_t>(std::lround(Clamp01(value) * 255.0f)); }

// Works in unsigned arithmetic, so negative coordinates and overflow wrap in a defined way. The
// right shifts carry high bits down into the low ones, which LatticeValue uses.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Keeps 24 bits because a float holds every integer of that size exactly; the result runs from 0
// to 1, both ends included.
float LatticeValue(int32_t x, int32_t y, uint32_t seed) {
  return static_cast<float>(Hash(x, y, seed) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// With boundsOfA the result takes a's box unchanged, which is right for operations that can only
// remove area from a. Otherwise the box covers both shapes.
Shape Combine(const Shape& a, const Shape& b, std::function<float(float, float)> distance, bool boundsOfA) {
  Shape shape;
  shape.distance = std::move(distance);
  if (boundsOfA) {
    shape.left = a.left;
    shape.top = a.top;
    shape.right = a.right;
    shape.bottom = a.bottom;
  } else {
    shape.left = std::min(a.left, b.left);
    shape.top = std::min(a.top, b.top);
    shape.right = std::max(a.right, b.right);
    shape.bottom = std::max(a.bottom, b.bottom);
  }
  return shape;
}

}  // namespace

Rgba Rgb255(int r, int g, int b, int a) {
  return Rgba{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
              static_cast<float>(a) / 255.0f};
}

// t is not clamped here, so values outside 0..1 extrapolate; the gradients clamp it before
// calling.
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba Shade(const Rgba& color, float factor) { return Rgba{color.r * factor, color.g * factor, color.b * factor, color.a}; }

float Clamp01(float value) { return std::min(1.0f, std::max(0.0f, value)); }

// The edges must differ, since their difference is the divisor. Giving edge0 above edge1 yields a
// falling ramp.
float SmoothStep(float edge0, float edge1, float x) {
  const float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0f - 2.0f * t);
}

Shape Circle(float cx, float cy, float radius) {
  return Shape{[=](float x, float y) { return Length(x - cx, y - cy) - radius; }, cx - radius, cy - radius,
               cx + radius, cy + radius};
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
  // Scaled to the unit circle, then back by the smaller radius: close enough near the outline.
  const float scale = std::min(rx, ry);
  // With rx 10 and ry 5, a point 2 pixels beyond the right end gives (1.2 - 1) * 5 = 1, so edges
  // look softer at the long ends than at the flat sides.
  return Shape{[=](float x, float y) { return (Length((x - cx) / rx, (y - cy) / ry) - 1.0f) * scale; }, cx - rx,
               cy - ry, cx + rx, cy + ry};
}

Shape RoundedRect(float left, float top, float right, float bottom, float radius) {
  const float cx = (left + right) * 0.5f;
  const float cy = (top + bottom) * 0.5f;
  // Half extents of the box left after taking the radius off each side; the distance is measured
  // to that inner box and then reduced by the radius. The radius should not exceed half the
  // shorter side, or these turn negative. For a 20 x 10 rectangle with radius 2 they are 8 and 3,
  // and the centre gives -3 - 2 = -5.
  const float hx = (right - left) * 0.5f - radius;
  const float hy = (bottom - top) * 0.5f - radius;
  return Shape{[=](float x, float y) {
                 const float qx = std::fabs(x - cx) - hx;
                 const float qy = std::fabs(y - cy) - hy;
                 return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
               },
               left, top, right, bottom};
}

Shape Segment(float ax, float ay, float bx, float by, float halfWidth) {
  const float dx = bx - ax;
  const float dy = by - ay;
  // The lower limit avoids dividing by zero when both ends coincide; t is then 0 and the stroke
  // becomes a disc around a.
  const float lengthSquared = std::max(dx * dx + dy * dy, 1e-6f);
  return Shape{[=](float x, float y) {
                 const float t = Clamp01(((x - ax) * dx + (y - ay) * dy) / lengthSquared);
                 return Length(x - ax - dx * t, y - ay - dy * t) - halfWidth;
               },
               std::min(ax, bx) - halfWidth, std::min(ay, by) - halfWidth, std::max(ax, bx) + halfWidth,
               std::max(ay, by) + halfWidth};
}

Shape Polygon(std::vector<float> points) {
  Shape shape;
  shape.left = shape.top = kHuge;
  shape.right = shape.bottom = -kHuge;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    shape.left = std::min(shape.left, points[i]);
    shape.right = std::max(shape.right, points[i]);
    shape.top = std::min(shape.top, points[i + 1]);
    shape.bottom = std::max(shape.bottom, points[i + 1]);
  }
  // The box has to be computed before this line, because the closure takes the points over by
  // move.
  shape.distance = [points = std::move(points)](float x, float y) {
    const size_t count = points.size() / 2;
    float nearest = kHuge;
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is included without repeating
    // the first point. In the crossing test below, comparing both ends with the same strict >
    // counts a vertex lying on the ray consistently and skips horizontal edges, which keeps ey
    // from being zero in the division.
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
      const float ax = points[2 * j], ay = points[2 * j + 1];
      const float bx = points[2 * i], by = points[2 * i + 1];
      const float ex = bx - ax, ey = by - ay;
      const float t = Clamp01(((x - ax) * ex + (y - ay) * ey) / std::max(ex * ex + ey * ey, 1e-6f));
      nearest = std::min(nearest, Length(x - ax - ex * t, y - ay - ey * t));
      // Even-odd crossing of the ray to the right.
      if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey) inside = !inside;
    }
    return inside ? -nearest : nearest;
  };
  return shape;
}

Shape Outline(const Shape& shape, float halfWidth) {
  Shape band = Grow(shape, halfWidth);
  // Only the box of the grown shape is kept. With half width 1.5, a point 1 pixel inside the old
  // outline gives 1 - 1.5 = -0.5 and is painted, while one 4 pixels inside gives 2.5 and is not.
  band.distance = [distance = shape.distance, halfWidth](float x, float y) {
    return std::fabs(distance(x, y)) - halfWidth;
  };
  return band;
}

Shape Grow(const Shape& shape, float amount) {
  return Shape{[distance = shape.distance, amount](float x, float y) { return distance(x, y) - amount; },
               shape.left - amount, shape.top - amount, shape.right + amount, shape.bottom + amount};
}

Shape Union(const Shape& a, const Shape& b) {
  return Combine(a, b, [da = a.distance, db = b.distance](float x, float y) { return std::min(da(x, y), db(x, y)); },
                 false);
}

// The larger distance is negative only where both are. The sign is exact, but near corners the
// magnitude can fall short of the true distance, which affects soft edges.
Shape Intersect(const Shape& a, const Shape& b) {
  return Combine(a, b, [da = a.distance, db = b.distance](float x, float y) { return std::max(da(x, y), db(x, y)); },
                 true);
}

// Negating b's distance swaps its inside and outside, making this an intersection with everything
// outside b.
Shape Subtract(const Shape& a, const Shape& b) {
  return Combine(a, b, [da = a.distance, db = b.distance](float x, float y) { return std::max(da(x, y), -db(x, y)); },
                 true);
}

Shape Move(const Shape& shape, float dx, float dy) {
  return Shape{[distance = shape.distance, dx, dy](float x, float y) { return distance(x - dx, y - dy); },
               shape.left + dx, shape.top + dy, shape.right + dx, shape.bottom + dy};
}

Shape Rotate(const Shape& shape, float cx, float cy, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // The box of the turned box's corners.
  Shape turned;
  turned.left = turned.top = kHuge;
  turned.right = turned.bottom = -kHuge;
  for (float x : {shape.left, shape.right}) {
    for (float y : {shape.top, shape.bottom}) {
      // Corners turn forwards, and with y growing downwards a positive angle looks clockwise. The
      // resulting box may be larger than the shape needs.
      const float tx = cx + (x - cx) * c - (y - cy) * s;
      const float ty = cy + (x - cx) * s + (y - cy) * c;
      turned.left = std::min(turned.left, tx);
      turned.right = std::max(turned.right, tx);
      turned.top = std::min(turned.top, ty);
      turned.bottom = std::max(turned.bottom, ty);
    }
  }
  turned.distance = [distance = shape.distance, cx, cy, c, s](float x, float y) {
    // Turns the queried point backwards by the same angle, so the original distance function can
    // be asked in its own unrotated coordinates.
    return distance(cx + (x - cx) * c + (y - cy) * s, cy - (x - cx) * s + (y - cy) * c);
  };
  return turned;
}

Paint Solid(const Rgba& color) {
  return [color](float, float) { return color; };
}

Paint Linear(float x0, float y0, const Rgba& c0, float x1, float y1, const Rgba& c1) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  const float lengthSquared = std::max(dx * dx + dy * dy, 1e-6f);
  return [=](float x, float y) { return Mix(c0, c1, Clamp01(((x - x0) * dx + (y - y0) * dy) / lengthSquared)); };
}

Paint Radial(float cx, float cy, float radius, const Rgba& c0, const Rgba& c1) {
  return [=](float x, float y) { return Mix(c0, c1, Clamp01(Length(x - cx, y - cy) / radius)); };
}

float ValueNoise(float x, float y, float cell, uint32_t seed, int periodX) {
  const float fx = x / cell;
  const float fy = y / cell;
  const float baseX = std::floor(fx);
  const float baseY = std::floor(fy);
  // Easing the fraction makes the slope zero at the lattice lines, so neighbouring cells join
  // without visible creases.
  const float tx = SmoothStep(0.0f, 1.0f, fx - baseX);
  const float ty = SmoothStep(0.0f, 1.0f, fy - baseY);
  // The remainder of a negative number is negative in C++, hence the second step: with a period of
  // 8, -1 becomes (-1 + 8) % 8 = 7. The right neighbour is wrapped too, so column 7 blends towards
  // column 0 and the seam matches.
  const auto wrap = [periodX](int32_t ix) { return periodX > 0 ? ((ix % periodX) + periodX) % periodX : ix; };
  const int32_t x0 = wrap(static_cast<int32_t>(baseX));
  const int32_t x1 = wrap(static_cast<int32_t>(baseX) + 1);
  const int32_t y0 = static_cast<int32_t>(baseY);
  const float top = LatticeValue(x0, y0, seed) + (LatticeValue(x1, y0, seed) - LatticeValue(x0, y0, seed)) * tx;
  const float bottom =
      LatticeValue(x0, y0 + 1, seed) + (LatticeValue(x1, y0 + 1, seed) - LatticeValue(x0, y0 + 1, seed)) * tx;
  return top + (bottom - top) * ty;
}

float FractalNoise(float x, float y, float cell, int octaves, uint32_t seed, int periodX) {
  float sum = 0.0f;
  float weight = 0.5f;
  float total = 0.0f;
  for (int octave = 0; octave < octaves; ++octave) {
    // Each octave gets its own seed, so the finer layers are not shrunken copies of the first.
    sum += ValueNoise(x, y, cell, seed + static_cast<uint32_t>(octave) * 7919u, periodX) * weight;
    total += weight;
    cell *= 0.5f;
    weight *= 0.5f;
    // Doubling the period while the cell halves keeps the repeat width: 8 cells of 64 pixels and
    // 16 cells of 32 both span 512. Zero stays zero, meaning no repeat.
    periodX *= 2;
  }
  // Dividing by the weights used, 0.875 for three octaves, brings the sum back to 0..1. At least
  // one octave is needed, or this is 0 / 0.
  return sum / total;
}

Canvas::Canvas(int width, int height, const Rgba& fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Canvas::Blend(int x, int y, const Rgba& color, float coverage) {
  // Callers such as Draw rely on this check to place pictures partly outside the canvas.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const float alpha = Clamp01(color.a * coverage);
  // Leaving here also guarantees that outAlpha, the divisor below, is above zero.
  if (alpha <= 0.0f) return;
  Rgba& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
  // Half-opaque colour over a half-opaque pixel gives 0.5 + 0.25 = 0.75, and the new colour
  // supplies 0.5 / 0.75, or two thirds, of the result.
  const float outAlpha = alpha + pixel.a * (1.0f - alpha);
  const auto channel = [&](float source, float destination) {
    return (source * alpha + destination * pixel.a * (1.0f - alpha)) / outAlpha;
  };
  pixel = Rgba{channel(color.r, pixel.r), channel(color.g, pixel.g), channel(color.b, pixel.b), outAlpha};
}

void Canvas::Fill(const Shape& shape, const Paint& paint, float edge, float opacity) {
  const int left = std::max(0, static_cast<int>(std::floor(shape.left - edge)));
  const int top = std::max(0, static_cast<int>(std::floor(shape.top - edge)));
  const int right = std::min(width_, static_cast<int>(std::ceil(shape.right + edge)) + 1);
  const int bottom = std::min(height_, static_cast<int>(std::ceil(shape.bottom + edge)) + 1);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      // The ramp is centred on the outline: with an edge of 4, distances -2, 0 and 2 give coverage
      // 1, 0.5 and 0. The edge must be above zero.
      const float coverage = Clamp01(0.5f - shape.distance(px, py) / edge) * opacity;
      if (coverage > 0.0f) Blend(x, y, paint(px, py), coverage);
    }
  }
}

void Canvas::Apply(const std::function<Rgba(int, int, const Rgba&)>& change) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      Rgba& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
      // Changes happen in place, row by row, so a function that reads this canvas elsewhere sees
      // earlier pixels already changed.
      pixel = change(x, y, pixel);
    }
  }
}

void Canvas::Draw(const Canvas& other, int x, int y) {
  for (int j = 0; j < other.height_; ++j) {
    for (int i = 0; i < other.width_; ++i) Blend(x + i, y + j, other.At(i, j), 1.0f);
  }
}

std::string Canvas::EncodePng(bool withAlpha) const {
  TS50::TPngImage image;
  image.width = width_;
  image.height = height_;
  // PNG colour types: 6 is RGB with alpha, 2 is RGB. The choice must agree with the number of
  // bytes pushed per pixel below. Without alpha the stored colour is written as it is, not blended
  // onto a background.
  image.colorType = withAlpha ? 6 : 2;
  image.compressionLevel = 9;
  image.rows.reserve(pixels_.size() * (withAlpha ? 4 : 3));
  const std::vector<Rgba> pixels = withAlpha ? BledEdges() : pixels_;
  for (const Rgba& pixel : pixels) {
    image.rows.push_back(ToByte(pixel.r));
    image.rows.push_back(ToByte(pixel.g));
    image.rows.push_back(ToByte(pixel.b));
    if (withAlpha) image.rows.push_back(ToByte(pixel.a));
  }
  return TS50::EncodePng(image);
}

std::vector<Rgba> Canvas::BledEdges() const {
  std::vector<Rgba> pixels = pixels_;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads from a snapshot, so colour advances exactly one pixel per pass whatever the
    // scan order; two passes give a two-pixel border.
    const std::vector<Rgba> before = pixels;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        Rgba& pixel = pixels[static_cast<size_t>(y) * width_ + x];
        if (pixel.a > 0.0f) continue;
        Rgba sum{0, 0, 0, 0};
        float weight = 0.0f;
        for (int j = std::max(0, y - 1); j <= std::min(height_ - 1, y + 1); ++j) {
          for (int i = std::max(0, x - 1); i <= std::min(width_ - 1, x + 1); ++i) {
            const Rgba& near = before[static_cast<size_t>(j) * width_ + i];
            // Pixels already bled count a little, so the colour spreads outwards.
            const float w = near.a > 0.0f ? 1.0f : (near.r + near.g + near.b > 0.0f ? 0.25f : 0.0f);
            sum = Rgba{sum.r + near.r * w, sum.g + near.g * w, sum.b + near.b * w, 0};
            weight += w;
          }
        }
        // Alpha stays zero, so the picture looks the same and the next pass still treats this
        // pixel as transparent. A visible neighbour with red 1 and a bled one with red 0.2 average
        // to (1 + 0.05) / 1.25 = 0.84.
        if (weight > 0.0f) pixel = Rgba{sum.r / weight, sum.g / weight, sum.b / weight, 0.0f};
      }
    }
  }
  return pixels;
}

}  // namespace sample
