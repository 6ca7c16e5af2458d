// A renderer over the software device with textures, an assets folder holding a small box font, and
// the font map and rasteriser made afresh for each test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/graphics2d/font_map.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "core/graphics2d/text_graphic.h"
#include "tests/core/render/texture_test_fixture.h"
#include "tests/support/mvec_writer.h"

namespace TS50 {

// Box glyphs for the printable ASCII codes and a soft hyphen: 50 units wide (5 to 45 inked), 50 tall;
// W is 70 tall (the ascent) and g reaches 10 below the baseline (the descent). At size 20 a glyph
// advances 10 pixels (40 quarter pixels) and its left margin is exactly 0.
inline std::string BoxFont() {
  TMvecWriter writer;
  for (uint32_t code = 32; code < 127; ++code) {
    if (code == ' ') {
      writer.Add({code, 0, 0, 0, 0, 50, TOutlineBuilder().FillColor(1).End().Bytes()});
    } else {
      writer.AddBox(code, 5, code == 'W' ? -70.0f : -50.0f, 45, code == 'g' ? 10.0f : 0.0f, 50);
    }
  }
  writer.AddBox(0xAD, 5, -30, 45, -20, 50);
  return writer.Build();
}

class TTextFixture : public TTextureFixture {
 protected:
  static constexpr const char* kBoxFont = "fonts/box.mvec";

  void SetUp() override {
    TTextureFixture::SetUp();
    UseFiles({{kBoxFont, BoxFont()}});
    TFontMap::FreeInstance();
  }

  void TearDown() override {
    TQmMiniVecDraw::DestroyInstance();
    TFontMap::FreeInstance();
    TTextureFixture::TearDown();
  }

  // A texture of the given size filled with one colour, for drawing into.
  std::shared_ptr<TTestTexture> FilledTexture(int width, int height, uint32_t colour) {
    return MakeTexture(width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), colour));
  }
};

}  // namespace TS50
