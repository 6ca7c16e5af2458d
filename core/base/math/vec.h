#pragma once

#include <array>
#include <cmath>
#include <type_traits>

namespace TS50 {

// Operations every vector size shares, written once over the list of
// component members each size declares (kComponents).
template <typename V>
struct TVecOps {
    float LengthSquared() const;
    float Length() const { return std::sqrt(LengthSquared()); }
    // Divides by the length; a zero vector is left as it is.
    V& Normalize();

    float& operator[](int i) { return Self().*V::kComponents[i]; }
    float operator[](int i) const { return Self().*V::kComponents[i]; }

private:
    V& Self() { return static_cast<V&>(*this); }
    const V& Self() const { return static_cast<const V&>(*this); }
};

// Asks for kComponents first, so that other types (incomplete ones too)
// drop out of the operators below without further checks.
template <typename V>
concept TVector = requires { V::kComponents; } && std::is_base_of_v<TVecOps<V>, V>;

struct TVec3;
struct TVec4;

// Each vector is laid out as its consecutive floats.
struct TVec2 : TVecOps<TVec2> {
    float x = 0.0f, y = 0.0f;

    constexpr TVec2() = default;
    constexpr TVec2(float x, float y) : x(x), y(y) {}
    constexpr explicit TVec2(const TVec3& v);

    static constexpr std::array<float TVec2::*, 2> kComponents{&TVec2::x, &TVec2::y};
};

struct TVec3 : TVecOps<TVec3> {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr TVec3() = default;
    constexpr TVec3(float x, float y, float z) : x(x), y(y), z(z) {}
    constexpr TVec3(const TVec2& v, float z) : x(v.x), y(v.y), z(z) {}
    constexpr explicit TVec3(const TVec4& v);

    static constexpr std::array<float TVec3::*, 3> kComponents{&TVec3::x, &TVec3::y, &TVec3::z};
};

// Also holds quaternions: vector part in x, y, z, scalar part in w.
struct TVec4 : TVecOps<TVec4> {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr TVec4() = default;
    constexpr TVec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    constexpr TVec4(const TVec3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

    static constexpr std::array<float TVec4::*, 4> kComponents{&TVec4::x, &TVec4::y, &TVec4::z, &TVec4::w};
};

constexpr TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}
constexpr TVec3::TVec3(const TVec4& v) : x(v.x), y(v.y), z(v.z) {}

template <TVector V>
constexpr V& operator+=(V& a, const V& b) {
    for (auto m : V::kComponents) a.*m += b.*m;
    return a;
}
template <TVector V>
constexpr V& operator-=(V& a, const V& b) {
    for (auto m : V::kComponents) a.*m -= b.*m;
    return a;
}
template <TVector V>
constexpr V& operator*=(V& v, float s) {
    for (auto m : V::kComponents) v.*m *= s;
    return v;
}
// Divides each component (no multiplication by the reciprocal, which
// rounds differently).
template <TVector V>
constexpr V& operator/=(V& v, float s) {
    for (auto m : V::kComponents) v.*m /= s;
    return v;
}

template <TVector V>
constexpr V operator-(V v) {
    for (auto m : V::kComponents) v.*m = -(v.*m);
    return v;
}
template <TVector V>
constexpr V operator+(V a, const V& b) {
    return a += b;
}
template <TVector V>
constexpr V operator-(V a, const V& b) {
    return a -= b;
}
template <TVector V>
constexpr V operator*(V v, float s) {
    return v *= s;
}
template <TVector V>
constexpr V operator*(float s, V v) {
    return v *= s;
}
template <TVector V>
constexpr V operator/(V v, float s) {
    return v /= s;
}

// Exact equality of all components.
template <TVector V>
constexpr bool operator==(const V& a, const V& b) {
    for (auto m : V::kComponents)
        if (a.*m != b.*m) return false;
    return true;
}

template <TVector V>
constexpr float Dot(const V& a, const V& b) {
    float sum = 0.0f;
    for (auto m : V::kComponents) sum += a.*m * b.*m;
    return sum;
}

constexpr TVec3 Cross(const TVec3& a, const TVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The generalised cross product: orthogonal to all three, and
// Dot(d, Cross4(a, b, c)) is the determinant of the rows d, a, b, c.
TVec4 Cross4(const TVec4& a, const TVec4& b, const TVec4& c);

template <typename V>
float TVecOps<V>::LengthSquared() const {
    return Dot(Self(), Self());
}

template <typename V>
V& TVecOps<V>::Normalize() {
    const float length = Length();
    if (length != 0.0f) Self() /= length;
    return Self();
}

}  // namespace TS50
