/*
 * Builds and combines 3x3 matrices for row vectors, so that in a * b the effect of a comes first.
 */
#include "core/base/math/mat3.h"

#include <cmath>

namespace TS50 {

TMat3 TMat3::Rotation(float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return {c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

TMat3 TMat3::Concat2x2(const TMat3& m) const {
    TMat3 result = *this;
    // Reads from rows and writes to the copy, as each y still needs the old x. Row 2 is left as
    // copied, which keeps the translation.
    for (int i = 0; i < 2; ++i) {
        result[i].x = rows[i].x * m[0].x + rows[i].y * m[1].x;
        result[i].y = rows[i].x * m[0].y + rows[i].y * m[1].y;
    }
    return result;
}

TMat3& TMat3::Rotate(float radians) {
    return *this = Concat2x2(Rotation(radians));
}

TMat3& TMat3::Scale(float sx, float sy) {
    return *this = Concat2x2(TMat3(sx, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, 1.0f));
}

TMat3& TMat3::Scale(float s) {
    return Scale(s, s);
}

TVec3 operator*(const TMat3& m, const TVec3& v) {
    return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)};
}

TVec2 operator*(const TVec2& v, const TMat3& m) {
    // The z column is not read, so m must be affine. A quarter turn takes (1, 0) to about (0, 1).
    return {v.x * m[0].x + v.y * m[1].x + m[2].x, v.x * m[0].y + v.y * m[1].y + m[2].y};
}

TMat3 operator*(const TMat3& a, const TMat3& b) {
    TMat3 result;
    for (int i = 0; i < 3; ++i) result[i] = a[i].x * b[0] + a[i].y * b[1] + a[i].z * b[2];
    return result;
}

}  // namespace TS50
