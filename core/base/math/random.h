#pragma once

#include <array>
#include <cstdint>

namespace TS50 {

// MT19937 generator. A default-built generator is seeded with a fixed key,
// so every one that is never reseeded yields the same sequence.
class TRandom {
public:
    static constexpr int kStateWords = 624;
    static constexpr std::array<uint32_t, 4> kDefaultKey = {0x123, 0x234, 0x345, 0x456};

    TRandom();

    // The single-word initialisation.
    void Seed(uint32_t seed);
    // The array initialisation; an empty key acts as the key {0}.
    void SeedByArray(const uint32_t* key, int count);

    // The next tempered 32-bit word.
    uint32_t NextU32();
    // [0, 1) in float.
    float RandomFloat();
    // [0, 1) with 53-bit resolution, from two draws.
    double RandomReal53();
    // An integer in [lo, hi], for every lo <= hi of the int range.
    int RandomRange(int lo, int hi);

    // The float RandomFloat makes of one word: below 1 even for the largest.
    static float WordToUnitFloat(uint32_t word);

private:
    void Generate();

    std::array<uint32_t, kStateWords> state_{};
    int index_ = kStateWords;
};

}  // namespace TS50
