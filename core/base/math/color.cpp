/*
 * Converts colours between float channels, packed bytes and HSL.
 */
#include "core/base/math/color.h"

namespace TS50 {

namespace {

// Times 255 and truncated toward 0, held to one byte (NaN gives 0).
uint32_t ChannelByte(float channel) {
    const float scaled = channel * 255.0f;
    // Negated so that NaN, which fails each ordered comparison, ends here and does not reach the
    // integer cast, undefined for it.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

float HueToChannel(float p, float q, float t) {
    // One wrap is enough for a hue in 0..1, as callers shift it by a third at most: hue 0 gives
    // blue -1/3, wrapped to about 2/3.
    if (t < 0.0f) t += 1.0f;
    if (t > 1.0f) t -= 1.0f;
    if (t < 1.0f / 6.0f) return p + (q - p) * 6.0f * t;
    if (t < 1.0f / 2.0f) return q;
    if (t < 2.0f / 3.0f) return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

}  // namespace

TColor::TColor(const TColor32& packed)
    : r(packed.Red() / 255.0f), g(packed.Green() / 255.0f), b(packed.Blue() / 255.0f), a(packed.Alpha() / 255.0f) {}

void TColor::SetBytes(int red, int green, int blue, int alpha) {
    r = red / 255.0f;
    g = green / 255.0f;
    b = blue / 255.0f;
    a = alpha / 255.0f;
}

TColor32::TColor32(const TColor& color)
    : argb(ChannelByte(color.a) << 24 | ChannelByte(color.r) << 16 | ChannelByte(color.g) << 8 |
           ChannelByte(color.b)) {}

TColor HslToColor(float h, float s, float l, float alpha) {
    // q is the highest channel and p the lowest, with l halfway: l = 0.5, s = 1 gives 1 and 0,
    // while s = 0 makes both l, a grey.
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    const float third = 1.0f / 3.0f;
    return {HueToChannel(p, q, h + third), HueToChannel(p, q, h), HueToChannel(p, q, h - third), alpha};
}

}  // namespace TS50
