/*
 * Builds meshes and skins from scene records, poses skinned vertices on the CPU and passes the
 * result to the renderer. A TMeshImpl holds its vertices in one of two layouts, with or without
 * normals, plus the indices. A TSkinMesh keeps such a mesh as its unchanged bind pose and writes
 * posed vertices into a copy, which it draws with the bind mesh's indices. Skin has to run after
 * the skeleton's world matrices change and before Draw, or the earlier pose is drawn.
 */
#include "core/model3d/mesh.h"

#include <algorithm>

#include "core/base/log.h"
#include "core/model3d/child_asset.h"
#include "core/model3d/schema_conversions.h"
#include "core/model3d/skeleton.h"
#include "core/render/render_types.h"
#include "core/render/renderer.h"

namespace TS50 {

// A mesh answers to its implementation's class as well as its own. Without an implementation, ids
// other than the mesh and asset classes give false.
bool TMesh::IsKindOf(TClassId id) const {
  if (id == ClassId() || id == TAsset::ClassId()) return true;
  const std::shared_ptr<TAsset> impl = GetImpl();
  return impl && impl->IsKindOf(id);
}

// The count is read from the member because the parameter has already been moved from. Members
// initialise in declaration order, so vertices24_ must stay declared before vertexCount_.
TMeshImpl::TMeshImpl(const TString& name, std::vector<TColorVertex> vertices, std::vector<uint16_t> indices,
                     int primitiveType)
    : TMesh(name),
      primitiveType_(primitiveType),
      vertices24_(std::move(vertices)),
      indices_(std::move(indices)),
      vertexCount_(static_cast<int>(vertices24_.size())) {
  SetLoadState(TAssetLoadState::kLoaded);
}

TMeshImpl::TMeshImpl(const TString& name, std::vector<TNormalVertex> vertices, std::vector<uint16_t> indices,
                     int primitiveType)
    : TMesh(name),
      primitiveType_(primitiveType),
      vertices32_(std::move(vertices)),
      indices_(std::move(indices)),
      vertexCount_(static_cast<int>(vertices32_.size())) {
  // Needs the vertices, indices and primitive type in place, so it runs in the body, before the
  // mesh is marked as loaded.
  GenerateNormals();
  SetLoadState(TAssetLoadState::kLoaded);
}

namespace {

TVec3 Position(const TNormalVertex& v) { return {v.x, v.y, v.z}; }
TVec3 Normal(const TNormalVertex& v) { return {v.nx, v.ny, v.nz}; }
void SetNormal(TNormalVertex& v, const TVec3& n) {
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
}

}  // namespace

// Gives a smooth normal to the vertices whose normal is zero and leaves the others as they are.
// Each triangle adds its face normal to its corners, and the sums are then brought to unit length.
// Points and lines have no faces, so they are left alone.
void TMeshImpl::GenerateNormals() {
  if (primitiveType_ != kTriangleList && primitiveType_ != kTriangleStrip && primitiveType_ != kTriangleFan) return;
  std::vector<bool> hadNormal(vertices32_.size());
  for (size_t i = 0; i < vertices32_.size(); ++i) hadNormal[i] = !(Normal(vertices32_[i]) == TVec3());
  if (std::all_of(hadNormal.begin(), hadNormal.end(), [](bool had) { return had; })) return;

  std::vector<TVec3> sums(vertices32_.size());
  const int n = GetIndexCount();
  // Seven indices make two list triangles, with one index left over, but five strip or fan
  // triangles. Below three indices there are none, which also keeps n - 2 from going negative. For
  // strip triangle k = 1 the corners come from index positions 2, 1 and 3.
  const int triangles = n < 3 ? 0 : (primitiveType_ == kTriangleList ? n / 3 : n - 2);
  for (int k = 0; k < triangles; ++k) {
    int corner[3];
    if (primitiveType_ == kTriangleList) {
      corner[0] = indices_[3 * k], corner[1] = indices_[3 * k + 1], corner[2] = indices_[3 * k + 2];
    } else if (primitiveType_ == kTriangleStrip) {
      // Odd strip triangles are wound the other way round.
      corner[0] = indices_[k + (k & 1)], corner[1] = indices_[k + 1 - (k & 1)], corner[2] = indices_[k + 2];
    } else {
      // Every fan triangle shares the first index.
      corner[0] = indices_[0], corner[1] = indices_[k + 1], corner[2] = indices_[k + 2];
    }
    // The constructors accept indices unchecked, so a triangle that points past the vertices is
    // skipped here before anything is read.
    if (std::any_of(corner, corner + 3, [&](int c) { return c >= vertexCount_; })) continue;
    const TVec3 a = Position(vertices32_[corner[0]]);
    // The cross product is left at its full length, twice the triangle's area, so large faces
    // count for more in the sum than small ones.
    const TVec3 face = Cross(Position(vertices32_[corner[1]]) - a, Position(vertices32_[corner[2]]) - a);
    for (int c : corner)
      if (!hadNormal[c]) sums[c] += face;
  }
  // A vertex that no triangle uses, or whose faces cancel out, keeps its zero normal, as a zero
  // sum has no direction to normalise.
  for (size_t i = 0; i < vertices32_.size(); ++i)
    if (!hadNormal[i] && !(sums[i] == TVec3())) SetNormal(vertices32_[i], sums[i].Normalize());
}

// Returns null for a record without vertices, with an index out of range or with an unknown vertex
// type. Only a finished mesh reaches the registration at the end, so a failed one leaves nothing
// behind.
std::shared_ptr<TMeshImpl> TMeshImpl::CreateFromProto(const TString& baseName, const TsProtoBuf::Mesh& message) {
  const TString name = message.name().c_str();
  const int primitiveType = PrimitiveTypeFromProto(message.primitive());
  std::vector<uint16_t> indices(message.indices().begin(), message.indices().end());  // low 16 bits
  const int vertexCount = message.vertices_size();
  if (vertexCount == 0) return nullptr;
  for (uint16_t index : indices) {
    // One bad index rejects the whole mesh. With 4 vertices the highest valid index is 3, so an
    // index of 4 already fails.
    if (index >= vertexCount) {
      DebugLog(TString::Format("TMeshImpl : Mesh %s has index %d beyond its %d vertices; it is not built", name,
                               static_cast<int>(index), vertexCount));
      return nullptr;
    }
  }

  std::shared_ptr<TMeshImpl> mesh;
  const int vertexType = message.vertex_type();
  if (vertexType == TsProtoBuf::kVertexPositionNormalUv) {
    std::vector<TNormalVertex> vertices(vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
      const TsProtoBuf::Vertex& record = message.vertices(i);
      TVec3 position, normal;
      TVec2 uv;
      Vec3FromProto(record.position(), position);
      Vec3FromProto(record.normal(), normal);
      Vec2FromProto(record.uv(), uv);
      vertices[i] = {position.x, position.y, position.z, normal.x, normal.y, normal.z, uv.x, uv.y};
    }
    // This constructor also fills in normals that the record left at zero.
    mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), std::move(indices), primitiveType);
  } else if (vertexType == TsProtoBuf::kVertexPositionColorUv) {
    std::vector<TColorVertex> vertices(vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
      const TsProtoBuf::Vertex& record = message.vertices(i);
      TVec3 position;
      TVec2 uv;
      TColor32 color;
      Vec3FromProto(record.position(), position);
      Color32FromProto(record.color(), color);
      Vec2FromProto(record.uv(), uv);
      vertices[i] = {position.x, position.y, position.z, color.argb, uv.x, uv.y};
    }
    mesh = std::make_shared<TMeshImpl>(name, std::move(vertices), std::move(indices), primitiveType);
  } else {
    DebugLog(TString::Format("TMeshImpl : Attempt to create a mesh with unknown vertex type %d", vertexType));
    return nullptr;
  }
  RegisterChildAsset(baseName, name, mesh);
  return mesh;
}

// The vertices come from the caller so that a skin can draw its posed copy with these indices.
// They must be as many as the mesh's own, since the indices were made for that count. A mesh
// without indices draws nothing.
void TMeshImpl::DrawVertices(const TVertexArray& vertices) const {
  if (indices_.empty()) return;
  TRenderer::GetInstance()->DrawIndexedVertices(primitiveType_, vertices, indices_.data(), GetIndexCount());
}

void TMeshImpl::Draw() {
  DrawVertices(HasNormalVertices() ? TVertexArray::FromNormalVertices(vertices32_.data(), vertexCount_)
                                   : TVertexArray::FromColorVertices(vertices24_.data(), vertexCount_));
}

// Each constructor fills just one of the two vertex lists, so one of the loops below has nothing
// to write. Generated normals are saved like any others and count as given when the record is
// loaded again.
void TMeshImpl::ExportToProto(TsProtoBuf::Mesh& message) const {
  message.set_name(GetName().CStr());
  message.set_primitive(static_cast<TsProtoBuf::PrimitiveType>(PrimitiveTypeToProto(primitiveType_)));
  for (uint16_t index : indices_) message.add_indices(index);
  for (const TNormalVertex& v : vertices32_) {
    TsProtoBuf::Vertex* record = message.add_vertices();
    Vec3ToProto(Position(v), *record->mutable_position());
    Vec3ToProto(Normal(v), *record->mutable_normal());
    Vec2ToProto(TVec2(v.u, v.v), *record->mutable_uv());
  }
  for (const TColorVertex& v : vertices24_) {
    TsProtoBuf::Vertex* record = message.add_vertices();
    Vec3ToProto(TVec3(v.x, v.y, v.z), *record->mutable_position());
    Color32ToProto(TColor32(v.color), *record->mutable_color());
    Vec2ToProto(TVec2(v.u, v.v), *record->mutable_uv());
  }
  message.set_vertex_type(HasNormalVertices() ? TsProtoBuf::kVertexPositionNormalUv : TsProtoBuf::kVertexPositionColorUv);
}

// The bind mesh must not be null, as its vertex count is read at once. Each inverse bind matrix
// makes one palette entry, and boneNames_ runs parallel to the palette: name i tells which bone
// drives entry i.
TSkinMesh::TSkinMesh(const TString& name, std::shared_ptr<TMeshImpl> bindMesh, std::vector<TSkinInfluence> influences,
                     const std::vector<TMat4>& inverseBinds, std::vector<TString> boneNames)
    : TMesh(name), bindMesh_(std::move(bindMesh)), influences_(std::move(influences)), boneNames_(std::move(boneNames)) {
  const size_t vertexCount = static_cast<size_t>(bindMesh_->GetVertexCount());
  if (influences_.size() < vertexCount)
    DebugLog(TString::Format("TSkinMesh : Skin %s has %d influence records for %d vertices; the rest follow no bone",
                             name, static_cast<int>(influences_.size()), static_cast<int>(vertexCount)));
  // Makes the list match the vertices, since skinning indexes it by vertex number. For 12
  // vertices, 10 records grow by two and 15 are cut to 12.
  influences_.resize(vertexCount);
  palette_.resize(inverseBinds.size());
  for (size_t i = 0; i < inverseBinds.size(); ++i) palette_[i].inverseBind = inverseBinds[i];
  SetLoadState(TAssetLoadState::kLoaded);
}

// The bind mesh is built first, through its own factory, which registers it under its own name.
// Without it there is no skin and null is returned.
std::shared_ptr<TSkinMesh> TSkinMesh::CreateFromProto(const TString& baseName, const TsProtoBuf::Skin& message) {
  const TString name = message.name().c_str();
  std::shared_ptr<TMeshImpl> bindMesh = TMeshImpl::CreateFromProto(baseName, message.bind_mesh());
  if (!bindMesh) {
    DebugLog(TString::Format("TSkinMesh : Skin %s has no usable bind mesh; it is not built", name));
    return nullptr;
  }
  std::vector<TSkinInfluence> influences(message.influences_size());
  bool trimmed = false;
  for (int v = 0; v < message.influences_size(); ++v) {
    const TsProtoBuf::Skin::VertexSkinData& record = message.influences(v);
    // Five bones with three weights give three pairs, and six of each give four; both cases set
    // the trimmed flag, which leads to one log line for the whole skin.
    const int pairs = std::min({record.bones_size(), record.weights_size(), TSkinInfluence::kMaxBones});
    trimmed |= pairs != record.bones_size() || pairs != record.weights_size();
    for (int k = 0; k < pairs; ++k) {
      influences[v].bone[k] = static_cast<uint16_t>(record.bones(k));
      influences[v].weight[k] = record.weights(k);
    }
  }
  if (trimmed)
    DebugLog(TString::Format("TSkinMesh : Skin %s keeps at most four bone and weight pairs per vertex, and only "
                             "whole pairs", name));
  std::vector<TString> boneNames;
  for (const std::string& boneName : message.bone_names()) boneNames.emplace_back(boneName.c_str());
  std::vector<TMat4> inverseBinds(message.inverse_bind_size());
  for (int i = 0; i < message.inverse_bind_size(); ++i) Mat4FromProto(message.inverse_bind(i), inverseBinds[i]);
  auto skin = std::make_shared<TSkinMesh>(name, std::move(bindMesh), std::move(influences), inverseBinds,
                                          std::move(boneNames));
  RegisterChildAsset(baseName, name, skin);
  return skin;
}

// Makes the copy if needed, so callers get the bind pose even before the first Skin. The result is
// null when the mesh uses the other layout. Skin later writes into this same array.
const TNormalVertex* TSkinMesh::GetVertices32() {
  AllocateSkinnedVertices();
  return skinnedVertices32_.empty() ? nullptr : skinnedVertices32_.data();
}

const TColorVertex* TSkinMesh::GetVertices24() {
  AllocateSkinnedVertices();
  return skinnedVertices24_.empty() ? nullptr : skinnedVertices24_.data();
}

// Copies the bind vertices once, on first need. The copy also supplies the texture coordinates and
// colours, which skinning never writes.
void TSkinMesh::AllocateSkinnedVertices() {
  if (!skinnedVertices32_.empty() || !skinnedVertices24_.empty()) return;
  if (bindMesh_->HasNormalVertices())
    skinnedVertices32_ = bindMesh_->GetNormalVertices();
  else
    skinnedVertices24_ = bindMesh_->GetColorVertices();
}

// The copy and the palette must be ready before the vertex loop. Each vertex is computed afresh
// from the bind mesh, so calling this every frame does not pile one pose on another.
void TSkinMesh::Skin(const TSkeleton& skeleton) {
  AllocateSkinnedVertices();
  UpdatePalette(skeleton);
  const int count = GetVertexCount();
  for (int v = 0; v < count; ++v) {
    if (!skinnedVertices32_.empty())
      SkinVertex32(v);
    else
      SkinVertex24(v);
  }
}

// Computes each palette entry's matrices for the skeleton's current pose. Looking bones up by name
// is done once per skeleton name and cached; the matrices are recomputed on every call.
void TSkinMesh::UpdatePalette(const TSkeleton& skeleton) {
  const std::vector<TBone>& bones = skeleton.GetBones();
  TBoneIndexEntry& entry = boneIndexCache_[skeleton.GetName()];
  // The sizes are compared first because std::equal reads as many cached names as there are bones.
  // A new cache entry is empty, so it fails this test for any skeleton with bones and gets filled
  // below.
  const bool sameBones = entry.skeletonBoneNames.size() == bones.size() &&
                         std::equal(bones.begin(), bones.end(), entry.skeletonBoneNames.begin(),
                                    [](const TBone& bone, const TString& name) { return bone.name == name; });
  if (!sameBones) {
    // Another skeleton of the same name: its bones may lie elsewhere.
    entry.skeletonBoneNames.clear();
    for (const TBone& bone : bones) entry.skeletonBoneNames.push_back(bone.name);
    entry.boneIndices.clear();
    for (const TString& boneName : boneNames_) entry.boneIndices.push_back(skeleton.FindBoneByName(boneName));
  }
  for (size_t i = 0; i < palette_.size(); ++i) {
    TSkinPaletteEntry& p = palette_[i];
    // A palette entry without a bone name gets -1 and is treated like one whose bone was not
    // found: its vertices stay in the bind pose.
    const int b = i < entry.boneIndices.size() ? entry.boneIndices[i] : -1;
    if (b < 0 || b >= static_cast<int>(bones.size())) {
      p.skin = TMat4();
      p.normal = TMat4();
      continue;
    }
    // The right-hand matrix acts first: it takes the vertex into the bone's space, and the bone's
    // world matrix then places it. For a bone bound at x = 2 and now at x = 5, a vertex at x = 3
    // goes to 1 and then to 6.
    p.skin = bones[b].world * p.inverseBind;
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling: where
    // the skin matrix doubles x, this one halves it.
    p.normal = p.skin.Inverse().Transposed();
  }
}

namespace {

// Stands in where an influence names a bone number that has no palette entry.
const TMat4 kIdentity;

}  // namespace

// Blends the vertex as each of its bones would move it, by weight. Weights 0.75 and 0.25 with
// results at x = 4 and x = 8 give 3 + 2 = 5. The weights are used as they come, so they should add
// up to 1.
void TSkinMesh::SkinVertex32(int index) {
  const TNormalVertex& bind = bindMesh_->GetNormalVertices()[index];
  const TSkinInfluence& influence = influences_[index];
  TVec3 position, normal;
  // The first zero weight ends the list, so used pairs have to stand at the front.
  for (int k = 0; k < TSkinInfluence::kMaxBones && influence.weight[k] != 0.0f; ++k) {
    const float w = influence.weight[k];
    const TSkinPaletteEntry* p = PaletteEntry(influence.bone[k]);
    position += w * ((p ? p->skin : kIdentity) * Position(bind));
    // The normal matrix of an affine skin matrix has no translation column, so this turns only.
    TVec3 turned = (p ? p->normal : kIdentity) * Normal(bind);
    // Normalised before weighting, so that scaling in a bone does not change its share of the
    // blend.
    normal += w * turned.Normalize();
  }
  TNormalVertex& out = skinnedVertices32_[index];
  out.x = position.x, out.y = position.y, out.z = position.z;
  SetNormal(out, normal.Normalize());
}

// The same blend for vertices without normals, so only the position is written.
void TSkinMesh::SkinVertex24(int index) {
  const TColorVertex& bind = bindMesh_->GetColorVertices()[index];
  const TSkinInfluence& influence = influences_[index];
  TVec3 position;
  for (int k = 0; k < TSkinInfluence::kMaxBones && influence.weight[k] != 0.0f; ++k) {
    const TSkinPaletteEntry* p = PaletteEntry(influence.bone[k]);
    position += influence.weight[k] * ((p ? p->skin : kIdentity) * TVec3(bind.x, bind.y, bind.z));
  }
  TColorVertex& out = skinnedVertices24_[index];
  out.x = position.x, out.y = position.y, out.z = position.z;
}

// Until Skin or a vertex getter has made the copy, the bind mesh draws its own vertices.
void TSkinMesh::Draw() {
  if (!skinnedVertices32_.empty())
    bindMesh_->DrawVertices(TVertexArray::FromNormalVertices(skinnedVertices32_.data(), GetVertexCount()));
  else if (!skinnedVertices24_.empty())
    bindMesh_->DrawVertices(TVertexArray::FromColorVertices(skinnedVertices24_.data(), GetVertexCount()));
  else
    bindMesh_->Draw();
}

// Writes one influence record per vertex, even an empty one, because records are matched to
// vertices by position. The pairs stop at the first zero weight, as in skinning.
void TSkinMesh::ExportToProto(TsProtoBuf::Skin& message) const {
  message.set_name(GetName().CStr());
  for (const TSkinInfluence& influence : influences_) {
    TsProtoBuf::Skin::VertexSkinData* record = message.add_influences();
    for (int k = 0; k < TSkinInfluence::kMaxBones && influence.weight[k] != 0.0f; ++k) {
      record->add_bones(influence.bone[k]);
      record->add_weights(influence.weight[k]);
    }
  }
  bindMesh_->ExportToProto(*message.mutable_bind_mesh());
  for (const TString& boneName : boneNames_) message.add_bone_names(boneName.CStr());
  // The inverse binds live on only in the palette, so they are taken from there, in the order that
  // matches the bone names.
  for (const TSkinPaletteEntry& entry : palette_) Mat4ToProto(entry.inverseBind, *message.add_inverse_bind());
}

}  // namespace TS50
