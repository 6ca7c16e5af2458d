// Quaternions shared by skeletons and skeletal animations. Their matrices follow the bone convention
// (a point is M times the column (x, y, z, 1), translation in column 3), and QuatToMatrix writes the
// rotation transposed against the textbook form: scene files store their quaternions that way, and
// QuatFromMatrix is its exact inverse.
#pragma once

#include <limits>

#include "core/base/math/mat4.h"
#include "core/base/math/vec.h"

namespace TS50 {

// x, y, z the vector part, w the real part.
using TQuat = TVec4;

// Minus the largest float: the value of every component of an unposed bone's pose.
inline constexpr float kUnposedValue = -std::numeric_limits<float>::max();

// No normalisation: a quaternion that is not of unit length gives a scaled, sheared matrix.
TMat4 QuatToMatrix(const TQuat& q);
// The translation column is ignored; an upper 3x3 whose det differs from 1 by more than 0.01 is
// re-orthonormalised first. The result is not normalised.
TQuat QuatFromMatrix(const TMat4& m);
// Along the shorter arc; nearly equal quaternions (|dot| >= 0.99) are mixed linearly and normalised.
TQuat QuatSlerp(const TQuat& q0, const TQuat& q1, float t);

}  // namespace TS50
