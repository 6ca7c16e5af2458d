/*
 * Produces two Collada texts: an animated strip scene with a textured effect, and a set of
 * primitives with its own unit.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/collada_samples.h"
#include "tests/support/collada_writer_scene.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TColladaWriter animated;
  AddAnimatedStripScene(animated);
  TiXmlElement* profile = AddDaeEffect(animated, "textured");
  // The names form a chain: "diffuse" uses "sampler", which reads "surface", which refers to image
  // "wood".
  AddDaeImage(animated, "wood", "..\\maps\\wood.png");
  AddDaeSurfaceParam(profile, "surface", "wood");
  AddDaeSamplerParam(profile, "sampler", "surface", "NEAREST", "MIRROR", "CLAMP");
  AddDaeTextureChannel(AddDaeShading(profile, "blinn"), "diffuse", "sampler");

  TColladaWriter shapes;
  shapes.SetUnit("0.01");
  AddPrimitiveSampler(shapes);
  return {animated.Text(), shapes.Text()};
}

}  // namespace TS50
