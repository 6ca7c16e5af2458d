// Collada documents loaded as the asset manager loads them: the container's failures, and a skinned,
// animated document whose model draws posed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/app/clock.h"
#include "core/base/vectorlist.h"
#include "core/model3d/container_file.h"
#include "core/model3d/effect3d.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"
#include "tests/core/model3d/scene_fixture.h"
#include "tests/support/collada_samples.h"

namespace TS50 {
namespace {

// Takes whole Collada documents through the asset manager and looks at what a caller would get:
// the load state, the registered children, the log and, for a skinned model, the vertices drawn.
// Each test first puts its files in place with UseFiles and then loads either a container by file
// name or one child by its "base<child>" name. The manager, the log capture and the recording
// renderer come from the fixture and are shared by the steps of a test.
class DaeFile : public TSceneFixture {};

TEST_F(DaeFile, DocumentsThatAreNoColladaFailWithNothingBuilt) {
  struct Case {
    const char* file;
    const char* text;  // null: no such file
    const char* logged;
  };
  const Case cases[] = {
      {"lower.dae", "<collada><library_geometries/></collada>", "ERROR: Collada File lower.dae missing 'COLLADA' element."},
      {"empty.dae", "", "ERROR: Collada File empty.dae has no root element."},
      {"comment.dae", "<!-- nothing -->", "ERROR: Collada File comment.dae has no root element."},
      {"broken.dae", "<COLLADA><asset>", "XML file broken.dae ignored"},
      {"missing.dae", nullptr, nullptr},
  };
  std::map<std::string, std::string> files;
  // The files are gathered first and put in place by one UseFiles call; the case without text is
  // left out, so its load meets a file that does not exist.
  for (const Case& c : cases) {
    if (c.text != nullptr) files[c.file] = c.text;
  }
  UseFiles(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto container = LoadScene(c.file);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetLoadState(), TAssetLoadState::kFailed);
    EXPECT_TRUE(container->GetMeshes().IsEmpty());
    if (c.logged != nullptr) {
      // The log is shared by all the cases, which works because each expected message names its
      // own file.
      EXPECT_TRUE(log_.Mentions(c.logged));
    } else {
      // A file that does not exist still gives a container in the failed state, but its name never
      // reaches the log.
      EXPECT_FALSE(log_.Mentions(c.file));
    }
  }
}

TEST_F(DaeFile, AFailedGeometryStillRegistersWhatWasBuilt) {
  TColladaWriter writer;
  TiXmlElement* mesh = writer.AddGeometry("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  TColladaWriter::AddPrimitive(mesh, "triangles", 1, {{"VERTEX", "hull-vertices", 0}}, {{0, 1, 2}});
  // This second primitive has no index list, which fails the geometry and with it the load, while
  // the mesh already made from the first primitive is kept.
  TColladaWriter::AddPrimitive(mesh, "triangles", 1, {{"VERTEX", "hull-vertices", 0}}, {});
  UseFiles({{"ships/boat.dae", writer.Text()}});
  const auto boat = LoadScene("ships/boat.dae");
  EXPECT_EQ(boat->GetLoadState(), TAssetLoadState::kFailed);
  ASSERT_EQ(boat->GetMeshes().Size(), 1);
  // One mesh is found under two names: the one qualified by the container's base name, and the
  // bare geometry name.
  EXPECT_EQ(manager_->FindAsset("ships/boat<hull>"), boat->GetMesh("hull"));
  EXPECT_EQ(manager_->FindAsset("hull"), boat->GetMesh("hull"));
}

TEST_F(DaeFile, ASkinnedAnimatedDocumentDrawsPosed) {
  TColladaWriter writer;
  const TDaeAnimatedStrip strip = AddAnimatedStripScene(writer);
  UseFiles({{"models/strip.dae", writer.Text()}});

  // Asking for a child by name loads the whole document behind it, which is why the container is
  // found loaded further down without a load of its own.
  const auto model = AssetCast<TSkinnedModel>(manager_->LoadAsset("models/strip<Scene>", true, false));
  ASSERT_TRUE(model);
  const auto animation = AssetCast<TSkeletalAnimation>(manager_->LoadAsset("models/strip<animation>", true, false));
  ASSERT_TRUE(animation);
  EXPECT_EQ(TContainerFile::Get("models/strip.dae", false)->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_TRUE(log_.Texts().empty()) << log_.Contents();
  ASSERT_TRUE(model->GetSkeleton());
  EXPECT_EQ(model->GetSkeleton()->GetBones().size(), 2u);
  ASSERT_EQ(model->GetMeshDataList().Size(), 1);
  EXPECT_TRUE(model->GetMeshDataList().Front().effect);

  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
  states.PushBack(std::make_shared<T3dAnimationInstance>(animation, TClock::Create(), 1.0f));
  // Forgets calls recorded so far, so that the single draw counted below belongs to this frame.
  recording_->ClearCalls();
  ASSERT_TRUE(renderer_->BeginDraw() && renderer_->Begin3d());
  model->Draw(model->GetMeshDataList(), states, TMat4());
  renderer_->End3d();
  renderer_->EndDraw(false);
  const auto draws = recording_->CallsNamed("DrawIndexedPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  // This kind of draw call carries its vertices with it, so the recorded bytes hold the positions
  // after skinning.
  const std::vector<uint8_t>& bytes = draws[0].vertices;
  ASSERT_EQ(bytes.size(), strip.posed.size() * sizeof(TNormalVertex));
  for (size_t i = 0; i < strip.posed.size(); ++i) {
    TVec3 drawn;
    // Relies on the position being the first member of TNormalVertex. The copy avoids reading a
    // TVec3 in place from a plain byte buffer.
    std::memcpy(&drawn, bytes.data() + i * sizeof(TNormalVertex), sizeof drawn);
    EXPECT_NEAR(drawn.x, strip.posed[i].x, 1e-5f) << i;
    EXPECT_NEAR(drawn.y, strip.posed[i].y, 1e-5f) << i;
    EXPECT_NEAR(drawn.z, strip.posed[i].z, 1e-5f) << i;
  }
  // The pose moved the strip's far end, so the check above is not the bind pose's.
  EXPECT_NE(strip.posed.back().y, strip.bind.back().y);
}

// A document an exporter wrote (see data/RiggedSimple.NOTICE): Z up, extras, an interpolation source,
// and its one channel inside a nested "animation", which is not read.
TEST_F(DaeFile, AnExportedRiggedCylinderLoadsWithNothingLogged) {
  std::ifstream in(std::string(SDK_SOURCE_DIR) + "/tests/core/model3d/data/RiggedSimple.dae", std::ios::binary);
  std::stringstream document;
  document << in.rdbuf();
  // A file that could not be opened leaves the stream empty; stopping here keeps that apart from a
  // failure of the reader.
  ASSERT_FALSE(document.str().empty());
  UseFiles({{"models/RiggedSimple.dae", document.str()}});

  const auto model = AssetCast<TSkinnedModel>(manager_->LoadAsset("models/RiggedSimple<Scene>", true, false));
  ASSERT_TRUE(model);
  const auto container = TContainerFile::Get("models/RiggedSimple.dae", false);
  EXPECT_EQ(container->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_TRUE(log_.Texts().empty()) << log_.Contents();
  EXPECT_TRUE(container->GetAnimations().IsEmpty());
  ASSERT_TRUE(model->GetSkeleton());
  std::vector<TString> bones;
  for (const TBone& bone : model->GetSkeleton()->GetBones()) bones.push_back(bone.name);
  EXPECT_EQ(bones, (std::vector<TString>{"Bone", "Bone_001"}));
  ASSERT_EQ(model->GetMeshDataList().Size(), 1);
  const TModel::TModelMeshData& entry = model->GetMeshDataList().Front();
  const auto skin = std::dynamic_pointer_cast<TSkinMesh>(entry.mesh);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->GetPalette().size(), 2u);
  EXPECT_EQ(skin->GetVertexCount(), skin->GetBindMesh()->GetVertexCount());
  // The cylinder has 188 triangles of three indices each, 564 in all.
  EXPECT_EQ(skin->GetIndexCount(), 3 * 188);
  const auto effect = std::dynamic_pointer_cast<T3dEffect>(entry.effect);
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect->GetShadeMode(), kShadeGouraud);  // lambert
  EXPECT_EQ(effect->GetMaterial().diffuse, TColor(0.2796354f, 0.64f, 0.2109439f, 1.0f));
  EXPECT_EQ(effect->GetMaterial().emissive, TColor(0, 0, 0, 1));
}

}  // namespace
}  // namespace TS50
