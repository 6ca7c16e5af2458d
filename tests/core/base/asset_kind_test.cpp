/*
 * Pins down how assets tell their kinds apart at run time and what an asset needs before it can
 * load. Class ids answer for a class and its bases, casts between shared pointers follow the same
 * relation, and loading needs both a shared owner and a live manager. The tests here create no
 * manager, and the last one depends on that.
 */
#include "core/base/asset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/asset_manager.h"
#include "tests/core/base/asset_fakes.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using ::testing::ElementsAre;

TEST(AssetKind, ClassIdsTellKindsApartAndAcceptBases) {
  const auto journal = std::make_shared<TAssetJournal>();
  const TFakeTexture texture("t", journal);
  EXPECT_STREQ(texture.GetClassName(), "TFakeTexture");
  for (const TClassId id : {TFakeTexture::ClassId(), TFakeAsset::ClassId(), TAsset::ClassId()}) {
    EXPECT_TRUE(texture.IsKindOf(id));
    EXPECT_TRUE(texture.IsOfType(id));
  }
  EXPECT_FALSE(texture.IsKindOf(TFakeSound::ClassId()));
  EXPECT_FALSE(texture.IsOfType(TFakeSound::ClassId()));

  const TAsset plain;
  EXPECT_STREQ(plain.GetClassName(), "TAsset");
  EXPECT_TRUE(plain.IsKindOf(TAsset::ClassId()));
  EXPECT_FALSE(plain.IsKindOf(TFakeAsset::ClassId()));
  EXPECT_NE(TFakeTexture::ClassId(), TFakeAsset::ClassId());
}

TEST(AssetKind, AssetCastYieldsNullForForeignKinds) {
  const auto journal = std::make_shared<TAssetJournal>();
  // Held through the base pointer, so a cast can succeed only by asking the object for its real
  // kind.
  const std::shared_ptr<TAsset> texture = std::make_shared<TFakeTexture>("t", journal);
  EXPECT_EQ(AssetCast<TFakeAsset>(texture).get(), texture.get());
  EXPECT_EQ(AssetCast<TFakeTexture>(texture).get(), texture.get());
  EXPECT_EQ(AssetCast<TFakeSound>(texture), nullptr);
  EXPECT_EQ(AssetCast<TFakeSound>(nullptr), nullptr);
}

TEST(AssetKind, AnAssetMustBeOwnedBeforeItLoads) {
  TAsset unowned;
  EXPECT_EQ(unowned.GetLoadState(), TAssetLoadState::kNotLoaded);
  // The object lives on the stack with no shared_ptr owning it, so asking it for a shared pointer
  // to itself throws std::bad_weak_ptr.
  EXPECT_THROW(unowned.Load(false), std::bad_weak_ptr);
  const auto owned = std::make_shared<TAsset>();
  EXPECT_EQ(owned->GetPtr(), owned);
}

TEST(AssetKind, LoadWithoutAnAssetManagerIsLoggedAndLeavesTheAssetUnloaded) {
  // A manager left alive by another test would give Load somewhere to send the asset, so the test
  // stops here in that case.
  ASSERT_EQ(TAssetManager::GetInstance(), nullptr);
  TLogCapture log;
  const auto owned = std::make_shared<TAsset>();
  owned->Load(true);
  EXPECT_EQ(owned->GetLoadState(), TAssetLoadState::kNotLoaded);
  EXPECT_THAT(log.Texts(), ElementsAre("TAsset::Load: no asset manager to load a TAsset"));
}

}  // namespace
}  // namespace TS50
