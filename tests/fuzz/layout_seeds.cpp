/*
 * Returns three handwritten layouts that vary element names, comments, loose text and number
 * formats.
 */
#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

// The numbers include extremes: 99999999999 exceeds a 32-bit integer and 1e300 a float, while
// "12px" has a trailing unit.
std::vector<std::string> MakeFuzzSeeds() {
  return {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- scene -->\n<layout>\n <items>\n"
      "  <item name=\"key\" x=\"180\" y=\"560\" opacity=\"100\"/>\n"
      "  <thing name=\"Caf\xC3\xA9\" x=\"-5\" y=\"99999999999\" opacity=\"33.3\"/>\n"
      "  text <!-- between -->\n  <item name=\"\" x=\"12px\" y=\"\" opacity=\"\"/>\n </items>\n</layout>\n",
      "<layout><other/><items><!-- first --><item name=\"a\"/></items></layout>",
      "<layout><items><i opacity=\"1e300\"/><i opacity=\"nan\"/><i opacity=\"-1e-300\"/></items></layout>",
  };
}

}  // namespace TS50
