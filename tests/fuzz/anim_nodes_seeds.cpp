/*
 * Supplies four frame lists for the name lookup: two from the XML writer, with and without names,
 * and two handwritten ones that mix a comment, loose text or another element among the frames.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "writers/animation_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TAnimXmlFile named = RowOfFramesXml("sheet.png", 3, 4, 4);
  const char* names[] = {"inv_key.png", "key.png", "inv_inv_door.png.png"};
  // Indexes names by frame, so names needs at least as many entries as the three frames made
  // above.
  for (size_t i = 0; i < named.frames->size(); ++i) (*named.frames)[i].attributes.push_back({"name", names[i]});
  return {
      WriteAnimationXml(named),
      WriteAnimationXml(RowOfFramesXml("sheet.png", 2, 8, 8)),
      "<sequence><framelist><!-- none --><frame name=\"a.png\"/></framelist></sequence>",
      "<sequence><framelist>text<frame name=\"a.png\"/><other name=\"b\"/></framelist></sequence>",
  };
}

}  // namespace TS50
