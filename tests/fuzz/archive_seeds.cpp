/*
 * Builds five small archives, from one with no entries to one with several, including raw entries
 * and a count that disagrees with the contents.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/archive_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TArchiveWriter one;
  one.Add("scripts/main.lua", "print('hello')\n");
  TArchiveWriter several;
  several.Add("a.txt", "alpha");
  // Forty bytes, so the target's seek to half the size lands at 20.
  several.Add("images/b.png", std::string(40, '\x7F'));
  several.Add("empty.dat", "");
  TArchiveWriter raw;
  raw.Add("inside.txt", "inside");
  raw.AddRaw("outside.txt", 1000, 10);
  raw.AddRaw("", 0, 4);
  TArchiveWriter miscounted;
  miscounted.Add("x.txt", "x");
  // One entry was added, but the count says five.
  miscounted.OverrideEntryCount(5);
  return {one.Build(), several.Build(), raw.Build(), miscounted.Build(), TArchiveWriter().Build()};
}

}  // namespace TS50
