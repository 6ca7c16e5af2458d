// Vertex layouts and the vertex-array handle the draw calls take.
#pragma once

#include <cstdint>

namespace TS50 {

// The layout of one vertex; the value also selects the back end's vertex format.
enum TVertexFormat : int32_t {
  kFormatNormal = 0,  // TNormalVertex, 32 bytes
  kFormatColor = 1,   // TColorVertex, 24 bytes
  kFormat2d = 2,      // TColorVertex of a 2D quad (z 0.1), 24 bytes
  kFormatScreen = 3,  // TScreenVertex, pre-transformed, 28 bytes
  kFormatNone = 4,    // no format yet
};

struct TNormalVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

struct TColorVertex {
  float x, y, z;
  uint32_t color;  // A << 24 | R << 16 | G << 8 | B
  float u, v;
};

struct TScreenVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

static_assert(sizeof(TNormalVertex) == 32 && sizeof(TColorVertex) == 24 && sizeof(TScreenVertex) == 28);

// Bytes per vertex of a format as the back end sends it (32 for anything unknown).
constexpr int GetVertexStride(TVertexFormat format) {
  switch (format) {
    case kFormatColor:
    case kFormat2d:
      return 24;
    case kFormatScreen:
      return 28;
    default:
      return 32;
  }
}

// Byte offset of the texture coordinates (u, then v 4 bytes later) in a vertex of the format.
constexpr int GetUVOffset(TVertexFormat format) {
  switch (format) {
    case kFormatColor:
    case kFormat2d:
      return 16;
    case kFormatScreen:
      return 20;
    default:
      return 24;
  }
}

// A format, a count and the caller's vertices (never owned).
class TVertexArray {
 public:
  TVertexArray() = default;

  static TVertexArray FromNormalVertices(const TNormalVertex* vertices, int count) {
    return {kFormatNormal, vertices, count};
  }
  static TVertexArray FromColorVertices(const TColorVertex* vertices, int count) {
    return {kFormatColor, vertices, count};
  }
  static TVertexArray From2dVertices(const TColorVertex* vertices, int count) { return {kFormat2d, vertices, count}; }
  static TVertexArray FromScreenVertices(const TScreenVertex* vertices, int count) {
    return {kFormatScreen, vertices, count};
  }
  // This array's format and count over other vertex data.
  TVertexArray WithVertices(const void* vertices) const { return {format_, vertices, count_}; }

  TVertexFormat GetFormat() const { return format_; }
  void SetFormat(TVertexFormat format) { format_ = format; }
  const void* GetVertices() const { return vertices_; }
  int GetCount() const { return count_; }
  void SetCount(int count) { count_ = count; }

 private:
  TVertexArray(TVertexFormat format, const void* vertices, int count)
      : format_(format), vertices_(vertices), count_(count) {}

  TVertexFormat format_ = kFormatNone;
  const void* vertices_ = nullptr;
  int count_ = 0;
};

}  // namespace TS50
