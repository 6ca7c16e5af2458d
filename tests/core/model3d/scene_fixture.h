// Scene files over real files: the renderer on the software device, an asset manager with its loader
// thread and the texture and scene-file kinds registered, and a sandboxed assets folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/model3d/container_file.h"
#include "tests/core/render/texture_test_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scene_writer.h"

namespace TS50 {

class TSceneFixture : public TTextureFixture {
 protected:
  void SetUp() override {
    TTextureFixture::SetUp();
    TContainerFile::RegisterAssetKinds();
  }

  void TearDown() override {
    TAssetManager::UnregisterKind("p3d");
    TAssetManager::UnregisterKind("dae");
    TTextureFixture::TearDown();
  }

  // The scene files (relative path -> writer) in the assets folder, indexed afresh.
  void UseScenes(const std::map<std::string, const TSceneWriter*>& scenes) {
    std::map<std::string, std::string> files;
    for (const auto& [path, writer] : scenes) files[path] = writer->Bytes();
    UseFiles(files);
  }

  // The container of a scene file, loaded now.
  std::shared_ptr<TContainerFile> LoadScene(const std::string& name) {
    auto container = TContainerFile::Get(name.c_str(), true);
    EXPECT_NE(container, nullptr) << name;
    return container;
  }

  TLogCapture log_;
};

}  // namespace TS50
