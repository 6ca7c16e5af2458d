/*
 * Checks TRandom's stream of 32-bit words and the values made from it. The words are held to fixed
 * outputs and to std::mt19937, then the floats, 53-bit reals and integer ranges to their bounds.
 * Each test builds its own generators, and each draw advances their state, so the order of calls
 * decides which values are expected.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/base/math/random.h"

namespace TS50 {

namespace {

TEST(RandomTest, ArraySeedMatchesTheReferenceOutputs) {
    // The published outputs of the reference generator for this key.
    const uint32_t key[] = {0x123, 0x234, 0x345, 0x456};
    TRandom random;
    // The expected words belong to the key alone, so SeedByArray must replace whatever state this
    // leaves.
    random.Seed(1);
    random.SeedByArray(key, 4);
    for (uint32_t expected : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u})
        EXPECT_EQ(random.NextU32(), expected);
}

TEST(RandomTest, DefaultGeneratorsShareTheirSequence) {
    TRandom first;
    TRandom second;
    TRandom seeded;
    seeded.SeedByArray(TRandom::kDefaultKey.data(), 4);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t word = first.NextU32();
        EXPECT_EQ(second.NextU32(), word);
        EXPECT_EQ(seeded.NextU32(), word);
    }
    // This is also the first word of the key test above, so a changed default key fails here even
    // if the three generators still agree.
    EXPECT_EQ(TRandom().NextU32(), 1067595299u);
}

TEST(RandomTest, WordSeedMatchesTheStandardEngine) {
    TRandom random;
    random.Seed(5489);
    uint32_t word = 0;
    for (int i = 0; i < 10000; ++i) word = random.NextU32();
    EXPECT_EQ(word, 4123659995u);  // the 10000th output the standard requires

    // The reused object must restart in full on Seed. The engine's state is 624 words, so 2000
    // draws run past its end three times.
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
        random.Seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(random.NextU32(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(RandomTest, EmptyKeySeedsLikeTheWordZero) {
    const uint32_t zero = 0;
    TRandom empty;
    TRandom single;
    empty.SeedByArray(nullptr, 0);
    single.SeedByArray(&zero, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(empty.NextU32(), single.NextU32());
}

TEST(RandomTest, UnitFloatsStayBelowOne) {
    EXPECT_EQ(TRandom::WordToUnitFloat(0), 0.0f);
    // Rounding UINT32_MAX / 2^32 to a float would give 1.0f, outside the half-open range.
    EXPECT_EQ(TRandom::WordToUnitFloat(UINT32_MAX), std::nextafter(1.0f, 0.0f));
    TRandom random;
    for (int i = 0; i < 1000; ++i) {
        const float f = random.RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        const double d = random.RandomReal53();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
}

TEST(RandomTest, RangesHoldTheirBoundsAcrossTheIntRange) {
    // The first draws of a default generator, worked out once with another generator of the same
    // kind: lo plus the 53-bit fraction times the span, truncated.
    const struct {
        int lo, hi;
        // Each row restarts the same sequence. Its first fraction is about 0.2486: times 7 it is
        // 1.74, cut to 1, so -3..3 gives -2.
        int first[4];
    } ranges[] = {
        {5, 5, {5, 5, 5, 5}},
        {-3, 3, {-2, -3, 3, 2}},
        {0, 1, {0, 0, 1, 1}},
        {-2000000000, 2000000000, {-1005724394, -1555489482, 1938541257, 1125127109}},
        {INT_MIN, INT_MAX, {-1079888345, -1670194114, 2081492824, 1208096033}},
        {INT_MAX - 1, INT_MAX, {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(testing::Message() << range.lo << ".." << range.hi);
        TRandom random;
        // Computed in 64 bits: the full int range spans 4294967296 values.
        const int64_t span = int64_t{range.hi} - range.lo + 1;
        bool sawLo = false, sawHi = false, sawLowHalf = false, sawHighHalf = false;
        for (int i = 0; i < 400; ++i) {
            const int value = random.RandomRange(range.lo, range.hi);
            ASSERT_GE(value, range.lo);
            ASSERT_LE(value, range.hi);
            if (i < 4) {
                EXPECT_EQ(value, range.first[i]) << "draw " << i;
            }
            sawLo |= value == range.lo;
            sawHi |= value == range.hi;
            (value - int64_t{range.lo} < span / 2 ? sawLowHalf : sawHighHalf) = true;
        }
        if (span <= 7) {
            EXPECT_TRUE(sawLo && sawHi);
        }
        // A span of 1 has no low half, as span / 2 is 0.
        if (span > 1) {
            EXPECT_TRUE(sawLowHalf && sawHighHalf);
        }
    }
}

}  // namespace
}  // namespace TS50
