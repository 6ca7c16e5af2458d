#include "core/base/lookalike_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace TS50 {
namespace {

// A key is taken for a misspelling of a known one within two edits (a swap of neighbours counting one),
// and no more than one edit for every three letters of the known key; a maker's own keys stay silent.
TEST(LookalikeKey, FindsMisspellingsAndLeavesOwnKeysAlone) {
  const std::set<std::string> button = {"graphics", "sound", "rolloversound", "command", "type", "x", "w", "on"};
  const std::set<std::string> text = {"label", "font", "flags", "padding", "name"};
  struct TCase {
    const char* key;
    const std::set<std::string>* known;
    const char* lookalike;
  } const cases[] = {
      {"grapics", &button, "graphics"},    // a letter left out
      {"grahpics", &button, "graphics"},   // two letters swapped
      {"comand", &button, "command"},
      {"lable", &text, "label"},
      {"fnot", &text, "font"},
      {"graphics", &button, ""},           // a key of the type
      {"level", &text, ""},                // two edits from "label", too many for five letters
      {"id", &button, ""},                 // short keys are not read into "x" or "on"
      {"myScore", &button, ""},            // the maker's own
      {"typo", &button, "type"},
  };
  for (const TCase& c : cases) EXPECT_EQ(LookalikeKey(c.key, *c.known), c.lookalike) << c.key;
}

TEST(KeyEditDistance, CountsInsertionsDeletionsReplacementsAndSwaps) {
  EXPECT_EQ(KeyEditDistance("", ""), 0);
  EXPECT_EQ(KeyEditDistance("", "abc"), 3);
  EXPECT_EQ(KeyEditDistance("label", "lable"), 1);
  EXPECT_EQ(KeyEditDistance("graphics", "grapics"), 1);
  EXPECT_EQ(KeyEditDistance("kitten", "sitting"), 3);
}

}  // namespace
}  // namespace TS50
