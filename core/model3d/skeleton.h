// Skeletons: bones with a bind pose, posed each draw from weighted animation instances. Bone matrices
// are column-vector ones (M times (x, y, z, 1), translation in column 3).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/qmlist.h"
#include "core/base/string.h"
#include "core/graphics2d/animation_instance.h"
#include "core/model3d/quaternion.h"
#include "schema/skeleton.pb.h"

namespace TS50 {

class TMesh;

// An animation played with a blend weight; 0 switches it off. Its owner makes it and sets the weight.
class T3dAnimationInstance : public TAnimationInstance {
 public:
  T3dAnimationInstance(std::shared_ptr<TAnimation> animation, std::shared_ptr<TClock> clock, float weight)
      : TAnimationInstance(std::move(animation), std::move(clock)), weight_(weight) {}

  float GetWeight() const { return weight_; }
  void SetWeight(float weight) { weight_ = weight; }

 private:
  float weight_;
};

using T3dAnimationStates = TQmList<std::shared_ptr<T3dAnimationInstance>>;

class TBone {
 public:
  // Unposed, world = identity.
  TBone(const TString& name, const TString& id, int32_t parentIndex, const TMat4& bind);
  virtual ~TBone() = default;
  TBone(const TBone&) = default;
  TBone& operator=(const TBone&) = default;

  void ResetPose();
  bool IsPosed() const { return translation.x != kUnposedValue; }
  // world = parent.world times the local matrix (the posed one, else bind); a posed root is not scaled.
  void UpdateWorldMatrix(const TBone* parent);
  // The bind pose only, never the current one.
  void ExportToProto(TsProtoBuf::Skeleton::Bone& message) const;

  TMat4 world;
  TQuat rotation;
  TVec3 translation;
  TVec3 scale;
  TMat4 bind;
  TString name;  // what skins refer to
  TString id;    // what animation channels and attachments refer to
  int32_t parentIndex;
};

// A bone from its record: bind = rotation then translation, no scale. An absent parent index reads 0.
TBone BuildBoneFromProto(const TsProtoBuf::Skeleton::Bone& message);

class TSkeleton : public std::enable_shared_from_this<TSkeleton> {
 public:
  // A parent index that is the bone's own or lies outside the array makes the bone a root (one logged
  // line per skeleton). A parent later in the array is kept: the walk then reads its previous world.
  TSkeleton(const TString& name, std::vector<TBone> bones);
  TSkeleton(const TSkeleton&) = default;
  virtual ~TSkeleton() = default;

  // The base name is not used: skeletons are not assets.
  static std::shared_ptr<TSkeleton> CreateFromProto(const TString& baseName, const TsProtoBuf::Skeleton& message);
  void ExportToProto(TsProtoBuf::Skeleton& message) const;

  // Advances every weighted instance, then poses each bone from the weighted mean of the instances that
  // animate it; a bone none animates becomes unposed (its bind pose).
  void ApplyAnimations(const T3dAnimationStates& states);
  // In array order.
  void UpdateWorldMatrices();
  // One mesh of a skinned draw, with the renderer's current world matrix W: a skin mesh is skinned
  // against this skeleton first; a mesh attached to a bone id the skeleton holds draws under that
  // bone's world matrix (turned to row vectors) times W, and W is set back after. Any other attach
  // bone id draws under W.
  void DrawSkinMesh(TMesh& mesh, const TString& attachBoneId);

  const TString& GetName() const { return name_; }
  std::vector<TBone>& GetBones() { return bones_; }
  const std::vector<TBone>& GetBones() const { return bones_; }
  // Index by name / by id (the later bone when two share one); -1 when none.
  int FindBoneByName(const TString& name) const;
  int FindBoneById(const TString& id) const;

 private:
  TString name_;
  std::vector<TBone> bones_;
  std::map<TString, int> nameMap_;
  std::map<TString, int> idMap_;
};

}  // namespace TS50
