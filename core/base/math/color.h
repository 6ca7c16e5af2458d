#pragma once

#include <cstdint>

namespace TS50 {

struct TColor32;

// Floating-point colour, each channel nominally 0..1.
struct TColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr TColor() = default;
    constexpr TColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    // Each byte divided by 255.
    explicit TColor(const TColor32& packed);

    // Channels as 0..255 integers, each divided by 255.
    void SetBytes(int red, int green, int blue, int alpha);

    // Exact comparison of the four floats.
    bool operator==(const TColor&) const = default;
};

// Packed colour: A << 24 | R << 16 | G << 8 | B.
struct TColor32 {
    uint32_t argb = 0;

    constexpr TColor32() = default;
    constexpr explicit TColor32(uint32_t argb) : argb(argb) {}
    // Each channel taken modulo 256.
    constexpr TColor32(int red, int green, int blue, int alpha)
        : argb(Byte(alpha) << 24 | Byte(red) << 16 | Byte(green) << 8 | Byte(blue)) {}
    // Each channel times 255, truncated and clamped to 0..255, so a channel
    // outside 0..1 never spills into its neighbours.
    explicit TColor32(const TColor& color);

    constexpr int Alpha() const { return argb >> 24 & 0xFF; }
    constexpr int Red() const { return argb >> 16 & 0xFF; }
    constexpr int Green() const { return argb >> 8 & 0xFF; }
    constexpr int Blue() const { return argb & 0xFF; }
    constexpr void SetAlpha(int alpha) { argb = (argb & 0x00FFFFFFu) | Byte(alpha) << 24; }

    bool operator==(const TColor32&) const = default;

private:
    static constexpr uint32_t Byte(int value) { return static_cast<uint32_t>(value) & 0xFFu; }
};

// Hue, saturation, lightness and alpha, all 0..1, to a colour.
TColor HslToColor(float h, float s, float l, float alpha);

}  // namespace TS50
