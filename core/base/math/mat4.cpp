/*
 * Builds an orthographic projection and multiplies, transposes and inverts 4x4 matrices, with Det
 * and Inverse both resting on Cross4 of the rows.
 */
#include "core/base/math/mat4.h"

namespace TS50 {

TMat4& TMat4::SetOrthoOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ) {
    *this = TMat4(TVec4(), TVec4(), TVec4(), TVec4());
    // Takes x and y to -1..1 and z to 0..1 for a row vector: with left 0 and right 800, x = 800
    // gives 2 - 1 = 1. The bounds of each pair must differ, as their difference is a divisor.
    rows[0].x = 2.0f / (right - left);
    rows[1].y = 2.0f / (top - bottom);
    rows[2].z = 1.0f / (farZ - nearZ);
    rows[3] = {(left + right) / (left - right), (top + bottom) / (bottom - top), nearZ / (nearZ - farZ), 1.0f};
    return *this;
}

TMat4 TMat4::Transposed() const {
    TMat4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result[c][r] = rows[r][c];
    return result;
}

float TMat4::Det() const {
    return Dot(rows[0], Cross4(rows[1], rows[2], rows[3]));
}

TMat4 TMat4::Inverse() const {
    const TVec4& r0 = rows[0];
    const TVec4& r1 = rows[1];
    const TVec4& r2 = rows[2];
    const TVec4& r3 = rows[3];
    // Row i of the cofactors dots to the determinant with row i and to 0
    // with every other row.
    const TMat4 cofactors(Cross4(r1, r2, r3), -Cross4(r0, r2, r3), Cross4(r0, r1, r3), -Cross4(r0, r1, r2));
    const float det = Dot(cofactors[0], r0);
    // Only a determinant of exactly zero counts as singular, and gives a default-built matrix
    // instead of a division by zero.
    if (det == 0.0f) return TMat4();
    // Transposed, cofactor row i becomes column i, so row i of this matrix times it gives det, and
    // 1 after the division.
    TMat4 result = cofactors.Transposed();
    result /= det;
    return result;
}

TMat4& TMat4::operator/=(float s) {
    for (TVec4& row : rows) row /= s;
    return *this;
}

TMat4 operator*(const TMat4& a, const TMat4& b) {
    TMat4 result;
    for (int i = 0; i < 4; ++i) result[i] = a[i] * b;
    return result;
}

TVec4 operator*(const TVec4& v, const TMat4& m) {
    return v.x * m[0] + v.y * m[1] + v.z * m[2] + v.w * m[3];
}

TVec3 operator*(const TVec3& v, const TMat4& m) {
    return TVec3(TVec4(v, 1.0f) * m);
}

TVec3 operator*(const TMat4& m, const TVec3& v) {
    const TVec4 point(v, 1.0f);
    // Here the translation is read from the w column, whereas v * m takes it from row 3.
    return {Dot(m[0], point), Dot(m[1], point), Dot(m[2], point)};
}

}  // namespace TS50
