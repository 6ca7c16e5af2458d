// Collada scenes, skeletons and animations: models from visual scenes, skeletons below the common root
// of the skeleton references, mesh attachment and materials, and node animations decomposed into keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/app/clock.h"
#include "core/base/vectorlist.h"
#include "core/model3d/effect3d.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"
#include "core/render/renderer.h"
#include "tests/core/model3d/scene_fixture.h"
#include "tests/support/collada_writer_scene.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

constexpr const char* kBaseName = "models/rig";

TMat4 Translation(float x, float y, float z) {
  TMat4 matrix;
  matrix[0].w = x;
  matrix[1].w = y;
  matrix[2].w = z;
  return matrix;
}

void ExpectMatrixNear(const TMat4& actual, const TMat4& expected) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(actual[row][column], expected[row][column], 1e-5f) << "row " << row << " column " << column;
    }
  }
}

std::vector<TString> BoneIds(const TSkinnedModel& model) {
  std::vector<TString> ids;
  for (const TBone& bone : model.GetSkeleton()->GetBones()) ids.push_back(bone.id);
  return ids;
}

class DaeSceneTest : public TTextureFixture {
 protected:
  void SetUp() override {
    TTextureFixture::SetUp();
    UseFiles({});
  }

  static std::shared_ptr<TSkinnedModel> OnlyModel(const TDaeReadDocument& read) {
    if (read.reader.GetModels().size() != 1) return nullptr;
    return std::dynamic_pointer_cast<TSkinnedModel>(read.reader.GetModels().front());
  }
};

// Visual scene "Scene" (unit 0.5): root > torso (moved up 2) > {hip, spine > head (no sid), a node
// without id > ghost}. The strip geometry is instanced at hip with its material bound to "mat" (a
// green lambert) and at prop, a top-level node outside the skeleton, without binding; the strip's
// skin is instanced twice at armature, with the skeletons hip and spine.
void WriteRiggedScene(TColladaWriter& writer) {
  writer.SetUnit("0.5");
  AddTwoBoneSkinnedStrip(writer);
  AddDaeColorChannel(AddDaeShading(AddDaeEffect(writer, "fx"), "lambert"), "diffuse", {0, 1, 0, 1});
  AddDaeMaterial(writer, "mat", "fx");

  TiXmlElement* scene = AddDaeVisualScene(writer, "Scene");
  TiXmlElement* torso = AddDaeNode(AddDaeNode(scene, "root", "root"), "torso", "torso", Translation(0, 2, 0));
  TiXmlElement* hip = AddDaeNode(torso, "hip", "hip");
  AddDaeInstance(hip, "instance_geometry", TDaeTwoBoneStrip::kGeometryId, {},
                 {{TDaeTwoBoneStrip::kMaterialSymbol, "mat"}});
  AddDaeNode(AddDaeNode(torso, "spine", "spine"), "head", "");
  AddDaeNode(AddDaeNode(torso, "", "anonymous"), "ghost", "ghost");
  TiXmlElement* armature = AddDaeNode(scene, "armature", "armature");
  AddDaeInstance(armature, "instance_controller", TDaeTwoBoneStrip::kControllerId, {"hip"});
  AddDaeInstance(armature, "instance_controller", TDaeTwoBoneStrip::kControllerId, {"spine"});
  AddDaeInstance(AddDaeNode(scene, "prop", "prop", Translation(5, 0, 0)), "instance_geometry",
                 TDaeTwoBoneStrip::kGeometryId);
  AddDaeScene(writer, "Scene");
}

TEST_F(DaeSceneTest, AVisualSceneBecomesAModelWithTheSkeletonBelowItsReferences) {
  TColladaWriter writer;
  WriteRiggedScene(writer);
  const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
  ASSERT_TRUE(read->ok);
  const std::shared_ptr<TSkinnedModel> model = OnlyModel(*read);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetName(), "Scene");

  // Rooted at torso, the deepest node holding hip and spine; nodes without id are no bones.
  ASSERT_TRUE(model->GetSkeleton());
  EXPECT_EQ(BoneIds(*model), (std::vector<TString>{"torso", "hip", "spine", "head"}));
  const std::vector<TBone>& bones = model->GetSkeleton()->GetBones();
  EXPECT_EQ(model->GetSkeleton()->GetName(), "torso");
  EXPECT_EQ(bones[3].name, "NOT_A_BONE");
  EXPECT_EQ((std::vector<int>{bones[0].parentIndex, bones[1].parentIndex, bones[2].parentIndex, bones[3].parentIndex}),
            (std::vector<int>{-1, 0, 0, 2}));
  ExpectMatrixNear(bones[0].bind, Translation(0, 1, 0));

  // In node order: hip's geometry, armature's two skins, prop's geometry.
  std::vector<TString> attachBones;
  std::vector<bool> skinned;
  std::vector<std::shared_ptr<TEffect>> effects;
  for (const TModel::TModelMeshData& data : model->GetMeshDataList()) {
    attachBones.push_back(data.attachBone);
    skinned.push_back(data.mesh->IsKindOf(TSkinMesh::ClassId()));
    effects.push_back(data.effect);
  }
  EXPECT_EQ(attachBones, (std::vector<TString>{"hip", "armature", "armature", "prop"}));
  EXPECT_EQ(skinned, (std::vector<bool>{false, true, true, false}));
  const std::shared_ptr<T3dEffect> bound = read->reader.GetEffect("mat");
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->GetMaterial().diffuse, TColor(0, 1, 0, 1));
  // Without bind_material the primitive's own symbol stays the material id, which names no effect.
  EXPECT_EQ(effects, (std::vector<std::shared_ptr<TEffect>>{bound, nullptr, nullptr, nullptr}));
}

TEST_F(DaeSceneTest, ScenesThatMakeNoModelOrNoSkeleton) {
  struct TCase {
    const char* what;
    void (*write)(TColladaWriter&);
    int models;
    bool skeleton;
    const char* logged;
  };
  const TCase cases[] = {
      {"a visual scene without instances",
       [](TColladaWriter& w) {
         AddDaeNode(AddDaeVisualScene(w, "Empty"), "root", "root");
         AddDaeScene(w, "Empty");
       },
       0, false, nullptr},
      {"a skeleton root no node carries",
       [](TColladaWriter& w) {
         AddTwoBoneSkinnedStrip(w);
         AddDaeInstance(AddDaeNode(AddDaeVisualScene(w, "Scene"), "a", "a"), "instance_controller",
                        TDaeTwoBoneStrip::kControllerId, {"nowhere"});
         AddDaeScene(w, "Scene");
       },
       1, false, "no node is the skeleton root nowhere"},
      {"a controller instanced without skeleton",
       [](TColladaWriter& w) {
         AddTwoBoneSkinnedStrip(w);
         AddDaeInstance(AddDaeNode(AddDaeVisualScene(w, "Scene"), "a", "a"), "instance_controller",
                        TDaeTwoBoneStrip::kControllerId);
         AddDaeScene(w, "Scene");
       },
       0, false, "controller stripSkin is instanced in a scene without skeleton"},
      {"only the visual scene the scene names",
       [](TColladaWriter& w) {
         AddTwoBoneSkinnedStrip(w);
         AddDaeInstance(AddDaeNode(AddDaeVisualScene(w, "Unused"), "a", "a"), "instance_geometry",
                        TDaeTwoBoneStrip::kGeometryId);
         AddDaeInstance(AddDaeNode(AddDaeVisualScene(w, "Used"), "b", "b"), "instance_geometry",
                        TDaeTwoBoneStrip::kGeometryId);
         AddDaeScene(w, "Used");
       },
       1, false, nullptr},
      {"two visual scenes of one id on different skeletons",
       [](TColladaWriter& w) {
         AddTwoBoneSkinnedStrip(w);
         for (const char* root : {"a", "b"}) {
           AddDaeInstance(AddDaeNode(AddDaeVisualScene(w, "Scene"), root, root), "instance_controller",
                          TDaeTwoBoneStrip::kControllerId, {root});
         }
         AddDaeScene(w, "Scene");
       },
       1, true, "scene Scene has a mesh on skeleton b besides a; it is left out"},
      {"an instance naming nothing",
       [](TColladaWriter& w) {
         AddDaeInstance(AddDaeNode(AddDaeVisualScene(w, "Scene"), "a", "a"), "instance_geometry", "nosuch");
         AddDaeScene(w, "Scene");
       },
       0, false, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TLogCapture log;
    TColladaWriter writer;
    c.write(writer);
    const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
    EXPECT_TRUE(read->ok);
    ASSERT_EQ(static_cast<int>(read->reader.GetModels().size()), c.models);
    if (c.models == 1) {
      const std::shared_ptr<TSkinnedModel> model = OnlyModel(*read);
      ASSERT_TRUE(model);
      EXPECT_EQ(model->GetSkeleton() != nullptr, c.skeleton);
      EXPECT_EQ(model->GetMeshDataList().Size(), 1);
    }
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << log.Contents();
    }
  }
}

// Column-vector matrices: rotation about z by angle, then each column scaled, then translated.
TMat4 KeyMatrix(float angle, const TVec3& scale, const TVec3& translation) {
  const float c = std::cos(angle), s = std::sin(angle);
  return TMat4(c * scale.x, -s * scale.y, 0, translation.x, s * scale.x, c * scale.y, 0, translation.y, 0, 0,
               scale.z, translation.z, 0, 0, 0, 1);
}

TEST_F(DaeSceneTest, KeysAreDecomposedAsTheBoneRebuildsThem) {
  const float kQuarter = static_cast<float>(M_PI / 2);
  const TMat4 nonUniform = KeyMatrix(kQuarter, {2, 1, 3}, {1, 2, 3});
  const TMat4 uniform = KeyMatrix(kQuarter / 2, {2, 2, 2}, {0, 0, 0});
  TColladaWriter writer;
  AddDaeMatrixAnimation(AddDaeAnimationLibrary(writer), "turn", "hip", {0, 1}, {nonUniform, uniform});
  const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
  ASSERT_TRUE(read->ok);
  ASSERT_EQ(read->reader.GetAnimations().size(), 1u);
  const auto animation = std::dynamic_pointer_cast<TSkeletalAnimation>(read->reader.GetAnimations().front());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->GetChannels().size(), 1u);
  const TAnimationChannel& channel = animation->GetChannels().front();
  EXPECT_EQ(channel.boneId, "hip");
  ASSERT_EQ(channel.GetKeyCount(), 2);

  // A rotated key with non-uniform scale: the scale is measured along the columns, and a bone posed
  // with the key under an unmoved parent rebuilds the matrix.
  EXPECT_NEAR(channel.scales[0].x, 2.0f, 1e-5f);
  EXPECT_NEAR(channel.scales[0].y, 1.0f, 1e-5f);
  EXPECT_NEAR(channel.scales[0].z, 3.0f, 1e-5f);
  EXPECT_EQ(channel.translations[0], TVec3(1, 2, 3));
  TBone parent("parent", "parent", -1, TMat4());
  TBone bone("hip", "hip", 0, TMat4());
  bone.rotation = channel.rotations[0];
  bone.translation = channel.translations[0];
  bone.scale = channel.scales[0];
  bone.UpdateWorldMatrix(&parent);
  ExpectMatrixNear(bone.world, nonUniform);

  // Uniform scale 2: scale (2, 2, 2) and the rotation of the unscaled matrix.
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(channel.scales[1][axis], 2.0f, 1e-5f);
  const TQuat unscaled = QuatFromMatrix(KeyMatrix(kQuarter / 2, {1, 1, 1}, {0, 0, 0}));
  EXPECT_NEAR(std::fabs(Dot(channel.rotations[1], unscaled)), 1.0f, 1e-5f);
}

TEST_F(DaeSceneTest, AChannelKeepsTheKeysBothSourcesHave) {
  struct TCase {
    const char* what;
    std::vector<float> times;
    int matrices;
    const char* valueType;
    int keys;  // 0: no channel, so no animation
    float duration;
    const char* logged;
  };
  const TCase cases[] = {
      {"as many times as matrices", {0, 0.5f, 2}, 3, "float4x4", 3, 2, nullptr},
      {"fewer matrices than times", {0, 0.5f, 2}, 2, "float4x4", 2, 0.5f, "has 3 times and 2 matrices; it keeps 2 keys"},
      {"fewer times than matrices", {0, 1}, 3, "float4x4", 2, 1, "has 2 times and 3 matrices; it keeps 2 keys"},
      {"no times", {}, 2, "float4x4", 0, 0, "has 0 times and 2 matrices; it keeps 0 keys"},
      {"values that are no matrices", {0, 1}, 2, "float3x4", 0, 0, "has 2 times and 0 matrices"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TLogCapture log;
    TColladaWriter writer;
    std::vector<TMat4> matrices;
    for (int i = 0; i < c.matrices; ++i) matrices.push_back(Translation(static_cast<float>(i), 0, 0));
    TiXmlElement* animation =
        AddDaeMatrixAnimation(AddDaeAnimationLibrary(writer), "move", "hip", c.times, matrices);
    TiXmlElement* output = animation->FirstChildElement("source")->NextSiblingElement("source");
    output->FirstChildElement("technique_common")
        ->FirstChildElement("accessor")
        ->FirstChildElement("param")
        ->SetAttribute("type", c.valueType);
    const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
    EXPECT_TRUE(read->ok);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << log.Contents();
    }
    if (c.keys == 0) {
      EXPECT_TRUE(read->reader.GetAnimations().empty());
      continue;
    }
    ASSERT_EQ(read->reader.GetAnimations().size(), 1u);
    const auto result = std::dynamic_pointer_cast<TSkeletalAnimation>(read->reader.GetAnimations().front());
    ASSERT_TRUE(result && result->GetChannels().size() == 1u);
    const TAnimationChannel& channel = result->GetChannels().front();
    ASSERT_EQ(channel.GetKeyCount(), c.keys);
    EXPECT_EQ(result->GetDuration(), c.duration);
    for (int i = 0; i < c.keys; ++i) EXPECT_EQ(channel.translations[i], TVec3(static_cast<float>(i), 0, 0));
  }
}

TEST_F(DaeSceneTest, LibrariesTargetsAndNesting) {
  TColladaWriter writer;
  writer.SetUnit("2");
  const std::vector<TMat4> keys = {Translation(1, 0, 0), Translation(0, 1, 0)};
  // First library: only whole-matrix targets with a matching sampler are animated.
  TiXmlElement* first = AddDaeAnimationLibrary(writer);
  const std::pair<const char*, const char*> targets[] = {
      {"a", "a/transform"}, {"b", "b/matrix"}, {"c", "c/transform(3)(0)"}, {"d", "d/translate"}, {"e", "e/transform"},
  };
  for (const auto& [id, target] : targets) {
    TiXmlElement* channel = AddDaeMatrixAnimation(first, id, id, {0, 1}, keys)->FirstChildElement("channel");
    channel->SetAttribute("target", target);
    if (std::string(id) == "e") channel->SetAttribute("source", "#nosuch");
  }
  // Second library: a second animation of the same name.
  AddDaeMatrixAnimation(AddDaeAnimationLibrary(writer), "f", "f", {0, 3}, keys);
  // Third: an animation nested in another is not read->
  TiXmlElement* outer = TColladaWriter::AddWith(AddDaeAnimationLibrary(writer), "animation", {{"id", "outer"}});
  AddDaeMatrixAnimation(outer, "g", "g", {0, 1}, keys);

  const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
  ASSERT_TRUE(read->ok);
  ASSERT_EQ(read->reader.GetAnimations().size(), 2u);
  std::vector<std::vector<TString>> animated;
  for (const std::shared_ptr<TAnimation>& animation : read->reader.GetAnimations()) {
    EXPECT_EQ(animation->GetName(), "animation");
    animated.emplace_back();
    for (const TAnimationChannel& channel : std::static_pointer_cast<TSkeletalAnimation>(animation)->GetChannels()) {
      animated.back().push_back(channel.boneId);
    }
  }
  EXPECT_EQ(animated, (std::vector<std::vector<TString>>{{"a", "b"}, {"f"}}));
  EXPECT_EQ(read->reader.GetAnimations()[1]->GetDuration(), 3.0f);
  // Key translations are in document units.
  const TAnimationChannel& a = std::static_pointer_cast<TSkeletalAnimation>(read->reader.GetAnimations()[0])->GetChannels()[0];
  EXPECT_EQ(a.translations[0], TVec3(2, 0, 0));
}

// A rigged, animated document loaded as a game loads it: "models/rig.dae" holds the two-bone strip with
// an emissive red material, its joints as nodes bone0 > bone1 (bound 1 along x) and an animation
// turning bone1 a quarter clockwise about z. Its model, posed by the animation, draws where the
// test's own arithmetic of bone and skin matrices puts the strip.
class DaeLoadedSceneTest : public TSceneFixture {};

TEST_F(DaeLoadedSceneTest, ATurnedBoneDrawsTheStripWhereItsMatricesPutIt) {
  TColladaWriter writer;
  const TDaeTwoBoneStrip strip = AddTwoBoneSkinnedStrip(writer);
  TiXmlElement* lambert = AddDaeShading(AddDaeEffect(writer, "red"), "lambert");
  AddDaeColorChannel(lambert, "emission", {1, 0, 0, 1});
  AddDaeColorChannel(lambert, "diffuse", {0, 0, 0, 1});  // lit alpha comes from the diffuse colour
  AddDaeMaterial(writer, "redMaterial", "red");
  TiXmlElement* scene = AddDaeVisualScene(writer, "Scene");
  AddDaeNode(AddDaeNode(scene, "bone0", "bone0", TMat4()), "bone1", "bone1", Translation(1, 0, 0));
  AddDaeInstance(AddDaeNode(scene, "armature", "armature"), "instance_controller", TDaeTwoBoneStrip::kControllerId,
                 {"bone0"}, {{TDaeTwoBoneStrip::kMaterialSymbol, "redMaterial"}});
  AddDaeScene(writer, "Scene");
  const float kQuarter = static_cast<float>(M_PI / 2);
  const TMat4 key = KeyMatrix(-kQuarter, {1, 1, 1}, {1, 0, 0});
  AddDaeMatrixAnimation(AddDaeAnimationLibrary(writer), "turn", "bone1", {0, 1}, {key, key});
  UseFiles({{"models/rig.dae", writer.Text()}});

  const auto model = AssetCast<TSkinnedModel>(manager_->LoadAsset("models/rig<Scene>", true, false));
  const auto animation = AssetCast<TSkeletalAnimation>(manager_->LoadAsset("models/rig<animation>", true, false));
  ASSERT_TRUE(model && animation);
  EXPECT_TRUE(log_.Texts().empty()) << log_.Contents();
  const TModel::TModelMeshData& data = *model->GetMeshDataList().Begin();
  const auto skin = std::dynamic_pointer_cast<TSkinMesh>(data.mesh);
  ASSERT_TRUE(skin);

  // The clip square shows x from -1 to 3 and y from -2 to 2 on the 64 x 64 target.
  ClearScreen(0xFF000000);
  ASSERT_TRUE(renderer_->BeginDraw() && renderer_->Begin3d());
  renderer_->SetProjectionMatrix(TMat4().SetOrthoOffCenter(-1, 3, -2, 2, -1, 1));
  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
  states.PushBack(std::make_shared<T3dAnimationInstance>(animation, TClock::Create(), 1.0f));
  model->Draw(model->GetMeshDataList(), states, TMat4());
  renderer_->End3d();
  renderer_->EndDraw(false);

  // bone0 keeps its bind pose; bone1 is bone0 times the key. Each skin matrix undoes its joint's bind.
  const TMat4 skinMatrices[2] = {TMat4(), key * Translation(-1, 0, 0)};
  for (size_t i = 0; i < strip.positions.size(); ++i) {
    TVec3 expected;
    for (const auto& [joint, weight] : strip.influences[i]) expected += (skinMatrices[joint] * strip.positions[i]) * weight;
    const TNormalVertex& vertex = skin->GetVertices32()[i];
    EXPECT_NEAR(vertex.x, expected.x, 1e-5f) << "vertex " << i;
    EXPECT_NEAR(vertex.y, expected.y, 1e-5f) << "vertex " << i;
    EXPECT_NEAR(vertex.z, expected.z, 1e-5f) << "vertex " << i;
  }

  // The turned half now hangs below the x axis, and the place it left is empty.
  const std::vector<uint32_t> pixels = Pixels();
  const auto red = [&](float x, float y) {
    const int column = static_cast<int>((x + 1) / 4 * 64);
    const int row = static_cast<int>((2 - y) / 4 * 64);
    return (pixels[static_cast<size_t>(row * 64 + column)] & 0x00FFFFFF) == 0x00FF0000;
  };
  EXPECT_TRUE(red(0.25f, 0.25f));
  EXPECT_TRUE(red(1.5f, -0.5f));
  EXPECT_FALSE(red(1.5f, 0.9f));
}

}  // namespace
}  // namespace TS50
