/*
 * Checks matrix, vector and colour maths in two ways. A table pairs a deferred computation with
 * the floats expected from it; the Flat overloads turn vectors, matrices and colours into one
 * plain list, so a single loop can compare them all within a tolerance for the case. Typed tests
 * then run the same operator and normalizing checks on the two-, three- and four-component
 * vectors. Points are mostly row vectors multiplied from the left, which puts the translation in
 * the last row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/mat3.h"
#include "core/base/math/mat4.h"
#include "core/base/math/vec.h"

namespace TS50 {
namespace {

using Floats = std::vector<float>;

template <TVector V>
Floats Flat(const V& v) {
    // The floats come out in the order of kComponents, a list of member pointers, so the expected
    // values of a vector case must follow that order.
    Floats out;
    for (auto m : V::kComponents) out.push_back(v.*m);
    return out;
}
Floats Flat(const TMat4& m) {
    // Row by row, so indices 12 to 14 of the list hold the translation.
    Floats out;
    for (const TVec4& row : m.rows) out.insert(out.end(), {row.x, row.y, row.z, row.w});
    return out;
}
Floats Flat(const TColor& c) { return {c.r, c.g, c.b, c.a}; }

TMat4 Translation(float x, float y, float z) {
    // A default matrix is the identity, so only the last row needs setting.
    TMat4 m;
    m[3] = {x, y, z, 1.0f};
    return m;
}

TMat4 Scaling(float s) {
    TMat4 m;
    // The last diagonal element stays 1, so w is not scaled and the determinant of Scaling(2) is 2
    // * 2 * 2 = 8, not 16.
    for (int i = 0; i < 3; ++i) m[i][i] = s;
    return m;
}

// Expanding along the first row gives 2 * 17 - 1 * 17 + 0 - 3 * 51 = -136, the determinant the
// table expects; as it is not zero, the matrix has an inverse.
const TMat4 kGeneral(2, 1, 0, 3, 1, 3, 2, 0, 0, 1, 4, 1, 5, 0, 1, 2);

// The computation is a function so that it runs inside the test, under the trace with its name,
// while the expected list is built at static initialization. A tolerance of 0 asks for equal
// values, though 0 and -0 still match.
struct MathCase {
    const char* name;
    std::function<Floats()> actual;
    Floats expected;
    float tolerance;
};

// Two groups worked through. The orthographic box spans x from -2 to 6, y from -1 to 3 and z from
// 1 to 5; x and y map to -1..1 but z to 0..1, so the centre (2, 1, 3) gives (0, 0, 0.5). For the
// pastel, lightness 0.75 and saturation 0.5 give a channel spread of (1 - |2 * 0.75 - 1|) * 0.5 =
// 0.25, so the channels lie at 0.75 plus or minus 0.125: 0.875 and 0.625.
const MathCase kMathCases[] = {
    {"inverse of a translation", [] { return Flat(Translation(1, 2, 3).Inverse()); },
     Flat(Translation(-1, -2, -3)), 0.0f},
    {"inverse of a matrix with a zero row is the identity",
     [] { return Flat(TMat4(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3).Inverse()); }, Flat(TMat4()), 0.0f},
    {"inverse of a matrix with two equal rows is the identity",
     [] { return Flat(TMat4(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 2, 3, 0, 1, 0).Inverse()); }, Flat(TMat4()), 0.0f},
    {"matrix times its inverse", [] { return Flat(kGeneral * kGeneral.Inverse()); }, Flat(TMat4()), 1e-5f},
    {"determinant of a general matrix", [] { return Floats{kGeneral.Det()}; }, {-136.0f}, 0.0f},
    {"determinant of a scaling", [] { return Floats{Scaling(2).Det()}; }, {8.0f}, 0.0f},
    {"transposed",
     [] { return Flat(TMat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16).Transposed()); },
     {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}, 0.0f},
    {"cross4 is orthogonal to its three arguments",
     [] {
         const TVec4 a(1, 2, 0, 3), b(0, 1, 4, 1), c(2, 0, 1, 1);
         const TVec4 n = Cross4(a, b, c);
         return Floats{Dot(n, a), Dot(n, b), Dot(n, c)};
     },
     {0, 0, 0}, 0.0f},
    {"cross", [] { return Flat(Cross(TVec3(1, 0, 0), TVec3(0, 1, 0))); }, {0, 0, 1}, 0.0f},
    {"row-vector products apply the left matrix first",
     [] { return Flat(TVec3(1, 1, 1) * (Scaling(2) * Translation(1, 0, 0))); }, {3, 2, 2}, 0.0f},
    {"a point times a matrix takes row 3 as translation",
     [] { return Flat(TVec3(1, 2, 3) * Translation(10, 20, 30)); }, {11, 22, 33}, 0.0f},
    {"a 4-vector times a matrix scales the translation by w",
     [] { return Flat(TVec4(1, 2, 3, 0) * Translation(10, 20, 30)); }, {1, 2, 3, 0}, 0.0f},
    {"the column form takes column 3 as translation",
     [] { return Flat(Translation(10, 20, 30).Transposed() * TVec3(1, 2, 3)); }, {11, 22, 33}, 0.0f},
    {"orthographic corner left, bottom, near",
     [] { return Flat(TVec3(-2, -1, 1) * TMat4().SetOrthoOffCenter(-2, 6, -1, 3, 1, 5)); }, {-1, -1, 0}, 1e-6f},
    {"orthographic corner right, top, far",
     [] { return Flat(TVec3(6, 3, 5) * TMat4().SetOrthoOffCenter(-2, 6, -1, 3, 1, 5)); }, {1, 1, 1}, 1e-6f},
    {"orthographic centre", [] { return Flat(TVec3(2, 1, 3) * TMat4().SetOrthoOffCenter(-2, 6, -1, 3, 1, 5)); },
     {0, 0, 0.5f}, 1e-6f},
    {"orthographic screen top-left with the top at 0",
     [] { return Flat(TVec3(0, 0, 0) * TMat4().SetOrthoOffCenter(0, 1024, 768, 0, 0, 1)); }, {-1, 1, 0}, 1e-6f},
    {"orthographic screen bottom-right with the top at 0",
     [] { return Flat(TVec3(1024, 768, 1) * TMat4().SetOrthoOffCenter(0, 1024, 768, 0, 0, 1)); }, {1, -1, 1}, 1e-6f},
    {"rotation by a quarter turn", [] { return Flat(TVec2(1, 0) * TMat3::Rotation(std::numbers::pi_v<float> / 2)); },
     {0, 1}, 1e-6f},
    {"rotate and scale keep the translation",
     [] {
         TMat3 m(1, 0, 0, 0, 1, 0, 5, 6, 1);
         // Rotate and Scale act ahead of the translation already in the matrix, so row 2 must come
         // through bit for bit.
         m.Rotate(0.3f).Scale(2, 3).Scale(0.5f);
         return Flat(m[2]);
     },
     {5, 6, 1}, 0.0f},
    {"scale then translate a 2D point",
     [] {
         TMat3 m(1, 0, 0, 0, 1, 0, 5, 6, 1);
         // The point is scaled to (2, 3) and then moved by (5, 6), giving (7, 9); scaling after
         // the move would give (12, 21).
         m.Scale(2, 3);
         return Flat(TVec2(1, 1) * m);
     },
     {7, 9}, 0.0f},
    {"3x3 product and column form",
     [] {
         const TMat3 a(1, 2, 0, 0, 1, 0, 0, 0, 1);
         const TMat3 b(1, 0, 0, 3, 1, 0, 0, 0, 1);
         // The product has rows (7, 2, 0), (3, 1, 0) and (0, 0, 1), whose sums are 9, 4 and 1; b *
         // a would give 3, 10 and 1.
         return Flat((a * b) * TVec3(1, 1, 1));
     },
     {9, 4, 1}, 0.0f},
    {"normalize of the zero vector", [] { return Flat(TVec3().Normalize()); }, {0, 0, 0}, 0.0f},
    {"normalize of (3, 4)", [] { return Flat(TVec2(3, 4).Normalize()); }, {0.6f, 0.8f}, 1e-7f},
    {"HSL red", [] { return Flat(HslToColor(0, 1, 0.5f, 1)); }, {1, 0, 0, 1}, 1e-6f},
    {"HSL green", [] { return Flat(HslToColor(1.0f / 3, 1, 0.5f, 0.25f)); }, {0, 1, 0, 0.25f}, 1e-6f},
    {"HSL blue", [] { return Flat(HslToColor(2.0f / 3, 1, 0.5f, 1)); }, {0, 0, 1, 1}, 1e-6f},
    {"HSL hue 1 wraps to red", [] { return Flat(HslToColor(1, 1, 0.5f, 1)); }, {1, 0, 0, 1}, 1e-6f},
    {"HSL without saturation is grey", [] { return Flat(HslToColor(0.7f, 0, 0.3f, 1)); }, {0.3f, 0.3f, 0.3f, 1},
     0.0f},
    {"HSL light pastel", [] { return Flat(HslToColor(0, 0.5f, 0.75f, 1)); }, {0.875f, 0.625f, 0.625f, 1}, 1e-6f},
};

TEST(MathTest, EdgeCases) {
    for (const MathCase& c : kMathCases) {
        SCOPED_TRACE(c.name);
        const Floats actual = c.actual();
        // This has to stop the test on a mismatch, since the loop below indexes both lists by the
        // size of the first.
        ASSERT_EQ(actual.size(), c.expected.size());
        for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], c.expected[i], c.tolerance) << "at " << i;
    }
}

// The operators every vector size shares.
template <typename V>
class VectorTest : public testing::Test {
protected:
    // Fills the components with consecutive values: Counting(1) is (1, 2) for two components and
    // (1, 2, 3, 4) for four.
    static V Counting(float start) {
        V v;
        for (auto m : V::kComponents) v.*m = start++;
        return v;
    }
};

using VectorTypes = testing::Types<TVec2, TVec3, TVec4>;
TYPED_TEST_SUITE(VectorTest, VectorTypes);

// The operands are small whole numbers, which floats hold exactly, so sums and doublings can be
// compared with plain equality.
TYPED_TEST(VectorTest, Arithmetic) {
    const TypeParam a = this->Counting(1);
    const TypeParam b = this->Counting(10);
    EXPECT_EQ(a + b - b, a);
    EXPECT_EQ(2.0f * a, a + a);
    EXPECT_EQ(a * 2.0f, a + a);
    EXPECT_EQ(a / 0.5f, a + a);
    EXPECT_EQ(-a + a, TypeParam());
    EXPECT_NE(a, b);

    TypeParam c = a;
    c += b;
    c -= a;
    EXPECT_EQ(c, b);
    c *= 3.0f;
    c /= 3.0f;
    EXPECT_EQ(c, b);
    EXPECT_FLOAT_EQ(Dot(a, a), a.LengthSquared());
}

TYPED_TEST(VectorTest, NormalizeGivesUnitLength) {
    TypeParam v = this->Counting(-3);
    // Replaces the second component, -2, so the two-component vector is (-3, 4), of length 5.
    v[1] = 4;
    EXPECT_FLOAT_EQ(v.Normalize().Length(), 1.0f);
    TypeParam zero;
    // Dividing by the zero length would give NaN, which equals nothing, so this holds only if a
    // zero vector is left at zero.
    EXPECT_EQ(zero.Normalize(), TypeParam());
}

}  // namespace
}  // namespace TS50
