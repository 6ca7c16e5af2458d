// The 3D, toon-shading and inking effects written to effect records and read back through the
// factory with the creators start-up registers; and their copies.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/model3d/effect3d.h"
#include "core/model3d/effect_record_creators.h"
#include "core/model3d/inking_effect.h"
#include "core/model3d/toon_shading_effect.h"
#include "schema/effect.pb.h"
#include "tests/support/named_texture.h"

namespace TS50 {
namespace {

// Colours of whole bytes survive the file's packed colours exactly.
TColor Bytes(int r, int g, int b, int a) {
  TColor colour;
  colour.SetBytes(r, g, b, a);
  return colour;
}

// The four colours differ, and 17, 34, 51, 68 gives each channel its own byte, so swapped fields
// or channels would break the equality checks. 12.5 is exact in binary, so the float can be
// compared without a tolerance.
const TMaterial kMaterial{Bytes(255, 0, 0, 255), Bytes(0, 255, 0, 128), Bytes(0, 0, 255, 255), Bytes(17, 34, 51, 68),
                          12.5f};

TLight EnabledLight() { return TLight(); }

class Effect3dRecords : public TEffectRecordTest {
 protected:
  void SetUp() override {
    TEffectRecordTest::SetUp();
    // The read-back in each test goes through the factory, so the creators have to be registered
    // before a test body runs.
    Register3dEffectRecordCreators();
  }

  // Saves the effect to a fresh record, rebuilds it through the factory and casts the result to T.
  // The result is null if the factory made nothing or made something that is no T, so callers
  // check it before going on.
  template <class T>
  std::shared_ptr<T> ReadBack(const TEffect& effect, TsProtoBuf::Effect* written = nullptr) {
    TsProtoBuf::Effect record;
    effect.SaveToProto(record);
    // Copied out before reading, so a caller can inspect which parts were written even when the
    // read fails.
    if (written) *written = record;
    std::shared_ptr<TEffect> read = TEffect::CreateFromProto("models/hero", record);
    // EXPECT with an explicit return, because gtest's ASSERT macros only work in functions
    // returning void.
    EXPECT_NE(read, nullptr);
    if (read == nullptr) return nullptr;
    // The cast below would also accept a class derived from T; comparing type names demands the
    // very type that was saved.
    EXPECT_STREQ(read->GetTypeName(), effect.GetTypeName());
    return std::dynamic_pointer_cast<T>(read);
  }
};

TEST_F(Effect3dRecords, ThreeDimensionalEffectReadsBackWithoutItsLights) {
  T3dEffect effect;
  effect.SetTexture(CacheTexture("models/skin.png"));
  effect.SetFilter(kFilterPoint);
  effect.SetMaterial(kMaterial);
  effect.SetAmbient(Bytes(10, 20, 30, 255));
  effect.SetUseAmbient(true);
  effect.SetShadeMode(kShadeFlat);
  effect.SetBlendMode(kBlendAdditiveAlpha);
  // A light is set in slot 1 so that the loop over the slots below shows it is dropped by the
  // round trip.
  effect.SetLight(1, EnabledLight());

  TsProtoBuf::Effect record;
  const auto read = ReadBack<T3dEffect>(effect, &record);
  // A 3D effect spreads its state over three parts of the record, and the parts of the other
  // effect kinds stay absent.
  EXPECT_TRUE(record.has_abstract_effect() && record.has_basic_effect() && record.has_effect3d());
  EXPECT_FALSE(record.has_inking_effect() || record.has_toon_shading_effect() || record.has_effect2d());
  EXPECT_EQ(record.basic_effect().texture(), "models/skin.png");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetTexture(), effect.GetTexture());
  EXPECT_EQ(read->GetFilter(), kFilterPoint);
  // Address mode, like cull mode and the depth flags below, was never set here: these lines check
  // that defaults survive the trip.
  EXPECT_EQ(read->GetAddressU(), kAddressWrap);
  EXPECT_EQ(read->GetMaterial(), kMaterial);
  EXPECT_EQ(read->GetAmbient(), effect.GetAmbient());
  EXPECT_TRUE(read->GetUseAmbient());
  EXPECT_EQ(read->GetShadeMode(), kShadeFlat);
  EXPECT_EQ(read->GetBlendMode(), kBlendAdditiveAlpha);
  EXPECT_EQ(read->GetCullMode(), kCullCounterClockwise);
  EXPECT_TRUE(read->GetDepthTest() && read->GetDepthWrite());
  for (int slot = 0; slot < T3dEffect::kLightSlots; ++slot) EXPECT_FALSE(read->GetLight(slot).enabled) << slot;

  // The toon shade mode has no file value: it reads back unknown.
  effect.SetShadeMode(kShadeToon);
  EXPECT_EQ(ReadBack<T3dEffect>(effect)->GetShadeMode(), -1);
}

TEST_F(Effect3dRecords, ToonShadingEffectReadsItsRampsByTheirBareNames) {
  const auto first = CacheTexture("ramp1.png"), second = CacheTexture("ramp2.png");
  CacheTexture("models/ramp1.png");  // beside the scene: not where ramps are looked up
  TToonShadingEffect effect;
  // Two different textures, so a reader that swapped the ramps would be caught.
  effect.SetRampTextures(first, second);
  effect.SetMaterial(kMaterial);
  effect.SetAmbient(Bytes(1, 2, 3, 4));
  effect.SetUseAmbient(true);
  effect.SetLight(0, EnabledLight());

  TsProtoBuf::Effect record;
  const auto read = ReadBack<TToonShadingEffect>(effect, &record);
  EXPECT_TRUE(record.has_abstract_effect() && record.has_toon_shading_effect());
  // Material and ambient still come back below, so a toon effect carries them outside the effect3d
  // part.
  EXPECT_FALSE(record.has_basic_effect() || record.has_effect3d());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetRampTexture1(), first);
  EXPECT_EQ(read->GetRampTexture2(), second);
  EXPECT_EQ(read->GetMaterial(), kMaterial);
  EXPECT_EQ(read->GetAmbient(), effect.GetAmbient());
  EXPECT_TRUE(read->GetUseAmbient());
  EXPECT_TRUE(read->GetDepthTest());
  EXPECT_FALSE(read->GetLight(0).enabled);

  // Unset ramps are not written, and a record without them leaves none.
  TToonShadingEffect bare;
  TsProtoBuf::Effect bareRecord;
  const auto bareRead = ReadBack<TToonShadingEffect>(bare, &bareRecord);
  // Presence is tested rather than an empty name: an unset ramp leaves its field out altogether.
  EXPECT_FALSE(bareRecord.toon_shading_effect().has_ramp_texture1() ||
               bareRecord.toon_shading_effect().has_ramp_texture2());
  ASSERT_NE(bareRead, nullptr);
  EXPECT_EQ(bareRead->GetRampTexture1(), nullptr);
}

TEST_F(Effect3dRecords, InkingEffectReadsBackItsOutline) {
  TInkingEffect effect;
  effect.SetInkColor(Bytes(200, 100, 50, 255));
  effect.SetWidth(5.5f);
  effect.SetMaterial(kMaterial);

  TsProtoBuf::Effect record;
  const auto read = ReadBack<TInkingEffect>(effect, &record);
  EXPECT_TRUE(record.has_abstract_effect() && record.has_basic_effect() && record.has_effect3d() &&
              record.has_inking_effect());
  // The inking part has an effect3d field of its own, which stays unset; the 3D state is in the
  // record's top-level part.
  EXPECT_FALSE(record.inking_effect().has_effect3d());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetInkColor(), effect.GetInkColor());
  EXPECT_EQ(read->GetWidth(), 5.5f);
  EXPECT_EQ(read->GetMaterial(), kMaterial);

  // Without its outline part an inking effect reads the part's defaults: no width, colour zero.
  record.clear_inking_effect();
  // Loaded directly, not through the factory, so the type does not hinge on the parts left.
  // Loading overwrites what a new effect starts with: the width goes from 3 to 0.
  auto loaded = TInkingEffect::Create();
  loaded->LoadFromProto("models/hero", record);
  EXPECT_EQ(loaded->GetWidth(), 0.0f);
  EXPECT_EQ(loaded->GetInkColor(), TColor());
}

TEST_F(Effect3dRecords, NewEffectsAndCopies) {
  TInkingEffect ink;
  EXPECT_EQ(ink.GetInkColor(), TColor(0, 0, 0, 1));
  EXPECT_EQ(ink.GetWidth(), 3.0f);
  EXPECT_EQ(ink.GetShadeMode(), kShadeGouraud);
  EXPECT_EQ(ink.GetAddressU(), kAddressWrap);
  EXPECT_EQ(ink.GetCullMode(), kCullCounterClockwise);
  EXPECT_FALSE(ink.GetUseAmbient());
  EXPECT_FALSE(ink.GetLight(0).enabled);
  EXPECT_TRUE(ink.IsKindOf(T3dEffect::ClassId()) && ink.IsKindOf(TBasicEffect::ClassId()));
  // Toon shading stands outside the basic effect's branch, which matches its record having no
  // basic part.
  EXPECT_FALSE(TToonShadingEffect().IsKindOf(TBasicEffect::ClassId()));
  EXPECT_FALSE(T3dEffect().IsKindOf(TInkingEffect::ClassId()));

  ink.SetTexture(CacheTexture("ink.png"));
  // Quarters are exact floats but not whole bytes (0.25 * 255 = 63.75), so a copy made through
  // packed colours would not compare equal.
  ink.SetInkColor({0.25f, 0.5f, 0.75f, 1.0f});
  ink.SetWidth(7.0f);
  const auto copy = std::dynamic_pointer_cast<TInkingEffect>(ink.Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 7.0f);
  EXPECT_EQ(copy->GetInkColor(), ink.GetInkColor());
  EXPECT_EQ(copy->GetTexture(), ink.GetTexture()) << "shared, not duplicated";

  TToonShadingEffect toon;
  toon.SetRampTextures(CacheTexture("ramp.png"), nullptr);
  const auto toonCopy = std::dynamic_pointer_cast<TToonShadingEffect>(toon.Clone());
  ASSERT_NE(toonCopy, nullptr);
  // For a toon effect GetTexture yields the first ramp, so this checks both that and the sharing
  // of the ramp by the copy.
  EXPECT_EQ(toonCopy->GetTexture(), toon.GetRampTexture1());
}

}  // namespace
}  // namespace TS50
