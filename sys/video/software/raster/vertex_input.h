// Reading vertices in a flexible vertex format and taking them to render-target pixel coordinates.
#pragma once

#include <cstdint>

#include "sys/video/d3d_types.h"
#include "sys/video/software/raster/raster_setup.h"

namespace TS50::video {

struct VertexLayout {
  UINT size = 0;  // bytes of one vertex in this format
  bool pretransformed = false;
  bool hasW = false;  // D3DFVF_XYZW: the position carries its own w
  int normalOffset = -1;
  int diffuseOffset = -1;
  int specularOffset = -1;
  int texCoordOffsets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int texCoordFloats[8] = {};
  int texCoordSets = 0;

  bool operator==(const VertexLayout&) const = default;
};

// False for a format without a position or with bits this device does not know.
bool DescribeFvf(DWORD fvf, VertexLayout* layout);

struct VertexTransform {
  double matrix[4][4];  // world x view x projection, row-vector convention
  D3DVIEWPORT9 viewport;
  int texCoordSet = 0;  // the set stage 0 reads
};

VertexTransform MakeVertexTransform(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection,
                                    const D3DVIEWPORT9& viewport, int texCoordSet);

// Takes a clip-space position to render-target pixels; the vertex is invalid when w is not positive or
// the result leaves the rasteriser's range.
void ProjectToScreen(const double clip[4], const D3DVIEWPORT9& viewport, ScreenVertex* out);

// Reads a vertex's colours (white and black when absent) and the texture coordinates of set.
void ReadVertexAttributes(const std::uint8_t* vertex, const VertexLayout& layout, int set, ScreenVertex* out);

// Reads count vertices starting at data and transforms them. A vertex whose position is not finite,
// lies behind the eye, or maps outside the rasteriser's coordinate range comes out invalid.
void TransformVertices(const std::uint8_t* data, UINT stride, UINT count, const VertexLayout& layout,
                       const VertexTransform& transform, ScreenVertex* out);

}  // namespace TS50::video
