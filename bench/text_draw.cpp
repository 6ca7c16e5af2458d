// A 500-character paragraph of rich text drawn each frame onto a 1024 x 768 software screen, with the
// rasteriser's span cache warm and cleared before every frame, against FreeType rendering the same
// characters of the font the built-in font is converted from (unhinted, anti-aliased, same size) and
// blending them into a target of the same size.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_renderer.h"
#include "bench/median_reporter.h"
#include "core/graphics2d/font_map.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "core/graphics2d/text_graphic.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/render/d3d9/renderer_impl.h"
#include "sys/video/software/software_device.h"
#include "sys/video/software/software_direct3d.h"

namespace {

using namespace TS50;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFontSize = 16;
constexpr int kCharacters = 500;
constexpr const char* kSourceFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Paragraph() {
  const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789! ";
  std::string text;
  while (text.size() < kCharacters) text += words;
  return text.substr(0, kCharacters);
}

struct TScene {
  TScene() {
    rasteriser = TQmMiniVecDraw::GetInstance();
    text.reset(TTextGraphic::Create(Paragraph().c_str(), kWidth - 24, kHeight, 0, TString(), kFontSize,
                                    TColor(1.0f, 1.0f, 1.0f, 1.0f)));
  }
  ~TScene() {
    text.reset();
    TQmMiniVecDraw::DestroyInstance();
    TFontMap::FreeInstance();
  }

  void DrawFrame() {
    renderer->BeginDraw();
    renderer->Begin2d();
    text->Draw(TVec2(12.0f, 12.0f), -1, 1.0f, 1.0f, nullptr);
    renderer->End2d();
    renderer->EndDraw(false);
  }

  TBenchRenderer view{kWidth, kHeight};
  TRenderer* renderer = view.renderer;
  TQmMiniVecDraw* rasteriser = nullptr;
  std::unique_ptr<TTextGraphic> text;
};

TScene* gScene = nullptr;

void ReportCharacters(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCharacters);
}

void BM_TextCachedSpans(benchmark::State& state) {
  gScene->DrawFrame();
  for (auto _ : state) gScene->DrawFrame();
  ReportCharacters(state);
}

void BM_TextUncachedSpans(benchmark::State& state) {
  for (auto _ : state) {
    gScene->rasteriser->ClearCache();
    gScene->DrawFrame();
  }
  ReportCharacters(state);
}

// White at each pixel's coverage over the target: what a program does with a rendered glyph bitmap.
void BlendCoverage(std::vector<std::uint32_t>& target, const FT_Bitmap& bitmap, int left, int top) {
  for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
    const int y = top + row;
    if (y < 0 || y >= kHeight) continue;
    const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    std::uint32_t* pixels = target.data() + static_cast<std::size_t>(y) * kWidth;
    for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
      const int x = left + column;
      const std::uint32_t a = coverage[column];
      if (x < 0 || x >= kWidth || a == 0) continue;
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t blended = 255 * a + ((pixels[x] >> shift) & 0xFF) * (255 - a) + 128;
        out |= ((blended + (blended >> 8)) >> 8) << shift;
      }
      pixels[x] = out;
    }
  }
}

// FreeType renders each character's bitmap, which is blended into a target of the same size at the
// pen position, lines wrapping at the text's width; nothing is cached between frames.
void BM_FreeTypePeer(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kSourceFont, 0, &face) != 0) {
    state.SkipWithError("no source font");
    return;
  }
  // The same em size as the rich text's: ascent plus descent fill 0.8 of the 16-pixel line.
  const std::unique_ptr<TVecFont> builtin = MakeBuiltinFont();
  const double emPixels = kFontSize * 0.8 * 100.0 / (builtin->GetAscent() + builtin->GetDescent());
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(emPixels * 64.0), 72, 72);
  const std::string text = Paragraph();
  std::vector<std::uint32_t> target(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000);
  for (auto _ : state) {
    int penX = 12, baseline = 12 + kFontSize;
    for (const char c : text) {
      FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
      const FT_GlyphSlot glyph = face->glyph;
      const int advance = static_cast<int>(glyph->advance.x >> 6);
      if (penX + advance > kWidth - 12) {
        penX = 12;
        baseline += kFontSize;
      }
      BlendCoverage(target, glyph->bitmap, penX + glyph->bitmap_left, baseline - glyph->bitmap_top);
      penX += advance;
    }
    benchmark::DoNotOptimize(target.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  ReportCharacters(state);
}

BENCHMARK(BM_TextCachedSpans)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextUncachedSpans)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypePeer)->MinTime(0.5)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TMedianReporter reporter;
  {
    TScene scene;
    gScene = &scene;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gScene = nullptr;
  }
  benchmark::Shutdown();
  const double cached = reporter.MedianSeconds("BM_TextCachedSpans");
  const double uncached = reporter.MedianSeconds("BM_TextUncachedSpans");
  const double peer = reporter.MedianSeconds("BM_FreeTypePeer");
  if (cached == 0.0 || uncached == 0.0 || peer == 0.0) {
    std::printf("%d characters of text: not measured\n", kCharacters);
    return 0;
  }
  std::printf("%d characters at %d px: cached spans %.0f chars/s, uncached %.0f chars/s, FreeType peer %.0f chars/s\n",
              kCharacters, kFontSize, kCharacters / cached, kCharacters / uncached, kCharacters / peer);
  PrintGoal("500 characters at 16 px, cached spans, time over the FreeType peer's", cached / peer, 2.0, false);
  PrintGoal("500 characters at 16 px, uncached, time over the FreeType peer's", uncached / peer, 3.0, false);
  return 0;
}
