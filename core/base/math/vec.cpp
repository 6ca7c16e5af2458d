#include "core/base/math/vec.h"

namespace TS50 {

namespace {

// The triple product u . (v x w): the determinant of the rows u, v, w.
float Det3(const TVec3& u, const TVec3& v, const TVec3& w) {
    return Dot(u, Cross(v, w));
}

TVec3 Yzw(const TVec4& v) { return {v.y, v.z, v.w}; }
TVec3 Xzw(const TVec4& v) { return {v.x, v.z, v.w}; }
TVec3 Xyw(const TVec4& v) { return {v.x, v.y, v.w}; }
TVec3 Xyz(const TVec4& v) { return {v.x, v.y, v.z}; }

}  // namespace

// Cofactor expansion along a missing first row, one minor per component.
TVec4 Cross4(const TVec4& a, const TVec4& b, const TVec4& c) {
    return {Det3(Yzw(a), Yzw(b), Yzw(c)), -Det3(Xzw(a), Xzw(b), Xzw(c)), Det3(Xyw(a), Xyw(b), Xyw(c)),
            -Det3(Xyz(a), Xyz(b), Xyz(c))};
}

}  // namespace TS50
