/*
 * Builds inputs for both animation forms the target handles: two XML texts, one bare and one with
 * optional parts filled in, and two files from the anm writer, the second a changed copy of the
 * first.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "writers/animation_writer.h"

namespace TS50 {

// The sheet the target provides is anim/sheet.png: four 4 x 4 frames in a row.
std::vector<std::string> MakeFuzzSeeds() {
  TAnimXmlFile plain = RowOfFramesXml("sheet.png", 4, 4, 4);

  TAnimXmlFile rich = RowOfFramesXml("sheet.png", 4, 4, 4);
  // The target supplies anim/mask.png beside the sheet, so both image names refer to files it has
  // registered.
  rich.img->push_back({"mask", "mask.png"});
  (*rich.frames)[1].attributes.push_back({"xform", "0.5 0.1 -0.1 0.5 2 3"});
  (*rich.frames)[1].attributes.push_back({"alpha", "0.5"});
  (*rich.frames)[1].anchors = {{{"x", "1"}, {"y", "2"}, {"name", "hand"}}};
  (*rich.frames)[2].attributes.push_back({"name", "third"});
  // Timelines link by text: "jumpto" repeats the "loop" name given to the second entry, and
  // "switchtotimeline" repeats "walk". Rename both ends together.
  rich.timelines = {
      {{{"name", "walk"}, {"frametime", "20"}},
       {{{"frame", "1"}},
        {{"frame", "2"}, {"time", "35"}, {"name", "loop"}},
        {{"time", "pause"}},
        {{"comment", "a note"}},
        {{"lua", "x = 1"}},
        {{"frame", "3"}, {"time", "10"}},
        {{"jumpto", "loop"}}}},
      {{{"name", "other"}}, {{{"frame", "4"}}, {{"switchtotimeline", "walk"}}}},
  };
  rich.script = TXmlAttributes{};
  rich.scriptText = "function f() end";

  TAnmFile anm;
  anm.name = "old";
  anm.source = "tests";
  anm.sheetWidth = 16;
  anm.sheetHeight = 4;
  anm.image = "sheet.png";
  for (int i = 0; i < 3; ++i) {
    TAnmFrame frame;
    // Frames start at x = 0, 4 and 8, so the last ends at 12, inside the 16-wide sheet.
    frame.x = 4 * i;
    frame.w = frame.h = 4;
    frame.regx = frame.regy = 2;
    frame.name = "f" + std::to_string(i);
    if (i == 1) frame.anchors = {{1, 1, "hand"}};
    if (i == 2) frame.transform = {1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f};
    anm.frames.push_back(frame);
  }
  // Copied after the loop so that it has the same three frames.
  TAnmFile anmVersion1 = anm;
  anmVersion1.version = 1;
  anmVersion1.mask = "mask.png";
  anmVersion1.script = "x = 1";

  return {WriteAnimationXml(plain), WriteAnimationXml(rich), WriteAnmFile(anm).bytes, WriteAnmFile(anmVersion1).bytes};
}

}  // namespace TS50
