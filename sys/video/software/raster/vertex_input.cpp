/*
 * Turns raw vertex bytes into screen vertices for the rasteriser. DescribeFvf reduces a format
 * code to byte offsets and MakeVertexTransform folds three matrices and a viewport into one value;
 * TransformVertices then walks the stream with both, projecting each position and reading its
 * attributes. No state is kept between calls. A vertex that cannot be used keeps its slot with
 * valid set to false, so indices into the output still match the input.
 */
#include "sys/video/software/raster/vertex_input.h"

#include <cmath>
#include <cstring>

namespace TS50::video {

namespace {

// The upper 16 bits hold a two-bit size code for each of eight coordinate sets, so they are
// accepted even for sets beyond the count.
constexpr DWORD kKnownFvfBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                                D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;

// Copying bytes avoids an aligned load, as neither the stride nor the data pointer is checked for
// alignment.
float ReadFloat(const std::uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

DWORD ReadDword(const std::uint8_t* at) {
  DWORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

bool InRange(double value) { return std::isfinite(value) && std::fabs(value) <= kMaxScreenCoordinate; }

// The viewport as the projection reads it, converted once for a run of vertices.
struct ViewportScale {
  explicit ViewportScale(const D3DVIEWPORT9& vp)
      : x(vp.X), y(vp.Y), width(vp.Width), height(vp.Height), minZ(vp.MinZ), depthRange(double{vp.MaxZ} - double{vp.MinZ}) {}
  double x, y, width, height, minZ, depthRange;
};

inline void Project(const double clip[4], const ViewportScale& vp, ScreenVertex* v) {
  const double cw = clip[3];
  // The negated test also catches NaN. The early return leaves x, y, z and rhw unwritten, so valid
  // must be checked before they are used.
  if (!(cw > 0.0) || !std::isfinite(cw)) {
    v->valid = false;
    return;
  }
  // 2D projections leave w at 1, where the division is exact and only costs time.
  const double rw = cw == 1.0 ? 1.0 : 1.0 / cw;
  // With x 0 and width 640, a clip x of 0.5 at w 1 gives 1.5 * 0.5 * 640 = 480. The next line
  // subtracts instead because screen y grows downwards.
  v->x = vp.x + (1.0 + clip[0] * rw) * 0.5 * vp.width;
  v->y = vp.y + (1.0 - clip[1] * rw) * 0.5 * vp.height;
  v->z = vp.minZ + clip[2] * rw * vp.depthRange;
  v->rhw = rw;
  v->valid = InRange(v->x) && InRange(v->y) && std::isfinite(v->z) && std::isfinite(v->rhw);
}

}  // namespace

// Fields are laid out in the fixed FVF order, so the blocks below must keep their sequence. The
// output is written only on success.
bool DescribeFvf(DWORD fvf, VertexLayout* layout) {
  if ((fvf & ~kKnownFvfBits) != 0) return false;
  VertexLayout result;
  UINT offset;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      offset = 12;
      break;
    case D3DFVF_XYZRHW:
      offset = 16;
      result.pretransformed = true;
      break;
    case D3DFVF_XYZW:
      offset = 16;
      result.hasW = true;
      break;
    case 0x006:
    case 0x008:
    case 0x00A:
    case 0x00C:
    case 0x00E:  // XYZ with one to five blend weights
      // Code 0x006 gives one weight and 16 bytes, 0x00E five and 32. Weights are stepped over, not
      // recorded.
      offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 0x004) / 2);
      break;
    default:
      return false;
  }
  if ((fvf & D3DFVF_NORMAL) != 0) {
    result.normalOffset = static_cast<int>(offset);
    offset += 12;
  }
  if ((fvf & D3DFVF_PSIZE) != 0) offset += 4;
  if ((fvf & D3DFVF_DIFFUSE) != 0) {
    result.diffuseOffset = static_cast<int>(offset);
    offset += 4;
  }
  if ((fvf & D3DFVF_SPECULAR) != 0) {
    result.specularOffset = static_cast<int>(offset);
    offset += 4;
  }
  const int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The four-bit count can exceed the eight entries of the layout's arrays.
  if (sets > 8) return false;
  for (int set = 0; set < sets; ++set) {
    static constexpr UINT kFloatsBySizeCode[4] = {2, 3, 4, 1};
    // Code 0 means two floats and 3 means one, hence the table's order.
    const UINT floats = kFloatsBySizeCode[(fvf >> (16 + 2 * set)) & 3];
    result.texCoordOffsets[set] = static_cast<int>(offset);
    result.texCoordFloats[set] = static_cast<int>(floats);
    offset += 4 * floats;
  }
  result.texCoordSets = sets;
  result.size = offset;
  *layout = result;
  return true;
}

VertexTransform MakeVertexTransform(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection,
                                    const D3DVIEWPORT9& viewport, int texCoordSet) {
  double worldView[4][4];
  VertexTransform transform{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += double{world.m[r][k]} * double{view.m[k][c]};
      worldView[r][c] = sum;
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += worldView[r][k] * double{projection.m[k][c]};
      transform.matrix[r][c] = sum;
    }
  }
  transform.viewport = viewport;
  transform.texCoordSet = texCoordSet;
  return transform;
}

void ProjectToScreen(const double clip[4], const D3DVIEWPORT9& vp, ScreenVertex* v) {
  Project(clip, ViewportScale(vp), v);
}

void ReadVertexAttributes(const std::uint8_t* vertex, const VertexLayout& layout, int set, ScreenVertex* v) {
  v->diffuse = layout.diffuseOffset >= 0 ? UnpackColor(ReadDword(vertex + layout.diffuseOffset))
                                         : Channels{255, 255, 255, 255};
  v->specular =
      layout.specularOffset >= 0 ? UnpackColor(ReadDword(vertex + layout.specularOffset)) : Channels{0, 0, 0, 0};
  if (set >= 0 && set < layout.texCoordSets) {
    const int offset = layout.texCoordOffsets[set];
    v->u = ReadFloat(vertex + offset);
    // A one-float set has no second coordinate; the following bytes belong to something else.
    v->v = layout.texCoordFloats[set] >= 2 ? ReadFloat(vertex + offset + 4) : 0.0;
    if (!std::isfinite(v->u) || !std::isfinite(v->v)) v->u = v->v = 0.0;
  } else {
    v->u = v->v = 0.0;
  }
}

void TransformVertices(const std::uint8_t* data, UINT stride, UINT count, const VertexLayout& layout,
                       const VertexTransform& transform, ScreenVertex* out) {
  const ViewportScale viewport(transform.viewport);
  for (UINT i = 0; i < count; ++i) {
    // Widening before the multiplication keeps large offsets from wrapping at 32 bits on 64-bit
    // builds.
    const std::uint8_t* vertex = data + std::size_t{i} * stride;
    ScreenVertex& v = out[i];
    const double px = ReadFloat(vertex);
    const double py = ReadFloat(vertex + 4);
    const double pz = ReadFloat(vertex + 8);
    // Pretransformed positions skip matrix and viewport, and their rhw need only be finite.
    if (layout.pretransformed) {
      v.x = px;
      v.y = py;
      v.z = pz;
      v.rhw = ReadFloat(vertex + 12);
      v.valid = InRange(v.x) && InRange(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw);
    } else {
      // Without clipping a vertex behind the eye makes its primitives invalid instead of folding them
      // across the screen.
      const double pw = layout.hasW ? double{ReadFloat(vertex + 12)} : 1.0;
      const auto& m = transform.matrix;
      const double clip[4] = {px * m[0][0] + py * m[1][0] + pz * m[2][0] + pw * m[3][0],
                              px * m[0][1] + py * m[1][1] + pz * m[2][1] + pw * m[3][1],
                              px * m[0][2] + py * m[1][2] + pz * m[2][2] + pw * m[3][2],
                              px * m[0][3] + py * m[1][3] + pz * m[2][3] + pw * m[3][3]};
      Project(clip, viewport, &v);
    }
    // Runs for invalid vertices too, so colours and texture coordinates are set regardless.
    ReadVertexAttributes(vertex, layout, transform.texCoordSet, &v);
  }
}

}  // namespace TS50::video
