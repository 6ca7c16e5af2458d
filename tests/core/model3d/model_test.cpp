// Models and cameras: building from records, drawing under bones and world matrices, posing, export.
#include <gtest/gtest.h>

#include "core/base/vectorlist.h"
#include "core/model3d/camera.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/schema_conversions.h"
#include "core/model3d/skeletal_animation.h"
#include "core/render/effect.h"
#include "schema/effect.pb.h"
#include "tests/core/model3d/scene_fixture.h"

namespace TS50 {
namespace {

// Bone matrices are column-vector ones: translation in column 3.
TMat4 BoneAt(float x, float y, float z) {
  TMat4 m;
  m[0].w = x, m[1].w = y, m[2].w = z;
  return m;
}
// The renderer's world matrices are row-vector ones: translation in row 3.
TMat4 WorldAt(float x, float y, float z) {
  TMat4 m;
  m[3] = TVec4(x, y, z, 1);
  return m;
}

// Matrices compared cell by cell, exactly, and printed when they differ.
std::vector<float> Cells(const TMat4& m) {
  // Flattens row by row into a vector, which the test framework can compare and print element by
  // element.
  std::vector<float> cells;
  for (int r = 0; r < 4; ++r) cells.insert(cells.end(), {m[r].x, m[r].y, m[r].z, m[r].w});
  return cells;
}
// This differs from a default TMat4, which is the identity. It is what a transform missing from a
// record reads as.
const TMat4 kZeros{TVec4(), TVec4(), TVec4(), TVec4()};

// Records the world matrix it is drawn under, then leaves another one behind.
class TProbeMesh : public TMesh {
 public:
  using TMesh::TMesh;
  bool DoLoad() override { return true; }
  void Draw() override {
    worlds.push_back(TRenderer::GetInstance()->GetWorldMatrix());
    // No test expects this matrix, so it shows up if a model fails to set the world again before a
    // mesh or to restore it for its caller.
    TRenderer::GetInstance()->SetWorldMatrix(WorldAt(-9, -9, -9));
  }
  // The probe has no geometry of its own; these getters exist to satisfy the mesh interface.
  const uint16_t* GetIndices() const override { return nullptr; }
  int GetIndexCount() const override { return 0; }
  const TNormalVertex* GetVertices32() override { return nullptr; }
  const TColorVertex* GetVertices24() override { return nullptr; }
  int GetVertexCount() const override { return 0; }

  // One entry per draw, in draw order, also across models that share the probe.
  std::vector<TMat4> worlds;
};

// Root "root" (id r) at the origin, "arm" (id a) 2 up from it.
std::shared_ptr<TSkeleton> MakeSkeleton() {
  // The arm's matrix is relative to its parent at index 0. With the root at the origin, its bind
  // position in the model is also (0, 2, 0).
  return std::make_shared<TSkeleton>(
      "rig", std::vector<TBone>{TBone("root", "r", -1, TMat4()), TBone("arm", "a", 0, BoneAt(0, 2, 0))});
}

// One key: bone id "a" at (x, y, z), unturned.
T3dAnimationStates& MoveArm(TQmVectorList<std::shared_ptr<T3dAnimationInstance>>& states, float x, float y, float z) {
  // The key replaces the arm's local offset instead of adding to it: a key at (0, 7, 0) puts the
  // arm at height 7, not 9.
  TAnimationChannel channel{"a", {{0, 0, 0, 1}}, {{x, y, z}}, {{1, 1, 1}}};
  states.PushBack(std::make_shared<T3dAnimationInstance>(
      std::make_shared<TSkeletalAnimation>("move", std::vector{channel}, 1.0f), TClock::Create(), 1.0f));
  // Returning the list lets a test fill it and pass it on in one expression. Each call appends
  // another instance, so a test that wants a single animation starts with an empty list.
  return states;
}

class Model : public TSceneFixture {
 protected:
  // Draws inside a 3D block, with the world matrix `before` set first; the world matrix after.
  TMat4 DrawModel(TModel& model, const T3dAnimationStates& states, const TMat4& world,
                  const TMat4& before = WorldAt(7, 7, 7)) {
    // The world matrix is set and read inside the open 3D block, so the result is what the model
    // left behind and not what ending the block does.
    EXPECT_TRUE(renderer_->BeginDraw() && renderer_->Begin3d());
    renderer_->SetWorldMatrix(before);
    model.Draw(model.GetMeshDataList(), states, world);
    const TMat4 after = renderer_->GetWorldMatrix();
    renderer_->End3d();
    renderer_->EndDraw(false);
    return after;
  }

  const TQmVectorList<std::shared_ptr<T3dAnimationInstance>> noStates_;
};

// Each case draws the same element through a skinned and a static model. The bone's matrix is
// turned into the renderer's row-vector form and applied before the world: the arm at (0, 2, 0)
// under a world at (5, 0, 0) gives (5, 2, 0).
TEST_F(Model, AttachedMeshesDrawUnderTheirBoneAndTheWorldIsRestored) {
  struct Case {
    const char* attachBone;
    TMat4 world;
    TMat4 expected;
  };
  // An attach bone that matches no id, such as the name "arm" or an empty string, falls back to
  // the model's world without an error.
  const Case cases[] = {
      {"a", TMat4(), WorldAt(0, 2, 0)},
      {"a", WorldAt(5, 0, 0), WorldAt(5, 2, 0)},
      {"r", WorldAt(5, 0, 0), WorldAt(5, 0, 0)},
      {"arm", WorldAt(5, 0, 0), WorldAt(5, 0, 0)},  // a bone's name is not its id
      {"", WorldAt(1, 1, 1), WorldAt(1, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attachBone);
    auto probe = std::make_shared<TProbeMesh>("probe");
    TModel::TMeshDataLinkList list;
    TModel::TModelMeshData element(probe);
    element.attachBone = c.attachBone;
    list.PushBack(element);
    TSkinnedModel skinned("skinned", MakeSkeleton(), list, TMat4());
    EXPECT_EQ(Cells(DrawModel(skinned, noStates_, c.world)), Cells(WorldAt(7, 7, 7)));
    // Attachment is the skeleton's: a static model draws everything under its world.
    TModelImpl plain("plain", list, TMat4());
    // The static model is built here without a record, so its load state is set by hand; the
    // builders do this themselves.
    plain.SetLoadState(TAssetLoadState::kLoaded);
    EXPECT_EQ(Cells(DrawModel(plain, noStates_, c.world)), Cells(WorldAt(7, 7, 7)));
    // Exactly one draw per model: entry 0 comes from the skinned one, entry 1 from the static one.
    ASSERT_EQ(probe->worlds.size(), 2u);
    EXPECT_EQ(Cells(probe->worlds[0]), Cells(c.expected));
    EXPECT_EQ(Cells(probe->worlds[1]), Cells(c.world));
  }
}

TEST_F(Model, PosesFromTheStatesAndFallsBackToTheBindPose) {
  auto probe = std::make_shared<TProbeMesh>("probe");
  TModel::TMeshDataLinkList list;
  TModel::TModelMeshData element(probe);
  element.attachBone = "a";
  list.PushBack(element);
  // Both models receive the same skeleton object, so a pose written into it directly would leak
  // from the first model to the second.
  const auto skeleton = MakeSkeleton();
  TSkinnedModel first("first", skeleton, list, TMat4());
  TSkinnedModel second("second", skeleton, list, TMat4());

  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
  DrawModel(first, MoveArm(states, 0, 7, 0), TMat4());
  // The animation has a channel for the arm alone, so the root stays at the identity.
  EXPECT_EQ(Cells(first.GetRootTransform()), Cells(TMat4()));
  DrawModel(second, noStates_, TMat4());
  // The first model is drawn again without states. Its arm must go back from height 7 to the bind
  // height 2 instead of holding the last pose.
  DrawModel(first, noStates_, TMat4());
  ASSERT_EQ(probe->worlds.size(), 3u);
  EXPECT_EQ(Cells(probe->worlds[0]), Cells(WorldAt(0, 7, 0)));
  // Each model poses its own copy of the skeleton; an empty state list shows the bind pose.
  EXPECT_EQ(Cells(probe->worlds[1]), Cells(WorldAt(0, 2, 0)));
  EXPECT_EQ(Cells(probe->worlds[2]), Cells(WorldAt(0, 2, 0)));
  // The skeleton passed in stays in its bind pose and is never marked as posed, whatever the
  // models drew.
  EXPECT_EQ(Cells(skeleton->GetBones()[1].world), Cells(BoneAt(0, 2, 0)));
  EXPECT_FALSE(skeleton->GetBones()[1].IsPosed());
}

TEST_F(Model, SkinMeshesAreSkinnedAgainstTheModelsSkeleton) {
  const std::vector<TNormalVertex> vertices = {{1, 0, 0, 0, 0, 1, 0, 0}};
  auto bind = std::make_shared<TMeshImpl>("bind", vertices, std::vector<uint16_t>{0}, kPointList);
  TSkinInfluence influence;
  // Only the bone is set, because a fresh influence already has a weight of 1 in its first slot.
  influence.bone[0] = 0;
  // Skins match bones by name, here "arm", while attachments and animation channels go by id, here
  // "a".
  auto skin = std::make_shared<TSkinMesh>("skin", bind, std::vector{influence}, std::vector<TMat4>{TMat4()},
                                          std::vector<TString>{"arm"});
  TModel::TMeshDataLinkList list;
  TModel::TModelMeshData element(skin);
  element.effect = std::make_shared<TEffect>();  // no effect draws nothing
  list.PushBack(element);
  TSkinnedModel model("model", MakeSkeleton(), list, TMat4());

  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
  DrawModel(model, MoveArm(states, 0, 3, 0), TMat4());
  const TNormalVertex& skinned = skin->GetVertices32()[0];
  // The inverse bind is the identity, so the arm's whole matrix applies: (1, 0, 0) moved by (0, 3,
  // 0) is (1, 3, 0). With the bind offset of 2 taken out it would be (1, 1, 0).
  EXPECT_EQ(TVec3(skinned.x, skinned.y, skinned.z), TVec3(1, 3, 0));
  EXPECT_EQ(recording_->CountCalls("DrawIndexedPrimitiveUP"), 1u);
}

TEST_F(Model, BuildsFromRecords) {
  TSceneWriter scene;
  const std::vector<TVec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Of the mesh names used below, "hull" is the one that gets built. It must exist before the
  // models are, since they look their meshes up by name.
  const auto hull = TMeshImpl::CreateFromProto("town", scene.AddMesh("hull", triangle, {0, 1, 2}));

  struct Case {
    const char* name;
    bool skeleton;
    std::vector<std::string> meshes;
    bool transform;
    int expectedMeshes;
  };
  // Missing meshes are left out without failing the build, so a model whose meshes are all missing
  // still loads and simply draws nothing.
  const Case cases[] = {
      {"skinned", true, {"hull", "sail"}, true, 1},
      {"static", false, {"hull"}, true, 1},
      {"all missing", true, {"sail", "mast"}, true, 0},
      {"no transform", false, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsProtoBuf::Model& record = scene.AddModel(c.name, c.meshes);
    // A mesh without an effect is not drawn, so each entry needs an effect for the draw count
    // below to match the mesh count.
    for (auto& entry : *record.mutable_meshes()) entry.mutable_effect()->mutable_abstract_effect();  // drawable
    if (c.skeleton) SetSkeleton(record, "rig", {{"Hip", "hip", -1}});
    Mat4ToProto(WorldAt(1, 2, 3), *record.mutable_transform());
    if (!c.transform) record.clear_transform();
    const std::shared_ptr<TModel> model = c.skeleton ? std::shared_ptr<TModel>(TSkinnedModel::CreateFromProto("town", record))
                                                     : BuildModelFromProto("town", record);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetClassName(), c.skeleton ? "TSkinnedModel" : "TModelImpl");
    EXPECT_EQ(model->GetLoadState(), TAssetLoadState::kLoaded);
    EXPECT_EQ(manager_->FindAsset(TString("town<") + c.name + ">"), model);
    EXPECT_EQ(model->GetMeshDataList().Size(), c.expectedMeshes);
    if (c.expectedMeshes > 0) {
      // The element refers to the mesh already registered, not to a copy of it.
      EXPECT_EQ(model->GetMeshDataList().Front().mesh, hull);
    }
    // A record without a transform gives a model a matrix of zeros, so whoever writes a record has
    // to store the identity explicitly.
    EXPECT_EQ(Cells(model->GetTransform()), Cells(c.transform ? WorldAt(1, 2, 3) : kZeros));
    recording_->ClearCalls();
    DrawModel(*model, noStates_, TMat4());
    EXPECT_EQ(recording_->CountCalls("DrawIndexedPrimitiveUP"), static_cast<size_t>(c.expectedMeshes));
  }
  // The skinned builder makes nothing of a record without a skeleton.
  EXPECT_EQ(TSkinnedModel::CreateFromProto("town", scene.AddModel("bare", {"hull"})), nullptr);
}

TEST_F(Model, ExportsWhatItWasBuiltFrom) {
  TSceneWriter scene;
  const auto hull = TMeshImpl::CreateFromProto("town", scene.AddMesh("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  // The same mesh is listed twice, with different settings per entry, so the export has to keep
  // the settings with the entry and not with the mesh.
  TsProtoBuf::Model& record = scene.AddModel("boat", {"hull", "hull"});
  SetSkeleton(record, "rig", {{"Hip", "hip", -1}, {"Knee", "knee", 0}});
  Mat4ToProto(WorldAt(1, 2, 3), *record.mutable_transform());
  record.mutable_meshes(0)->set_flag(true);
  record.mutable_meshes(0)->mutable_effect()->mutable_abstract_effect()->set_depth_test(true);
  record.mutable_meshes(1)->set_attach_bone("hip");  // never read from a file

  const auto model = TSkinnedModel::CreateFromProto("town", record);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetMeshDataList().Front().effect, nullptr);
  EXPECT_TRUE(model->GetMeshDataList().Front().effect->GetDepthTest());
  TsProtoBuf::Model exported;
  model->ExportToProto(exported);
  EXPECT_EQ(exported.name(), "boat");
  EXPECT_EQ(exported.skeleton().bones_size(), 2);
  TMat4 transform;
  Mat4FromProto(exported.transform(), transform);
  EXPECT_EQ(Cells(transform), Cells(WorldAt(1, 2, 3)));
  ASSERT_EQ(exported.meshes_size(), 2);
  EXPECT_EQ(exported.meshes(0).mesh(), "hull");
  EXPECT_TRUE(exported.meshes(0).flag());
  EXPECT_TRUE(exported.meshes(0).effect().abstract_effect().depth_test());
  EXPECT_FALSE(exported.meshes(1).flag());
  EXPECT_FALSE(exported.meshes(1).has_effect());
  // The exported field is present but empty: the "hip" set in the record was dropped when the
  // model was built, and export writes the field even when no bone is attached.
  EXPECT_TRUE(exported.meshes(1).has_attach_bone());
  EXPECT_EQ(exported.meshes(1).attach_bone(), "");

  // With two entries of the same name the lookup returns the first one, as a pointer into the
  // model's own list; an unknown name gives null.
  EXPECT_EQ(model->FindMeshData("hull"), &model->GetMeshDataList().Front());
  EXPECT_EQ(model->FindMeshData("sail"), nullptr);
  EXPECT_TRUE(model->IsKindOf(TModelImpl::ClassId()) && model->IsKindOf(TModel::ClassId()));
  EXPECT_FALSE(model->IsKindOf(TMesh::ClassId()));
}

TEST(Camera, BuildsAndExportsItsMatrix) {
  TsProtoBuf::Camera record;
  record.set_name("eye");
  // Sixteen different values make a transposed matrix or a swapped cell visible, which an identity
  // or a plain translation might hide.
  const TMat4 matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  Mat4ToProto(matrix, *record.mutable_transform());
  const auto camera = TCameraImpl::CreateFromProto("town", record);
  EXPECT_EQ(camera->GetName(), "eye");
  EXPECT_EQ(camera->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_EQ(Cells(camera->GetTransform()), Cells(matrix));
  EXPECT_TRUE(camera->IsKindOf(TCamera::ClassId()) && camera->IsOfType(TCamera::ClassId()));
  TsProtoBuf::Camera exported;
  camera->ExportToProto(exported);
  // Comparing the serialized bytes also catches fields that the export would add beyond the name
  // and the matrix.
  EXPECT_EQ(exported.SerializeAsString(), record.SerializeAsString());

  // An absent matrix reads as zeros, not the identity.
  record.clear_transform();
  EXPECT_EQ(Cells(TCameraImpl::CreateFromProto("town", record)->GetTransform()), Cells(kZeros));
  // A camera made directly, without a record, starts at the identity instead.
  EXPECT_EQ(Cells(TCameraImpl::Create("new")->GetTransform()), Cells(TMat4()));
}

}  // namespace
}  // namespace TS50
