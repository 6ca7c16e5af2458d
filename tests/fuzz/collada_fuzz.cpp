// A Collada document loaded through its container as the asset loader loads it: read through the file
// layer, parsed behind the nesting guard, walked by the reader, every child registered; then every
// model drawn on the software device at rest and posed by every animation of the document, and every
// child looked up by name.
#include <memory>
#include <set>

#include "core/base/file_index.h"
#include "core/base/vectorlist.h"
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

constexpr const char* kFileName = "fuzz.dae";

class TColladaFuzz : public TFuzzFixture<TSceneFixture> {
 public:
  void Run(const uint8_t* data, size_t size) {
    RegisterMemoryFile(kFileName, data, unsigned(size));
    {
      auto container = std::make_shared<TDaeFile>(kFileName);
      container->DoLoad();
      Use(*container);
      Forget(*container);
    }
    manager_->Update();
    RegisterMemoryFile(kFileName, nullptr, 0);
    FinishInput();
  }

 private:
  void Use(TDaeFile& container) {
    TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
    const auto clock = TClock::Create();
    for (const auto& animation : container.GetAnimations()) {
      states.PushBack(std::make_shared<T3dAnimationInstance>(animation, clock, 1.0f));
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
      container.GetAsset(model->GetName());
    }
    for (const auto& mesh : container.GetMeshes()) container.GetAsset(mesh->GetName());
  }

  // Takes every name the load registered out of the cache (the reader's own mesh names, made free
  // with "_", and the children's sub-asset names), so that the cache does not grow from input to input.
  void Forget(TDaeFile& container) {
    const TString base = container.GetBaseName();
    const auto forget = [&](const TString& name) { manager_->UnregisterAsset(ChildAssetName(base, name)); };
    for (const auto& child : container.GetAnimations()) forget(child->GetName());
    for (const auto& child : container.GetModels()) forget(child->GetName());
    std::set<const TAsset*> meshes;
    std::set<TString> ids;
    for (const auto& child : container.GetMeshes()) {
      forget(child->GetName());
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
};

TColladaFuzz* fixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fixture == nullptr) fixture = new TColladaFuzz();
  fixture->Run(data, size);
  return 0;
}
