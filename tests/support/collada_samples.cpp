/*
 * Composes two complete Collada scenes out of the writer's building blocks. Each function adds
 * geometry first, then the visual scene that instances it by id, and last the scene element naming
 * that visual scene. The ids are plain strings repeated between calls, so a renamed one has to
 * change in every place that refers to it. The animated scene also works out the vertex positions
 * its pose should give, without going through any reader.
 */
#include "tests/support/collada_samples.h"

#include "tests/support/collada_writer_scene.h"

namespace TS50 {
namespace {

TMat4 Translation(float x, float y, float z) {
  TMat4 matrix;  // column vectors: translation in column 3
  matrix[0].w = x;
  matrix[1].w = y;
  matrix[2].w = z;
  return matrix;
}

}  // namespace

// The strip's material symbol, its material id and the effect id form a chain: the symbol used by
// the primitive is bound to stripMaterialId, which in turn names stripEffect.
TDaeAnimatedStrip AddAnimatedStripScene(TColladaWriter& writer) {
  const TDaeTwoBoneStrip strip = AddTwoBoneSkinnedStrip(writer);
  TiXmlElement* profile = AddDaeEffect(writer, "stripEffect");
  AddDaeColorChannel(AddDaeShading(profile, "lambert"), "diffuse", TColor(1, 1, 1, 1));
  AddDaeMaterial(writer, "stripMaterialId", "stripEffect");

  TiXmlElement* scene = AddDaeVisualScene(writer, "Scene");
  TiXmlElement* bone0 = AddDaeNode(scene, "bone0", "bone0", TMat4());
  // bone1 rests 1 along x from its parent, which matches the inverse bind matrix of the skin, so
  // the unanimated strip stays in its bind shape.
  AddDaeNode(bone0, "bone1", "bone1", Translation(1, 0, 0));
  AddDaeInstance(AddDaeNode(scene, "stripNode", ""), "instance_controller",
                 TDaeTwoBoneStrip::kControllerId, {"bone0"},
                 {{TDaeTwoBoneStrip::kMaterialSymbol, "stripMaterialId"}});
  AddDaeScene(writer, "Scene");
  // A key holds the node's whole local matrix, not a change to it, so x = 1 is repeated beside the
  // lift of 1 in y. Both keys are equal, so the expected pose is the same at either one.
  AddDaeMatrixAnimation(AddDaeAnimationLibrary(writer), "lift", "bone1", {0, 1},
                        {Translation(1, 1, 0), Translation(1, 1, 0)});

  // bone1 moves by (0, 1, 0) from its bind place; each vertex follows it by its bone1 weight.
  TDaeAnimatedStrip result;
  result.bind = strip.positions;
  for (size_t i = 0; i < strip.positions.size(); ++i) {
    float lift = 0.0f;
    // bone0 never moves, so only bone1's share counts. The vertex at (1, 0, 0) has weight 0.5 and
    // ends at (1, 0.5, 0); the one at (2, 0, 0) has weight 1 and ends at (2, 1, 0).
    for (const auto& [joint, weight] : strip.influences[i]) lift += joint == 1 ? weight : 0.0f;
    result.posed.push_back({strip.positions[i].x, strip.positions[i].y + lift, strip.positions[i].z});
  }
  return result;
}

void AddPrimitiveSampler(TColladaWriter& writer) {
  TiXmlElement* mesh = writer.AddGeometry("shapes", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  TColladaWriter::AddFloatSource(mesh, "shapes-normals", {0, 0, 1, 1, 0, 0}, {{"X"}, {"Y"}, {"Z"}});
  TColladaWriter::AddFloatSource(mesh, "shapes-uv", {0.25f, 0.25f, 1, 0}, {{"S"}, {"T"}});
  TColladaWriter::AddFloatSource(mesh, "shapes-rgb", {1, 0.5f, 0}, {{"R"}, {"G"}, {"B"}});
  TColladaWriter::AddFloatSource(mesh, "shapes-rgba", {0, 0, 1, 0.5f}, {{"R"}, {"G"}, {"B"}, {"A"}});
  const TDaeWriterInput vertex = {"VERTEX", "shapes-vertices", 0};
  // Three separate offsets make three indices per corner, so two triangles take 18 numbers. The
  // second corner, 1 0 1, is position 1, normal 0 and texture coordinate 1.
  TColladaWriter::AddPrimitive(mesh, "triangles", 2,
                               {vertex, {"NORMAL", "shapes-normals", 1}, {"TEXCOORD", "shapes-uv", 2, 1}},
                               {{0, 0, 0, 1, 0, 1, 2, 1, 0, 2, 1, 1, 1, 0, 0, 3, 1, 1}});
  // Colour and texture coordinate share offset 1, so one index picks both and a corner takes two
  // numbers. It stays 0 because shapes-rgb holds a single colour.
  TColladaWriter::AddPrimitive(mesh, "triangles", 1,
                               {vertex, {"COLOR", "shapes-rgb", 1, 0}, {"TEXCOORD", "shapes-uv", 1, 0}},
                               {{0, 0, 1, 0, 2, 0}});
  // The count is the number of strips, each with its own index list; the second walks the same
  // four corners backwards.
  TColladaWriter::AddPrimitive(mesh, "tristrips", 2, {vertex, {"COLOR", "shapes-rgba", 1, 0}},
                               {{0, 0, 1, 0, 2, 0, 3, 0}, {3, 0, 2, 0, 1, 0}});
  TColladaWriter::AddPrimitive(mesh, "trifans", 1, {vertex}, {{0, 1, 3, 2}});
  TColladaWriter::AddPrimitive(mesh, "lines", 2, {vertex}, {{0, 1, 2, 3}});
  TColladaWriter::AddPrimitive(mesh, "linestrip", 2, {vertex}, {{0, 1, 3}, {2, 0}});
  TiXmlElement* scene = AddDaeVisualScene(writer, "Shapes");
  AddDaeInstance(AddDaeNode(scene, "shapesNode", "", TMat4()), "instance_geometry", "shapes");
  AddDaeScene(writer, "Shapes");
}

}  // namespace TS50
