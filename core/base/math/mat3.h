#pragma once

#include "core/base/math/vec.h"

namespace TS50 {

// 3x3 matrix used as a 2D affine transform of row vectors: rows 0 and 1
// hold the linear part, row 2 the translation (x, y, 1).
struct TMat3 {
    TVec3 rows[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    constexpr TMat3() = default;
    constexpr TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                    float m22)
        : rows{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

    TVec3& operator[](int row) { return rows[row]; }
    const TVec3& operator[](int row) const { return rows[row]; }

    // Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
    static TMat3 Rotation(float radians);

    // This times m over the upper-left 2x2 parts; the rest is this's.
    TMat3 Concat2x2(const TMat3& m) const;

    // These change the linear part only; the translation stays.
    TMat3& Rotate(float radians);
    TMat3& Scale(float sx, float sy);
    TMat3& Scale(float s);
};

// Each row dotted with the vector.
TVec3 operator*(const TMat3& m, const TVec3& v);
// The 2D point transform: (x, y, 1) times the matrix.
TVec2 operator*(const TVec2& v, const TMat3& m);
TMat3 operator*(const TMat3& a, const TMat3& b);

}  // namespace TS50
