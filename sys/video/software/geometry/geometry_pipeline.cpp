/*
 * Turns raw vertex bytes into screen vertices for the rasteriser. ProcessGeometry first takes the
 * whole vertex range to clip space, each vertex once, through either the vertex program or the
 * matrix with optional lighting, then finds an outcode per vertex. When no outcode is set, the
 * vertices are projected in their original order and the caller's indices still apply. Otherwise
 * the primitives are walked one by one, dropped or cut, and written out as an unindexed list.
 */
#include "sys/video/software/geometry/geometry_pipeline.h"

#include <cmath>
#include <cstring>

#include "sys/video/software/geometry/clipper.h"
#include "sys/video/software/raster/primitive_assembly.h"

namespace TS50::video {

namespace {

float ReadFloat(const std::uint8_t* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

Vector3 ReadVector(const std::uint8_t* at) { return {ReadFloat(at), ReadFloat(at + 4), ReadFloat(at + 8)}; }

void ReadClipVertex(const std::uint8_t* vertex, const VertexLayout& layout, const GeometrySetup& setup,
                    ClipVertex* out) {
  ReadVertexAttributes(vertex, layout, setup.transform.texCoordSet, &out->attributes);
  const double w = layout.hasW ? double{ReadFloat(vertex + 12)} : 1.0;
  const Vector3 position = ReadVector(vertex);
  if (setup.program != nullptr) {
    ProgramVertexInput input;
    input.position = {static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z),
                      static_cast<float>(w)};
    if (layout.normalOffset >= 0) {
      const Vector3 n = ReadVector(vertex + layout.normalOffset);
      input.normal = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z), 1.0f};
    }
    // Only the first texture coordinate set reaches the program, and its second component is read
    // only when the format stores at least two floats.
    if (layout.texCoordSets > 0) {
      input.texCoord[0] = ReadFloat(vertex + layout.texCoordOffsets[0]);
      if (layout.texCoordFloats[0] >= 2) input.texCoord[1] = ReadFloat(vertex + layout.texCoordOffsets[0] + 4);
    }
    // The program writes the clip position itself, so the matrix and lighting below are skipped;
    // constants must be non-null whenever a program is set.
    setup.program->Run(input, *setup.constants, out->position, &out->varyings);
    return;
  }
  const auto& m = setup.transform.matrix;
  for (int c = 0; c < 4; ++c) {
    out->position[c] = position.x * m[0][c] + position.y * m[1][c] + position.z * m[2][c] + w * m[3][c];
  }
  if (setup.lighting != nullptr) {
    Vector3 normal;
    if (layout.normalOffset >= 0) normal = ReadVector(vertex + layout.normalOffset);
    // Copies, because the call writes the lit colours over the attributes these inputs come from.
    const Channels vertexDiffuse = out->attributes.diffuse;
    const Channels vertexSpecular = out->attributes.specular;
    LightVertex(*setup.lighting, position, layout.normalOffset >= 0 ? &normal : nullptr,
                layout.diffuseOffset >= 0 ? &vertexDiffuse : nullptr,
                layout.specularOffset >= 0 ? &vertexSpecular : nullptr, &out->attributes.diffuse,
                &out->attributes.specular);
  }
}

void Emit(const ClipVertex& vertex, const GeometrySetup& setup, std::vector<ScreenVertex>* vertices,
          std::vector<Varyings>* varyings) {
  ScreenVertex screen = vertex.attributes;
  ProjectToScreen(vertex.position, setup.transform.viewport, &screen);
  vertices->push_back(screen);
  // Pushed in step with vertices, so index i names the same vertex in both lists.
  if (setup.program != nullptr) varyings->push_back(vertex.varyings);
}

void TakeColors(const ClipVertex& from, ClipVertex* to) {
  to->attributes.diffuse = from.attributes.diffuse;
  to->attributes.specular = from.attributes.specular;
}

bool IsCulled(DWORD cullMode, bool clockwise) {
  return (cullMode == D3DCULL_CW && clockwise) || (cullMode == D3DCULL_CCW && !clockwise);
}

}  // namespace

GeometryResult ProcessGeometry(const std::uint8_t* data, UINT stride, UINT count, const VertexLayout& layout,
                               const GeometrySetup& setup, D3DPRIMITIVETYPE type, std::uint32_t primitiveCount,
                               const std::uint32_t* indices, std::vector<ScreenVertex>* vertices,
                               std::vector<Varyings>* varyings) {
  std::vector<ClipVertex> clip(count);
  for (UINT i = 0; i < count; ++i) ReadClipVertex(data + std::size_t{i} * stride, layout, setup, &clip[i]);
  vertices->clear();
  varyings->clear();

  const Clipper clipper(setup.transform.viewport);
  // With clipping off these stay zero, which sends the draw down the uncut path below.
  std::vector<unsigned> outcodes(count, 0);
  bool anyOutside = false;
  if (setup.clipping) {
    for (UINT i = 0; i < count; ++i) {
      outcodes[i] = clipper.Outcode(clip[i]);
      anyOutside = anyOutside || outcodes[i] != 0;
    }
  }
  if (!anyOutside) {
    // Nothing to cut: the primitives keep their vertices, indices and the rasteriser's culling.
    for (const ClipVertex& vertex : clip) Emit(vertex, setup, vertices, varyings);
    return {type, primitiveCount, false};
  }

  auto at = [&](std::uint32_t position) { return indices != nullptr ? indices[position] : position; };
  std::vector<ClipVertex> polygon;
  std::uint32_t pieces = 0;
  switch (type) {
    case D3DPT_POINTLIST:
      for (std::uint32_t k = 0; k < primitiveCount; ++k) {
        // A point is kept or dropped whole: any plane bit, or kInvalid, removes it.
        if (outcodes[at(k)] != 0) continue;
        Emit(clip[at(k)], setup, vertices, varyings);
        ++pieces;
      }
      return {D3DPT_POINTLIST, pieces, true};
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
      for (std::uint32_t k = 0; k < primitiveCount; ++k) {
        std::uint32_t from, to;
        LineAt(type, k, &from, &to);
        const ClipVertex& a = clip[at(from)];
        const ClipVertex& b = clip[at(to)];
        if (((outcodes[at(from)] | outcodes[at(to)]) & Clipper::kInvalid) != 0) continue;
        ClipVertex p, q;
        if (!clipper.ClipLine(a, b, &p, &q)) continue;
        if (setup.flat) {
          TakeColors(a, &p);
          TakeColors(a, &q);
        }
        Emit(p, setup, vertices, varyings);
        Emit(q, setup, vertices, varyings);
        ++pieces;
      }
      // A strip comes back as a list, because each cut line carries its own two end points.
      return {D3DPT_LINELIST, pieces, true};
    default:
      break;
  }
  for (std::uint32_t k = 0; k < primitiveCount; ++k) {
    const TriangleVertices tri = TriangleAt(type, k);
    const std::uint32_t v[3] = {at(tri.v[0]), at(tri.v[1]), at(tri.v[2])};
    const unsigned any = outcodes[v[0]] | outcodes[v[1]] | outcodes[v[2]];
    // A bit common to all three means the triangle lies wholly beyond one plane: outcodes 1, 1 and
    // 3 share bit 0 and are skipped, while 1, 2 and 1 share none and go on to be cut.
    if ((any & Clipper::kInvalid) != 0 || (outcodes[v[0]] & outcodes[v[1]] & outcodes[v[2]]) != 0) continue;
    bool degenerate;
    const bool clockwise = IsClockwiseInClipSpace(clip[v[0]], clip[v[1]], clip[v[2]], &degenerate);
    // Where reverseWinding is set the test flips: a clockwise triangle then counts as
    // counter-clockwise and is dropped under D3DCULL_CCW.
    if (degenerate || IsCulled(setup.cullMode, clockwise != tri.reverseWinding)) continue;
    // ClipTriangle appends, so without this polygon[0] would belong to an earlier triangle.
    polygon.clear();
    const int corners = clipper.ClipTriangle(clip[v[0]], clip[v[1]], clip[v[2]], &polygon);
    if (setup.flat) {
      for (ClipVertex& corner : polygon) TakeColors(clip[v[tri.provoking]], &corner);
    }
    // Splits the polygon into a fan around corner 0: five corners give (0,1,2), (0,2,3) and
    // (0,3,4), and zero corners give nothing.
    for (int i = 1; i + 1 < corners; ++i) {
      Emit(polygon[0], setup, vertices, varyings);
      Emit(polygon[i], setup, vertices, varyings);
      Emit(polygon[i + 1], setup, vertices, varyings);
      ++pieces;
    }
  }
  return {D3DPT_TRIANGLELIST, pieces, true};
}

}  // namespace TS50::video
