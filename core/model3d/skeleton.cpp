/*
 * Blends animation samples into bone poses and chains them into world matrices for drawing.
 * ApplyAnimations changes only the poses, so UpdateWorldMatrices has to run after it and before
 * DrawSkinMesh, which reads the world matrices as they stand. A bone without a pose carries a
 * marker value and falls back to its bind matrix. Bones refer to parents by array index, so their
 * order must not change after construction.
 */
#include "core/model3d/skeleton.h"

#include "core/base/log.h"
#include "core/model3d/mesh.h"
#include "core/model3d/schema_conversions.h"
#include "core/model3d/skeletal_animation.h"
#include "core/render/renderer.h"

namespace TS50 {

TBone::TBone(const TString& name, const TString& id, int32_t parentIndex, const TMat4& bind)
    : bind(bind), name(name), id(id), parentIndex(parentIndex) {
  ResetPose();
}

void TBone::ResetPose() {
  // All components take the marker, but IsPosed tests translation.x alone, so a pose must always
  // write the translation.
  rotation = TQuat(kUnposedValue, kUnposedValue, kUnposedValue, kUnposedValue);
  translation = TVec3(kUnposedValue, kUnposedValue, kUnposedValue);
  scale = translation;
}

void TBone::UpdateWorldMatrix(const TBone* parent) {
  TMat4 local = bind;
  // A pose replaces the bind matrix; it is not applied on top of it.
  if (IsPosed()) {
    local = QuatToMatrix(rotation);
    if (parent != nullptr) {
      for (int r = 0; r < 3; ++r) {
        // Multiplying column by column scales along the bone's own axes before the rotation. The
        // translation is written afterwards and so stays unscaled.
        local[r].x *= scale.x;
        local[r].y *= scale.y;
        local[r].z *= scale.z;
      }
    }
    local[0].w = translation.x;
    local[1].w = translation.y;
    local[2].w = translation.z;
  }
  // Column-vector order: the local matrix acts first, then the parent's. The parent's world must
  // already be current, which holds when parents come earlier in the array.
  world = parent != nullptr ? parent->world * local : local;
}

void TBone::ExportToProto(TsProtoBuf::Skeleton::Bone& message) const {
  message.set_name(name.CStr());
  message.set_id(id.CStr());
  // Index 0 can be left out because an absent field reads back as 0. A root's -1 has to be
  // written, or it would return as a child of bone 0.
  if (parentIndex != 0) message.set_parent_index(parentIndex);
  Vec3ToProto(TVec3(bind[0].w, bind[1].w, bind[2].w), *message.mutable_translation());
  Vec4ToProto(QuatFromMatrix(bind), *message.mutable_rotation()->mutable_xyzw());
}

TBone BuildBoneFromProto(const TsProtoBuf::Skeleton::Bone& message) {
  TQuat rotation;
  TVec3 translation;
  Vec4FromProto(message.rotation().xyzw(), rotation);
  Vec3FromProto(message.translation(), translation);
  TMat4 bind = QuatToMatrix(rotation);
  bind[0].w = translation.x;
  bind[1].w = translation.y;
  bind[2].w = translation.z;
  return TBone(message.name().c_str(), message.id().c_str(), message.parent_index(), bind);
}

TSkeleton::TSkeleton(const TString& name, std::vector<TBone> bones) : name_(name), bones_(std::move(bones)) {
  const int count = static_cast<int>(bones_.size());
  int madeRoots = 0;
  for (int i = 0; i < count; ++i) {
    TBone& bone = bones_[i];
    // Its own parent would combine with its own previous world at every update and drift; an index
    // outside the array has no bone to read.
    const int parent = bone.parentIndex;
    // -1 already means root and is not counted as a correction.
    if (parent == i || parent < -1 || parent >= count) {
      bone.parentIndex = -1;
      ++madeRoots;
    }
    nameMap_[bone.name] = i;
    idMap_[bone.id] = i;
  }
  if (madeRoots > 0)
    DebugLog(TString::Format("TSkeleton : %s treats as roots the bones whose parent is themselves or no bone (%d)",
                             name_, madeRoots));
  // Gives every bone a usable world matrix before any animation is applied.
  UpdateWorldMatrices();
}

std::shared_ptr<TSkeleton> TSkeleton::CreateFromProto(const TString& /*baseName*/, const TsProtoBuf::Skeleton& message) {
  std::vector<TBone> bones;
  bones.reserve(message.bones_size());
  for (const TsProtoBuf::Skeleton::Bone& bone : message.bones()) bones.push_back(BuildBoneFromProto(bone));
  return std::make_shared<TSkeleton>(message.name().c_str(), std::move(bones));
}

void TSkeleton::ExportToProto(TsProtoBuf::Skeleton& message) const {
  message.set_name(name_.CStr());
  for (const TBone& bone : bones_) bone.ExportToProto(*message.add_bones());
}

int TSkeleton::FindBoneByName(const TString& name) const {
  const auto found = nameMap_.find(name);
  return found == nameMap_.end() ? -1 : found->second;
}

int TSkeleton::FindBoneById(const TString& id) const {
  const auto found = idMap_.find(id);
  return found == idMap_.end() ? -1 : found->second;
}

void TSkeleton::UpdateWorldMatrices() {
  for (TBone& bone : bones_) bone.UpdateWorldMatrix(bone.parentIndex == -1 ? nullptr : &bones_[bone.parentIndex]);
}

void TSkeleton::ApplyAnimations(const T3dAnimationStates& states) {
  // Kept apart from the bone loop so that each instance advances once per call and every bone
  // samples the same play time.
  for (const std::shared_ptr<T3dAnimationInstance>& state : states)
    if (state && state->GetAnimation() && state->GetWeight() != 0.0f) state->Update();

  for (TBone& bone : bones_) {
    TQuat q;
    TVec3 t, s;
    float total = 0.0f;
    for (const std::shared_ptr<T3dAnimationInstance>& state : states) {
      if (!state || state->GetWeight() == 0.0f) continue;
      const std::shared_ptr<T3dAnimation> animation = T3dAnimation::Cast(state->GetAnimation());
      if (!animation) continue;
      const float weight = state->GetWeight();
      TQuat r;
      TVec3 u, v;
      if (animation->Evaluate(bone.id, state->GetPlayTime(), r, u, v)) {
        // Weights are summed per bone, counting only instances that animate it. Weights 0.6 and
        // 0.2 with x translations 10 and 2 give 6.4 / 0.8 = 8; a bone only the first one animates
        // gets 6 / 0.6 = 10.
        total += weight;
        q += weight * r;
        t += weight * u;
        s += weight * v;
      }
    }
    // Zero when nothing animates the bone, and also when weights of opposite sign cancel; both
    // would otherwise divide by zero.
    if (total != 0.0f) {
      // Normalizing takes the place of dividing by the total, as a rotation needs unit length.
      bone.rotation = q.Normalize();
      bone.translation = t / total;
      bone.scale = s / total;
    } else {
      bone.ResetPose();
    }
  }
}

void TSkeleton::DrawSkinMesh(TMesh& mesh, const TString& attachBoneId) {
  TRenderer& renderer = *TRenderer::GetInstance();
  const int bone = attachBoneId.IsEmpty() ? -1 : FindBoneById(attachBoneId);
  TMat4 modelWorld;
  if (bone >= 0) {
    renderer.CopyWorldMatrix(&modelWorld);
    // The renderer uses row vectors, so the bone matrix is transposed and stands on the left, to
    // act before the model's world matrix.
    renderer.SetWorldMatrix(bones_[bone].world.Transposed() * modelWorld);
  }
  // The class itself, not IsKindOf: a mesh standing for a skin through GetImpl is not one.
  if (auto* skin = dynamic_cast<TSkinMesh*>(&mesh)) skin->Skin(*this);
  mesh.Draw();
  // Without this the next mesh would be drawn under this bone as well.
  if (bone >= 0) renderer.SetWorldMatrix(modelWorld);
}

}  // namespace TS50
