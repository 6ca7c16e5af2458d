#pragma once

#include <algorithm>

namespace TS50 {

struct TPoint {
    int x = 0, y = 0;

    constexpr TPoint() = default;
    constexpr TPoint(int x, int y) : x(x), y(y) {}

    bool operator==(const TPoint&) const = default;
};

// Integer rectangle; right and bottom lie just outside it.
struct TRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return left >= right || top >= bottom; }
    constexpr bool Contains(const TPoint& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
    // Whether inner lies wholly inside (edges may meet).
    constexpr bool Contains(const TRect& inner) const {
        return inner.left >= left && inner.right <= right && inner.top >= top && inner.bottom <= bottom;
    }

    constexpr void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // The overlap of a and b; empty when they do not overlap.
    constexpr void SetIntersection(const TRect& a, const TRect& b) {
        *this = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    }
    // The rectangle enclosing both, empty ones included, so that the
    // inverted rectangle (large left and top, small right and bottom) starts
    // a union.
    constexpr void SetUnion(const TRect& a, const TRect& b) {
        *this = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
    }

    bool operator==(const TRect&) const = default;
};

}  // namespace TS50
