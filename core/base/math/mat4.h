#pragma once

#include "core/base/math/vec.h"

namespace TS50 {

// 4x4 matrix in the row-vector convention: a point is a row vector
// multiplied from the left and the translation lies in row 3; m[r][c] is
// row r, column c.
struct TMat4 {
    TVec4 rows[4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};

    constexpr TMat4() = default;
    constexpr TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                    float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : rows{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}
    constexpr TMat4(const TVec4& r0, const TVec4& r1, const TVec4& r2, const TVec4& r3) : rows{r0, r1, r2, r3} {}

    TVec4& operator[](int row) { return rows[row]; }
    const TVec4& operator[](int row) const { return rows[row]; }

    // The left-handed off-centre orthographic projection: x from left..right
    // and y from bottom..top to -1..1, z from near..far to 0..1.
    TMat4& SetOrthoOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ);

    TMat4 Transposed() const;
    float Det() const;
    // The adjugate over the determinant; the identity for a singular matrix.
    TMat4 Inverse() const;
    TMat4& operator/=(float s);
};

TMat4 operator*(const TMat4& a, const TMat4& b);
// Row vector times matrix.
TVec4 operator*(const TVec4& v, const TMat4& m);
// Point transform with w = 1 and no division by w.
TVec3 operator*(const TVec3& v, const TMat4& m);
// Column form for bone and skin matrices: each of rows 0..2 dotted with
// (x, y, z, 1).
TVec3 operator*(const TMat4& m, const TVec3& v);

}  // namespace TS50
