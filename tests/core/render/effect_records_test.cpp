#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/render/effect_2d.h"
#include "core/render/effect_records.h"
#include "core/render/texture.h"
#include "schema/effect.pb.h"
#include "tests/support/log_capture.h"
#include "tests/support/named_texture.h"

namespace TS50 {
namespace {

// Compared with the captured log, so the wording, down to the double space, has to agree with what
// the loader logs.
constexpr const char* kUnsubclassedLine =
    "An un-subclassed TBasicEffect was found in the p3d file.  TBasicEffects cannot be instantiated.";

// Stands in for a 3D effect class of the layer above.
class TFake3dEffect final : public TBasicEffect {
 public:
  // Keeps the pointer without copying the text, so the name has to outlive the effect. The string
  // literals passed in this fixture do.
  explicit TFake3dEffect(const char* typeName) : typeName_(typeName) {}
  const char* GetTypeName() const override { return typeName_; }

 private:
  const char* typeName_;
};

class EffectRecords : public TEffectRecordTest {
 protected:
  // Runs before each test, so a creator that one test withdraws is back in place for the next.
  void SetUp() override {
    TEffectRecordTest::SetUp();
    // The return type is spelled out so that the lambda yields a pointer to TEffect, not to the
    // derived class that make_shared returns.
    TEffect::RegisterRecordCreator(TEffectRecordClass::kEffect3d,
                                   []() -> std::shared_ptr<TEffect> { return std::make_shared<TFake3dEffect>("T3dEffect"); });
    TEffect::RegisterRecordCreator(TEffectRecordClass::kToonShadingEffect, []() -> std::shared_ptr<TEffect> {
      return std::make_shared<TFake3dEffect>("TToonShadingEffect");
    });
    TEffect::RegisterRecordCreator(TEffectRecordClass::kInkingEffect, []() -> std::shared_ptr<TEffect> {
      return std::make_shared<TFake3dEffect>("TInkingEffect");
    });
  }
};

TEST_F(EffectRecords, RecordShapeChoosesTheClass) {
  // Several records carry more than one part, and the expected class shows which part wins: inking
  // and toon shading come before the 3D and 2D parts, and effect3d comes before effect2d. Calling
  // a mutable_ accessor is enough to make a part present, even with no field set in it. A record
  // that is empty or has only a next pass names no class and gives null without a log line.
  struct Case {
    const char* shape;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*fill)(TsProtoBuf::Effect&);
    const char* typeName;  // null: no effect
    bool logsUnsubclassed;
  };
  const Case cases[] = {
      {"inking and effect3d",
       [](TsProtoBuf::Effect& r) {
         r.mutable_inking_effect();
         r.mutable_effect3d();
         r.mutable_basic_effect();
       },
       "TInkingEffect", false},
      {"toon shading and effect2d",
       [](TsProtoBuf::Effect& r) {
         r.mutable_toon_shading_effect();
         r.mutable_effect2d();
       },
       "TToonShadingEffect", false},
      {"effect3d and effect2d",
       [](TsProtoBuf::Effect& r) {
         r.mutable_effect3d();
         r.mutable_effect2d();
       },
       "T3dEffect", false},
      {"effect2d", [](TsProtoBuf::Effect& r) { r.mutable_effect2d(); }, "T2dEffect", false},
      {"basic effect and abstract effect",
       [](TsProtoBuf::Effect& r) {
         // A basic_effect with no subclass part beside it ends in null and a log line. The
         // abstract_effect next to it does not rescue the record by giving a plain TEffect.
         r.mutable_basic_effect();
         r.mutable_abstract_effect();
       },
       nullptr, true},
      {"abstract effect", [](TsProtoBuf::Effect& r) { r.mutable_abstract_effect(); }, "TEffect", false},
      {"only next", [](TsProtoBuf::Effect& r) { r.mutable_next()->mutable_abstract_effect(); }, nullptr, false},
      {"nothing", [](TsProtoBuf::Effect&) {}, nullptr, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the line count below covers that case alone.
    TLogCapture log;
    TsProtoBuf::Effect record;
    c.fill(record);
    const std::shared_ptr<TEffect> effect = TEffect::CreateFromProto("scenes/hero", record);
    if (c.typeName == nullptr) {
      EXPECT_EQ(effect, nullptr) << c.shape;
    } else {
      // An assertion that stops the test, because the next line dereferences the effect.
      ASSERT_NE(effect, nullptr) << c.shape;
      EXPECT_STREQ(effect->GetTypeName(), c.typeName) << c.shape;
    }
    EXPECT_EQ(log.Mentions(kUnsubclassedLine), c.logsUnsubclassed) << c.shape;
    // The count also catches log lines other than the expected one, which the check above would
    // miss.
    EXPECT_EQ(log.Texts().size(), c.logsUnsubclassed ? 1u : 0u) << c.shape;
  }
}

TEST_F(EffectRecords, ThreeDimensionalRecordWithoutCreatorGivesNoEffect) {
  // Registering null withdraws the creator that SetUp installed for this class.
  TEffect::RegisterRecordCreator(TEffectRecordClass::kToonShadingEffect, nullptr);
  TLogCapture log;
  TsProtoBuf::Effect record;
  record.mutable_toon_shading_effect();
  // Alone, this part would give a plain TEffect. Its presence shows that a missing creator does
  // not make the loader fall back to it.
  record.mutable_abstract_effect();
  EXPECT_EQ(TEffect::CreateFromProto("scenes/hero", record), nullptr);
  ASSERT_EQ(log.Texts().size(), 1u);
  EXPECT_TRUE(log.Mentions("toon_shading_effect"));
}

TEST_F(EffectRecords, EffectReadsBackItsState) {
  TEffect effect;
  // These values differ from the ones a new 2D effect has, so a field lost on the way would not
  // pass by matching a default.
  effect.SetDepthWrite(true);
  effect.SetDepthTest(true);
  effect.SetWriteColor(false);
  effect.SetBlendMode(kBlendSubtractive);
  effect.SetCullMode(kCullClockwise);
  TsProtoBuf::Effect record;
  effect.SaveToProto(record);
  // A plain TEffect fills only the abstract part, and without a following pass the record gets no
  // next entry.
  EXPECT_FALSE(record.has_basic_effect());
  EXPECT_FALSE(record.has_next());
  EXPECT_EQ(record.abstract_effect().blend_mode(), TsProtoBuf::AbstractEffect::kBlendModeSubtractive);
  EXPECT_EQ(record.abstract_effect().cull_mode(), TsProtoBuf::AbstractEffect::kCullModeClockwise);

  const std::shared_ptr<TEffect> read = TEffect::CreateFromProto("hero", record);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetTypeName(), "TEffect");
  EXPECT_TRUE(read->GetDepthWrite());
  EXPECT_TRUE(read->GetDepthTest());
  EXPECT_FALSE(read->GetWriteColor());
  EXPECT_EQ(read->GetBlendMode(), kBlendSubtractive);
  EXPECT_EQ(read->GetCullMode(), kCullClockwise);
  // Not stored: the constructed values stay.
  EXPECT_TRUE(read->GetWriteAlpha());
  EXPECT_EQ(read->GetAlphaRef(), 1);
}

TEST_F(EffectRecords, ValuesWithoutFileValueReadBackAsMinusOne) {
  TEffect effect;
  // kBlendCopy has no counterpart in the file, so it is saved as unknown. Reading that gives -1,
  // not the original mode and not a default.
  effect.SetBlendMode(kBlendCopy);
  TsProtoBuf::Effect record;
  effect.SaveToProto(record);
  EXPECT_EQ(record.abstract_effect().blend_mode(), TsProtoBuf::AbstractEffect::kBlendModeUnknown);
  EXPECT_EQ(TEffect::CreateFromProto("hero", record)->GetBlendMode(), -1);

  struct Case {
    int runtimeValue;
    int fileValue;
  };
  // The second number is the value stored in the file. Runtime values without a counterpart, here
  // kBlendAccumulateAlpha and -1, are all written as 1.
  for (const Case& c : {Case{kBlendNormal, 2}, Case{kBlendMultiplicative, 6}, Case{kBlendAccumulateAlpha, 1}, Case{-1, 1}})
    EXPECT_EQ(BlendModeToProto(static_cast<TBlendMode>(c.runtimeValue)), c.fileValue) << c.runtimeValue;
  // 0 and 4 match no cull mode that can be stored, so they too are written as 1.
  for (const Case& c : {Case{kCullNone, 2}, Case{kCullCounterClockwise, 4}, Case{0, 1}, Case{4, 1}})
    EXPECT_EQ(CullModeToProto(static_cast<TCullMode>(c.runtimeValue)), c.fileValue) << c.runtimeValue;
  for (const Case& c : {Case{kFilterPoint, 2}, Case{kFilterLinear, 3}, Case{2, 1}})
    EXPECT_EQ(FilterToProto(static_cast<TTextureFilter>(c.runtimeValue)), c.fileValue) << c.runtimeValue;
  for (const Case& c : {Case{kAddressClamp, 2}, Case{kAddressMirror, 4}, Case{3, 1}})
    EXPECT_EQ(AddressToProto(static_cast<TTextureAddress>(c.runtimeValue)), c.fileValue) << c.runtimeValue;
  // kShadeToon is a runtime mode that the file cannot express, so a round trip would turn it into
  // -1.
  for (const Case& c : {Case{kShadeFlat, 2}, Case{kShadeGouraud, 3}, Case{kShadeToon, 1}})
    EXPECT_EQ(ShadeModeToProto(c.runtimeValue), c.fileValue) << c.runtimeValue;
  // None of these file values has a runtime meaning in the five conversions. 1 is what the writers
  // store for an unmapped value, and 7 is one past the 6 stored for kBlendMultiplicative.
  for (int fileValue : {0, 1, 7}) {
    EXPECT_EQ(BlendModeFromProto(fileValue), -1);
    EXPECT_EQ(CullModeFromProto(fileValue), -1);
    EXPECT_EQ(FilterFromProto(fileValue), -1);
    EXPECT_EQ(AddressFromProto(fileValue), -1);
    EXPECT_EQ(ShadeModeFromProto(fileValue), -1);
  }
  EXPECT_EQ(CullModeFromProto(4), kCullCounterClockwise);
  EXPECT_EQ(AddressFromProto(4), kAddressMirror);
  EXPECT_EQ(ShadeModeFromProto(3), kShadeGouraud);
}

TEST_F(EffectRecords, TwoDimensionalEffectReadsBackWithItsTexture) {
  const auto texture = CacheTexture("art/skin.png");
  const auto effect = T2dEffect::Create();
  effect->SetTexture(texture);
  effect->SetFilter(kFilterPoint);
  effect->SetAddressModes(kAddressMirror, kAddressWrap);
  TsProtoBuf::Effect record;
  effect->SaveToProto(record);
  EXPECT_TRUE(record.has_effect2d());
  // The record holds the texture's name, not its pixels, so reading depends on finding a texture
  // under that name again.
  EXPECT_EQ(record.basic_effect().texture(), "art/skin.png");

  // Base name "art/scene": the folder rule looks up "art/art/skin.png" first, finds nothing, then the
  // bare name.
  const std::shared_ptr<TEffect> read = TEffect::CreateFromProto("art/scene", record);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetTypeName(), "T2dEffect");
  const auto* basic = static_cast<const TBasicEffect*>(read.get());
  // The pointers are equal: the effect read back shares the cached texture and makes no second
  // one.
  EXPECT_EQ(basic->GetTexture(), texture);
  EXPECT_EQ(basic->GetFilter(), kFilterPoint);
  EXPECT_EQ(basic->GetAddressU(), kAddressMirror);
  EXPECT_EQ(basic->GetAddressV(), kAddressWrap);
}

TEST_F(EffectRecords, AbsentPartsGiveDefaultsAndKeepTheTexture) {
  const auto texture = CacheTexture("skin.png");
  T2dEffect effect;
  effect.SetTexture(texture);
  // An empty record still overwrites the state: enumerated values become -1 and flags become
  // false, even where the effect held something else. Only the texture stays, since no name was
  // given to replace it.
  effect.LoadFromProto("scenes/hero", TsProtoBuf::Effect());
  EXPECT_EQ(effect.GetTexture(), texture);
  EXPECT_EQ(effect.GetFilter(), -1);
  EXPECT_EQ(effect.GetAddressU(), -1);
  EXPECT_EQ(effect.GetAddressV(), -1);
  EXPECT_EQ(effect.GetBlendMode(), -1);
  EXPECT_EQ(effect.GetCullMode(), -1);
  EXPECT_FALSE(effect.GetWriteColor());
  EXPECT_FALSE(effect.GetDepthTest());
  EXPECT_FALSE(effect.GetDepthWrite());
}

TEST_F(EffectRecords, TextureLookupBesideTheSceneThenByBareName) {
  struct Case {
    const char* baseName;
    std::vector<const char*> cached;
    const char* found;  // null: no texture
  };
  // The folder is the base name up to its last slash: "a/b/f" with "n" gives "a/b/n", which is
  // chosen although "a/n" is cached too. A base name without a slash has an empty folder, so "/n"
  // is tried before "n". The last case caches nothing and still yields an effect, but one without
  // a texture.
  const Case cases[] = {
      {"d/f", {"d/n", "n"}, "d/n"},
      {"d/f", {"n"}, "n"},
      {"a/b/f", {"a/b/n", "a/n"}, "a/b/n"},
      {"f", {"/n", "n"}, "/n"},
      {"f", {"n"}, "n"},
      {"d/f", {}, nullptr},
  };
  for (const Case& c : cases) {
    // Replaces the asset manager, so names cached for an earlier case cannot satisfy this one.
    manager_.emplace();
    for (const char* name : c.cached) CacheTexture(name);
    TsProtoBuf::Effect record;
    // Picks the class. With basic_effect alone the record would create no effect to look at.
    record.mutable_effect2d();
    record.mutable_basic_effect()->set_texture("n");
    const std::shared_ptr<TEffect> effect = TEffect::CreateFromProto(c.baseName, record);
    ASSERT_NE(effect, nullptr);
    const std::shared_ptr<TTexture> texture = effect->GetTexture();
    if (c.found == nullptr) {
      EXPECT_EQ(texture, nullptr) << c.baseName;
    } else {
      ASSERT_NE(texture, nullptr) << c.baseName << " " << c.found;
      EXPECT_EQ(std::string(texture->GetName().CStr()), c.found) << c.baseName;
    }
  }
}

TEST_F(EffectRecords, ChainOfThreePassesReadsBackInOrder) {
  auto first = std::make_shared<TEffect>();
  auto second = T2dEffect::Create();
  auto third = std::make_shared<TEffect>();
  // Each pass gets a setting of its own, so passes that were swapped or merged would show up
  // below.
  first->SetBlendMode(kBlendAdditiveAlpha);
  second->SetFilter(kFilterPoint);
  third->SetCullMode(kCullCounterClockwise);
  second->SetNext(third);
  first->SetNext(second);
  TsProtoBuf::Effect record;
  // Saving the head writes the whole chain, with each later pass nested in the next entry of the
  // one before it.
  first->SaveToProto(record);

  const std::shared_ptr<TEffect> read = TEffect::CreateFromProto("hero", record);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->GetTypeName(), "TEffect");
  EXPECT_EQ(read->GetBlendMode(), kBlendAdditiveAlpha);
  const std::shared_ptr<TEffect>& readSecond = read->GetNext();
  ASSERT_NE(readSecond, nullptr);
  EXPECT_STREQ(readSecond->GetTypeName(), "T2dEffect");
  EXPECT_EQ(static_cast<const TBasicEffect&>(*readSecond).GetFilter(), kFilterPoint);
  const std::shared_ptr<TEffect>& readThird = readSecond->GetNext();
  ASSERT_NE(readThird, nullptr);
  EXPECT_STREQ(readThird->GetTypeName(), "TEffect");
  EXPECT_EQ(readThird->GetCullMode(), kCullCounterClockwise);
  // The last record has no next entry, which ends the chain with null.
  EXPECT_EQ(readThird->GetNext(), nullptr);
}

TEST_F(EffectRecords, NextPassNamingNoClassClearsTheNextEffect) {
  TEffect effect;
  effect.SetNext(std::make_shared<TEffect>());
  // The result is ignored on purpose: asking clears the flag that SetNext raised, so the final
  // check can only see what the load did.
  effect.IsDirty();
  TsProtoBuf::Effect record;
  // The entry is present but names no class. Loading it puts null in place of the old next pass
  // instead of leaving that pass linked.
  record.mutable_next();
  effect.LoadFromProto("hero", record);
  EXPECT_EQ(effect.GetNext(), nullptr);
  EXPECT_TRUE(effect.IsDirty());
}

}  // namespace
}  // namespace TS50
