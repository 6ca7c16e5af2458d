/*
 * Supplies three XML documents: a settings file with non-ASCII text, an empty element and a
 * comment; one with an attribute and nesting; one with CDATA and entities.
 */
#include "tests/fuzz/fuzz_seeds.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  return {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n <windowed>1</windowed>\n"
      " <title>Caf\xC3\xA9</title>\n <empty/>\n <!-- a comment -->\n</settings>\n",
      "<settings><encryptionkey>k</encryptionkey><cheatcode>abc</cheatcode><computerid>id</computerid>"
      "<a x=\"1\"><deeper>ignored</deeper></a></settings>",
      "<s><![CDATA[<not>a tag</not>]]><v>&amp;&lt;&#65;</v></s>",
  };
}

}  // namespace TS50
