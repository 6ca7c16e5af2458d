// Build-time tool: draws the six faces of the normalisation cube map the toon-shading path samples and
// encodes each as a 128 x 128 RGB PNG, writing a C++ source holding their bytes to the file named by its
// argument. Texel (i, j) of a face holds, per component, 127 c + 127 truncated, where c is that component
// of the unit vector through the texel's centre in Direct3D's cube-face orientation; the outermost
// texels lie exactly on the cube's edges.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/generated_source.h"
#include "tools/png_memory_sink.h"

namespace {

constexpr int kSize = 128;

struct Face {
  const char* name;
  const char* symbol;
};

// Direct3D's face order: +x, -x, +y, -y, +z, -z.
constexpr Face kFaces[6] = {{"normalize_posx.png", "kNormalizePosX"}, {"normalize_negx.png", "kNormalizeNegX"},
                            {"normalize_posy.png", "kNormalizePosY"}, {"normalize_negy.png", "kNormalizeNegY"},
                            {"normalize_posz.png", "kNormalizePosZ"}, {"normalize_negz.png", "kNormalizeNegZ"}};

std::vector<png_byte> DrawFace(int face) {
  std::vector<png_byte> pixels(kSize * kSize * 3);
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      const double s = 2.0 * i / (kSize - 1) - 1.0;
      const double t = 2.0 * j / (kSize - 1) - 1.0;
      const double directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
      const double* d = directions[face];
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int c = 0; c < 3; ++c) {
        pixels[(j * kSize + i) * 3 + c] = static_cast<png_byte>(127.0 * (d[c] / length) + 127.0);
      }
    }
  }
  return pixels;
}

bool Encode(std::vector<png_byte>& pixels, std::vector<unsigned char>* out) {
  return EncodePng(
      pixels, kSize, kSize * 3, out,
      [](png_structp png, png_infop info) {
        png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
      },
      [](png_structp) {});
}

std::string ByteArray(const char* symbol, const std::vector<unsigned char>& bytes) {
  return std::string("const unsigned char ") + symbol + "[] = {" + ByteListText(bytes) + "\n};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  std::string text =
      "// Generated at build time by tools/make_normalization_cube.cpp.\n"
      "#include \"core/render/d3d9/normalization_cube.h\"\n\nnamespace TS50 {\n\nnamespace {\n\n";
  std::string table = "}  // namespace\n\nconst TEmbeddedImage kNormalizationCubeFaces[6] = {\n";
  for (int face = 0; face < 6; ++face) {
    std::vector<png_byte> pixels = DrawFace(face);
    std::vector<unsigned char> png;
    if (!Encode(pixels, &png)) {
      std::fprintf(stderr, "%s: face %d could not be encoded\n", argv[0], face);
      return 1;
    }
    text += ByteArray(kFaces[face].symbol, png);
    table += std::string("    {\"") + kFaces[face].name + "\", " + kFaces[face].symbol + ", " +
             std::to_string(png.size()) + "},\n";
  }
  text += table + "};\n\n}  // namespace TS50\n";
  return WriteTextFile(argv[1], text) ? 0 : 1;
}
