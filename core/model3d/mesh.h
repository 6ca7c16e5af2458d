// Meshes: one indexed vertex set with a primitive type (the renderer's numbering), drawn with the
// caller's world matrix and effect. TSkinMesh wraps a bind-pose mesh and skins a copy of its vertices
// on the CPU against a posed skeleton.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/asset.h"
#include "core/base/math/mat4.h"
#include "core/base/string.h"
#include "core/render/vertex_array.h"
#include "schema/mesh.pb.h"
#include "schema/skin.pb.h"

namespace TS50 {

class TSkeleton;

class TMesh : public TAsset {
 public:
  explicit TMesh(const TString& name) : name_(name) {}

  static TClassId ClassId() { return reinterpret_cast<TClassId>(&TMesh::ClassId); }
  const char* GetClassName() const override { return "TMesh"; }
  // Its own and TAsset's ids; otherwise whatever GetImpl's object answers.
  bool IsKindOf(TClassId id) const override;
  // Its own and TAsset's ids only.
  bool IsOfType(TClassId id) const override { return id == ClassId() || id == TAsset::ClassId(); }

  virtual std::shared_ptr<TAsset> GetImpl() const { return nullptr; }
  virtual void Draw() = 0;
  virtual const uint16_t* GetIndices() const = 0;
  virtual int GetIndexCount() const = 0;
  // The vertex array of the mesh's format; null for the other format.
  virtual const TNormalVertex* GetVertices32() = 0;
  virtual const TColorVertex* GetVertices24() = 0;
  virtual int GetVertexCount() const = 0;
  virtual void ExportToProto(TsProtoBuf::Mesh& /*message*/) const {}

  const TString& GetName() const { return name_; }

 private:
  TString name_;
};

class TMeshImpl : public TMesh {
 public:
  // Created loaded. The normal-vertex form generates the normals its vertices lack.
  TMeshImpl(const TString& name, std::vector<TColorVertex> vertices, std::vector<uint16_t> indices, int primitiveType);
  TMeshImpl(const TString& name, std::vector<TNormalVertex> vertices, std::vector<uint16_t> indices, int primitiveType);

  // Registered as "base<name>". Empty (nothing registered) for a mesh without vertices, of an unknown
  // vertex type, or with an index at or beyond its vertex count; the last two are logged. Indices
  // keep their low 16 bits.
  static std::shared_ptr<TMeshImpl> CreateFromProto(const TString& baseName, const TsProtoBuf::Mesh& message);

  bool DoLoad() override { return GetLoadState() == TAssetLoadState::kLoaded; }
  // An empty index list draws nothing.
  void Draw() override;
  const uint16_t* GetIndices() const override { return indices_.data(); }
  int GetIndexCount() const override { return static_cast<int>(indices_.size()); }
  const TNormalVertex* GetVertices32() override { return vertices32_.empty() ? nullptr : vertices32_.data(); }
  const TColorVertex* GetVertices24() override { return vertices24_.empty() ? nullptr : vertices24_.data(); }
  int GetVertexCount() const override { return vertexCount_; }
  void ExportToProto(TsProtoBuf::Mesh& message) const override;

  int GetPrimitiveType() const { return primitiveType_; }
  bool HasNormalVertices() const { return !vertices32_.empty(); }
  const std::vector<TNormalVertex>& GetNormalVertices() const { return vertices32_; }
  const std::vector<TColorVertex>& GetColorVertices() const { return vertices24_; }
  // Draws these vertices (of this mesh's format and count) with this mesh's indices.
  void DrawVertices(const TVertexArray& vertices) const;

 private:
  // Triangle primitives only: a vertex whose normal is (0, 0, 0) gets the normalised sum of its
  // triangles' face normals; odd strip triangles count with their winding turned back, as culling
  // reads them. Triangles with an index beyond the vertices are skipped.
  void GenerateNormals();

  int primitiveType_;
  std::vector<TNormalVertex> vertices32_;
  std::vector<TColorVertex> vertices24_;
  std::vector<uint16_t> indices_;
  int vertexCount_;
};

// Up to four (bone, weight) pairs; they end at the first weight 0.
struct TSkinInfluence {
  static constexpr int kMaxBones = 4;
  static constexpr uint16_t kNoBone = 0xFFFF;
  uint16_t bone[kMaxBones] = {kNoBone, kNoBone, kNoBone, kNoBone};
  float weight[kMaxBones] = {1.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(TSkinInfluence) == 24);

struct TSkinPaletteEntry {
  TMat4 inverseBind;
  TMat4 skin;    // bone world times inverse bind
  TMat4 normal;  // transposed inverse of skin
};

class TSkinMesh : public TMesh {
 public:
  // One palette entry per inverse bind matrix. The influences are evened to one per bind vertex (the
  // missing ones fresh, logged). bindMesh must not be null.
  TSkinMesh(const TString& name, std::shared_ptr<TMeshImpl> bindMesh, std::vector<TSkinInfluence> influences,
            const std::vector<TMat4>& inverseBinds, std::vector<TString> boneNames);

  static TClassId ClassId() { return reinterpret_cast<TClassId>(&TSkinMesh::ClassId); }
  const char* GetClassName() const override { return "TSkinMesh"; }
  bool IsKindOf(TClassId id) const override { return id == ClassId() || TMesh::IsKindOf(id); }
  bool IsOfType(TClassId id) const override { return IsKindOf(id); }

  // Registered as "base<name>" (its bind mesh under its own name). Empty, logged, when the bind mesh
  // is not built. At most four (bone, weight) pairs per record, and no more than both lists hold.
  static std::shared_ptr<TSkinMesh> CreateFromProto(const TString& baseName, const TsProtoBuf::Skin& message);

  bool DoLoad() override { return GetLoadState() == TAssetLoadState::kLoaded; }
  // The skinned vertices once there are any, else the bind mesh.
  void Draw() override;
  const uint16_t* GetIndices() const override { return bindMesh_->GetIndices(); }
  int GetIndexCount() const override { return bindMesh_->GetIndexCount(); }
  const TNormalVertex* GetVertices32() override;
  const TColorVertex* GetVertices24() override;
  int GetVertexCount() const override { return bindMesh_->GetVertexCount(); }
  // A skin exports its own record; the mesh record stays reachable beside it.
  using TMesh::ExportToProto;
  void ExportToProto(TsProtoBuf::Skin& message) const;

  // Poses the skinned copy from the skeleton's world matrices.
  void Skin(const TSkeleton& skeleton);
  void AllocateSkinnedVertices();
  // Skin bones the skeleton lacks, palette entries without a bone name and influences beyond the
  // palette use the identity.
  void UpdatePalette(const TSkeleton& skeleton);
  void SkinVertex32(int index);
  void SkinVertex24(int index);

  const std::shared_ptr<TMeshImpl>& GetBindMesh() const { return bindMesh_; }
  const std::vector<TSkinInfluence>& GetInfluences() const { return influences_; }
  const std::vector<TSkinPaletteEntry>& GetPalette() const { return palette_; }

 private:
  // The skeleton's bone for each skin bone name (-1: none), with the bone names it was made from.
  struct TBoneIndexEntry {
    std::vector<TString> skeletonBoneNames;
    std::vector<int> boneIndices;
  };
  const TSkinPaletteEntry* PaletteEntry(uint16_t bone) const {
    return bone < palette_.size() ? &palette_[bone] : nullptr;
  }

  std::shared_ptr<TMeshImpl> bindMesh_;
  std::vector<TSkinInfluence> influences_;
  std::vector<TNormalVertex> skinnedVertices32_;
  std::vector<TColorVertex> skinnedVertices24_;
  std::vector<TSkinPaletteEntry> palette_;
  std::map<TString, TBoneIndexEntry> boneIndexCache_;
  std::vector<TString> boneNames_;
};

}  // namespace TS50
