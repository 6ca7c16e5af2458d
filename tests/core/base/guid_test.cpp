/*
 * Checks that sixty-four created GUIDs are all distinct and carry the version 4 and variant bits
 * of a random GUID.
 */
#include "core/base/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

namespace TS50 {
namespace {

TEST(Guid, EachIsNewAndMarkedAsARandomGuid) {
  std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> seen;
  for (int i = 0; i < 64; ++i) {
    TGuid guid;
    ASSERT_TRUE(CreateGuid(guid));
    unsigned char bytes[16];
    std::memcpy(bytes, guid.words, sizeof bytes);
    // Byte 7 holds the version nibble because the third field is little-endian in memory.
    EXPECT_EQ(bytes[7] >> 4, 4);
    EXPECT_EQ(bytes[8] >> 6, 2);
    EXPECT_TRUE(seen.emplace(guid.words[0], guid.words[1], guid.words[2], guid.words[3]).second);
  }
}

}  // namespace
}  // namespace TS50
