/*
 * Holds TRect to half-open bounds, where the right and bottom edges lie outside, and checks that
 * intersection, union and offset keep to them.
 */
#include <gtest/gtest.h>

#include "core/base/math/rect.h"

namespace TS50 {
namespace {

TEST(RectTest, ContainsItsLeftAndTopEdgesOnly) {
    const TRect r(10, 20, 30, 40);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_TRUE(r.Contains({29, 39}));
    EXPECT_FALSE(r.Contains({30, 39}));
    EXPECT_FALSE(r.Contains({29, 40}));
    EXPECT_FALSE(r.Contains({9, 20}));
    // A default rectangle holds no point, not even the origin.
    EXPECT_FALSE(TRect().Contains(TPoint()));
    EXPECT_EQ(TPoint(), TPoint(0, 0));
}

TEST(RectTest, IntersectsAndUnites) {
    const TRect a(0, 0, 10, 10);
    const TRect b(5, -5, 20, 8);
    TRect r;
    r.SetIntersection(a, b);
    EXPECT_EQ(r, TRect(5, 0, 10, 8));
    EXPECT_FALSE(r.IsEmpty());

    r.SetIntersection(a, TRect(10, 0, 20, 10));  // touching edges do not overlap
    EXPECT_TRUE(r.IsEmpty());

    r.SetUnion(a, b);
    EXPECT_EQ(r, TRect(0, -5, 20, 10));

    // The inverted rectangle starts a union.
    r = TRect(10000000, 10000000, -10000000, -10000000);
    EXPECT_TRUE(r.IsEmpty());
    // The destination is also an operand. The smaller left, min(10000000, 5) = 5, and the larger
    // right, max(-10000000, 20) = 20, leave exactly b.
    r.SetUnion(r, b);
    EXPECT_EQ(r, b);

    r.Offset(1, -1);
    EXPECT_EQ(r, TRect(6, -6, 21, 7));
}

}  // namespace
}  // namespace TS50
