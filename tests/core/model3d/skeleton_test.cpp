// Skeletons: the bind pose, weighted posing from animation instances, scale on roots and children,
// parents that are no parent, and the record round trip.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/vectorlist.h"
#include "core/model3d/schema_conversions.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

class TStoppedClock : public TClock {
 public:
  int now = 0;
  int GetTime() const override { return now; }
};

TMat4 Translation(float x, float y, float z) {
  TMat4 m;
  m[0].w = x, m[1].w = y, m[2].w = z;
  return m;
}

TVec3 Origin(const TMat4& m) { return {m[0].w, m[1].w, m[2].w}; }

void ExpectMatrixNear(const TMat4& actual, const TMat4& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-5f) << r << "," << c;
}

// One key for every listed bone id: identity rotation, that translation and scale.
std::shared_ptr<TSkeletalAnimation> Pose(const std::vector<const char*>& bones, TVec3 translation, TVec3 scale) {
  std::vector<TAnimationChannel> channels;
  for (const char* bone : bones) channels.push_back({bone, {{0, 0, 0, 1}}, {translation}, {scale}});
  return std::make_shared<TSkeletalAnimation>("pose", channels, 1.0f);
}

class Skeleton : public testing::Test {
 protected:
  // A root at (1, 0, 0) turned a quarter about z, a child at (0, 2, 0) from it.
  TSkeleton MakeSkeleton() {
    TMat4 rootBind = QuatToMatrix({0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)});
    rootBind[0].w = 1.0f;
    return TSkeleton("body", {TBone("root", "r", -1, rootBind), TBone("arm", "a", 0, Translation(0, 2, 0))});
  }

  std::shared_ptr<T3dAnimationInstance> Play(std::shared_ptr<TAnimation> animation, float weight) {
    return std::make_shared<T3dAnimationInstance>(std::move(animation), clock_, weight);
  }

  std::shared_ptr<TStoppedClock> clock_ = std::make_shared<TStoppedClock>();
  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states_;
};

TEST_F(Skeleton, UnposedBonesShowTheBindPose) {
  TSkeleton skeleton = MakeSkeleton();
  // Quaternions give their rotation transposed (see quaternion.h): the root's quarter turn takes the
  // child's offset (0, 2, 0) to (2, 0, 0), so from the root at (1, 0, 0) the child sits at (3, 0, 0),
  // turned like the root.
  const TMat4 bindWorld(0, 1, 0, 3, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  ExpectMatrixNear(skeleton.GetBones()[1].world, bindWorld);

  // No states; then only a zero-weight instance that would move both bones.
  skeleton.ApplyAnimations(states_);
  skeleton.UpdateWorldMatrices();
  ExpectMatrixNear(skeleton.GetBones()[1].world, bindWorld);
  states_.PushBack(Play(Pose({"r", "a"}, {5, 5, 5}, {1, 1, 1}), 0.0f));
  skeleton.ApplyAnimations(states_);
  skeleton.UpdateWorldMatrices();
  EXPECT_FALSE(skeleton.GetBones()[0].IsPosed());
  ExpectMatrixNear(skeleton.GetBones()[1].world, bindWorld);
}

TEST_F(Skeleton, WeightsBlendTheInstancesThatAnimateABone) {
  TSkeleton skeleton = MakeSkeleton();
  states_.PushBack(Play(Pose({"r"}, {0, 0, 0}, {1, 1, 1}), 1.0f));
  states_.PushBack(Play(Pose({"r"}, {4, 0, 0}, {1, 1, 1}), 3.0f));
  // Animates no bone of this skeleton: its weight does not count.
  states_.PushBack(Play(Pose({"tail"}, {100, 0, 0}, {1, 1, 1}), 5.0f));
  skeleton.ApplyAnimations(states_);
  skeleton.UpdateWorldMatrices();
  EXPECT_EQ(skeleton.GetBones()[0].translation, TVec3(3, 0, 0));
  EXPECT_EQ(Origin(skeleton.GetBones()[0].world), TVec3(3, 0, 0));
  // The child, not animated, sits at its bind offset from the posed root.
  EXPECT_EQ(Origin(skeleton.GetBones()[1].world), TVec3(3, 2, 0));
}

TEST_F(Skeleton, ScaleReachesChildrenOnly) {
  TSkeleton skeleton = MakeSkeleton();
  states_.PushBack(Play(Pose({"r", "a"}, {0, 0, 0}, {2, 2, 2}), 1.0f));
  skeleton.ApplyAnimations(states_);
  skeleton.UpdateWorldMatrices();
  ExpectMatrixNear(skeleton.GetBones()[0].world, TMat4());
  TMat4 doubled;
  for (int i = 0; i < 3; ++i) doubled[i][i] = 2.0f;
  ExpectMatrixNear(skeleton.GetBones()[1].world, doubled);
}

TEST_F(Skeleton, InstancesPlayOnTheirClock) {
  TSkeleton skeleton = MakeSkeleton();
  TAnimationChannel moving{"r", {{0, 0, 0, 1}, {0, 0, 0, 1}}, {{0, 0, 0}, {2, 0, 0}}, {{1, 1, 1}, {1, 1, 1}}};
  states_.PushBack(Play(std::make_shared<TSkeletalAnimation>("move", std::vector{moving}, 2.0f), 1.0f));
  clock_->now = 500;  // 0.5 s of 2 s over two keys: key 0 and 1 half mixed
  skeleton.ApplyAnimations(states_);
  EXPECT_NEAR(skeleton.GetBones()[0].translation.x, 1.0f, 1e-6f);
}

TEST_F(Skeleton, BonesWithoutAValidParentAreRootsAndStayPut) {
  TLogCapture log;
  // Bone 0 names itself (a record without a parent index reads 0), bone 1 a bone past the array. Followed,
  // bone 0 would combine with its own previous world at each update and drift further every frame, and
  // bone 1 would read past the bones: both are roots instead, and stay where their binds put them.
  TSkeleton skeleton("body", {TBone("self", "s", 0, Translation(1, 0, 0)), TBone("lost", "l", 7, Translation(0, 1, 0)),
                              TBone("child", "c", 0, Translation(0, 0, 1))});
  EXPECT_TRUE(log.Mentions("TSkeleton : body treats as roots the bones whose parent is themselves or no bone (2)"));
  EXPECT_EQ(skeleton.GetBones()[0].parentIndex, -1);
  EXPECT_EQ(skeleton.GetBones()[1].parentIndex, -1);
  for (int update = 0; update < 4; ++update) {
    skeleton.ApplyAnimations(states_);
    skeleton.UpdateWorldMatrices();
  }
  EXPECT_EQ(Origin(skeleton.GetBones()[0].world), TVec3(1, 0, 0));
  EXPECT_EQ(Origin(skeleton.GetBones()[1].world), TVec3(0, 1, 0));
  EXPECT_EQ(Origin(skeleton.GetBones()[2].world), TVec3(1, 0, 1));
}

TEST_F(Skeleton, ARecordWithoutParentIndexMakesBoneZeroARoot) {
  TLogCapture log;
  TsProtoBuf::Skeleton record;
  record.set_name("rig");
  TsProtoBuf::Skeleton::Bone* bone = record.add_bones();
  bone->set_name("hip");
  bone->set_id("h");
  Vec3ToProto({1, 0, 0}, *bone->mutable_translation());
  Vec4ToProto({0, 0, 0, 1}, *bone->mutable_rotation()->mutable_xyzw());
  const auto skeleton = TSkeleton::CreateFromProto("unused", record);
  EXPECT_EQ(skeleton->GetBones()[0].parentIndex, -1);
  EXPECT_TRUE(log.Mentions("TSkeleton : rig treats as roots the bones whose parent is themselves or no bone (1)"));
  for (int update = 0; update < 3; ++update) skeleton->UpdateWorldMatrices();
  EXPECT_EQ(Origin(skeleton->GetBones()[0].world), TVec3(1, 0, 0));
}

TEST_F(Skeleton, AParentLaterInTheArrayLagsOneWalk) {
  TSkeleton skeleton("body", {TBone("child", "c", 1, Translation(0, 1, 0)), TBone("root", "r", -1, Translation(5, 0, 0))});
  EXPECT_EQ(Origin(skeleton.GetBones()[0].world), TVec3(0, 1, 0));
  skeleton.UpdateWorldMatrices();
  EXPECT_EQ(Origin(skeleton.GetBones()[0].world), TVec3(5, 1, 0));
}

TEST_F(Skeleton, ExportAndReadBack) {
  TSkeleton skeleton = MakeSkeleton();
  // A scaled bind matrix is written as its rotation.
  TMat4 scaled = QuatToMatrix({0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)});
  for (int r = 0; r < 3; ++r) scaled[r] = TVec4(TVec3(scaled[r]) * 2.0f, 0.0f);
  scaled[1].w = 3.0f;
  skeleton.GetBones().push_back(TBone("hand", "h", 1, scaled));

  TsProtoBuf::Skeleton written;
  TSkeleton(skeleton.GetName(), skeleton.GetBones()).ExportToProto(written);
  EXPECT_FALSE(written.bones(1).has_parent_index());  // 0 is the default and not written
  TsProtoBuf::Skeleton read;
  ASSERT_TRUE(read.ParseFromString(written.SerializeAsString()));
  const std::shared_ptr<TSkeleton> back = TSkeleton::CreateFromProto("unused", read);

  EXPECT_EQ(back->GetName(), TString("body"));
  ASSERT_EQ(back->GetBones().size(), 3u);
  TMat4 rotationOnly = QuatToMatrix({0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)});
  rotationOnly[1].w = 3.0f;
  const TMat4 expectedBinds[] = {skeleton.GetBones()[0].bind, skeleton.GetBones()[1].bind, rotationOnly};
  for (int i = 0; i < 3; ++i) {
    const TBone& bone = back->GetBones()[i];
    EXPECT_EQ(bone.name, skeleton.GetBones()[i].name);
    EXPECT_EQ(bone.id, skeleton.GetBones()[i].id);
    EXPECT_EQ(bone.parentIndex, skeleton.GetBones()[i].parentIndex);
    ExpectMatrixNear(bone.bind, expectedBinds[i]);
  }
  // Built from the file, every world matrix is the product of the binds along its chain: the hand's
  // quarter turn about y, then the arm's (the root's) about z; the hand's offset (0, 3, 0) turns to
  // (3, 0, 0) from the arm at (3, 0, 0).
  ExpectMatrixNear(back->GetBones()[2].world, TMat4(0, 1, 0, 6, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1));
  EXPECT_EQ(back->FindBoneByName("hand"), 2);
  EXPECT_EQ(back->FindBoneById("a"), 1);
  EXPECT_EQ(back->FindBoneById("hand"), -1);
}

}  // namespace
}  // namespace TS50
