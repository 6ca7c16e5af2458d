/*
 * Produces pseudo-random numbers from one block of state words. Seeding fills the block and marks
 * it used up; NextU32 rebuilds the block when it runs out and hands out one tempered word per
 * call. RandomFloat takes one word, RandomReal53 and RandomRange two, so changing which draws are
 * made shifts all later results.
 */
#include "core/base/math/random.h"

#include <algorithm>

namespace TS50 {

namespace {

constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

}  // namespace

TRandom::TRandom() {
    SeedByArray(kDefaultKey.data(), static_cast<int>(kDefaultKey.size()));
}

void TRandom::Seed(uint32_t seed) {
    state_[0] = seed;
    for (int i = 1; i < kStateWords; ++i)
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
    index_ = kStateWords;
}

void TRandom::SeedByArray(const uint32_t* key, int count) {
    // Never index an empty key: it mixes in like the single word 0.
    const uint32_t zero = 0;
    if (!key || count <= 0) {
        key = &zero;
        count = 1;
    }
    Seed(19650218u);
    int i = 1;
    int j = 0;
    // Runs long enough to use every key word and reach every state word: the 4-word default key
    // takes 624 steps and is cycled 156 times.
    for (int k = std::max(kStateWords, count); k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + key[j] +
                    static_cast<uint32_t>(j);
        if (++i >= kStateWords) {
            // The next step mixes slot 1 with slot 0, so slot 0 must first carry the last word
            // over.
            state_[0] = state_[kStateWords - 1];
            i = 1;
        }
        if (++j >= count) j = 0;
    }
    for (int k = kStateWords - 1; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        if (++i >= kStateWords) {
            state_[0] = state_[kStateWords - 1];
            i = 1;
        }
    }
    state_[0] = 0x80000000u;  // the state is never all zero
    index_ = kStateWords;
}

void TRandom::Generate() {
    for (int k = 0; k < kStateWords; ++k) {
        // Works in place, in ascending order: from k = 227 on, (k + 397) % 624 wraps to words
        // already rebuilt in this pass.
        const uint32_t y = (state_[k] & kUpperMask) | (state_[(k + 1) % kStateWords] & kLowerMask);
        state_[k] = state_[(k + kShift) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    index_ = 0;
}

uint32_t TRandom::NextU32() {
    if (index_ >= kStateWords) Generate();
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

float TRandom::WordToUnitFloat(uint32_t word) {
    // Slightly below 1 / 2^32, so that the largest word still narrows to a
    // float below 1.
    return static_cast<float>(word * 2.3283063671497593e-10);
}

float TRandom::RandomFloat() {
    return WordToUnitFloat(NextU32());
}

double TRandom::RandomReal53() {
    const uint32_t high = NextU32() >> 5;
    const uint32_t low = NextU32() >> 6;
    // 27 high bits times 2^26 plus 26 low bits, over 2^53; the largest result is 1 - 2^-53.
    return (high * 67108864.0 + low) * (1.0 / 9007199254740992.0);
}

int TRandom::RandomRange(int lo, int hi) {
    // The span and the product need 64 bits: hi - lo + 1 overflows an int
    // for wide ranges.
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    // For lo = -2, hi = 3 the span is 6; a draw of 0.5 gives 3, hence 1.
    return static_cast<int>(lo + static_cast<int64_t>(RandomReal53() * static_cast<double>(span)));
}

}  // namespace TS50
