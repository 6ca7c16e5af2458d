/*
 * Tests two textures that hold no pixels of their own: the shared TNullTexture placeholder, and
 * TProxyTexture, which shows a rectangle of another texture. The proxy tests go from Create to
 * lookup by name, then to the coordinates GetUVTransform gives and the texture ResolveDataOwner
 * finds behind a proxy.
 */
#include <gtest/gtest.h>

#include "core/base/asset_manager.h"
#include "core/render/null_texture.h"
#include "core/render/proxy_texture.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

TEST(NullTexture, IsAnEmptyTextureThatIsNeverTurned) {
  const auto placeholder = TNullTexture::GetInstance();
  EXPECT_EQ(placeholder, TNullTexture::GetInstance());
  EXPECT_TRUE(placeholder->IsKindOf(TTexture::ClassId()));
  EXPECT_TRUE(placeholder->IsKindOf(TAsset::ClassId()));
  EXPECT_FALSE(placeholder->IsKindOf(TProxyTexture::ClassId()));
  EXPECT_EQ(placeholder->GetWidth(), 0);
  EXPECT_EQ(placeholder->GetHeight(), 0);
  EXPECT_TRUE(placeholder->IsNoRotate());
  EXPECT_FALSE(placeholder->IsRotated());
  uint32_t* pixels = nullptr;
  int pitch = 0;
  // The placeholder refuses both the lock and the transform, so callers have to test the result
  // before using the outputs.
  EXPECT_FALSE(placeholder->Lock(&pixels, &pitch, kLockReadWrite));
  TUVTransform transform;
  bool rotated = false;
  EXPECT_FALSE(placeholder->GetUVTransform(&transform, &rotated));
  EXPECT_EQ(placeholder->GetData(), nullptr);
}

TEST(ProxyTexture, MapsItsRectangleIntoTheTargetsAllocation) {
  TAssetManager manager;
  // A 100 x 50 image in a 128 x 64 allocation.
  const auto sheet = TTestTexture::Make(nullptr, 100, 50, 128, 64, kTexAlpha);
  const auto proxy = TProxyTexture::Create("atlas/icon.png?norotate", TRect(32, 16, 96, 48), sheet, true);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_TRUE(proxy->IsKindOf(TProxyTexture::ClassId()));
  EXPECT_EQ(proxy->GetName(), "atlas/icon.png?norotate");
  // The rectangle holds the image turned: its logical size is exchanged.
  EXPECT_EQ(proxy->GetWidth(), 32);
  // The rectangle runs from 32 to 96 and from 16 to 48, so it is 64 x 32; turned, it reports 32 x
  // 64.
  EXPECT_EQ(proxy->GetHeight(), 64);
  EXPECT_TRUE(proxy->IsRotated());
  EXPECT_TRUE(proxy->IsNoRotate());
  EXPECT_TRUE(proxy->HasAlpha());
  TUVTransform transform;
  bool rotated = false;
  ASSERT_TRUE(proxy->GetUVTransform(&transform, &rotated));
  // Offset and size are divided by the 128 x 64 allocation, not the 100 x 50 image: 32 / 128, 16 /
  // 64, 64 / 128 and 32 / 64. The extent is not exchanged for the turn.
  EXPECT_EQ(transform, (TUVTransform{0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_TRUE(rotated);
  // Registered under its name and its aliases.
  EXPECT_EQ(TProxyTexture::Find("atlas/icon.png?norotate"), proxy);
  // The aliases drop the part after the question mark, then the file extension as well.
  EXPECT_EQ(TProxyTexture::Find("atlas/icon.png"), proxy);
  EXPECT_EQ(TProxyTexture::Find("atlas/icon"), proxy);
  // Proxies resolve to the pixels they show, through other proxies too.
  const auto inner = TProxyTexture::Create("inner", TRect(0, 0, 8, 8), proxy, false);
  // Resolving goes from inner through proxy to sheet, which owns the data.
  EXPECT_EQ(ResolveDataOwner(inner), sheet);
  EXPECT_EQ(ResolveDataOwner(TNullTexture::GetInstance()), nullptr);
}

TEST(ProxyTexture, NeedsATarget) {
  EXPECT_EQ(TProxyTexture::Create("nothing", TRect(0, 0, 4, 4), nullptr, false), nullptr);
  // Without a known allocation the coordinates are left as they are.
  const auto empty = TTestTexture::Make(nullptr, 0, 0, 0, 0);
  // The target's allocation is 0 x 0, which cannot serve as a divisor, so the call succeeds with a
  // default transform.
  const auto proxy = TProxyTexture::Create("empty", TRect(0, 0, 4, 4), empty, false);
  TUVTransform transform;
  // Starts as true so that the false expected below must have been written by the call.
  bool rotated = true;
  ASSERT_TRUE(proxy->GetUVTransform(&transform, &rotated));
  EXPECT_EQ(transform, TUVTransform());
  EXPECT_FALSE(rotated);
}

}  // namespace
}  // namespace TS50
