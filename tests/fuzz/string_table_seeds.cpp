#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/string_table_writer.h"

namespace TS50 {
namespace {

// The label as the target reads it (a backslash and any other byte end it), then the file.
std::string Input(const std::string& label, const std::string& file) { return label + "\\;" + file; }

}  // namespace

std::vector<std::string> MakeFuzzSeeds() {
  const std::string rows = StringTableXml({{"GREETING", "Hello %1%, from %NAME%"},
                                           {"NAME", "the game"},
                                           {"PERCENT", "100%% sure, %2%"},
                                           {"FLASH_VAR", "on"},
                                           {"flash12x", "old style"},
                                           {"ENTITIES", "a &amp; b &#65; &#x263A;"}});
  const std::string oneCell = StringTableSheet(StringTableRow({"ONLY_LABEL"}) + StringTableRow({}));
  return {Input("GREETING", rows), Input("PERCENT", StringTableContainer(rows)), Input("ONLY_LABEL", oneCell),
          Input("NAME", StringTableContainer(oneCell))};
}

}  // namespace TS50
