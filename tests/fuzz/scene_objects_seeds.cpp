#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/scene_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TSceneWriter writer;
  writer.AddAnimation("walk", 1.0f, {"hip", "knee"}, 3);
  writer.AddMesh("hull", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 4}}, {0, 1, 2, 1, 3, 2});
  writer.AddMesh("strip", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 3}, TsProtoBuf::kPrimitiveTriangleStrip);
  TsProtoBuf::Skin& skin = writer.AddSkin("body", {{0, 0, 0}, {1, 1, 1}, {2, 0, 1}}, {"Hip", "Knee"});
  skin.mutable_influences(1)->add_bones(1);
  skin.mutable_influences(1)->add_weights(0.5f);
  skin.mutable_bind_mesh()->add_indices(0), skin.mutable_bind_mesh()->add_indices(1), skin.mutable_bind_mesh()->add_indices(2);
  TsProtoBuf::Model& model = writer.AddModel("hero", {"hull", "body"});
  SetSkeleton(model, "rig", {{"Hip", "hip", -1}, {"Knee", "knee", 0}});

  // The faults a file can carry: an index past the vertices, a bone that is its own parent and one
  // whose parent lies past the bones, influences past the palette, a channel with a short key list.
  TSceneWriter bad;
  bad.AddMesh("far", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7});
  TsProtoBuf::Skin& badSkin = bad.AddSkin("loose", {{0, 0, 0}, {1, 0, 0}}, {"a"});
  badSkin.mutable_influences(0)->set_bones(0, 0xFFFF);
  TsProtoBuf::Model& badModel = bad.AddModel("rag", {});
  SetSkeleton(badModel, "rig", {{"a", "a", 0}, {"b", "b", 9}});
  bad.AddAnimation("limp", 0.0f, {"a"}, 2).mutable_channels(0)->mutable_scales()->RemoveLast();
  return {writer.Bytes(), bad.Bytes()};
}

}  // namespace TS50
