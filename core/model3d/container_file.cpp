/*
 * Finds or makes the container for a scene-file name, loads it and looks up its children. Get
 * returns a cached container, or registers a new one and then loads or queues it. The list getters
 * first load an untried container, so even a lookup by name can wait for a whole file to be read.
 * TP3dFile::DoLoad decodes the record, lets the builders turn its entries into children and sets
 * the load state last.
 */
#include "core/model3d/container_file.h"

#include <string>

#include "core/base/asset_manager.h"
#include "core/base/asset_names.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/scene_record.h"
#include "core/graphics2d/animation.h"
#include "core/model3d/camera.h"
#include "core/model3d/child_asset.h"
#include "core/model3d/mesh.h"
#include "core/model3d/model.h"
#include "core/model3d/skeletal_animation.h"
#include "schema/p3dfile.pb.h"

namespace TS50 {
namespace {

// Cuts the text from the first occurrence of `mark` on.
void CutAt(TString* text, uint32_t mark) {
  const int position = text->Find(mark);
  if (position >= 0) *text = text->Substring(0, position);
}

void DropSuffix(TString* text, const char* suffix) {
  const TString ending(suffix);
  // The length test comes first so that the negative Substring, which counts from the end, never
  // reaches past the start of the text.
  if (text->Length() >= ending.Length() && text->Substring(-ending.Length()) == ending) {
    *text = text->Substring(0, text->Length() - ending.Length());
  }
}

void LoadOrQueue(TContainerFile& container, bool loadNow) {
  if (!loadNow) {
    container.Load(false);
  } else if (container.GetLoadState() == TAssetLoadState::kNotLoaded) {
    container.LoadNow();
  }
}

}  // namespace

std::shared_ptr<TContainerFile> TContainerFile::Get(const TString& name, bool loadNow) {
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets != nullptr) {
    // An asset of another type under this name fails the cast, and the code goes on as if nothing
    // were cached.
    if (auto cached = AssetCast<TContainerFile>(assets->FindAsset(name))) {
      if (loadNow && cached->GetLoadState() == TAssetLoadState::kNotLoaded) cached->LoadNow();
      return cached;
    }
  }
  std::shared_ptr<TContainerFile> container;
  // This is a search and not a suffix test because options may follow: "ships/boat.p3d?x=1" still
  // makes a TP3dFile. A name with both marks counts as ".p3d".
  if (name.Find(".p3d", kReverse) >= 0) {
    container = std::make_shared<TP3dFile>(name);
  } else if (name.Find(".dae", kReverse) >= 0) {
    container = std::make_shared<TDaeFile>(name);
  } else {
    if (assets == nullptr) return nullptr;
    // Already made and loaded (or queued) by the asset manager: nothing more to start.
    return AssetCast<TContainerFile>(assets->LoadAsset(name, loadNow, false));
  }
  // Registered before loading starts, so that a Get for the same name in the meantime finds this
  // container and does not make a second.
  if (assets != nullptr) assets->RegisterAsset(name, container, false);
  LoadOrQueue(*container, loadNow);
  return container;
}

namespace {

// The first match is returned, so of two children with one name the later is hidden here. Entries
// are dereferenced unchecked, so the lists must not hold null.
template <class Child>
std::shared_ptr<TAsset> FindByName(const TQmList<std::shared_ptr<Child>>& list, const TString& name) {
  for (const std::shared_ptr<Child>& child : list)
    if (child->GetName() == name) return child;
  return nullptr;
}

template <class Child>
void RegisterAll(const TString& baseName, const TQmList<std::shared_ptr<Child>>& list) {
  for (const std::shared_ptr<Child>& child : list) RegisterChildAsset(baseName, child->GetName(), child);
}

}  // namespace

std::shared_ptr<TAsset> TContainerFile::GetCamera(const TString& name) { return FindByName(GetCameras(), name); }
std::shared_ptr<TAsset> TContainerFile::GetMesh(const TString& name) { return FindByName(GetMeshes(), name); }
std::shared_ptr<TAsset> TContainerFile::GetModel(const TString& name) { return FindByName(GetModels(), name); }
std::shared_ptr<TAsset> TContainerFile::GetAnimation(const TString& name) {
  return FindByName(GetAnimations(), name);
}

// The order settles shared names: if a mesh and a model have the same one, this returns the mesh,
// and GetModel is needed for the model.
std::shared_ptr<TAsset> TContainerFile::GetAsset(const TString& name) {
  if (auto camera = GetCamera(name)) return camera;
  if (auto mesh = GetMesh(name)) return mesh;
  if (auto model = GetModel(name)) return model;
  return GetAnimation(name);
}

void TContainerFile::RegisterAssetKinds() {
  TAssetKind kind;
  // Passing false only queues the file; if it is still untried when findChild runs, the list
  // getters load it then.
  kind.create = [](const TString& name) -> std::shared_ptr<TAsset> { return Get(name, false); };
  kind.findChild = [](const std::shared_ptr<TAsset>& container, const TString& child) -> std::shared_ptr<TAsset> {
    auto file = AssetCast<TContainerFile>(container);
    return file ? file->GetAsset(child) : nullptr;
  };
  TAssetManager::RegisterKind("p3d", kind);
  TAssetManager::RegisterKind("dae", kind);
}

TString TContainerFileImpl::GetBaseName() const {
  TString base = GetFileName();
  // Options and child part go first, as they would hide the suffix. The suffix order matters too:
  // "a.p3d.dae" gives "a", but "a.dae.p3d" gives "a.dae".
  CutAt(&base, '?');
  CutAt(&base, '<');
  DropSuffix(&base, ".dae");
  DropSuffix(&base, ".p3d");
  return base;
}

const TCameraList& TContainerFileImpl::GetCameras() {
  LoadIfUntried();
  return cameras_;
}

const TMeshList& TContainerFileImpl::GetMeshes() {
  LoadIfUntried();
  return meshes_;
}

const TModelList& TContainerFileImpl::GetModels() {
  LoadIfUntried();
  return models_;
}

const TAnimationList& TContainerFileImpl::GetAnimations() {
  LoadIfUntried();
  return animations_;
}

void TContainerFileImpl::ClearChildren() {
  cameras_.Clear();
  meshes_.Clear();
  models_.Clear();
  animations_.Clear();
}

void TContainerFileImpl::RegisterChildren() {
  const TString base = GetBaseName();
  RegisterAll(base, cameras_);
  RegisterAll(base, meshes_);
  RegisterAll(base, models_);
  RegisterAll(base, animations_);
}

bool TP3dFile::DoLoad() {
  if (GetLoadState() != TAssetLoadState::kNotLoaded) return GetLoadState() == TAssetLoadState::kLoaded;
  if (GetFileName().IsEmpty()) return false;
  ClearChildren();
  std::string bytes;
  TsProtoBuf::P3dFile file;
  // The options belong to the asset name, not to the file.
  if (!ReadWholeFile(StripAssetOptions(GetFileName()), &bytes, kMaxWholeFileBytes) ||
      !DecodeSceneRecord(GetFileName(), bytes.data(), bytes.size(), file)) {
    SetLoadState(TAssetLoadState::kFailed);
    return false;
  }
  const TString base = GetBaseName();
  for (const auto& record : file.animations())
    if (auto animation = TSkeletalAnimation::CreateFromProto(base, record)) AddAnimation(std::move(animation));
  for (const auto& record : file.cameras())
    if (auto camera = TCameraImpl::CreateFromProto(base, record)) AddCamera(std::move(camera));
  for (const auto& record : file.meshes())
    if (auto mesh = TMeshImpl::CreateFromProto(base, record)) AddMesh(std::move(mesh));
  // Skins share the mesh list and follow the plain meshes, so a plain mesh wins a lookup when both
  // have the same name.
  for (const auto& record : file.skins())
    if (auto skin = TSkinMesh::CreateFromProto(base, record)) AddMesh(std::move(skin));
  for (const auto& record : file.models()) {
    std::shared_ptr<TModel> model = record.has_skeleton() ? TSkinnedModel::CreateFromProto(base, record)
                                                          : BuildModelFromProto(base, record);
    if (model) AddModel(std::move(model));
  }
  // Set only when the lists are full: while the state is "not loaded", the getters go through
  // LoadNow before they hand out a list.
  SetLoadState(TAssetLoadState::kLoaded);
  return true;
}

}  // namespace TS50
