// Scene-file containers as the asset manager makes them, loaded from files the scene writer wrote.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/graphics2d/animation.h"
#include "core/model3d/camera.h"
#include "core/model3d/container_file.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/silhouette_buffers.h"
#include "tests/core/model3d/scene_fixture.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

const std::vector<TVec3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

template <class T>
std::vector<T> Items(const TQmList<T>& list) {
  return {list.begin(), list.end()};
}

TEST(ContainerFileTest, BaseNamesDropOptionsChildAndSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"ships/boat.p3d", "ships/boat"}, {"ships/boat.p3d?x=1", "ships/boat"}, {"a.p3d?opt", "a"},
      {"ships/boat.dae", "ships/boat"}, {"boat.DAE", "boat.DAE"},           {"ships/boat<hull>", "ships/boat"},
      {"odd.p3d.dae", "odd"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(TP3dFile(name).GetBaseName(), base) << name;
}

class ContainerFile : public TSceneFixture {};

TEST_F(ContainerFile, LoadsEveryKindAndRegistersAllButCameras) {
  TSceneWriter scene;
  scene.AddAnimation("walk", 1.0f, {"hip"}, 2);
  scene.AddCamera("eye", TMat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1));
  scene.AddMesh("hull", kTriangle, {0, 1, 2});
  scene.AddMesh("eye", kTriangle, {0, 1, 2});
  scene.AddMesh("broken", kTriangle, {0, 1, 7});  // an index past the vertices: skipped
  scene.AddSkin("body", kTriangle, {"Hip"});
  SetSkeleton(scene.AddModel("hero", {"hull", "body"}), "rig", {{"Hip", "hip", -1}});
  // "dock" is a mesh of another file, not loaded: only this file's base name is searched.
  scene.AddModel("crate", {"dock", "hull"});
  TSceneWriter harbour;
  harbour.AddMesh("dock", kTriangle, {0, 1, 2});
  UseScenes({{"ships/boat.p3d", &scene}, {"harbour.p3d", &harbour}});

  const auto boat = LoadScene("ships/boat.p3d");
  ASSERT_EQ(boat->GetLoadState(), TAssetLoadState::kLoaded);
  const auto meshes = Items(boat->GetMeshes());
  const auto models = Items(boat->GetModels());
  ASSERT_EQ(meshes.size(), 3u);
  ASSERT_EQ(models.size(), 2u);
  ASSERT_EQ(Items(boat->GetCameras()).size(), 1u);
  ASSERT_EQ(Items(boat->GetAnimations()).size(), 1u);
  EXPECT_EQ(meshes[0]->GetName(), "hull");
  EXPECT_STREQ(meshes[2]->GetClassName(), "TSkinMesh");

  // Every child but the camera is cached under its sub-asset name.
  const auto cached = [&](const char* name) { return manager_->FindAsset(name); };
  EXPECT_EQ(cached("ships/boat<hull>"), meshes[0]);
  EXPECT_EQ(cached("ships/boat<body>"), meshes[2]);
  EXPECT_EQ(cached("ships/boat<hero>"), models[0]);
  EXPECT_EQ(cached("ships/boat<crate>"), models[1]);
  EXPECT_EQ(cached("ships/boat<walk>"), boat->GetAnimations().Front());
  EXPECT_EQ(cached("ships/boat<eye>"), meshes[1]);

  // The skinned model's meshes are this file's; the static model is a TModelImpl, loaded, that keeps
  // the entries it could resolve.
  EXPECT_STREQ(models[0]->GetClassName(), "TSkinnedModel");
  const auto heroMeshes = Items(models[0]->GetMeshDataList());
  ASSERT_EQ(heroMeshes.size(), 2u);
  EXPECT_EQ(heroMeshes[0].mesh, meshes[0]);
  EXPECT_EQ(heroMeshes[1].mesh, meshes[2]);
  EXPECT_STREQ(models[1]->GetClassName(), "TModelImpl");
  EXPECT_EQ(models[1]->GetLoadState(), TAssetLoadState::kLoaded);
  ASSERT_EQ(models[1]->GetMeshDataList().Size(), 1);
  EXPECT_EQ(models[1]->GetMeshDataList().Front().mesh, meshes[0]);

  // A camera and a mesh share "eye": the camera wins, and is reached through the container only.
  const auto camera = AssetCast<TCamera>(boat->GetAsset("eye"));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetTransform()[3], TVec4(1, 2, 3, 1));
  EXPECT_EQ(boat->GetMesh("eye"), meshes[1]);
  EXPECT_EQ(boat->GetModel("hull"), nullptr);
  EXPECT_EQ(boat->GetAsset("nothing"), nullptr);
}

TEST_F(ContainerFile, SubAssetNamesReachTheChildren) {
  TSceneWriter scene;
  scene.AddCamera("eye", TMat4());
  scene.AddMesh("hull", kTriangle, {0, 1, 2});
  UseScenes({{"ships/boat.p3d", &scene}, {"a.p3d", &scene}});

  struct Case {
    const char* name;
    const char* className;  // null: nothing
  };
  const Case cases[] = {
      {"ships/boat<hull>", "TMesh"},   {"ships/boat.p3d<hull>", "TMesh"}, {"ships/boat<eye>", "TCameraImpl"},
      {"ships/boat<none>", nullptr},   {"a<hull>?opt", "TMesh"},          {"a.p3d<eye>?opt", "TCameraImpl"},
  };
  for (const Case& c : cases) {
    const auto asset = manager_->LoadAsset(c.name, true, true);
    if (c.className == nullptr) {
      EXPECT_EQ(asset, nullptr) << c.name;
    } else {
      ASSERT_NE(asset, nullptr) << c.name;
      EXPECT_STREQ(asset->GetClassName(), c.className) << c.name;
    }
  }
  // A container asked for with options opens the file without them and takes the plain base name.
  const auto optioned = TContainerFile::Get("a.p3d?opt", true);
  EXPECT_EQ(optioned->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_EQ(AssetCast<TContainerFileImpl>(optioned)->GetBaseName(), "a");
  EXPECT_EQ(manager_->FindAsset("a<hull>"), optioned->GetMesh("hull"));
}

TEST_F(ContainerFile, FailedLoadsLeaveNoChildren) {
  TSceneWriter scene;
  scene.AddCamera("eye", TMat4());
  scene.AddMesh("hull", kTriangle, {0, 1, 2});
  const std::string whole = scene.Bytes();
  TSceneWriter nameless;  // a camera's name is required
  nameless.File().add_cameras();
  UseFiles({{"cut.p3d", whole.substr(0, whole.size() - 5)},
            {"nameless.p3d", nameless.Bytes()},
            {"text.p3d", "not a scene"}});

  for (const char* name : {"cut.p3d", "nameless.p3d", "text.p3d", "missing.p3d"}) {
    SCOPED_TRACE(name);
    const auto container = LoadScene(name);
    EXPECT_EQ(container->GetLoadState(), TAssetLoadState::kFailed);
    EXPECT_TRUE(container->GetCameras().IsEmpty());
    EXPECT_TRUE(container->GetMeshes().IsEmpty());
    EXPECT_EQ(container->GetAsset("hull"), nullptr);
    EXPECT_EQ(manager_->FindAsset((std::string(name, std::strlen(name) - 4) + "<hull>").c_str()), nullptr);
  }
  EXPECT_NE(log_.Contents().find("cut.p3d"), std::string::npos);
  // An empty Collada document loads with nothing in it.
  WriteFileTree(files_.AssetsPath(""), {{"boat.dae", "<COLLADA/>"}});
  files_.ResetFileLayer();
  InitFileSystem();
  EXPECT_EQ(LoadScene("boat.dae")->GetLoadState(), TAssetLoadState::kLoaded);
}

TEST_F(ContainerFile, LoadsOnceWhenFirstAsked) {
  TSceneWriter one, two;
  one.AddMesh("hull", kTriangle, {0, 1, 2});
  two.AddMesh("hull", kTriangle, {0, 1, 2});
  two.AddMesh("keel", kTriangle, {0, 1, 2});
  UseScenes({{"boat.p3d", &one}});

  // A container not loaded yet loads when a list or a lookup is first asked for.
  const auto queued = TContainerFile::Get("boat.p3d", false);
  EXPECT_EQ(TContainerFile::Get("boat.p3d", false), queued);
  EXPECT_EQ(Items(queued->GetMeshes()).size(), 1u);
  auto direct = std::make_shared<TP3dFile>("boat.p3d");
  EXPECT_NE(direct->GetMesh("hull"), nullptr);

  // Once loaded it is not read again, though the file changed.
  UseScenes({{"boat.p3d", &two}});
  EXPECT_TRUE(direct->DoLoad());
  EXPECT_EQ(direct->GetMeshes().Size(), 1);
  // Loading it again on purpose starts from empty lists.
  direct->LoadNow();
  EXPECT_EQ(Items(direct->GetMeshes()).size(), 2u);

  // Without a file name nothing is tried and the state stays "not loaded".
  TP3dFile nameless("");
  EXPECT_FALSE(nameless.DoLoad());
  EXPECT_EQ(nameless.GetLoadState(), TAssetLoadState::kNotLoaded);
}

TEST_F(ContainerFile, ChildrenOfOneNameAreAllKept) {
  TSceneWriter scene;
  scene.AddCamera("m", TMat4());
  scene.AddMesh("m", kTriangle, {0, 1, 2});
  scene.AddMesh("m", kTriangle, {2, 1, 0});
  UseScenes({{"twins.p3d", &scene}});

  const auto container = AssetCast<TContainerFileImpl>(LoadScene("twins.p3d"));
  ASSERT_NE(container, nullptr);
  const auto meshes = Items(container->GetMeshes());
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(container->GetMesh("m"), meshes[0]);
  EXPECT_EQ(manager_->FindAsset("twins<m>"), meshes[1]);

  // Registering the children again takes the cameras too, each list in order, the last of a name
  // winning.
  container->RegisterChildren();
  EXPECT_EQ(manager_->FindAsset("twins<m>"), meshes[1]);
  manager_->UnregisterAsset("twins<m>");
  auto cameraOnly = std::make_shared<TP3dFile>("other.p3d");
  cameraOnly->AddCamera(TCameraImpl::Create("eye"));
  cameraOnly->SetLoadState(TAssetLoadState::kLoaded);
  cameraOnly->RegisterChildren();
  EXPECT_EQ(manager_->FindAsset("other<eye>"), cameraOnly->GetCamera("eye"));
}

TEST(SilhouetteBuffersTest, FreeingLeavesNoCapacity) {
  GetSilhouetteBuffers().facing.resize(75);
  GetSilhouetteBuffers().outline.resize(50);
  FreeSilhouetteBuffers();
  EXPECT_EQ(GetSilhouetteBuffers().facing.capacity(), 0u);
  EXPECT_EQ(GetSilhouetteBuffers().outline.capacity(), 0u);
}

}  // namespace
}  // namespace TS50
