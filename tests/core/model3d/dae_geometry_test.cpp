// Collada geometry and skins read from writer-made documents: primitives and their vertices, the
// checks on what a document points at, and skin influences.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <functional>

#include "core/base/asset_manager.h"
#include "core/model3d/dae_reader.h"
#include "core/model3d/mesh.h"
#include "tests/support/collada_writer.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Writes Collada documents in memory, reads them with ReadColladaText and compares the resulting
// meshes, skins and log lines with what was written. The geometry tests look at the meshes the
// reader holds once reading is done; the skin tests go on to GetControllerMeshes, which appends
// one record per skinned mesh to the caller's list. Where a message matters, the log capture is
// made before the read, since the reader logs as it goes. Tests that run through a table give each
// case its own writer, so nothing carries over between cases.
constexpr int kNone = -1;

// Geometry "g": positions (0,0,0) (1,0,0) (0,1,0) (1,1,0), normals "g-normals" (two, along z and x),
// texture coordinates "g-uv" (two), colours "g-rgb" and "g-rgba" (one each).
class DaeGeometryTest : public ::testing::Test {
 protected:
  DaeGeometryTest() {
    mesh_ = writer_.AddGeometry("g", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    TColladaWriter::AddFloatSource(mesh_, "g-normals", {0, 0, 1, 1, 0, 0}, {{"X"}, {"Y"}, {"Z"}});
    TColladaWriter::AddFloatSource(mesh_, "g-uv", {0.25f, 0.25f, 1, 0}, {{"S"}, {"T"}});
    TColladaWriter::AddFloatSource(mesh_, "g-rgb", {1, 0.5f, 0}, {{"R"}, {"G"}, {"B"}});
    TColladaWriter::AddFloatSource(mesh_, "g-rgba", {0, 0, 1, 0.5f}, {{"R"}, {"G"}, {"B"}, {"A"}});
  }

  // The count is written as given and need not agree with the lists, and without a value the
  // attribute is left out; the tests of bad counts depend on both. Each inner list becomes one "p"
  // element.
  TiXmlElement* Primitive(const std::string& kind, std::optional<int64_t> count, const std::vector<TDaeWriterInput>& inputs,
                          const std::vector<std::vector<int>>& lists) {
    return TColladaWriter::AddPrimitive(mesh_, kind, count, inputs, lists);
  }
  // The text is taken from the writer only now, so a test may add primitives or edit the elements
  // up to this call.
  std::unique_ptr<TDaeReadDocument> Read() { return ReadColladaText(writer_.Text()); }
  // The expectation on the count does not stop the test, so an empty list is answered with null
  // instead of being indexed. The result is also null if the mesh is not a TMeshImpl; callers
  // assert on it before use.
  static std::shared_ptr<TMeshImpl> OnlyMesh(const TDaeReadDocument& read) {
    EXPECT_EQ(read.reader.GetMeshes().size(), 1u);
    return read.reader.GetMeshes().empty() ? nullptr
                                           : std::dynamic_pointer_cast<TMeshImpl>(read.reader.GetMeshes()[0]);
  }
  static std::vector<int> Indices(const TMesh& mesh) {
    return std::vector<int>(mesh.GetIndices(), mesh.GetIndices() + mesh.GetIndexCount());
  }

  TColladaWriter writer_;
  TiXmlElement* mesh_;
};

// Names the "vertices" element of geometry "g", not a float source: the positions are reached
// through it.
const TDaeWriterInput kVertex = {"VERTEX", "g-vertices", 0};

TEST_F(DaeGeometryTest, PrimitivesBecomeIndexedMeshes) {
  struct Case {
    const char* name;
    const char* kind;
    // Only an upper limit on what is read: with 2000000000 lines announced and five indices
    // present, two whole lines are read and the fifth index is dropped.
    int64_t count;
    std::vector<TDaeWriterInput> inputs;
    std::vector<std::vector<int>> lists;
    TPrimitiveType type;
    // Distinct index tuples, not tuples read.
    int vertices;
    // Joining strips turns every second triangle round to keep its winding: 0 1 2 3 becomes 0 1 2
    // and 2 1 3. A fan repeats its first vertex instead: 0 1 2 and 0 2 3.
    std::vector<int> indices;
  };
  // In the first case the tuples of position and normal are (0,0) (1,0) (2,0) (2,0) (1,0) (3,1).
  // The fourth and fifth repeat earlier ones, so four vertices remain and the indices are 0 1 2 2
  // 1 3. An offset of kNone means the input carries no offset, and its place among the inputs is
  // used.
  const Case cases[] = {
      {"repeated tuples share vertices", "triangles", 2, {kVertex, {"NORMAL", "g-normals", 1}},
       {{0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 3, 1}}, kTriangleList, 4, {0, 1, 2, 2, 1, 3}},
      {"inputs sharing an offset", "triangles", 1,
       {kVertex, {"NORMAL", "g-normals", 0}, {"TEXCOORD", "g-uv", 1, 0}}, {{0, 0, 1, 1, 1, 0}}, kTriangleList, 3,
       {0, 1, 2}},
      {"inputs without offsets read at their positions", "triangles", 1,
       {{"VERTEX", "g-vertices", kNone}, {"NORMAL", "g-normals", kNone}}, {{0, 0, 1, 1, 2, 0}}, kTriangleList, 3,
       {0, 1, 2}},
      {"one strip keeps its type and is read whole", "tristrips", 1, {kVertex}, {{0, 1, 2, 3}}, kTriangleStrip, 4,
       {0, 1, 2, 3}},
      {"several strips join as a list", "tristrips", 2, {kVertex}, {{0, 1, 2, 3}, {1, 2, 3}}, kTriangleList, 4,
       {0, 1, 2, 2, 1, 3, 1, 2, 3}},
      {"several fans join as a list", "trifans", 2, {kVertex}, {{0, 1, 2, 3}, {3, 2, 1}}, kTriangleList, 4,
       {0, 1, 2, 0, 2, 3, 3, 2, 1}},
      {"several line strips join as lines", "linestrip", 2, {kVertex}, {{0, 1, 2}, {3, 0}}, kLineList, 4,
       {0, 1, 1, 2, 3, 0}},
      {"a huge count reads the whole lines the text holds", "lines", 2000000000, {kVertex}, {{0, 1, 2, 3, 2}},
       kLineList, 4, {0, 1, 2, 3}},
      {"a list reads its first p only", "triangles", 1, {kVertex}, {{0, 1, 2}, {3, 2, 1}}, kTriangleList, 3,
       {0, 1, 2}},
      {"linestrips, as Collada names them", "linestrips", 1, {kVertex}, {{0, 1, 2}}, kLineStrip, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    // The fixture's writer is passed over here, because primitives added to it would pile up from
    // case to case and OnlyMesh expects exactly one mesh.
    TColladaWriter writer;
    TiXmlElement* mesh = writer.AddGeometry("g", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    TColladaWriter::AddFloatSource(mesh, "g-normals", {0, 0, 1, 1, 0, 0}, {{"X"}, {"Y"}, {"Z"}});
    TColladaWriter::AddFloatSource(mesh, "g-uv", {0.25f, 0.25f, 1, 0}, {{"S"}, {"T"}});
    TColladaWriter::AddPrimitive(mesh, c.kind, c.count, c.inputs, c.lists);
    const auto read = ReadColladaText(writer.Text());
    ASSERT_TRUE(read->ok) << c.name;
    const auto built = OnlyMesh(*read);
    ASSERT_TRUE(built) << c.name;
    EXPECT_EQ(built->GetPrimitiveType(), c.type) << c.name;
    EXPECT_EQ(built->GetVertexCount(), c.vertices) << c.name;
    EXPECT_EQ(Indices(*built), c.indices) << c.name;
    EXPECT_EQ(built->GetName(), "g");
  }
}

TEST_F(DaeGeometryTest, VerticesTakeTheirInputsAtTheirOffsets) {
  // Texture set -3 (a key like any other) names a missing source, so set 1 is used; the normal sits at
  // offset 1.
  TiXmlElement* primitive =
      Primitive("triangles", 1,
                {kVertex, {"NORMAL", "g-normals", 1}, {"TEXCOORD", "missing", 2, 0}, {"TEXCOORD", "g-uv", 2, 1}},
                {{3, 1, 0, 1, 0, 1, 2, 0, 0}});
  // The steps lead past VERTEX and NORMAL to the third input, the one that names the source
  // "missing".
  primitive->FirstChildElement("input")->NextSiblingElement("input")->NextSiblingElement("input")->SetAttribute(
      "set", "-3");
  TLogCapture log;
  const auto read = Read();
  ASSERT_TRUE(read->ok);
  EXPECT_TRUE(log.Mentions("names the missing source \"missing\" for TEXCOORD"));
  const auto mesh = OnlyMesh(*read);
  ASSERT_TRUE(mesh && mesh->HasNormalVertices());
  const TNormalVertex& first = mesh->GetNormalVertices()[0];
  // The first tuple is 3 1 0: position 3 is (1,1,0), normal 1 is (1,0,0) and coordinate 0 is
  // (0.25,0.25). V is turned over on reading, so 0.25 becomes 0.75.
  EXPECT_EQ((std::vector<float>{first.x, first.y, first.z, first.nx, first.ny, first.nz, first.u, first.v}),
            (std::vector<float>{1, 1, 0, 1, 0, 0, 0.25f, 0.75f}));
  const TNormalVertex& second = mesh->GetNormalVertices()[1];
  // The second tuple is 1 0 1: normal 0 points along z, and coordinate 1 is (1,0), whose V becomes
  // 1 - 0 = 1.
  EXPECT_EQ((std::vector<float>{second.nz, second.u, second.v}), (std::vector<float>{1, 1, 1}));
}

TEST_F(DaeGeometryTest, VertexColoursKeepTheirAlphaOrAreOpaque) {
  struct Case {
    std::vector<TDaeWriterInput> inputs;
    uint32_t color;  // 0: normal vertices
  };
  // Colours are packed as alpha, red, green, blue with fractions cut off: 0.5 gives 127, or 7F. A
  // source without alpha gets FF. As soon as the primitive has normals, the vertices are normal
  // vertices and the colour is dropped.
  const Case cases[] = {
      {{kVertex, {"COLOR", "g-rgb", 0, 0}}, 0xFFFF7F00},
      {{kVertex, {"COLOR", "g-rgba", 0, 0}}, 0x7F0000FF},
      {{kVertex, {"COLOR", "g-rgb", 0, 1}}, 0},  // a second colour set is ignored
      {{kVertex, {"NORMAL", "g-normals", 0}, {"COLOR", "g-rgb", 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    TColladaWriter writer;
    TiXmlElement* mesh = writer.AddGeometry("g", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    TColladaWriter::AddFloatSource(mesh, "g-normals", {0, 0, 1}, {{"X"}, {"Y"}, {"Z"}});
    TColladaWriter::AddFloatSource(mesh, "g-rgb", {1, 0.5f, 0}, {{"R"}, {"G"}, {"B"}});
    TColladaWriter::AddFloatSource(mesh, "g-rgba", {0, 0, 1, 0.5f}, {{"R"}, {"G"}, {"B"}, {"A"}});
    // All three corners use the same tuple, so they share a single vertex, which is why one colour
    // vertex is expected below.
    TColladaWriter::AddPrimitive(mesh, "triangles", 1, c.inputs, {{0, 0, 0}});
    const auto read = ReadColladaText(writer.Text());
    const auto built = OnlyMesh(*read);
    ASSERT_TRUE(built);
    if (c.color == 0) {
      EXPECT_TRUE(built->HasNormalVertices());
    } else {
      ASSERT_EQ(built->GetColorVertices().size(), 1u);
      EXPECT_EQ(built->GetColorVertices()[0].color, c.color);
    }
  }
}

TEST_F(DaeGeometryTest, BadPrimitivesMakeNoMeshAndFailTheGeometry) {
  struct Case {
    const char* name;
    std::optional<int64_t> count;
    std::vector<TDaeWriterInput> inputs;
    std::vector<std::vector<int>> lists;
    const char* logged;
  };
  // In the second case the offsets 0 and 1 make tuples of two values, and the one value present
  // does not fill a tuple. That, an absent count and an absent list all end in the same message,
  // while a negative count has its own.
  const Case cases[] = {
      {"no VERTEX input", 1, {{"NORMAL", "g-normals", 0}}, {{0, 1, 2}}, "has no VERTEX input"},
      {"no whole tuple", 1, {kVertex, {"NORMAL", "g-normals", 1}}, {{0}}, "has no index values"},
      {"no count", std::nullopt, {kVertex}, {{0, 1, 2}}, "has no index values"},
      {"negative count", -3, {kVertex}, {{0, 1, 2}}, "negative count -3"},
      {"no p", 1, {kVertex}, {}, "has no index values"},
  };
  for (const Case& c : cases) {
    TColladaWriter writer;
    TColladaWriter::AddPrimitive(writer.AddGeometry("g", {{0, 0, 0}}), "triangles", c.count, c.inputs, c.lists);
    TiXmlElement* mesh = writer.Library("library_geometries")->FirstChildElement()->FirstChildElement("mesh");
    TColladaWriter::AddFloatSource(mesh, "g-normals", {0, 0, 1}, {{"X"}, {"Y"}, {"Z"}});
    TLogCapture log;
    const auto read = ReadColladaText(writer.Text());
    // The bad primitive belongs to the only geometry in the document, so nothing is left that
    // could make the load succeed.
    EXPECT_FALSE(read->ok) << c.name;
    EXPECT_TRUE(read->reader.GetMeshes().empty()) << c.name;
    EXPECT_TRUE(log.Mentions(c.logged)) << c.name;
  }

  // Without a position source in "vertices".
  Primitive("triangles", 1, {kVertex}, {{0, 1, 2}});
  // The "vertices" element and its input stay in place, but the input no longer says POSITION, so
  // the VERTEX reference resolves and still leads to no positions.
  mesh_->FirstChildElement("vertices")->FirstChildElement("input")->SetAttribute("semantic", "NORMAL");
  TLogCapture log;
  const auto read = Read();
  EXPECT_FALSE(read->ok);
  EXPECT_TRUE(log.Mentions("has no position source"));
}

// What the reader leaves out is logged once, naming the document, the geometry and the part; a
// document loads what it can, and fails only when none of its geometries could be read.
TEST(DaeUnreadPartsTest, AreLoggedAndOnlyADocumentWithNothingReadFails) {
  const TDaeWriterInput vertex = {"VERTEX", "g-vertices", 0};
  struct Case {
    const char* name;
    // Receives the writer as well as the mesh element, so that a case can put a second geometry
    // beside "g".
    std::function<void(TColladaWriter&, TiXmlElement* mesh)> build;
    bool ok;
    size_t meshes;
    std::vector<std::string> logged;  // each in exactly one line
  };
  // Skipping an element is not a failure in itself: the third case has two polylists but also
  // triangles, so it loads one mesh and logs a single line for both polylists. With a polylist
  // alone no mesh is made and the load fails.
  const Case cases[] = {
      {"a polylist alone",
       [&](TColladaWriter&, TiXmlElement* mesh) {
         TiXmlElement* polylist = TColladaWriter::AddPrimitive(mesh, "polylist", 1, {vertex}, {{0, 1, 2, 3}});
         TColladaWriter::Add(polylist, "vcount", "4");
       },
       false, 0,
       {"Collada models/test: geometry g holds <polylist> elements, which are not read",
        "Collada models/test: geometry g makes no mesh",
        "Collada models/test: none of its 1 geometries could be read whole; the load fails"}},
      {"polygons alone",
       [&](TColladaWriter&, TiXmlElement* mesh) {
         TColladaWriter::AddPrimitive(mesh, "polygons", 1, {vertex}, {{0, 1, 2, 3}});
       },
       false, 0, {"Collada models/test: geometry g holds <polygons> elements, which are not read"}},
      {"triangles beside a polylist",
       [&](TColladaWriter&, TiXmlElement* mesh) {
         TColladaWriter::AddPrimitive(mesh, "polylist", 1, {vertex}, {{0, 1, 2, 3}});
         TColladaWriter::AddPrimitive(mesh, "triangles", 1, {vertex}, {{0, 1, 2}});
         TColladaWriter::AddPrimitive(mesh, "polylist", 1, {vertex}, {{3, 2, 1, 0}});
       },
       true, 1, {"Collada models/test: geometry g holds <polylist> elements, which are not read"}},
      {"vertices carrying normals and colours",
       [&](TColladaWriter&, TiXmlElement* mesh) {
         TColladaWriter::AddFloatSource(mesh, "g-normals", {0, 0, 1}, {{"X"}, {"Y"}, {"Z"}});
         TiXmlElement* vertices = mesh->FirstChildElement("vertices");
         // NORMAL is given twice to show that the message lists each semantic once, in the order
         // first met.
         for (const char* semantic : {"NORMAL", "COLOR", "NORMAL"}) {
           TColladaWriter::AddWith(vertices, "input", {{"semantic", semantic}, {"source", "#g-normals"}});
         }
         TColladaWriter::AddPrimitive(mesh, "triangles", 1, {vertex}, {{0, 1, 2}});
       },
       true, 1, {"Collada models/test: geometry g has <vertices> inputs that are not read: NORMAL, COLOR"}},
      {"a geometry without a mesh beside one with",
       [&](TColladaWriter& writer, TiXmlElement* mesh) {
         TColladaWriter::AddPrimitive(mesh, "triangles", 1, {vertex}, {{0, 1, 2}});
         TiXmlElement* other = TColladaWriter::AddWith(writer.Library("library_geometries"), "geometry", {{"id", "h"}});
         TColladaWriter::Add(other, "convex_mesh");
       },
       true, 1, {"Collada models/test: geometry h makes no mesh (it holds no <mesh>)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TColladaWriter writer;
    c.build(writer, writer.AddGeometry("g", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    TLogCapture log;
    const auto read = ReadColladaText(writer.Text());
    EXPECT_EQ(read->ok, c.ok);
    EXPECT_EQ(read->reader.GetMeshes().size(), c.meshes);
    for (const std::string& text : c.logged) {
      const std::vector<std::string> lines = log.Texts();
      // Counts lines instead of asking whether the text is there, because a message logged twice
      // must fail too.
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.find(text) != std::string::npos; }),
                1)
          << text << "\n" << log.Contents();
    }
  }
}

TEST_F(DaeGeometryTest, IndicesOutsideTheirSourcesReadZero) {
  // The tuples are (0,0), (9,1) and (-5,2000000000). Positions 9 and -5 and the last coordinate
  // lie outside their sources, which gives the 3 in the message. The texture set 4000000000 does
  // not fit a signed 32-bit number and must still be accepted as a key.
  Primitive("triangles", 1, {kVertex, {"TEXCOORD", "g-uv", 1, 4000000000}},
            {{0, 0, 9, 1, -5, 2000000000}});
  TLogCapture log;
  const auto read = Read();
  ASSERT_TRUE(read->ok);
  const auto mesh = OnlyMesh(*read);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetNormalVertices()[1].x, 0.0f);  // position 9 is not there
  // The bad position in this tuple does not affect its coordinate: index 1 is valid and gives U =
  // 1.
  EXPECT_EQ(mesh->GetNormalVertices()[1].u, 1.0f);
  EXPECT_EQ(mesh->GetNormalVertices()[2].u, 0.0f);  // coordinate 2000000000 is not there
  EXPECT_EQ(mesh->GetNormalVertices()[2].v, 1.0f);  // 1 - a missing T
  EXPECT_TRUE(log.Mentions("geometry g has 3 indices outside their sources; they read 0"));
}

TEST_F(DaeGeometryTest, MoreVerticesThan16BitIndicesReachMakeNoMesh) {
  // 65536 vertices use the indices 0 to 65535, all that 16 bits can hold. The next size tried is
  // 65538 because lines take their indices in pairs.
  for (const int tuples : {65536, 65538}) {
    TColladaWriter writer;
    std::vector<int> indices(static_cast<size_t>(tuples));
    // Each index is different, so no vertex is shared. The geometry has only one position and the
    // others read 0, yet equal positions are not merged: sharing goes by index tuple, not by
    // value.
    for (int i = 0; i < tuples; ++i) indices[static_cast<size_t>(i)] = i;
    TColladaWriter::AddPrimitive(writer.AddGeometry("g", {{0, 0, 0}}), "lines", tuples / 2,
                                 {{"VERTEX", "g-vertices", 0}}, {indices});
    TLogCapture log;
    const auto read = ReadColladaText(writer.Text());
    EXPECT_EQ(read->ok, tuples == 65536);
    EXPECT_EQ(read->reader.GetMeshes().size(), tuples == 65536 ? 1u : 0u);
    EXPECT_EQ(log.Mentions("has more than 65536 vertices; no mesh is made"), tuples != 65536);
  }
}

TEST_F(DaeGeometryTest, EachPrimitiveIsAMeshRegisteredUnderAFreeName) {
  // Must exist before the read: it is not handed to the reader, yet the meshes register with it as
  // they are made.
  TAssetManager assets;
  Primitive("triangles", 1, {kVertex}, {{0, 1, 2}});
  Primitive("lines", 1, {kVertex}, {{0, 3}});
  const auto read = Read();
  ASSERT_TRUE(read->ok);
  ASSERT_EQ(read->reader.GetMeshes().size(), 2u);
  EXPECT_EQ(assets.FindAsset("g"), read->reader.GetMeshes()[0]);
  // The first primitive took the name "g", so the second is registered with an underscore added.
  EXPECT_EQ(assets.FindAsset("g_"), read->reader.GetMeshes()[1]);
  std::vector<TDaeMeshRecord> records;
  EXPECT_TRUE(read->reader.GetGeometryMeshes(records, "g"));
  EXPECT_EQ(records.size(), 2u);
  // An id that no geometry has is reported by the return value.
  EXPECT_FALSE(read->reader.GetGeometryMeshes(records, "other"));
}

// Skins over a triangle of positions 0, 1, 2 with five joints j0 to j4.
class DaeSkinTest : public ::testing::Test {
 protected:
  // Each entry of influences belongs to one vertex and lists pairs of joint and weight. The "skin"
  // element is returned so that a test can alter it before the document is read.
  static TiXmlElement* Skin(TColladaWriter& writer, const std::vector<TDaeWriterInfluences>& influences) {
    TColladaWriter::AddPrimitive(writer.AddGeometry("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), "triangles", 1,
                                 {{"VERTEX", "tri-vertices", 0}}, {{0, 1, 2}}, "mat");
    return writer.AddSkin("skin", "tri", {"j0", "j1", "j2", "j3", "j4"}, std::vector<TMat4>(5), influences);
  }
  // The skinned meshes of the controller, read from the document as it stands.
  std::vector<std::shared_ptr<TSkinMesh>> SkinMeshes(const TColladaWriter& writer) {
    // Held in a member so that the document and its reader outlive this call.
    read_ = ReadColladaText(writer.Text());
    std::vector<TDaeMeshRecord> records;
    read_->reader.GetControllerMeshes(records, "skin", "root");
    std::vector<std::shared_ptr<TSkinMesh>> meshes;
    for (const TDaeMeshRecord& record : records) {
      EXPECT_EQ(record.skeletonRoot, "root");
      EXPECT_EQ(record.material, "mat");
      meshes.push_back(std::dynamic_pointer_cast<TSkinMesh>(record.mesh));
    }
    return meshes;
  }
  // Lays the slots out as bone, weight, bone, weight and so on, so that one comparison covers a
  // whole influence, unused slots included. Bones become floats only for this list.
  static std::vector<float> Slots(const TSkinInfluence& influence) {
    std::vector<float> slots;
    for (int i = 0; i < TSkinInfluence::kMaxBones; ++i) slots.insert(slots.end(), {float(influence.bone[i]), influence.weight[i]});
    return slots;
  }

  std::unique_ptr<TDaeReadDocument> read_;
};

constexpr float kNoBone = TSkinInfluence::kNoBone;

TEST_F(DaeSkinTest, TwoBoneStripWeighsItsMiddleEvenly) {
  TColladaWriter writer;
  const TDaeTwoBoneStrip strip = AddTwoBoneSkinnedStrip(writer);
  const auto read = ReadColladaText(writer.Text());
  ASSERT_TRUE(read->ok);
  std::vector<TDaeMeshRecord> records;
  ASSERT_TRUE(read->reader.GetControllerMeshes(records, TDaeTwoBoneStrip::kControllerId, "root"));
  ASSERT_EQ(records.size(), 1u);
  const auto skin = std::dynamic_pointer_cast<TSkinMesh>(records[0].mesh);
  ASSERT_TRUE(skin);
  ASSERT_EQ(skin->GetInfluences().size(), strip.positions.size());
  // Vertex 0 hangs on bone 0 alone; the slots left over hold kNoBone with weight 0.
  EXPECT_EQ(Slots(skin->GetInfluences()[0]), (std::vector<float>{0, 1, kNoBone, 0, kNoBone, 0, kNoBone, 0}));
  // Equal weights: the larger bone first.
  EXPECT_EQ(Slots(skin->GetInfluences()[3]), (std::vector<float>{1, 0.5f, 0, 0.5f, kNoBone, 0, kNoBone, 0}));
  EXPECT_EQ(Slots(skin->GetInfluences()[5]), (std::vector<float>{1, 1, kNoBone, 0, kNoBone, 0, kNoBone, 0}));
  ASSERT_EQ(skin->GetPalette().size(), 2u);
  EXPECT_EQ(skin->GetPalette()[1].inverseBind[0].w, -1.0f);
  // The skinned mesh is one of the reader's meshes, and a second instance shares it.
  EXPECT_EQ(read->reader.GetMeshes().back(), skin);
  // The same list is passed again and added to, so the second instance is found at index 1: the
  // same mesh with a skeleton root of its own.
  ASSERT_TRUE(read->reader.GetControllerMeshes(records, TDaeTwoBoneStrip::kControllerId, "other"));
  EXPECT_EQ(records[1].mesh, skin);
  EXPECT_EQ(records[1].skeletonRoot, "other");
}

TEST_F(DaeSkinTest, InfluencesOfAVertex) {
  struct Case {
    const char* name;
    TDaeWriterInfluences influences;
    std::vector<float> slots;
    const char* logged;
  };
  // In the first case joint 0 has the smallest weight, 0.1, and is dropped. The other four sum to
  // 0.9 and are divided by it, so joint 2 gets 0.3 / 0.9, about 0.333, and slots run from the
  // largest weight down. A joint the skin lacks keeps its share of the weight under kNoBone, so
  // joint 1 stays at 0.5 instead of growing to 1.
  const Case cases[] = {
      {"five joints keep the four largest, summing to 1",
       {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.15f}, {4, 0.25f}},
       {2, 0.3f / 0.9f, 4, 0.25f / 0.9f, 1, 0.2f / 0.9f, 3, 0.15f / 0.9f}, nullptr},
      {"weights summing to 0 keep the fresh influence", {{0, 0}, {1, 0}}, {kNoBone, 1, kNoBone, 0, kNoBone, 0, kNoBone, 0},
       "1 vertices whose weights sum to 0"},
      {"a joint the skin lacks moves nothing", {{7, 0.5f}, {1, 0.5f}}, {kNoBone, 0.5f, 1, 0.5f, kNoBone, 0, kNoBone, 0},
       "names 1 joints it does not have"},
      {"joint -1 is the bind shape", {{-1, 1}}, {kNoBone, 1, kNoBone, 0, kNoBone, 0, kNoBone, 0}, nullptr},
  };
  for (const Case& c : cases) {
    TColladaWriter writer;
    // The other two vertices have one plain influence each, so the counts of 1 in the expected
    // messages can only come from the first vertex.
    Skin(writer, {c.influences, {{0, 1}}, {{0, 1}}});
    TLogCapture log;
    const auto meshes = SkinMeshes(writer);
    ASSERT_EQ(meshes.size(), 1u) << c.name;
    const std::vector<float> slots = Slots(meshes[0]->GetInfluences()[0]);
    ASSERT_EQ(slots.size(), c.slots.size());
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_FLOAT_EQ(slots[i], c.slots[i]) << c.name << " slot " << i;
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << c.name;
    }
  }
}

TEST_F(DaeSkinTest, WeightInputsSharingAnOffsetReadTheSameValue) {
  TColladaWriter writer;
  TiXmlElement* weights = Skin(writer, {{{1, 1}}, {{1, 1}}, {{1, 1}}})->FirstChildElement("vertex_weights");
  // One value per influence: the joint and the weight index are the same number.
  weights->FirstChildElement("input")->NextSiblingElement("input")->SetAttribute("offset", "0");
  // With both inputs at offset 0 an influence is one value wide, so these three values serve three
  // vertices. The last one, 0, is both joint 0 and weight index 0.
  weights->FirstChildElement("v")->FirstChild()->SetValue("1 1 0");
  const auto meshes = SkinMeshes(writer);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(Slots(meshes[0]->GetInfluences()[1]), (std::vector<float>{1, 1, kNoBone, 0, kNoBone, 0, kNoBone, 0}));
  EXPECT_EQ(Slots(meshes[0]->GetInfluences()[2]), (std::vector<float>{0, 1, kNoBone, 0, kNoBone, 0, kNoBone, 0}));
}

TEST_F(DaeSkinTest, AWalkPastItsValuesEndsThere) {
  TColladaWriter writer;
  TiXmlElement* weights = Skin(writer, {{{1, 1}}, {{1, 1}}, {{1, 1}}})->FirstChildElement("vertex_weights");
  // The second vertex claims 2000000000 influences, far more than "v" holds, and the count set
  // below is just as far off. The walk has to stop at the values present and not trust either
  // number.
  weights->FirstChildElement("vcount")->FirstChild()->SetValue("1 2000000000 1");
  weights->SetAttribute("count", "4000000000");
  TLogCapture log;
  const auto meshes = SkinMeshes(writer);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->GetInfluences()[0].bone[0], 1);
  // The entry that ran out is given up whole and keeps no bone, while the entry before it stays as
  // read.
  EXPECT_EQ(meshes[0]->GetInfluences()[1].bone[0], TSkinInfluence::kNoBone);
  EXPECT_TRUE(log.Mentions("skin's weights end inside entry 1"));
}

TEST_F(DaeSkinTest, SkinsLackingPartsMakeNoSkinnedMesh) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*breakSkin)(TiXmlElement* skin);
    const char* logged;
  };
  const Case cases[] = {
      {"no joint names", [](TiXmlElement* skin) { skin->FirstChildElement("joints")->RemoveChild(skin->FirstChildElement("joints")->FirstChildElement("input")); },
       "skin has no joint names"},
      {"no weights", [](TiXmlElement* skin) {
         TiXmlElement* weights = skin->FirstChildElement("vertex_weights");
         weights->RemoveChild(weights->FirstChildElement("input")->NextSiblingElement("input"));
       },
       "skin has no weights"},
      {"inverse binds without a named 16-value parameter", [](TiXmlElement* skin) {
         // The second source is the one with the inverse bind matrices; the first has the joint
         // names.
         TiXmlElement* source = skin->FirstChildElement("source")->NextSiblingElement("source");
         source->FirstChildElement("technique_common")->FirstChildElement("accessor")->FirstChildElement("param")->RemoveAttribute("name");
       },
       "no inverse bind matrices of 16 values"},
      {"no v", [](TiXmlElement* skin) {
         TiXmlElement* weights = skin->FirstChildElement("vertex_weights");
         weights->RemoveChild(weights->FirstChildElement("v"));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    TColladaWriter writer;
    TColladaWriter::AddPrimitive(writer.AddGeometry("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), "triangles", 1,
                                 {{"VERTEX", "tri-vertices", 0}}, {{0, 1, 2}});
    // The geometry itself is sound, so its own mesh is made in each case and only the skinned one
    // is lacking.
    c.breakSkin(writer.AddSkin("skin", "tri", {"j0"}, {TMat4()}, {{{0, 1}}, {{0, 1}}, {{0, 1}}}));
    TLogCapture log;
    const auto read = ReadColladaText(writer.Text());
    std::vector<TDaeMeshRecord> records;
    // The return value is left aside; the empty list below is what shows that no skinned mesh was
    // made.
    read->reader.GetControllerMeshes(records, "skin", "root");
    EXPECT_TRUE(records.empty()) << c.name;
    EXPECT_EQ(read->reader.GetMeshes().size(), 1u) << c.name;  // the geometry's own mesh only
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << c.name;
    }
  }
}

}  // namespace
}  // namespace TS50
