/*
 * These tests report draws with Touch and read back the bytes counted for the frame, the bytes
 * held and the number of entries. StartFrame writes the budget setting before calling BeginFrame,
 * since a changed budget is seen there. Settings outlive a test, so the fixture resets them on
 * both sides.
 */
#include <gtest/gtest.h>

#include "core/base/settings.h"
#include "core/render/proxy_texture.h"
#include "core/render/texture_tracker.h"
#include "tests/core/render/render_test_support.h"

namespace TS50 {
namespace {

// Four bytes a pixel: 1048576, which is exactly the budget used below, so one such texture fits
// and a second does not.
constexpr int64_t kSide512Bytes = 512 * 512 * 4;

class TextureTracker : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override {
    ResetSettings();
    tracker_.Flush();
  }
  void StartFrame(const char* budget) {
    SetSetting("virtualvram", budget);
    tracker_.BeginFrame();
  }
  static std::shared_ptr<TTestTexture> Texture(int side) {
    return TTestTexture::Make(nullptr, side, side, side, side);
  }

  TTextureTracker tracker_;
};

TEST_F(TextureTracker, WithoutABudgetEveryDrawCountsAgain) {
  const auto texture = Texture(16);
  // With a budget of zero no entry is kept, so a repeated draw can't be recognised and adds its
  // 1024 bytes again.
  StartFrame("0");
  tracker_.Touch(texture);
  tracker_.Touch(texture);
  EXPECT_EQ(tracker_.GetFrameBytes(), 2u * 16 * 16 * 4);
  EXPECT_EQ(tracker_.GetEntryCount(), 0);
}

TEST_F(TextureTracker, LeastRecentlyDrawnTexturesArePushedOut) {
  const auto first = Texture(512);
  const auto second = Texture(512);
  StartFrame("1048576");
  tracker_.Touch(first);
  tracker_.Touch(first);
  EXPECT_EQ(tracker_.GetFrameBytes(), static_cast<uint32_t>(kSide512Bytes));
  EXPECT_EQ(tracker_.GetTotalBytes(), kSide512Bytes);

  tracker_.BeginFrame();
  tracker_.Touch(second);  // pushes the first out
  EXPECT_EQ(tracker_.GetEntryCount(), 1);
  tracker_.Touch(first);  // counted again
  EXPECT_EQ(tracker_.GetFrameBytes(), static_cast<uint32_t>(2 * kSide512Bytes));
  EXPECT_EQ(tracker_.GetTotalBytes(), kSide512Bytes);
}

TEST_F(TextureTracker, ProxiesCountAsTheirTargetAndABudgetChangeForgetsEverything) {
  const auto sheet = Texture(64);
  const auto left = TProxyTexture::Create("left", TRect(0, 0, 32, 64), sheet, false);
  const auto right = TProxyTexture::Create("right", TRect(32, 0, 64, 64), sheet, false);
  StartFrame("1000000");
  tracker_.Touch(left);
  tracker_.Touch(right);
  tracker_.Touch(sheet);
  EXPECT_EQ(tracker_.GetEntryCount(), 1);
  EXPECT_EQ(tracker_.GetFrameBytes(), 64u * 64 * 4);

  // The new budget would still hold the sheet's 16384 bytes; it is the change itself that empties
  // the tracker.
  StartFrame("2000000");
  EXPECT_EQ(tracker_.GetEntryCount(), 0);
  EXPECT_EQ(tracker_.GetTotalBytes(), 0);
}

TEST_F(TextureTracker, ATextureDestroyedMeanwhileKeepsItsBytesUntilPushedOut) {
  StartFrame("1048576");
  auto gone = Texture(256);
  tracker_.Touch(gone);
  gone.reset();
  EXPECT_EQ(tracker_.GetTotalBytes(), 256 * 256 * 4);
  // 262144 bytes are held already, and 1048576 more exceed the budget, so the destroyed texture's
  // entry goes.
  tracker_.Touch(Texture(512));
  EXPECT_EQ(tracker_.GetEntryCount(), 1);
  EXPECT_EQ(tracker_.GetTotalBytes(), kSide512Bytes);
}

}  // namespace
}  // namespace TS50
