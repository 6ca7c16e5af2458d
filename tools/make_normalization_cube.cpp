// Build-time tool: draws the six faces of the normalisation cube map the toon-shading path samples and
// encodes each as a 128 x 128 RGB PNG, writing a C++ source holding their bytes to the file named by its
// argument. Texel (i, j) of a face holds, per component, 127 c + 127 truncated, where c is that component
// of the unit vector through the texel's centre in Direct3D's cube-face orientation; the outermost
// texels lie exactly on the cube's edges.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/generated_source.h"
#include "writers/png_writer.h"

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

TS50::TPngImage DrawFace(int face) {
  TS50::TPngImage image;
  image.width = kSize;
  image.height = kSize;
  image.colorType = PNG_COLOR_TYPE_RGB;
  image.compressionLevel = 9;
  image.rows.resize(kSize * kSize * 3);
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < kSize; ++i) {
      const double s = 2.0 * i / (kSize - 1) - 1.0;
      const double t = 2.0 * j / (kSize - 1) - 1.0;
      const double directions[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
      const double* d = directions[face];
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int c = 0; c < 3; ++c) {
        image.rows[(j * kSize + i) * 3 + c] = static_cast<uint8_t>(127.0 * (d[c] / length) + 127.0);
      }
    }
  }
  return image;
}

std::string ByteArray(const char* symbol, const std::string& bytes) {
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
    std::string png;
    try {
      png = TS50::EncodePng(DrawFace(face));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: face %d could not be encoded: %s\n", argv[0], face, error.what());
      return 1;
    }
    text += ByteArray(kFaces[face].symbol, png);
    table += std::string("    {\"") + kFaces[face].name + "\", " + kFaces[face].symbol + ", " +
             std::to_string(png.size()) + "},\n";
  }
  text += table + "};\n\n}  // namespace TS50\n";
  return WriteTextFile(argv[1], text) ? 0 : 1;
}
