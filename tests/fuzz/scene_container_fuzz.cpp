// A scene file loaded through its container as the asset loader loads it: read through the file layer,
// decoded, every record built and registered; then every model drawn on the software device, at rest
// and posed by every animation of the file, every child exported and looked up by name, and the
// children registered again.
#include <memory>
#include <vector>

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
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

namespace {

constexpr const char* kFileName = "fuzz.p3d";

class TSceneContainerFuzz : public TFuzzFixture<TSceneFixture> {
 public:
  void Run(const uint8_t* data, size_t size) {
    RegisterMemoryFile(kFileName, data, unsigned(size));
    {
      auto container = std::make_shared<TP3dFile>(kFileName);
      if (container->DoLoad()) Use(*container);
      Forget(*container);
    }
    manager_->Update();
    RegisterMemoryFile(kFileName, nullptr, 0);
    FinishInput();
  }

 private:
  void Use(TP3dFile& container) {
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
  // to input.
  void Forget(TP3dFile& container) {
    const TString base = container.GetBaseName();
    const auto forget = [&](const TString& name) { manager_->UnregisterAsset(ChildAssetName(base, name)); };
    for (const auto& child : container.GetAnimations()) forget(child->GetName());
    for (const auto& child : container.GetCameras()) forget(child->GetName());
    for (const auto& child : container.GetModels()) forget(child->GetName());
    for (const auto& child : container.GetMeshes()) {
      forget(child->GetName());
      if (const auto* skin = dynamic_cast<const TSkinMesh*>(child.get())) forget(skin->GetBindMesh()->GetName());
    }
  }
};

TSceneContainerFuzz* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fixture == nullptr) fixture = new TSceneContainerFuzz();
  fixture->Run(data, size);
  return 0;
}
