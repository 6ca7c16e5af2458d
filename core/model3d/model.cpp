/*
 * Builds models from scene records, draws their mesh lists and writes them back to records. The
 * builders look up meshes already registered under the same base name, gather them into a list,
 * and register the finished model for later lookup. Drawing sets the caller's world matrix for the
 * length of the list, then gives each element's effect to the renderer before its mesh is drawn. A
 * skinned model puts a pose step in front of this and hands each mesh to its skeleton instead.
 */
#include "core/model3d/model.h"

#include "core/base/asset_manager.h"
#include "core/base/scene_record.h"
#include "core/model3d/child_asset.h"
#include "core/model3d/mesh.h"
#include "core/model3d/schema_conversions.h"
#include "core/render/effect.h"
#include "core/render/renderer.h"
#include "schema/effect.pb.h"

namespace TS50 {
namespace {

// Sets the renderer's world matrix for a scope and restores the one before it, whatever the meshes
// drawn in between did to it.
class TWorldMatrixScope {
 public:
  // The old matrix has to be copied before SetWorldMatrix replaces it, since the destructor has no
  // other source for it.
  TWorldMatrixScope(TRenderer& renderer, const TMat4& world) : renderer_(renderer) {
    renderer_.CopyWorldMatrix(&saved_);
    renderer_.SetWorldMatrix(world);
  }
  ~TWorldMatrixScope() { renderer_.SetWorldMatrix(saved_); }
  TWorldMatrixScope(const TWorldMatrixScope&) = delete;
  TWorldMatrixScope& operator=(const TWorldMatrixScope&) = delete;

 private:
  TRenderer& renderer_;
  TMat4 saved_;
};

}  // namespace

// Both meshes are dereferenced unchecked, so an element with an empty mesh must not enter a sorted
// list.
bool TModel::TMeshDataOrder::operator()(const TModelMeshData& a, const TModelMeshData& b) const {
  return a.mesh->GetName() < b.mesh->GetName();
}

bool TModel::IsKindOf(TClassId id) const {
  if (id == ClassId() || id == TAsset::ClassId()) return true;
  const std::shared_ptr<TAsset> impl = GetImpl();
  return impl && impl->IsKindOf(id);
}

TModelImpl::TModelImpl(const TString& name, const TMeshDataList& meshData, const TMat4& transform)
    : TModel(name), transform_(transform) {
  // The elements are copied but their mesh and effect pointers are shared, so a later change to
  // the caller's list does not reach this model, while a change to a mesh does.
  meshData_.Append(meshData);
}

const TMat4& TModelImpl::GetTransform() {
  LoadIfUntried();
  return transform_;
}

TModel::TMeshDataList& TModelImpl::GetMeshDataList() {
  LoadIfUntried();
  return meshData_;
}

TModel::TModelMeshData* TModelImpl::FindMeshData(const TString& meshName) {
  // The result points into the model's own list, so edits through it change the model, and it is
  // good only while that element stays in the list.
  for (TModelMeshData& element : GetMeshDataList())
    if (element.mesh->GetName() == meshName) return &element;
  return nullptr;
}

void TModelImpl::Draw(const TMeshDataList& list, const T3dAnimationStates& /*states*/, const TMat4& world) {
  LoadIfUntried();
  TRenderer& renderer = *TRenderer::GetInstance();
  TWorldMatrixScope scope(renderer, world);
  for (const TModelMeshData& element : list) {
    renderer.SetEffect(element.effect);
    element.mesh->Draw();
  }
}

void TModelImpl::ExportToProto(TsProtoBuf::Model& message) {
  message.set_name(GetName().CStr());
  Mat4ToProto(GetTransform(), *message.mutable_transform());
  for (const TModelMeshData& element : GetMeshDataList()) {
    TsProtoBuf::Model::MeshData& record = *message.add_meshes();
    record.set_mesh(element.mesh->GetName().CStr());
    record.set_flag(element.flag);
    record.set_attach_bone(element.attachBone.CStr());
    // The effect record is created only when there is an effect, so has_effect() stays false
    // otherwise and BuildMeshDataList leaves the effect empty on reading.
    if (element.effect) element.effect->SaveToProto(*record.mutable_effect());
  }
}

TSkinnedModel::TSkinnedModel(const TString& name, const std::shared_ptr<TSkeleton>& skeleton,
                             const TMeshDataList& meshData, const TMat4& transform)
    : TModelImpl(name, meshData, transform),
      skeleton_(skeleton ? std::make_shared<TSkeleton>(*skeleton) : nullptr) {
  SetLoadState(TAssetLoadState::kLoaded);
}

std::shared_ptr<TSkinnedModel> TSkinnedModel::CreateFromProto(const TString& baseName,
                                                              const TsProtoBuf::Model& message) {
  if (!message.has_skeleton()) return nullptr;
  const std::shared_ptr<TSkeleton> skeleton = TSkeleton::CreateFromProto(baseName, message.skeleton());
  TMeshDataLinkList meshData;
  BuildMeshDataList(meshData, baseName, message);
  TMat4 transform;
  Mat4FromProto(message.transform(), transform);
  const TString name = RecordText(message.name());
  auto model = std::make_shared<TSkinnedModel>(name, skeleton, meshData, transform);
  RegisterChildAsset(baseName, name, model);
  return model;
}

void TSkinnedModel::Draw(const TMeshDataList& list, const T3dAnimationStates& states, const TMat4& world) {
  if (!skeleton_) {
    TModelImpl::Draw(list, states, world);
    return;
  }
  LoadIfUntried();
  // The order matters: the animations set the pose, the world matrices are derived from it, and
  // the meshes drawn below are skinned against those matrices.
  skeleton_->ApplyAnimations(states);
  skeleton_->UpdateWorldMatrices();
  TRenderer& renderer = *TRenderer::GetInstance();
  TWorldMatrixScope scope(renderer, world);
  for (const TModelMeshData& element : list) {
    renderer.SetEffect(element.effect);
    skeleton_->DrawSkinMesh(*element.mesh, element.attachBone);
  }
}

TMat4 TSkinnedModel::GetRootTransform() {
  LoadIfUntried();
  // The bone check comes before front(), which must not be called on an empty list.
  if (!skeleton_ || skeleton_->GetBones().empty()) return TMat4();
  return skeleton_->GetBones().front().world;
}

void TSkinnedModel::ExportToProto(TsProtoBuf::Model& message) {
  // mutable_skeleton() would create the record even for a model without a skeleton, and
  // has_skeleton() decides on reading whether CreateFromProto accepts the record.
  if (skeleton_) skeleton_->ExportToProto(*message.mutable_skeleton());
  TModelImpl::ExportToProto(message);
}

std::shared_ptr<TMesh> FindMeshAsset(const TString& baseName, const TString& meshName) {
  TAssetManager* assets = TAssetManager::GetInstance();
  if (assets == nullptr) return nullptr;
  return AssetCast<TMesh>(assets->FindAsset(ChildAssetName(baseName, meshName)));
}

void BuildMeshDataList(TModel::TMeshDataList& list, const TString& baseName, const TsProtoBuf::Model& message) {
  for (const TsProtoBuf::Model::MeshData& record : message.meshes()) {
    std::shared_ptr<TMesh> mesh = FindMeshAsset(baseName, RecordText(record.mesh()));
    // Dropping unresolved names here keeps every element's mesh non-null, which the draw and
    // export loops rely on. Meshes must therefore be registered before their model is built.
    if (!mesh) continue;
    TModel::TModelMeshData element(std::move(mesh));
    if (record.has_effect()) element.effect = TEffect::CreateFromProto(baseName, record.effect());
    element.flag = record.flag();
    list.PushBack(element);
  }
}

std::shared_ptr<TModel> BuildModelFromProto(const TString& baseName, const TsProtoBuf::Model& message) {
  TModel::TMeshDataLinkList meshData;
  BuildMeshDataList(meshData, baseName, message);
  TMat4 transform;
  Mat4FromProto(message.transform(), transform);
  const TString name = RecordText(message.name());
  auto model = std::make_shared<TModelImpl>(name, meshData, transform);
  // The TModelImpl constructor does not set the load state, and DoLoad only reports whether it is
  // already loaded. Without this line the first accessor would try a load that cannot succeed.
  model->SetLoadState(TAssetLoadState::kLoaded);
  RegisterChildAsset(baseName, name, model);
  return model;
}

}  // namespace TS50
