// The objects of a scene file built from its records and used as a draw would use them: animations
// evaluated, skeletons posed, every skin skinned against every skeleton, outlines of every mesh.
#include "core/base/scene_record.h"
#include "core/base/vectorlist.h"
#include "core/model3d/mesh.h"
#include "core/model3d/silhouette.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"
#include "schema/p3dfile.pb.h"
#include "tests/fuzz/fuzz_seeds.h"

using namespace TS50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TsProtoBuf::P3dFile file;
  // Bytes that do not decode end the run here, so everything below works on a record that was
  // accepted.
  if (!DecodeSceneRecord("fuzz.p3d", data, size, file)) return 0;

  TQmVectorList<std::shared_ptr<T3dAnimationInstance>> states;
  const auto clock = TClock::Create();
  for (const auto& record : file.animations()) {
    const auto animation = TSkeletalAnimation::CreateFromProto("fuzz", record);
    for (const TAnimationChannel& channel : animation->GetChannels()) {
      TQuat rotation;
      TVec3 translation, scale;
      // A negative time, an ordinary one and one far too large for an integer frame number, so
      // that the key search is tried off both ends.
      for (float time : {-1.0f, 0.3f, 1e30f}) animation->Evaluate(channel.boneId, time, rotation, translation, scale);
    }
    states.PushBack(std::make_shared<T3dAnimationInstance>(animation, clock, 1.0f));
  }
  // The skeletons are kept until the end because the skins below are paired with all of them.
  std::vector<std::shared_ptr<TSkeleton>> skeletons;
  for (const auto& model : file.models()) {
    if (!model.has_skeleton()) continue;
    skeletons.push_back(TSkeleton::CreateFromProto("fuzz", model.skeleton()));
    // Every skeleton gets the animations of the whole file, including those with channels for
    // bones it lacks. The pose is applied first, as the world matrices are worked out from it.
    skeletons.back()->ApplyAnimations(states);
    skeletons.back()->UpdateWorldMatrices();
    TsProtoBuf::Skeleton exported;
    skeletons.back()->ExportToProto(exported);
  }

  TSilhouette silhouette(2.0f, TColor(1, 1, 1, 1), {TMat4(), TMat4(), TMat4(), TRect(0, 0, 64, 64)});
  const auto outline = [&](TMesh& mesh) {
    // A mesh that hands out no vertices of this type is skipped. The count is required by the call
    // but not used.
    if (const TNormalVertex* vertices = mesh.GetVertices32()) {
      int count = 0;
      silhouette.Build(vertices, mesh.GetVertexCount(), mesh.GetIndices(), mesh.GetIndexCount(), count);
    }
  };
  for (const auto& record : file.meshes()) {
    if (const auto mesh = TMeshImpl::CreateFromProto("fuzz", record)) {
      outline(*mesh);
      TsProtoBuf::Mesh exported;
      mesh->ExportToProto(exported);
    }
  }
  for (const auto& record : file.skins()) {
    const auto skin = TSkinMesh::CreateFromProto("fuzz", record);
    if (!skin) continue;
    // Skins meet skeletons of other models too, so bone names and counts need not match. The
    // outline comes afterwards and sees the vertices the last skeleton left.
    for (const auto& skeleton : skeletons) skin->Skin(*skeleton);
    outline(*skin);
    TsProtoBuf::Skin exported;
    skin->ExportToProto(exported);
  }
  return 0;
}
