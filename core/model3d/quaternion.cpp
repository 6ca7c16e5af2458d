/*
 * Converts rotations between quaternions and matrices and blends two quaternions. Both conversions
 * share one sign convention, so a sign changed in one must be changed in the other.
 */
#include "core/model3d/quaternion.h"

#include <algorithm>
#include <cmath>

namespace TS50 {

// For q = (0, 0, 0.7071, 0.7071) the first row is (0, 1, 0) and the second (-1, 0, 0), so the
// column (1, 0, 0) goes to (0, -1, 0).
TMat4 QuatToMatrix(const TQuat& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return TMat4(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y, 0,  //
               2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x, 0,  //
               2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0,  //
               0, 0, 0, 1);
}

namespace {

TVec3 UpperRow(const TMat4& m, int r) { return TVec3(m[r]); }

void SetUpperRow(TMat4& m, int r, const TVec3& v) { m[r] = TVec4(v, m[r].w); }

}  // namespace

TQuat QuatFromMatrix(const TMat4& matrix) {
  TMat4 m = matrix;
  // With these three cleared, the 4x4 determinant is that of the upper 3x3 times m[3].w, so
  // translation cannot affect the test below.
  m[0].w = m[1].w = m[2].w = 0.0f;
  if (std::fabs(m.Det() - 1.0f) > 0.01f) {
    TVec3 r0 = UpperRow(m, 0);
    const TVec3 r1 = UpperRow(m, 1);
    r0.Normalize();
    TVec3 r2 = Cross(r0, r1);
    r2.Normalize();
    SetUpperRow(m, 0, r0);
    SetUpperRow(m, 1, Cross(r2, r0));
    SetUpperRow(m, 2, r2);
  }
  const float m00 = m[0].x, m01 = m[0].y, m02 = m[0].z;
  const float m10 = m[1].x, m11 = m[1].y, m12 = m[1].z;
  const float m20 = m[2].x, m21 = m[2].y, m22 = m[2].z;
  const float t = m00 + m11 + m22;
  TQuat q;
  // Each branch divides by four times a component that is large enough, avoiding a division near
  // zero. The identity has t = 3, s = 4 and gives (0, 0, 0, 1); a half turn about x has t = -1 and
  // takes the next branch with s = 4, x = 1.
  if (t > 0.0f) {
    const float s = 2.0f * std::sqrt(t + 1.0f);
    q = {(m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s, s / 4.0f};
  } else if (m00 > m11 && m00 > m22) {
    const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
    q = {s / 4.0f, (m10 + m01) / s, (m20 + m02) / s, (m12 - m21) / s};
  } else if (m11 > m22) {
    const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
    q = {(m10 + m01) / s, s / 4.0f, (m21 + m12) / s, (m20 - m02) / s};
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
    q = {(m20 + m02) / s, (m21 + m12) / s, s / 4.0f, (m01 - m10) / s};
  }
  return q;
}

TQuat QuatSlerp(const TQuat& q0, const TQuat& q1, float t) {
  const float d = std::clamp(Dot(q0, q1), -1.0f, 1.0f);
  // q and -q are the same rotation, so a negative dot flips q1's weight.
  const float sign = d < 0.0f ? -1.0f : 1.0f;
  const float a = std::fabs(d);
  // Near 1 the angle's sine approaches zero and the division below would lose precision.
  if (a < 0.99f) {
    const float theta = std::acos(a);
    const float sinTheta = std::sin(theta);
    return q0 * (std::sin((1.0f - t) * theta) / sinTheta) + q1 * (sign * std::sin(t * theta) / sinTheta);
  }
  TQuat mixed = q0 * (1.0f - t) + q1 * (sign * t);
  return mixed.Normalize();
}

}  // namespace TS50
