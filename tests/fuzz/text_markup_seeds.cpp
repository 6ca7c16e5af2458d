/*
 * Builds four inputs for the rich-text target, each made of the layout header followed by markup,
 * so that box size, flags, rotation and scroll vary along with the tags.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/text_markup_input.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  const struct {
    // Bytes stand in the order the target reads them: a last byte of 250 is -6 when signed, giving
    // a scroll of -1.5 and a line spacing of -6.
    unsigned char header[kTextLayoutHeaderBytes];
    const char* text;
  } kSeeds[] = {
      {{50, 50, 0, 20, 0, 0}, "aaa bbb ccc\nnext line<br pad=\"4\">after a padded break</p>and a paragraph"},
      {{30, 60, 1, 12, 32, 6},
       "<center>Centred <b>bold</b> <i>italic</i> <u>under</u></center><right>right</right><left>left</left>"},
      {{60, 40, 16 | 8, 16, 0, 250},
       "<a id=\"go\" color=\"#FF8000\">a link</a> <font face=\"fonts/other.mvec\" size=\"30\" color=\"#20408080\">"
       "big<font size=\"8\">small</font></font><font face='missing.mvec'>fallback</font>"},
      {{80, 30, 4 | 2, 24, 200, 0},
       "<outline color=\"00FF00\" size=\"3\" track=\"wide\">wide</outline> <outline track='narrow'>narrow"
       "</outline>a<tab pos=\"40\">tabbed<cursor>W\xC3\x87\xC2\xAD" "soft \\<br> escaped <unknown tag> a<b"},
  };
  std::vector<std::string> seeds;
  // The explicit length keeps zero bytes in the header, which would otherwise end the string
  // early.
  for (const auto& seed : kSeeds)
    seeds.push_back(std::string(reinterpret_cast<const char*>(seed.header), kTextLayoutHeaderBytes) + seed.text);
  return seeds;
}

}  // namespace TS50
