// Models: named assets that draw a list of meshes, each with its own effect, under a world matrix. A
// skinned model also owns a skeleton, posed from weighted animation instances before each draw, against
// which it skins its skin meshes; it can attach plain meshes to single bones.
#pragma once

#include <memory>

#include "core/base/asset.h"
#include "core/base/linklist.h"
#include "core/base/math/mat4.h"
#include "core/base/string.h"
#include "core/model3d/skeleton.h"
#include "schema/model.pb.h"

namespace TS50 {

class TEffect;
class TMesh;

class TModel : public TAsset {
 public:
  // One mesh of a model, held by value in the model's list.
  struct TModelMeshData {
    // Not attached, no effect, flag set.
    explicit TModelMeshData(std::shared_ptr<TMesh> mesh) : mesh(std::move(mesh)) {}

    std::shared_ptr<TMesh> mesh;  // never empty
    TString attachBone;           // a bone id; empty for none
    std::shared_ptr<TEffect> effect;
    bool flag = true;  // carried to and from the scene file; nothing reads it
  };
  // The order Sort gives a mesh-data list: by mesh name.
  struct TMeshDataOrder {
    bool operator()(const TModelMeshData& a, const TModelMeshData& b) const;
  };
  using TMeshDataList = TQmList<TModelMeshData>;
  using TMeshDataLinkList = TQmLinkList<TModelMeshData, TMeshDataOrder>;

  explicit TModel(const TString& name) : name_(name) {}

  static TClassId ClassId() { return reinterpret_cast<TClassId>(&TModel::ClassId); }
  const char* GetClassName() const override { return "TModel"; }
  // Its own and TAsset's ids; otherwise whatever GetImpl's object answers.
  bool IsKindOf(TClassId id) const override;
  // Its own and TAsset's ids only.
  bool IsOfType(TClassId id) const override { return id == ClassId() || id == TAsset::ClassId(); }
  bool DoLoad() override = 0;

  virtual std::shared_ptr<TAsset> GetImpl() const { return nullptr; }
  // The accessors and Draw load the model first when it has not been tried yet.
  virtual const TMat4& GetTransform() = 0;
  // Draws the meshes of list (this model's own or any other) under world, a row-vector matrix as the
  // renderer takes it; the renderer's world matrix is restored afterwards. Skinned models pose their
  // skeleton from states first. Call it inside the renderer's 3D block.
  virtual void Draw(const TMeshDataList& list, const T3dAnimationStates& states, const TMat4& world) = 0;
  virtual TMat4 GetRootTransform() { return TMat4(); }
  virtual TMeshDataList& GetMeshDataList() = 0;
  // The first element whose mesh has that (plain) name; null when none.
  virtual TModelMeshData* FindMeshData(const TString& meshName) = 0;
  virtual void ExportToProto(TsProtoBuf::Model& message) = 0;

  // The plain name, without the container's prefix.
  const TString& GetName() const { return name_; }

 protected:
  void LoadIfUntried() {
    if (GetLoadState() == TAssetLoadState::kNotLoaded) LoadNow();
  }

 private:
  TString name_;
};

class TModelImpl : public TModel {
 public:
  // Copies the list's elements and the transform; the load state is left to the caller.
  TModelImpl(const TString& name, const TMeshDataList& meshData, const TMat4& transform);
  TS50_ASSET_KIND(TModelImpl, TModel)

  bool DoLoad() override { return GetLoadState() == TAssetLoadState::kLoaded; }
  const TMat4& GetTransform() override;
  // The states are not used.
  void Draw(const TMeshDataList& list, const T3dAnimationStates& states, const TMat4& world) override;
  TMeshDataList& GetMeshDataList() override;
  TModelMeshData* FindMeshData(const TString& meshName) override;
  // Name, transform, then one MeshData per element (attach bone written even when empty).
  void ExportToProto(TsProtoBuf::Model& message) override;

 private:
  TMeshDataLinkList meshData_;
  TMat4 transform_;
};

class TSkinnedModel : public TModelImpl {
 public:
  // Keeps its own copy of the skeleton (none when skeleton is null). Created loaded.
  TSkinnedModel(const TString& name, const std::shared_ptr<TSkeleton>& skeleton, const TMeshDataList& meshData,
                const TMat4& transform);
  TS50_ASSET_KIND(TSkinnedModel, TModelImpl)

  // Built from a Model record with a skeleton and registered as "base<name>"; empty when the record has
  // no skeleton.
  static std::shared_ptr<TSkinnedModel> CreateFromProto(const TString& baseName, const TsProtoBuf::Model& message);

  // Without a skeleton exactly TModelImpl's draw. Otherwise poses the skeleton from states (an empty
  // list gives the bind pose) and draws each mesh through TSkeleton::DrawSkinMesh.
  void Draw(const TMeshDataList& list, const T3dAnimationStates& states, const TMat4& world) override;
  // The world matrix of the skeleton's first bone (its root) as the last pose left it; the identity
  // without a skeleton or bones.
  TMat4 GetRootTransform() override;
  // The skeleton first, then as TModelImpl.
  void ExportToProto(TsProtoBuf::Model& message) override;

  const std::shared_ptr<TSkeleton>& GetSkeleton() const { return skeleton_; }

 private:
  std::shared_ptr<TSkeleton> skeleton_;
};

// The mesh registered as "base<meshName>" (skin meshes included), from the cache only; empty when none.
std::shared_ptr<TMesh> FindMeshAsset(const TString& baseName, const TString& meshName);
// Appends one element per MeshData record whose mesh FindMeshAsset finds (the others are dropped), with
// the record's effect and flag; attach bones are not read.
void BuildMeshDataList(TModel::TMeshDataList& list, const TString& baseName, const TsProtoBuf::Model& message);
// The builder for a Model record without a skeleton: a static model (TModelImpl), loaded and registered
// as "base<name>" like the others, so that it does not vanish from a load that reports success.
std::shared_ptr<TModel> BuildModelFromProto(const TString& baseName, const TsProtoBuf::Model& message);

}  // namespace TS50
