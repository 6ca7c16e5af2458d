/*
 * Builds three glyph files as starting inputs: plain boxes for the capital letters, glyphs whose
 * outline programs use many opcodes, and a pair in which one glyph brings no program. Each writer
 * collects its glyphs first and is turned into bytes only when the list is returned.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/mvec_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  TMvecWriter boxes;
  for (uint32_t code = 'A'; code <= 'Z'; ++code) boxes.AddBox(code, 5, -50, 45, code == 'Q' ? 10.0f : 0.0f, 50);

  // Every opcode: fill groups, two colours, curves, a colour of its own, strokes.
  TMvecWriter shapes;
  shapes.Add({'a', 0, 60, -70, 10, 60,
              TOutlineBuilder()
                  .FillColor(1)
                  .MoveTo(0, 0)
                  .CurveTo(30, -90, 60, 0)
                  .LineTo(0, 0)
                  .NewFillGroup()
                  .DefineColor(200, 100, 50)
                  .FillColor(2)
                  .SecondColor(3)
                  .Rectangle(10, -40, 50, -10)
                  .End()
                  .Bytes()});
  shapes.AddBox('W', 0, -70, 50, 0, 50);
  shapes.Add({'b', 0, 0, 0, 0, 20, TOutlineBuilder().FillColor(255).MoveTo(0, 0).LineTo(40, -40).End().Bytes()});

  TMvecWriter sharedProgram;
  sharedProgram.AddBox('x', 0, -10, 10, 0, 12);
  // The glyph 'y' has an empty program of its own, and its last field works out at 12 + 36 = 48.
  TMvecWriter::TGlyph alias{'y', 0, 10, -10, 0, 12, {}, true, 12 + 18 * 2};
  sharedProgram.Add(alias);

  return {boxes.Build(), shapes.Build(), sharedProgram.Build()};
}

}  // namespace TS50
