// Build-time tool: draws the SDK's built-in arrow cursor, encodes it as a 32 x 32 indexed-colour,
// interlaced PNG and writes a C++ source holding its bytes to the file named by its argument.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/generated_source.h"
#include "tools/png_memory_sink.h"

namespace {

constexpr int kSize = 32;

// 'B' black outline, 'W' white fill, anything else transparent; the hot spot is the top-left corner.
constexpr const char* kArrow[] = {
    "B",           "BB",          "BWB",         "BWWB",         "BWWWB",        "BWWWWB",     "BWWWWWB",
    "BWWWWWWB",    "BWWWWWWWB",   "BWWWWWWWWB",  "BWWWWWWWWWB",  "BWWWWWWBBBBB", "BWWWBWWB",   "BWWBBWWB",
    "BWB  BWWB",   "BB   BWWB",   "B     BWWB",  "      BWWB",   "       BB",
};

enum TPaletteIndex : png_byte { kTransparent = 0, kBlack = 1, kWhite = 2 };

std::vector<png_byte> DrawArrow() {
  std::vector<png_byte> pixels(kSize * kSize, kTransparent);
  int y = 0;
  for (const char* row : kArrow) {
    for (int x = 0; row[x] != '\0'; ++x) {
      if (row[x] == 'B') pixels[y * kSize + x] = kBlack;
      if (row[x] == 'W') pixels[y * kSize + x] = kWhite;
    }
    ++y;
  }
  return pixels;
}

bool Encode(std::vector<png_byte>& pixels, std::vector<unsigned char>* out) {
  return EncodePng(
      pixels, kSize, kSize, out,
      [](png_structp png, png_infop info) {
        png_set_IHDR(png, info, kSize, kSize, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[3] = {{0, 0, 0}, {0, 0, 0}, {255, 255, 255}};
        png_set_PLTE(png, info, palette, 3);
        png_byte alpha[1] = {0};
        png_set_tRNS(png, info, alpha, 1, nullptr);
      },
      [](png_structp png) { png_set_packing(png); });  // one index a byte in, two bits a pixel out
}

std::string SourceText(const std::vector<unsigned char>& bytes) {
  std::string text =
      "// Generated at build time by tools/make_cursor_png.cpp.\n"
      "#include \"core/app/system_cursor.h\"\n\nnamespace TS50 {\n\nconst unsigned char kSystemCursorPng[] = {";
  text += ByteListText(bytes);
  text += "\n};\nconst unsigned kSystemCursorPngSize = " + std::to_string(bytes.size()) + ";\n\n}  // namespace TS50\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  std::vector<png_byte> pixels = DrawArrow();
  std::vector<unsigned char> png;
  if (!Encode(pixels, &png)) {
    std::fprintf(stderr, "%s: the cursor could not be encoded\n", argv[0]);
    return 1;
  }
  const std::string text = SourceText(png);
  return WriteTextFile(argv[1], text) ? 0 : 1;
}
