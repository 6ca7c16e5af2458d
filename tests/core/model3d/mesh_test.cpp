// Meshes: generated normals, building from scene-file records (bad ones included), export, drawing,
// and CPU skinning against a plain reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/base/asset_manager.h"
#include "core/base/vectorlist.h"
#include "core/model3d/mesh.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"
#include "core/render/effect.h"
#include "core/render/render_types.h"
#include "tests/core/render/render_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/scene_writer.h"

namespace TS50 {
namespace {

// The normal defaults to zero, which the mesh takes as "no normal given", so a call without the
// last argument asks for a generated one. Texture coordinates are always zero here; a test that
// needs them sets them afterwards.
TNormalVertex At(float x, float y, float z = 0.0f, TVec3 normal = {}) {
  return {x, y, z, normal.x, normal.y, normal.z, 0.0f, 0.0f};
}
TVec3 PositionOf(const TNormalVertex& v) { return {v.x, v.y, v.z}; }
TVec3 NormalOf(const TNormalVertex& v) { return {v.nx, v.ny, v.nz}; }

// Compares with a tolerance of 1e-5 per component, because the skinned values go through a
// quaternion and a square root. Tests that expect exact values compare the vectors directly
// instead.
void ExpectNear(const TVec3& actual, const TVec3& expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// Each case builds a mesh straight from vertices and indices and compares the normals afterwards,
// one expected normal per vertex. A vertex that no complete, valid triangle uses must keep its
// zero normal, which the expected lists write as none.
TEST(Mesh, GeneratesTheNormalsVerticesLack) {
  const TVec3 up(0, 0, 1), down(0, 0, -1), none, kept(1, 0, 0);
  struct Case {
    const char* name;
    int primitive;
    std::vector<TNormalVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<TVec3> normals;
  };
  // The corners run counter-clockwise seen from +z, so the cross product of the edges points up:
  // for corners 0, 1, 2 it is (1,0) x (1,1) = +1 along z.
  const std::vector<TNormalVertex> square = {At(0, 0), At(1, 0), At(1, 1), At(0, 1)};
  std::vector<TNormalVertex> squareWithNormal = square;
  // Corner 0 belongs to both triangles of the quad, so both would add to its normal if the given
  // one did not take precedence.
  squareWithNormal[0] = At(0, 0, 0, kept);
  // In the strip, triangle 0-1-2 has the cross product (0,1) x (1,0) = -1, so it faces down.
  // Triangle 1-2-3 taken in index order gives +1 and would cancel its neighbours at shared
  // vertices unless its winding is reversed. In the two list cases that expect none for corner 3,
  // that corner appears just in the leftover indices or not at all.
  const std::vector<Case> cases = {
      {"flat quad of two triangles", kTriangleList, square, {0, 1, 2, 0, 2, 3}, {up, up, up, up}},
      {"a given normal is kept", kTriangleList, squareWithNormal, {0, 1, 2, 0, 2, 3}, {kept, up, up, up}},
      // Odd strip triangles are wound back, so a flat strip faces one way at every vertex, the second
      // and the next-to-last included.
      {"flat strip", kTriangleStrip, {At(0, 0), At(0, 1), At(1, 0), At(1, 1), At(2, 0)}, {0, 1, 2, 3, 4},
       {down, down, down, down, down}},
      {"fan", kTriangleFan, square, {0, 1, 2, 3}, {up, up, up, up}},
      {"line list", kLineList, square, {0, 1, 2, 3}, {none, none, none, none}},
      {"point list", kPointList, square, {0, 1, 2, 3}, {none, none, none, none}},
      {"an incomplete triangle is not taken", kTriangleList, square, {0, 1, 2, 3, 0}, {up, up, up, none}},
      {"a triangle with an index past the vertices is skipped", kTriangleList, square, {0, 1, 2, 0, 2, 9},
       {up, up, up, none}},
      {"fewer than three indices", kTriangleStrip, square, {0, 1}, {none, none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The constructor generates the normals; no load or draw call is needed before they can be
    // read.
    TMeshImpl mesh("m", c.vertices, c.indices, c.primitive);
    ASSERT_EQ(mesh.GetVertexCount(), static_cast<int>(c.normals.size()));
    // Exact comparison works here because the flat shapes give normals along a single axis, which
    // normalize to exact ones and zeros.
    for (size_t i = 0; i < c.normals.size(); ++i) EXPECT_EQ(NormalOf(mesh.GetVertices32()[i]), c.normals[i]) << i;
  }
}

TEST(Mesh, BuildsFromRecordsAndRejectsBadOnes) {
  // The manager is never handed to the builders, yet finished meshes are found in it by name, so
  // it has to exist before the first build and outlive the lookups.
  TAssetManager manager;
  TLogCapture log;
  TSceneWriter writer;
  const std::vector<TVec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

  // Indices keep their low 16 bits.
  const auto wrapped = TMeshImpl::CreateFromProto("town", writer.AddMesh("wrap", triangle, {65536, 65537, 65538}));
  ASSERT_NE(wrapped, nullptr);
  // 65536, 65537 and 65538 lose their upper bits and become 0, 1 and 2, which are valid for three
  // vertices, so the record is accepted.
  EXPECT_EQ(std::vector<uint16_t>(wrapped->GetIndices(), wrapped->GetIndices() + 3), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(manager.FindAsset("town<wrap>"), wrapped);
  EXPECT_EQ(wrapped->GetClassName(), std::string("TMesh"));

  struct Case {
    const char* name;
    TsProtoBuf::Mesh record;
    const char* logged;  // null: nothing logged
  };
  TsProtoBuf::Mesh empty = writer.AddMesh("empty", {}, {});
  TsProtoBuf::Mesh reserved = writer.AddMesh("reserved", triangle, {0, 1, 2});
  reserved.set_vertex_type(TsProtoBuf::kVertexReserved3);
  // The range check looks at the index after it is cut to 16 bits: 65539 becomes 3, and the
  // message reports 3 rather than the number in the record. An empty mesh is the one rejection
  // that stays silent.
  for (const Case& c :
       {Case{"no vertices", empty, nullptr},
        Case{"unknown vertex type", reserved, "TMeshImpl : Attempt to create a mesh with unknown vertex type 3"},
        Case{"index past the vertices", writer.AddMesh("far", triangle, {0, 1, 3}),
             "TMeshImpl : Mesh far has index 3 beyond its 3 vertices; it is not built"},
        Case{"wrapped index past the vertices", writer.AddMesh("wrapfar", triangle, {0, 1, 65539}),
             "TMeshImpl : Mesh wrapfar has index 3 beyond its 3 vertices"}}) {
    SCOPED_TRACE(c.name);
    // The log collects lines over all cases, so the silent case compares against the count taken
    // just before its own build.
    const size_t linesBefore = log.Texts().size();
    EXPECT_EQ(TMeshImpl::CreateFromProto("town", c.record), nullptr);
    // A rejected mesh must not leave an entry behind in the manager, or a later lookup by name
    // would find it.
    EXPECT_EQ(manager.FindAsset(TString::Format("town<%s>", c.record.name().c_str())), nullptr);
    if (c.logged)
      EXPECT_TRUE(log.Mentions(c.logged));
    else
      EXPECT_EQ(log.Texts().size(), linesBefore);
  }
}

// Both meshes go through export, serialized bytes, parsing and a rebuild. The normal-vertex mesh
// carries a normal at every corner, so none is generated on either side and the vertex bytes can
// be compared whole.
TEST(Mesh, ExportsAndReadsBackBothVertexFormats) {
  std::vector<TNormalVertex> normal = {At(0, 0, 0, {0, 0, 1}), At(1, 0, 0, {0, 1, 0}), At(0, 1, 0, {1, 0, 0})};
  // One vertex gets texture coordinates that differ from each other, so a dropped or swapped u and
  // v would show in the byte comparison.
  normal[2].u = 0.5f, normal[2].v = 0.25f;
  const std::vector<TColorVertex> coloured = {{0, 0, 0, 0x80FF0000u, 0, 0}, {1, 2, 3, 0xFF00FF00u, 1, 1}};
  const std::vector<std::shared_ptr<TMeshImpl>> meshes = {
      std::make_shared<TMeshImpl>("n", normal, std::vector<uint16_t>{0, 1, 2}, kTriangleStrip),
      std::make_shared<TMeshImpl>("c", coloured, std::vector<uint16_t>{0, 1}, kLineList)};
  for (const auto& mesh : meshes) {
    TsProtoBuf::Mesh record;
    mesh->ExportToProto(record);
    TsProtoBuf::Mesh read;
    // Going through the serialized bytes, instead of handing the record over directly, also proves
    // that the values survive the wire format.
    ASSERT_TRUE(read.ParseFromString(record.SerializeAsString()));
    const auto back = TMeshImpl::CreateFromProto("x", read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), mesh->GetName());
    EXPECT_EQ(back->GetPrimitiveType(), mesh->GetPrimitiveType());
    ASSERT_EQ(back->GetVertexCount(), mesh->GetVertexCount());
    ASSERT_EQ(back->GetIndexCount(), mesh->GetIndexCount());
    EXPECT_EQ(std::memcmp(back->GetIndices(), mesh->GetIndices(), 2 * mesh->GetIndexCount()), 0);
    const bool normalFormat = mesh->HasNormalVertices();
    EXPECT_EQ(back->HasNormalVertices(), normalFormat);
    // The vertex getters are specific to a format, so the pointer is picked by the format of the
    // source mesh, after the rebuilt mesh has been checked to have the same one.
    const void* expected = normalFormat ? static_cast<const void*>(mesh->GetVertices32()) : mesh->GetVertices24();
    const void* actual = normalFormat ? static_cast<const void*>(back->GetVertices32()) : back->GetVertices24();
    // The sizes are those of the two vertex structs: eight 4-byte values make 32 bytes, six make
    // 24.
    EXPECT_EQ(std::memcmp(actual, expected, mesh->GetVertexCount() * (normalFormat ? 32 : 24)), 0);
  }
}

// A quarter turn about z as QuatToMatrix makes it (x goes to -y), about the point (2, 0, 0): the
// reference the skinned results are held against, written out by hand.
TVec3 TurnedAboutBone(const TVec3& p) { return {2.0f + p.y, -(p.x - 2.0f), p.z}; }
// A direction has no position, so the bone's offset of 2 is left out: (1, 0, 0) becomes (0, -1,
// 0), while the point (3, 0, 0) becomes (2, -1, 0).
TVec3 TurnedDirection(const TVec3& d) { return {d.y, -d.x, d.z}; }

// Slots beyond the given pairs keep the defaults of a fresh influence: no bone, with a weight of 1
// in the first slot. An empty list therefore means a vertex bound to nothing, not a vertex of
// weight zero.
TSkinInfluence Influence(std::vector<std::pair<uint16_t, float>> pairs) {
  TSkinInfluence influence;
  for (size_t k = 0; k < pairs.size(); ++k) {
    influence.bone[k] = pairs[k].first;
    influence.weight[k] = pairs[k].second;
  }
  return influence;
}

// Bone matrices multiply column vectors, so the offset goes into the last element of the first
// three rows.
TMat4 Translation(float x, float y, float z) {
  TMat4 m;
  m[0].w = x, m[1].w = y, m[2].w = z;
  return m;
}

// Shared setup for skinning tests. The skeleton lists "fixed" before "elbow" while the skin's
// palette lists them the other way round, so a skin that used palette positions as skeleton
// indices would move the wrong vertices.
class SkinMesh : public TRenderFixture {
 protected:
  // Bone "fixed" at the origin and bone "elbow" at (2, 0, 0), both roots.
  std::shared_ptr<TSkeleton> MakeSkeleton(const char* name = "body") {
    return std::make_shared<TSkeleton>(
        name, std::vector<TBone>{TBone("fixed", "f", -1, TMat4()), TBone("elbow", "e", -1, Translation(2, 0, 0))});
  }

  // Turns the elbow a quarter about z in place.
  void TurnElbow(TSkeleton& skeleton) {
    // The sine and cosine of 45 degrees are both the square root of 0.5, so the quaternion (0, 0,
    // h, h) is a turn of 90 degrees about z.
    const float h = std::sqrt(0.5f);
    // The channel finds its bone by the id "e", not by the name "elbow". Its position key repeats
    // the bind position (2, 0, 0), because a key replaces the bone's own offset and any other
    // value would also move the elbow.
    TAnimationChannel channel{"e", {{0, 0, h, h}}, {{2, 0, 0}}, {{1, 1, 1}}};
    TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
    states.PushBack(std::make_shared<T3dAnimationInstance>(
        std::make_shared<TSkeletalAnimation>("turn", std::vector{channel}, 1.0f), TClock::Create(), 1.0f));
    skeleton.ApplyAnimations(states);
    // World matrices follow from the pose, so they are updated after the animation is applied and
    // before a skin reads them.
    skeleton.UpdateWorldMatrices();
  }

  // Skin bones in the order elbow, fixed; inverse binds undo the bind poses.
  std::shared_ptr<TSkinMesh> MakeSkin(std::vector<TNormalVertex> vertices, std::vector<TSkinInfluence> influences,
                                      std::vector<TString> boneNames = {"elbow", "fixed"}) {
    std::vector<uint16_t> indices(vertices.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i);
    // Point lists get no generated normals, so vertices made without one keep zero and the tests
    // control every input to the skinning.
    auto bind = std::make_shared<TMeshImpl>("bind", std::move(vertices), std::move(indices), kPointList);
    return std::make_shared<TSkinMesh>("skin", bind, std::move(influences),
                                       std::vector<TMat4>{Translation(-2, 0, 0), TMat4()}, std::move(boneNames));
  }

  // Positions of the vertices the last indexed draw sent, in the mesh's format.
  std::vector<TVec3> DrawnPositions(TMesh& mesh, int stride) {
    // Earlier draws are dropped from the recording first, so an empty result means that this mesh
    // drew nothing.
    recording_->ClearCalls();
    EXPECT_TRUE(renderer_->BeginDraw() && renderer_->Begin3d());
    renderer_->SetEffect(std::make_shared<TEffect>());
    mesh.Draw();
    renderer_->End3d();
    renderer_->EndDraw(false);
    // Draws are batched, so the recorded calls are read after the 3D block and the frame have
    // ended.
    const auto draws = recording_->CallsNamed("DrawIndexedPrimitiveUP");
    std::vector<TVec3> positions;
    if (draws.empty()) return positions;
    const std::vector<uint8_t>& bytes = draws.back().vertices;
    for (size_t at = 0; at + stride <= bytes.size(); at += stride) {
      TVec3 p;
      // Both vertex formats begin with the three position floats, so one copy serves either
      // stride. Copying also avoids reading floats through a byte pointer.
      std::memcpy(&p, bytes.data() + at, sizeof p);
      positions.push_back(p);
    }
    return positions;
  }
};

// One vertex per rule of the blend. For the first, the inverse bind takes (3, 0, 0) to (1, 0, 0),
// the turn makes it (0, -1, 0), and the bone puts it at (2, -1, 0).
TEST_F(SkinMesh, SkinsAgainstAPlainReference) {
  const TVec3 n(1, 0, 0);
  const std::vector<TNormalVertex> bind = {At(3, 0, 0, n), At(3, 1, 0, n), At(5, 2, 1, n), At(1, 1, 0, n),
                                           At(4, 4, 0, n), At(6, 0, 0, n)};
  const auto skin = MakeSkin(bind, {Influence({{0, 1.0f}}), Influence({{1, 1.0f}}), Influence({{0, 0.5f}, {1, 0.5f}}),
                                    Influence({{0, 0.0f}, {1, 1.0f}}), Influence({}), Influence({{7, 1.0f}})});
  auto skeleton = MakeSkeleton();
  TurnElbow(*skeleton);
  skin->Skin(*skeleton);

  const TNormalVertex* skinned = skin->GetVertices32();
  ASSERT_NE(skinned, nullptr);
  struct Expected {
    const char* name;
    TVec3 position, normal;
  };
  // Half of (0, -1, 0) plus half of (1, 0, 0) is (0.5, -0.5, 0), about 0.71 long. Skinned normals
  // come out at unit length, so the reference is normalized too.
  TVec3 mixedNormal = 0.5f * TurnedDirection(n) + 0.5f * n;
  mixedNormal.Normalize();
  // A first weight of 0 leaves the vertex at the origin with a zero normal, even though the second
  // pair has weight 1: pairs after a zero weight add nothing. The half-and-half position is the
  // mean of (4, -3, 1) and (5, 2, 1), which is (4.5, -0.5, 1).
  const Expected expected[] = {
      {"follows the turned elbow", TurnedAboutBone(PositionOf(bind[0])), TurnedDirection(n)},
      {"follows the fixed bone", PositionOf(bind[1]), n},
      {"half and half", 0.5f * TurnedAboutBone(PositionOf(bind[2])) + 0.5f * PositionOf(bind[2]), mixedNormal},
      {"first weight 0", {}, {}},
      // Fresh influence and a bone past the palette: the identity.
      {"no bone", PositionOf(bind[4]), n},
      {"bone past the palette", PositionOf(bind[5]), n},
  };
  for (size_t v = 0; v < std::size(expected); ++v) {
    SCOPED_TRACE(expected[v].name);
    ExpectNear(PositionOf(skinned[v]), expected[v].position, "position");
    ExpectNear(NormalOf(skinned[v]), expected[v].normal, "normal");
  }
}

// The second vertex mixes the turned point (2, 1, 0) with its bind position (1, 0, 0) and lands at
// (1.5, 0.5, 0).
TEST_F(SkinMesh, ColourVerticesSkinTheirPositions) {
  const std::vector<TColorVertex> bind = {{3, 0, 0, 0xFF112233u, 0.5f, 0.5f}, {1, 0, 0, 0xFF445566u, 0, 1}};
  auto bindMesh = std::make_shared<TMeshImpl>("bind", bind, std::vector<uint16_t>{0, 1}, kLineList);
  TSkinMesh skin("skin", bindMesh, {Influence({{0, 1.0f}}), Influence({{0, 0.5f}, {1, 0.5f}})},
                 {Translation(-2, 0, 0), TMat4()}, {"elbow", "fixed"});
  auto skeleton = MakeSkeleton();
  TurnElbow(*skeleton);
  skin.Skin(*skeleton);
  const TColorVertex* skinned = skin.GetVertices24();
  ASSERT_NE(skinned, nullptr);
  // The skinned copy keeps the bind mesh's format, so the getter for the other format returns
  // null.
  EXPECT_EQ(skin.GetVertices32(), nullptr);
  ExpectNear({skinned[0].x, skinned[0].y, skinned[0].z}, TurnedAboutBone({3, 0, 0}), "turned");
  ExpectNear({skinned[1].x, skinned[1].y, skinned[1].z}, 0.5f * TurnedAboutBone({1, 0, 0}) + 0.5f * TVec3(1, 0, 0),
             "mixed");
  // Colour and texture coordinates are carried over from the bind mesh; skinning changes the
  // position alone.
  EXPECT_EQ(skinned[0].color, 0xFF112233u);
  EXPECT_EQ(skinned[0].u, 0.5f);
}

TEST_F(SkinMesh, BonesTheSkeletonLacksUseTheIdentity) {
  const auto skin = MakeSkin({At(3, 0, 0), At(4, 0, 0)}, {Influence({{0, 1.0f}}), Influence({{1, 1.0f}})},
                             {"wrist"});  // no bone of that name; the second palette entry has no name
  auto skeleton = MakeSkeleton();
  // The elbow is turned so that a wrong match would be visible: following it would take (3, 0, 0)
  // to (2, -1, 0). The inverse bind is skipped as well, otherwise the first vertex would end up at
  // x = 1.
  TurnElbow(*skeleton);
  skin->Skin(*skeleton);
  ExpectNear(PositionOf(skin->GetVertices32()[0]), {3, 0, 0}, "unknown bone name");
  ExpectNear(PositionOf(skin->GetVertices32()[1]), {4, 0, 0}, "palette entry without a name");
}

TEST_F(SkinMesh, BoneIndicesAreLookedUpAgainForAnotherSkeletonOfTheSameName) {
  const auto skin = MakeSkin({At(3, 0, 0)}, {Influence({{0, 1.0f}})});
  auto skeleton = MakeSkeleton();
  TurnElbow(*skeleton);
  skin->Skin(*skeleton);
  ExpectNear(PositionOf(skin->GetVertices32()[0]), TurnedAboutBone({3, 0, 0}), "first skeleton");

  // Same name, the elbow now first and the only bone: a cached index 1 would point past the bones.
  auto other = std::make_shared<TSkeleton>("body", std::vector<TBone>{TBone("elbow", "e", -1, Translation(2, 0, 0))});
  // In this skeleton the elbow has index 0 instead of 1, so a cache of bone indices cannot be
  // keyed on the skeleton's name alone.
  TurnElbow(*other);
  skin->Skin(*other);
  ExpectNear(PositionOf(skin->GetVertices32()[0]), TurnedAboutBone({3, 0, 0}), "second skeleton");
  EXPECT_EQ(skin->GetPalette()[1].skin[0].w, 0.0f);  // "fixed" is missing there: identity
}

TEST_F(SkinMesh, DrawsTheBindMeshUntilSkinned) {
  const auto skin = MakeSkin({At(3, 0, 0), At(1, 0, 0)}, {Influence({{0, 1.0f}}), Influence({{1, 1.0f}})});
  const std::vector<TVec3> bindPositions = {{3, 0, 0}, {1, 0, 0}};
  // Before the first Skin call the bind vertices are sent unchanged, so they can be compared
  // exactly.
  EXPECT_EQ(DrawnPositions(*skin, 32), bindPositions);
  auto skeleton = MakeSkeleton();
  TurnElbow(*skeleton);
  skin->Skin(*skeleton);
  const std::vector<TVec3> drawn = DrawnPositions(*skin, 32);
  ASSERT_EQ(drawn.size(), 2u);
  ExpectNear(drawn[0], TurnedAboutBone({3, 0, 0}), "skinned");
  // The bind mesh itself is never changed.
  EXPECT_EQ(DrawnPositions(*skin->GetBindMesh(), 32), bindPositions);
}

TEST_F(SkinMesh, EmptyIndexListDrawsNothing) {
  // The mesh has vertices but no indices; the empty index list alone must suppress the draw call.
  TMeshImpl mesh("m", std::vector<TNormalVertex>{At(0, 0), At(1, 0), At(0, 1)}, {}, kTriangleList);
  recording_->ClearCalls();
  ASSERT_TRUE(renderer_->BeginDraw() && renderer_->Begin3d());
  renderer_->SetEffect(std::make_shared<TEffect>());
  mesh.Draw();
  renderer_->End3d();
  renderer_->EndDraw(false);
  EXPECT_EQ(recording_->CountCalls("DrawIndexedPrimitiveUP"), 0u);
}

// Follows one skin record through its tolerated defects, export and rejection, then a second
// record with too many influences. Malformed influences are trimmed or filled in with a log line,
// while an unusable bind mesh stops the build.
TEST(SkinRecords, BuildRejectAndExport) {
  TAssetManager manager;
  TLogCapture log;
  TSceneWriter writer;
  TsProtoBuf::Skin& record = writer.AddSkin("arm", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {"a", "b", "c", "d", "e"});
  record.clear_influences();
  // Five pairs, then fewer weights than bones; the third vertex has no record.
  auto* five = record.add_influences();
  // The fifth pair is dropped and the four kept weights stay at 0.2; they are not rescaled to add
  // up to 1.
  for (uint32_t k = 0; k < 5; ++k) five->add_bones(k), five->add_weights(0.2f);
  auto* shortWeights = record.add_influences();
  // Bone 2 has no weight to go with it, so the pair is left out and its slot reads as no bone with
  // weight 0.
  shortWeights->add_bones(1), shortWeights->add_bones(2), shortWeights->add_weights(1.0f);

  const auto skin = TSkinMesh::CreateFromProto("town", record);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(manager.FindAsset("town<arm>"), skin);
  // The bind mesh is built as an asset of its own, under the skin's name with "_bind" added.
  EXPECT_EQ(manager.FindAsset("town<arm_bind>"), skin->GetBindMesh());
  EXPECT_TRUE(skin->IsKindOf(TMesh::ClassId()));
  EXPECT_TRUE(log.Mentions("TSkinMesh : Skin arm keeps at most four bone and weight pairs per vertex"));
  EXPECT_TRUE(log.Mentions("TSkinMesh : Skin arm has 2 influence records for 3 vertices"));
  const auto& influences = skin->GetInfluences();
  ASSERT_EQ(influences.size(), 3u);
  EXPECT_EQ(influences[0].bone[3], 3);
  EXPECT_EQ(influences[0].weight[3], 0.2f);
  EXPECT_EQ(influences[1].bone[0], 1);
  EXPECT_EQ(influences[1].bone[1], TSkinInfluence::kNoBone);
  EXPECT_EQ(influences[1].weight[1], 0.0f);
  // The vertex without a record gets a fresh influence, which leaves it where the bind mesh has
  // it.
  EXPECT_EQ(influences[2].bone[0], TSkinInfluence::kNoBone);
  EXPECT_EQ(influences[2].weight[0], 1.0f);

  TsProtoBuf::Skin exported;
  skin->ExportToProto(exported);
  // Export writes one influence per vertex, so the two records read come back as three, and unused
  // slots are not written as pairs.
  ASSERT_EQ(exported.influences_size(), 3);
  EXPECT_EQ(exported.influences(0).bones_size(), 4);
  EXPECT_EQ(exported.influences(1).bones_size(), 1);
  EXPECT_EQ(exported.influences(1).weights_size(), 1);
  EXPECT_EQ(exported.bone_names_size(), 5);
  EXPECT_EQ(exported.inverse_bind_size(), 5);
  EXPECT_EQ(exported.bind_mesh().vertices_size(), 3);

  // A bind mesh that is not built rejects the skin.
  record.mutable_bind_mesh()->clear_vertices();
  EXPECT_EQ(TSkinMesh::CreateFromProto("town", record), nullptr);
  EXPECT_TRUE(log.Mentions("TSkinMesh : Skin arm has no usable bind mesh; it is not built"));

  // Extra influence records are ignored.
  TsProtoBuf::Skin extra = writer.AddSkin("leg", {{0, 0, 0}}, {"a"});
  // This adds a second influence record to a skin with a single vertex; the result keeps one
  // influence per vertex.
  extra.add_influences()->add_bones(0);
  const auto leg = TSkinMesh::CreateFromProto("town", extra);
  ASSERT_NE(leg, nullptr);
  EXPECT_EQ(leg->GetInfluences().size(), 1u);
}

}  // namespace
}  // namespace TS50
