/*
 * Supplies three encoded scenes: a full one from the scene writer, one nested deeply, and one put
 * together field by field on the wire. The last reaches encodings that the scene writer's own
 * output need not contain.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/scene_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TSceneWriter writer;
  writer.AddAnimation("walk", 1.0f, {"hip", "knee"}, 2);
  writer.AddCamera("eye", TMat4());
  writer.AddMesh("hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  writer.AddSkin("body", {{0, 0, 0}, {1, 1, 1}}, {"hip", "knee"});
  TsProtoBuf::Model& model = writer.AddModel("hero", {"hull", "body"});
  SetSkeleton(model, "rig", {{"Hip", "hip", -1}, {"Knee", "knee", 0}});
  TsProtoBuf::Effect& effect = *model.mutable_meshes(0)->mutable_effect();
  effect.mutable_basic_effect()->set_texture("skin.png");
  effect.mutable_effect2d();
  // The inking width goes on the effect that the chain call returns, not on the one the chain
  // starts from.
  WriteEffectChain(effect, 3).mutable_inking_effect()->set_width(2.0f);

  // A packed field written unpacked, and an unlisted group, inside a mesh.
  const std::string mesh = TWireWriter()
                               .BytesField(1, "m")
                               .VarintField(4, 1)
                               .VarintField(4, 2)
                               .Tag(9, TWireWriter::kStartGroup)
                               .VarintField(1, 1)
                               .Tag(9, TWireWriter::kEndGroup)
                               .Bytes();
  // The hand-made mesh is wrapped as field 3 of the outer message; its values 1 and 2 each carry
  // their own tag instead of sharing one length.
  return {writer.Bytes(), SceneWithNestingDepth(64), TWireWriter().BytesField(3, mesh).Bytes()};
}

}  // namespace TS50
