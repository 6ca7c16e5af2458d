/*
 * Gives three command lines: one joined from separate arguments, two written whole with odd
 * separators and empty parts.
 */
#include "launch/command_line.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  // "With" and "Space" are separate arguments, whereas "/tmp/a b" holds its space inside one.
  const std::vector<TString> split = {"options=gamename=With", "Space", "-wd=/tmp/a b", "--cheat=xyz",
                                      "options=a=1&&b", "c=2&d=3", "--multiple"};
  return {
      JoinCommandLine(split).CStr(),
      "options=publisher=P&gamename=G\xC2\x85&windowed=1 --cheat X",
      "options= options== options=&=& -url=x=y  tail",
  };
}

}  // namespace TS50
