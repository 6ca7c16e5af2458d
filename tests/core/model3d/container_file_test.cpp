// Scene-file containers as the asset manager makes them.
#include <gtest/gtest.h>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/model3d/container_file.h"
#include "core/model3d/silhouette_buffers.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

TEST(ContainerFileTest, BaseNamesDropOptionsChildAndSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"ships/boat.p3d", "ships/boat"}, {"ships/boat.p3d?x=1", "ships/boat"}, {"a.p3d?opt", "a"},
      {"ships/boat.dae", "ships/boat"}, {"boat.DAE", "boat.DAE"},           {"ships/boat<hull>", "ships/boat"},
      {"odd.p3d.dae", "odd"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(TP3dFile(name).GetBaseName(), base) << name;
}

TEST(ContainerFileTest, ContainersAreCachedByName) {
  TLogCapture log;
  TFileSystemSandbox files;
  WriteFileTree(files.AssetsPath(""), {{"ships/boat.p3d", "scene"}, {"ships/boat.dae", "<COLLADA/>"}});
  InitFileSystem();
  TAssetManager assets;
  assets.Update();
  TContainerFile::RegisterAssetKinds();

  auto scene = TContainerFile::Get("ships/boat.p3d", true);
  ASSERT_TRUE(scene);
  EXPECT_STREQ(scene->GetClassName(), "TP3dFile");
  EXPECT_TRUE(scene->IsKindOf(TContainerFileImpl::ClassId()));
  EXPECT_EQ(scene->GetLoadState(), TAssetLoadState::kFailed);
  EXPECT_EQ(TContainerFile::Get("ships/boat.p3d", false), scene);
  const auto document = TContainerFile::Get("ships/boat.dae", true);
  EXPECT_STREQ(document->GetClassName(), "TDaeFile");
  EXPECT_EQ(document->GetLoadState(), TAssetLoadState::kLoaded);  // an empty document holds nothing
  // A child part asks the container, which failed and holds no children.
  EXPECT_FALSE(assets.LoadAsset("ships/boat.p3d<hull>", true, true));
  TAssetManager::UnregisterKind("p3d");
  TAssetManager::UnregisterKind("dae");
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
