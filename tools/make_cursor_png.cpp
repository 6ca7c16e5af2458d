// Build-time tool: draws the SDK's built-in arrow cursor, encodes it as a 32 x 32 indexed-colour,
// interlaced PNG and writes a C++ source holding its bytes to the file named by its argument.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/generated_source.h"
#include "writers/png_writer.h"

namespace {

constexpr int kSize = 32;

// 'B' black outline, 'W' white fill, anything else transparent; the hot spot is the top-left corner.
constexpr const char* kArrow[] = {
    "B",           "BB",          "BWB",         "BWWB",         "BWWWB",        "BWWWWB",     "BWWWWWB",
    "BWWWWWWB",    "BWWWWWWWB",   "BWWWWWWWWB",  "BWWWWWWWWWB",  "BWWWWWWBBBBB", "BWWWBWWB",   "BWWBBWWB",
    "BWB  BWWB",   "BB   BWWB",   "B     BWWB",  "      BWWB",   "       BB",
};

enum TPaletteIndex : uint8_t { kTransparent = 0, kBlack = 1, kWhite = 2 };

// Two bits a pixel, four pixels a byte, the leftmost in the high bits.
TS50::TPngImage DrawArrow() {
  TS50::TPngImage image;
  image.width = kSize;
  image.height = kSize;
  image.colorType = PNG_COLOR_TYPE_PALETTE;
  image.bitDepth = 2;
  image.palette = {0, 0, 0, 0, 0, 0, 255, 255, 255};
  image.paletteAlpha = {0};
  image.interlaced = true;
  image.compressionLevel = 9;
  image.rows.assign(kSize * kSize / 4, 0);
  int y = 0;
  for (const char* row : kArrow) {
    for (int x = 0; row[x] != '\0'; ++x) {
      const uint8_t index = row[x] == 'B' ? kBlack : row[x] == 'W' ? kWhite : kTransparent;
      image.rows[(y * kSize + x) / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
    }
    ++y;
  }
  return image;
}

std::string SourceText(const std::string& bytes) {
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
  std::string png;
  try {
    png = TS50::EncodePng(DrawArrow());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: the cursor could not be encoded: %s\n", argv[0], error.what());
    return 1;
  }
  const std::string text = SourceText(png);
  return WriteTextFile(argv[1], text) ? 0 : 1;
}
