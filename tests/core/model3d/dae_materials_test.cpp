// Collada images, effects and materials: textures looked for in the texture folder, shading elements
// made into 3D effects, samplers, materials naming effects, and the parts a document may leave out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/model3d/effect3d.h"
#include "tests/core/render/texture_test_fixture.h"
#include "tests/support/collada_writer_scene.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

constexpr const char* kBaseName = "models/boat";  // its texture folder is models/textures

// Names match case-sensitively, and a name outside the table falls back to linear, so "nearest"
// and the empty text both give kFilterLinear. A LINEAR in either half is enough for linear:
// NEAREST_MIPMAP_LINEAR is linear, while NEAREST_MIPMAP_NEAREST stays point.
TEST(DaeMaterialNamesTest, FiltersAndWrapModes) {
  const std::pair<const char*, TTextureFilter> filters[] = {
      {"NONE", kFilterPoint},
      {"NEAREST", kFilterPoint},
      {"LINEAR", kFilterLinear},
      {"NEAREST_MIPMAP_NEAREST", kFilterPoint},
      {"LINEAR_MIPMAP_NEAREST", kFilterLinear},
      {"NEAREST_MIPMAP_LINEAR", kFilterLinear},
      {"LINEAR_MIPMAP_LINEAR", kFilterLinear},
      {"nearest", kFilterLinear},
      {"", kFilterLinear},
  };
  for (const auto& [name, filter] : filters) EXPECT_EQ(FilterFromName(name), filter) << name;
  // Two outcomes must stay apart here: BORDER and NONE are known names that clamp, while an
  // unknown name, such as lower-case "clamp", falls back to wrap.
  const std::pair<const char*, TTextureAddress> wraps[] = {
      {"WRAP", kAddressWrap},  {"MIRROR", kAddressMirror}, {"CLAMP", kAddressClamp}, {"BORDER", kAddressClamp},
      {"NONE", kAddressClamp}, {"clamp", kAddressWrap},     {"", kAddressWrap},
  };
  for (const auto& [name, wrap] : wraps) EXPECT_EQ(WrapFromName(name), wrap) << name;
}

// Each test starts with an empty set of files, so a texture can be checked by its name without an
// image behind it. A test that needs a real image calls UseFiles again with its own set.
class DaeMaterialsTest : public TTextureFixture {
 protected:
  void SetUp() override {
    TTextureFixture::SetUp();
    UseFiles({});
  }
};

// One material "mat" of effect "fx", whose diffuse texture comes through sampler "samp" (point filter,
// mirror, clamp) and surface "surf" from image "img" (wood.png). Each part can be left out.
struct TTexturedEffectParts {
  // In the name fields an empty string leaves the reference out of the document, while a name like
  // "nosuch" writes a reference that leads nowhere. The cases below rely on that difference,
  // because the two are logged differently.
  std::string surfaceImage = "img";
  std::string samplerSurface = "surf";
  std::string diffuseSampler = "samp";
  std::string materialEffect = "fx";
  // When false, the profile keeps its surface and sampler parameters but gets no technique
  // element, and the shading and diffuse fields then have no effect.
  bool technique = true;
  std::string shading = "lambert";
};

// Writes the whole chain that a lookup follows backwards: material to effect, diffuse texture to
// sampler, sampler to surface, surface to image. Changing one field of the parts breaks just one
// link, so each failure can be blamed on that link.
void WriteTexturedEffect(TColladaWriter& writer, const TTexturedEffectParts& parts) {
  AddDaeImage(writer, "img", "wood.png");
  TiXmlElement* profile = AddDaeEffect(writer, "fx");
  AddDaeSurfaceParam(profile, "surf", parts.surfaceImage);
  AddDaeSamplerParam(profile, "samp", parts.samplerSurface, "NEAREST", "MIRROR", "CLAMP");
  if (parts.technique) AddDaeTextureChannel(AddDaeShading(profile, parts.shading), "diffuse", parts.diffuseSampler);
  AddDaeMaterial(writer, "mat", parts.materialEffect);
}

// Runs one document per broken link and checks how far the reader still gets. A break below the
// shading element costs the effect its texture, while a break at the material, technique or
// shading element costs the whole effect.
TEST_F(DaeMaterialsTest, PartsLeftOutAreAbsentAndLogged) {
  // Lies outside the named filters and is what the effect reports when no usable sampler was
  // reached. It differs from kFilterLinear, which is the result for a sampler that was read but
  // names no filter.
  constexpr auto kUnset = static_cast<TTextureFilter>(-1);
  struct TCase {
    const char* what;
    std::function<void(TTexturedEffectParts&)> change;
    // False means GetEffect has to return null. The texture and filter columns are then not looked
    // at, so their values in those rows carry no meaning.
    bool effect;
    bool texture;
    TTextureFilter filter;
    const char* logged;  // null: nothing asked of the log
  };
  // Compare the second and third rows: with the surface broken, the sampler has already been read
  // and its NEAREST still gives kFilterPoint. With the sampler's own source gone, its filter is
  // not taken over either and stays kUnset.
  const TCase cases[] = {
      {"complete", [](TTexturedEffectParts&) {}, true, true, kFilterPoint, nullptr},
      {"surface without init_from", [](TTexturedEffectParts& p) { p.surfaceImage = ""; }, true, false, kFilterPoint,
       "surface surf of effect fx has no init_from"},
      {"sampler without source", [](TTexturedEffectParts& p) { p.samplerSurface = ""; }, true, false, kUnset,
       "sampler samp of effect fx has no source"},
      {"texture naming no sampler", [](TTexturedEffectParts& p) { p.diffuseSampler = "nosuch"; }, true, false, kUnset,
       nullptr},
      {"material without instance_effect", [](TTexturedEffectParts& p) { p.materialEffect = ""; }, false, false,
       kUnset, "material mat has no instance_effect"},
      {"material naming no effect", [](TTexturedEffectParts& p) { p.materialEffect = "nosuch"; }, false, false,
       kUnset, nullptr},
      {"profile without technique", [](TTexturedEffectParts& p) { p.technique = false; }, false, false, kUnset,
       "effect fx has no technique"},
      {"technique without shading", [](TTexturedEffectParts& p) { p.shading = "cel"; }, false, false, kUnset,
       "effect fx has no lambert, constant, phong or blinn shading"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture has to exist before the document is read and the effect is looked up, since a
    // message may come from either step. A fresh one for each case keeps an earlier case's message
    // from satisfying this one.
    TLogCapture log;
    TTexturedEffectParts parts;
    c.change(parts);
    TColladaWriter writer;
    WriteTexturedEffect(writer, parts);
    const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
    ASSERT_TRUE(read->ok);
    const std::shared_ptr<T3dEffect> effect = read->reader.GetEffect("mat");
    // A missing part is no reader failure: the state stays ok even when the lookup has just
    // returned null.
    EXPECT_TRUE(read->reader.IsOk());
    ASSERT_EQ(effect != nullptr, c.effect);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << log.Contents();
    }
    if (!effect) continue;
    EXPECT_EQ(effect->GetTexture() != nullptr, c.texture);
    EXPECT_EQ(effect->GetFilter(), c.filter);
    // A textured diffuse channel is white whatever became of its texture.
    EXPECT_EQ(effect->GetMaterial().diffuse, TColor(1, 1, 1, 1));
  }
}

// Three materials in one document cover the mapping from shading element to effect: blinn gives
// Gouraud shading, constant gives flat shading, and a technique with two shading elements shows
// which one is chosen.
TEST_F(DaeMaterialsTest, ShadingElementsBecomeEffects) {
  TColladaWriter writer;
  AddDaeImage(writer, "img", "wood.png");

  // blinn, textured through a sampler that names no filter or wrap modes; its other channels read->
  TiXmlElement* profile = AddDaeEffect(writer, "shiny");
  AddDaeSurfaceParam(profile, "surf", "img");
  // Without the last three arguments the sampler carries no filter or wrap names, so the linear
  // filter and wrap addressing expected below are the defaults.
  AddDaeSamplerParam(profile, "samp", "surf");
  TiXmlElement* blinn = AddDaeShading(profile, "blinn");
  // Every component differs between the channels, so a channel stored in the wrong material field
  // would show up. The specular alpha of 0.5 also proves that alpha is carried over and not forced
  // to 1.
  AddDaeColorChannel(blinn, "emission", {0.1f, 0.2f, 0.3f, 1});
  AddDaeColorChannel(blinn, "ambient", {0.4f, 0.5f, 0.6f, 1});
  AddDaeTextureChannel(blinn, "diffuse", "samp");
  AddDaeColorChannel(blinn, "specular", {0.7f, 0.8f, 0.9f, 0.5f});
  AddDaeFloatChannel(blinn, "shininess", 25);
  AddDaeMaterial(writer, "shinyMaterial", "shiny");

  AddDaeColorChannel(AddDaeShading(AddDaeEffect(writer, "flat"), "constant"), "diffuse", {1, 0, 0, 1});
  AddDaeMaterial(writer, "flatMaterial", "flat");

  // A technique holding phong before lambert is read as lambert.
  TiXmlElement* technique = AddDaeShading(AddDaeEffect(writer, "both"), "phong")->Parent()->ToElement();
  // Red goes on phong and green on lambert, so the diffuse colour alone tells which element was
  // read. Lambert is added second, so taking the first child in document order would give red and
  // fail.
  AddDaeColorChannel(technique->FirstChildElement("phong"), "diffuse", {1, 0, 0, 1});
  AddDaeColorChannel(TColladaWriter::Add(technique, "lambert"), "diffuse", {0, 1, 0, 1});
  AddDaeMaterial(writer, "bothMaterial", "both");

  const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
  ASSERT_TRUE(read->ok);

  const std::shared_ptr<T3dEffect> shiny = read->reader.GetEffect("shinyMaterial");
  ASSERT_TRUE(shiny);
  EXPECT_EQ(shiny->GetShadeMode(), kShadeGouraud);
  EXPECT_EQ(shiny->GetCullMode(), kCullNone);
  const TMaterial& material = shiny->GetMaterial();
  // No diffuse colour was written; white comes from the channel being textured, so that lighting
  // does not tint the image.
  EXPECT_EQ(material.diffuse, TColor(1, 1, 1, 1));
  EXPECT_EQ(material.emissive, TColor(0.1f, 0.2f, 0.3f, 1));
  EXPECT_EQ(material.ambient, TColor(0.4f, 0.5f, 0.6f, 1));
  EXPECT_EQ(material.specular, TColor(0.7f, 0.8f, 0.9f, 0.5f));
  EXPECT_EQ(material.power, 25.0f);
  ASSERT_TRUE(shiny->GetTexture());
  // The image names just wood.png; the folder comes from kBaseName. The texture exists under that
  // name although the test's file set is empty.
  EXPECT_STREQ(shiny->GetTexture()->GetName().CStr(), "models/textures/wood.png");
  EXPECT_EQ(shiny->GetFilter(), kFilterLinear);
  EXPECT_EQ(shiny->GetAddressU(), kAddressWrap);
  EXPECT_EQ(shiny->GetAddressV(), kAddressWrap);

  const std::shared_ptr<T3dEffect> flat = read->reader.GetEffect("flatMaterial");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetShadeMode(), kShadeFlat);
  EXPECT_EQ(flat->GetMaterial().diffuse, TColor(1, 0, 0, 1));
  EXPECT_FALSE(flat->GetTexture());

  const std::shared_ptr<T3dEffect> both = read->reader.GetEffect("bothMaterial");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->GetMaterial().diffuse, TColor(0, 1, 0, 1));

  // Effects are found through materials; an effect id also names its own effect.
  EXPECT_EQ(read->reader.GetEffect("flat"), flat);
  // An id that belongs to neither a material nor an effect gives null.
  EXPECT_FALSE(read->reader.GetEffect("nosuch"));
}

TEST_F(DaeMaterialsTest, ImagesAreLookedForInTheTextureFolderOnTheFirstEffectLookup) {
  UseFiles({{"models/textures/wood.png", EncodeRgbaPng(2, 2, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00})}});
  TColladaWriter writer;
  // Just the last part of the path counts, with backslashes accepted as separators:
  // ..\art\maps\wood.png becomes models/textures/wood.png, the same name that the plain image
  // gets.
  AddDaeImage(writer, "backslashes", "..\\art\\maps\\wood.png");
  AddDaeImage(writer, "plain", "wood.png");
  AddDaeImage(writer, "missing", "maps/stone.png");
  // No materials are written, so the lookups below go by effect id.
  for (const char* id : {"backslashes", "plain", "missing"}) {
    TiXmlElement* profile = AddDaeEffect(writer, std::string(id) + "Effect");
    AddDaeSurfaceParam(profile, "surf", id);
    AddDaeSamplerParam(profile, "samp", "surf");
    AddDaeTextureChannel(AddDaeShading(profile, "lambert"), "diffuse", "samp");
  }
  const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
  ASSERT_TRUE(read->ok);
  // A document without scene never asks for an effect: nothing has been read yet.
  EXPECT_FALSE(TTexture::Find("models/textures/wood.png"));

  // This first lookup is what brings the textures in; the Find above it must stay ahead of it to
  // prove that reading the document alone does not.
  const std::shared_ptr<T3dEffect> backslashes = read->reader.GetEffect("backslashesEffect");
  const std::shared_ptr<T3dEffect> plain = read->reader.GetEffect("plainEffect");
  ASSERT_TRUE(backslashes && plain);
  const std::shared_ptr<TTexture> wood = TTexture::Find("models/textures/wood.png");
  ASSERT_TRUE(wood);
  // Both image paths end in the same name, so the two effects must share one texture object and
  // not hold two copies.
  EXPECT_EQ(backslashes->GetTexture(), wood);
  EXPECT_EQ(plain->GetTexture(), wood);
  // Loading is forced here so that the width checked next comes from the file's 2 x 2 pixels.
  wood->LoadNow();
  EXPECT_EQ(wood->GetWidth(), 2);

  // A file that is not there gets a blank 4 x 4 stand-in bearing its name.
  const std::shared_ptr<T3dEffect> missing = read->reader.GetEffect("missingEffect");
  ASSERT_TRUE(missing && missing->GetTexture());
  EXPECT_STREQ(missing->GetTexture()->GetName().CStr(), "models/textures/stone.png");
  EXPECT_NE(missing->GetTexture(), wood);
}

// Materials and effects are looked up under one set of names. Where an id is used by both, the
// material wins: "shared" leads to effect "other", so the result is red and not the green of the
// effect called "shared".
TEST_F(DaeMaterialsTest, AMaterialNamedLikeAnEffectReplacesItsEntry) {
  TColladaWriter writer;
  AddDaeColorChannel(AddDaeShading(AddDaeEffect(writer, "shared"), "lambert"), "diffuse", {0, 1, 0, 1});
  AddDaeColorChannel(AddDaeShading(AddDaeEffect(writer, "other"), "lambert"), "diffuse", {1, 0, 0, 1});
  AddDaeMaterial(writer, "shared", "other");
  const std::unique_ptr<TDaeReadDocument> read = ReadColladaText(writer.Text(), kBaseName);
  ASSERT_TRUE(read->ok);
  const std::shared_ptr<T3dEffect> effect = read->reader.GetEffect("shared");
  ASSERT_TRUE(effect);
  // Compares pointers: the material hands out the very effect object that its target id gives, not
  // a copy with equal colours.
  EXPECT_EQ(effect, read->reader.GetEffect("other"));
  EXPECT_EQ(effect->GetMaterial().diffuse, TColor(1, 0, 0, 1));
}

}  // namespace
}  // namespace TS50
