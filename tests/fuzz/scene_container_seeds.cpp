/*
 * Builds one scene that holds several kinds of record together: an animation, a camera, a list
 * mesh, a strip mesh, a skin and two models that both use "hull".
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/scene_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TSceneWriter writer;
  writer.AddAnimation("walk", 1.0f, {"hip", "knee"}, 3);
  writer.AddCamera("eye", TMat4());
  writer.AddMesh("hull", {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}, {0, 1, 2});
  writer.AddMesh("strip", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 3},
                 TsProtoBuf::kPrimitiveTriangleStrip);
  writer.AddSkin("body", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}, {"Hip", "Knee"})
      .mutable_bind_mesh()
      ->add_indices(0);
  // Nothing added above is called "missing", so one of the three names has no record behind it.
  TsProtoBuf::Model& hero = writer.AddModel("hero", {"hull", "body", "missing"});
  // The last number is the parent's index: -1 marks the root, 0 hangs "Knee" under "Hip".
  SetSkeleton(hero, "rig", {{"Hip", "hip", -1}, {"Knee", "knee", 0}});
  hero.mutable_meshes(0)->mutable_effect()->mutable_abstract_effect()->set_depth_test(true);
  WriteEffectChain(*hero.mutable_meshes(1)->mutable_effect(), 2);
  writer.AddModel("crate", {"strip", "hull"}).mutable_meshes(0)->mutable_effect()->mutable_effect2d();
  return {writer.Bytes()};
}

}  // namespace TS50
