// Rich text: markup laid out over the box font (and whatever fonts its tags name) for a box and flags
// taken from the input's first bytes, then drawn onto the screen and into a texture, turned and
// scrolled, with its links looked up.
#include <memory>
#include <string>

#include "core/graphics2d/font_map.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "core/graphics2d/text_graphic.h"
#include "tests/core/graphics2d/text_test_fixture.h"
#include "tests/fuzz/fuzz_fixture.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/text_markup_input.h"

using namespace TS50;

namespace {

class TTextMarkupFuzz : public TFuzzFixture<TTextFixture> {
 public:
  TTextMarkupFuzz() : target_(FilledTexture(48, 48, 0xFF000000u)) {
    UseFiles({{kBoxFont, BoxFont()}, {"fonts/other.mvec", BoxFont()}});
  }

  void Run(const uint8_t* data, size_t size) {
    if (size < kTextLayoutHeaderBytes) return;
    const int width = data[0] * 2;
    const int height = data[1] * 2;
    const int flags = data[2] & 31;
    const int fontSize = data[3];
    const float degrees = static_cast<float>(data[4]) * (360.0f / 256.0f);
    const float scroll = static_cast<float>(static_cast<int8_t>(data[5])) / 4.0f;
    const std::string text(reinterpret_cast<const char*>(data) + kTextLayoutHeaderBytes, size - kTextLayoutHeaderBytes);
    {
      std::unique_ptr<TTextGraphic> graphic(TTextGraphic::Create(text.c_str(), width, height, flags, kBoxFont,
                                                                 fontSize, TColor(1.0f, 1.0f, 1.0f, 1.0f)));
      graphic->GetOverflowLineCount(1.0f);
      for (const TVec2 point : {TVec2(1.0f, 1.0f), TVec2(float(width) / 2, float(height) / 2)}) {
        graphic->GetLinkAt(point);
        graphic->UpdateHoverLink(&point);
      }
      graphic->FontHasGlyph('W', true);
      if (Begin2dFrame()) {
        graphic->Draw(TVec2(2.0f, 3.0f), -1, 1.0f, 1.0f, nullptr);
        End2dFrame();
      }
      graphic->SetRotation(degrees, width / 2, height / 2);
      graphic->SetScroll(scroll);
      graphic->SetLineSpacing(static_cast<int8_t>(data[5]));
      graphic->Draw(TVec2(-4.0f, 5.0f), height / 2, 0.75f, 0.5f, target_);
    }
    // Fonts and glyph spans the text made go with it.
    TQmMiniVecDraw::GetInstance()->ClearCache();
    TFontMap::FreeInstance();
    FinishInput();
  }

 private:
  std::shared_ptr<TTestTexture> target_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TTextMarkupFuzz* const fuzz = new TTextMarkupFuzz;
  fuzz->Run(data, size);
  return 0;
}
