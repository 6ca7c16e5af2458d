// A scene container loaded from the input as the asset loader loads it: read through the file layer,
// every child built and registered; then every model drawn on the software device at rest and posed by
// every animation, every child exported and looked up by name, and the children registered again.
// Shared by the scene-file and Collada targets.
#pragma once

#include <memory>
#include <set>

#include "core/base/file_index.h"
#include "core/base/vectorlist.h"
#include "core/graphics2d/animation.h"
#include "core/model3d/camera.h"
#include "core/model3d/child_asset.h"
#include "core/model3d/container_file.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/skeletal_animation.h"
#include "tests/core/model3d/scene_fixture.h"
#include "tests/fuzz/fuzz_fixture.h"

namespace TS50 {

template <class TContainer>
class TContainerFuzz : public TFuzzFixture<TSceneFixture> {
 public:
  explicit TContainerFuzz(const char* fileName) : fileName_(fileName) {}

  void Run(const uint8_t* data, size_t size) {
    RegisterMemoryFile(fileName_, data, unsigned(size));
    {
      // A failed load keeps what it built before failing (a Collada document does), so use it anyway.
      auto container = std::make_shared<TContainer>(fileName_);
      container->DoLoad();
      Use(*container);
      Forget(*container);
    }
    manager_->Update();
    RegisterMemoryFile(fileName_, nullptr, 0);
    FinishInput();
  }

 private:
  void Use(TContainer& container) {
    TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
    const auto clock = TClock::Create();
    for (const auto& animation : container.GetAnimations()) {
      states.PushBack(std::make_shared<T3dAnimationInstance>(animation, clock, 1.0f));
      container.GetAsset(animation->GetName());
    }
    const TQmVectorList<std::shared_ptr<T3dAnimationInstance>> atRest;
    for (const auto& model : container.GetModels()) {
      if (renderer_->BeginDraw()) {
        if (renderer_->Begin3d()) {
          model->Draw(model->GetMeshDataList(), atRest, TMat4());
          model->Draw(model->GetMeshDataList(), states, model->GetTransform());
          renderer_->End3d();
        }
        renderer_->EndDraw(false);
      }
      model->GetRootTransform();
      for (const auto& element : model->GetMeshDataList()) model->FindMeshData(element.mesh->GetName());
      TsProtoBuf::Model exported;
      model->ExportToProto(exported);
      container.GetAsset(model->GetName());
    }
    for (const auto& camera : container.GetCameras()) {
      TsProtoBuf::Camera exported;
      camera->ExportToProto(exported);
      container.GetAsset(camera->GetName());
    }
    for (const auto& mesh : container.GetMeshes()) container.GetAsset(mesh->GetName());
    container.RegisterChildren();
  }

  // Takes every name the load registered out of the cache, so that the cache does not grow from input
  // to input: the children's sub-asset names, a skin's bind mesh, and the mesh ids a reader registers
  // plainly (made free with "_").
  void Forget(TContainer& container) {
    const TString base = container.GetBaseName();
    const auto forget = [&](const TString& name) { manager_->UnregisterAsset(ChildAssetName(base, name)); };
    for (const auto& child : container.GetAnimations()) forget(child->GetName());
    for (const auto& child : container.GetCameras()) forget(child->GetName());
    for (const auto& child : container.GetModels()) forget(child->GetName());
    std::set<const TAsset*> meshes;
    std::set<TString> ids;
    for (const auto& child : container.GetMeshes()) {
      forget(child->GetName());
      if (const auto* skin = dynamic_cast<const TSkinMesh*>(child.get())) forget(skin->GetBindMesh()->GetName());
      meshes.insert(child.get());
      ids.insert(child->GetName());
    }
    for (TString name : ids) {
      for (auto held = manager_->FindAsset(name); held && meshes.count(held.get()) != 0;
           name += "_", held = manager_->FindAsset(name)) {
        manager_->UnregisterAsset(name);
      }
    }
  }

  const char* fileName_;
};

}  // namespace TS50
