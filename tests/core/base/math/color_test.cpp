/*
 * Checks the conversions between a float colour and one packed as 0xAARRGGBB: floats scale by 255,
 * integer channels wrap, and packed bytes survive a trip through floats and back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/base/math/color.h"

namespace TS50 {
namespace {

TEST(ColorTest, PacksTruncatedAndClampedChannels) {
    // Scaling truncates, so 0.999 * 255 = 254.7 packs as 0xFE and 0.0039 * 255 = 0.99 as 0; a NaN
    // channel must pack as 0.
    const struct {
        TColor color;
        uint32_t argb;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},  // 127.5 truncates to 127
        {{0.999f, 0.0039f, 1.0f / 255, 0.0f}, 0x00FE0000u | 0x0000u | 0x01u},
        // Out of range: each channel stays in its own byte.
        {{1.01f, 0.0f, 0.0f, 1.0f}, 0xFFFF0000u},
        {{0.0f, -0.1f, 0.5f, 1.0f}, 0xFF00007Fu},
        {{-0.1f, -0.1f, -0.1f, -0.1f}, 0x00000000u},
        {{2.0f, 1.01f, 1.5f, 1.01f}, 0xFFFFFFFFu},
        {{NAN, 0.0f, 0.0f, 1.0f}, 0xFF000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color.r << ' ' << c.color.g << ' ' << c.color.b << ' ' << c.color.a);
        EXPECT_EQ(TColor32(c.color).argb, c.argb);
    }
}

// Only the low byte of an integer channel counts: 256 + 0x34 gives 0x34, and both -1 and 0x1FF
// give 0xFF, with no carry into a neighbour.
TEST(ColorTest, IntegerChannelsWrapIntoTheirBytes) {
    const TColor32 c(0x12, 256 + 0x34, -1, 0x1FF);
    EXPECT_EQ(c.argb, 0xFF1234FFu);
    EXPECT_EQ(c.Alpha(), 0xFF);
    EXPECT_EQ(c.Red(), 0x12);
    EXPECT_EQ(c.Green(), 0x34);
    EXPECT_EQ(c.Blue(), 0xFF);

    TColor32 faded = c;
    faded.SetAlpha(0x80);
    EXPECT_EQ(faded.argb, 0x801234FFu);
    EXPECT_EQ(TColor32().argb, 0u);
}

TEST(ColorTest, BytesRoundTripThroughFloats) {
    const TColor32 packed(0x80FF4001u);
    const TColor unpacked(packed);
    EXPECT_EQ(unpacked, TColor(1.0f, 64 / 255.0f, 1 / 255.0f, 128 / 255.0f));
    // Packing truncates, so 64 / 255.0f scaled back must not land below 64, or green would return
    // as 63.
    EXPECT_EQ(TColor32(unpacked), packed);

    TColor set;
    set.SetBytes(255, 64, 1, 128);
    EXPECT_EQ(set, unpacked);
    set.a = 0.5f;
    EXPECT_NE(set, unpacked);
}

}  // namespace
}  // namespace TS50
