// Build-time tool: converts a TrueType font into the SDK's ".mvec" vector-font format and writes either
// a C++ source holding its bytes (the SDK's built-in font "Quenmark Sans", see tools/fonts/LICENSE.txt)
// or, for an output named *.mvec, the font file itself (the sample game's title font).
//
// usage: make_builtin_font FONT.ttf OUTPUT.cpp|OUTPUT.mvec
//
// TrueType outlines are quadratic like the format's curves, so they map directly: coordinates scale to
// 100 font units per em (stored in 1/128 units), y flips to point down. Every glyph's program sets fill
// colour 1 and uses only moves, lines, curves and the end command. The format fills by the even-odd
// rule and TrueType by winding, so each glyph is rendered with FreeType under both rules. A composite
// glyph whose components overlap (a cedilla or ogonek touching its letter) differs; its components
// then go into fill groups of their own (opcode 1), which the rasteriser unites, and each component
// must agree under both rules. The tool fails on any other difference.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/generated_source.h"

namespace {

constexpr double kUnitsPerEm = 100.0;
constexpr double kValuesPerUnit = 128.0;
constexpr int kCheckPixelSize = 48;

struct TCodeRange {
  uint32_t first, last;
};
// ASCII, Latin-1, Latin Extended-A, general punctuation, currency signs, letterlike symbols, number forms.
constexpr TCodeRange kRanges[] = {{0x20, 0x7E},     {0xA0, 0xFF},     {0x100, 0x17F},   {0x2000, 0x206F},
                                  {0x20A0, 0x20CF}, {0x2100, 0x214F}, {0x2150, 0x218F}};

struct TConverter {
  double scale = 0.0;  // stored values per font unit
  // Where the component being converted sits in its composite glyph, in font units.
  long offsetX = 0, offsetY = 0;
  std::vector<uint8_t> program;
  int currentX = 0, currentY = 0, startX = 0, startY = 0;
  bool inContour = false;
  bool overflow = false;

  int Value(double v) {
    const long rounded = std::lround(v * scale);
    if (rounded < -32768 || rounded > 32767) overflow = true;
    return static_cast<int>(rounded);
  }
  int X(const FT_Vector* v) { return Value(static_cast<double>(v->x + offsetX)); }
  int Y(const FT_Vector* v) { return Value(-static_cast<double>(v->y + offsetY)); }
  void Put(int value) {
    program.push_back(static_cast<uint8_t>(value & 0xFF));
    program.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  }
  void Line(int x, int y) {
    program.push_back(5);
    Put(x);
    Put(y);
    currentX = x;
    currentY = y;
  }
  // Nothing closes a contour by itself in the format.
  void CloseContour() {
    if (inContour && (currentX != startX || currentY != startY)) Line(startX, startY);
    inContour = false;
  }
};

TConverter& Converter(void* user) { return *static_cast<TConverter*>(user); }

int MoveTo(const FT_Vector* to, void* user) {
  TConverter& c = Converter(user);
  c.CloseContour();
  c.startX = c.currentX = c.X(to);
  c.startY = c.currentY = c.Y(to);
  c.program.push_back(4);
  c.Put(c.currentX);
  c.Put(c.currentY);
  c.inContour = true;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  TConverter& c = Converter(user);
  c.Line(c.X(to), c.Y(to));
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  TConverter& c = Converter(user);
  c.program.push_back(6);
  c.Put(c.X(control));
  c.Put(c.Y(control));
  c.currentX = c.X(to);
  c.currentY = c.Y(to);
  c.Put(c.currentX);
  c.Put(c.currentY);
  return 0;
}

int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; }

// Renders the glyph's scaled outline with anti-aliasing under one fill rule.
std::vector<uint8_t> Render(FT_Library library, FT_Outline* outline, bool evenOdd) {
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  const int width = static_cast<int>((box.xMax - box.xMin) / 64 + 4);
  const int height = static_cast<int>((box.yMax - box.yMin) / 64 + 4);
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(height);
  bitmap.width = static_cast<unsigned>(width);
  bitmap.pitch = width;
  bitmap.buffer = pixels.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  const int savedFlags = outline->flags;
  if (evenOdd) {
    outline->flags |= FT_OUTLINE_EVEN_ODD_FILL;
  } else {
    outline->flags &= ~FT_OUTLINE_EVEN_ODD_FILL;
  }
  FT_Outline_Translate(outline, -(box.xMin & ~63) + 64, -(box.yMin & ~63) + 64);
  FT_Outline_Get_Bitmap(library, outline, &bitmap);
  FT_Outline_Translate(outline, (box.xMin & ~63) - 64, (box.yMin & ~63) - 64);
  outline->flags = savedFlags;
  return pixels;
}

bool FillRulesAgree(FT_Library library, FT_Face face, FT_UInt index) {
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_Outline* outline = &face->glyph->outline;
  if (outline->n_points == 0) return true;
  return Render(library, outline, false) == Render(library, outline, true);
}

struct TComponent {
  FT_UInt index;
  long offsetX, offsetY;  // font units
};

// The components of a composite glyph placed by offsets alone, each agreeing with itself under both
// fill rules; false for anything else.
bool SplitComponents(FT_Library library, FT_Face face, FT_UInt index, std::vector<TComponent>* components) {
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE)
    return false;
  // The rasteriser keeps two fill layers.
  const FT_UInt count = face->glyph->num_subglyphs;
  if (count > 2) return false;
  std::vector<TComponent> parts;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_Int partIndex = 0;
    FT_UInt flags = 0;
    FT_Int arg1 = 0, arg2 = 0;
    FT_Matrix transform;
    if (FT_Get_SubGlyph_Info(face->glyph, i, &partIndex, &flags, &arg1, &arg2, &transform) != 0) return false;
    const bool placedByOffset = (flags & FT_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES) != 0 &&
                                (flags & (FT_SUBGLYPH_FLAG_SCALE | FT_SUBGLYPH_FLAG_XY_SCALE | FT_SUBGLYPH_FLAG_2X2)) == 0;
    if (!placedByOffset) return false;
    parts.push_back({static_cast<FT_UInt>(partIndex), arg1, arg2});
  }
  for (const TComponent& part : parts)
    if (!FillRulesAgree(library, face, part.index)) return false;
  *components = parts;
  return !parts.empty();
}

// Appends one component's contours to the converter's program.
bool Convert(FT_Face face, const TComponent& component, const FT_Outline_Funcs& funcs, TConverter* converter) {
  if (FT_Load_Glyph(face, component.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return false;
  converter->offsetX = component.offsetX;
  converter->offsetY = component.offsetY;
  converter->inContour = false;
  if (face->glyph->outline.n_points > 0) {
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, converter) != 0) return false;
    converter->CloseContour();
  }
  return true;
}

void PutU16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string SourceText(const std::vector<uint8_t>& bytes) {
  std::string text =
      "// Generated by tools/make_builtin_font.cpp: the built-in vector font \"Quenmark Sans\".\n"
      "#include \"core/graphics2d/builtin_font.h\"\n\nnamespace TS50 {\n\nconst unsigned char kBuiltinFontMvec[] = {";
  text += ByteListText(bytes, 20);
  text += "\n};\nconst unsigned kBuiltinFontMvecSize = ";
  text += std::to_string(bytes.size());
  text += ";\n\n}  // namespace TS50\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.ttf OUTPUT.cpp|OUTPUT.mvec\n", argv[0]);
    return 2;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "%s: cannot open the font %s\n", argv[0], argv[1]);
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, kCheckPixelSize);
  TConverter converter;
  converter.scale = kUnitsPerEm * kValuesPerUnit / face->units_per_EM;
  const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};

  struct TGlyph {
    uint32_t code;
    int left, right, top, bottom, advance;
    std::vector<uint8_t> program;
  };
  std::vector<TGlyph> glyphs;
  int failures = 0;
  for (const TCodeRange& range : kRanges) {
    for (uint32_t code = range.first; code <= range.last; ++code) {
      const FT_UInt index = FT_Get_Char_Index(face, code);
      if (index == 0) continue;
      if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        std::fprintf(stderr, "%s: U+%04X cannot be loaded\n", argv[0], code);
        ++failures;
        continue;
      }
      TGlyph glyph{code, 0, 0, 0, 0, converter.Value(face->glyph->metrics.horiAdvance), {}};
      if (face->glyph->outline.n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_BBox(&face->glyph->outline, &box);
        glyph.left = converter.Value(box.xMin);
        glyph.right = converter.Value(box.xMax);
        glyph.top = converter.Value(-box.yMax);
        glyph.bottom = converter.Value(-box.yMin);
      }
      converter.program = {2, 1};
      std::vector<TComponent> components;
      if (FillRulesAgree(library, face, index)) {
        components.push_back({index, 0, 0});
      } else if (!SplitComponents(library, face, index, &components)) {
        std::fprintf(stderr, "%s: U+%04X fills differently by winding and even-odd\n", argv[0], code);
        ++failures;
        continue;
      }
      bool converted = true;
      for (size_t i = 0; i < components.size() && converted; ++i) {
        if (i > 0) converter.program.insert(converter.program.end(), {1, 2, 1});
        converted = Convert(face, components[i], funcs, &converter);
      }
      if (!converted) {
        std::fprintf(stderr, "%s: U+%04X cannot be converted\n", argv[0], code);
        ++failures;
        continue;
      }
      converter.program.push_back(8);
      glyph.program = converter.program;
      glyphs.push_back(glyph);
    }
  }
  if (converter.overflow) {
    std::fprintf(stderr, "%s: a coordinate does not fit in 16 bits\n", argv[0]);
    ++failures;
  }
  if (failures != 0) return 1;

  const size_t recordsEnd = 12 + 18 * glyphs.size();
  std::vector<uint8_t> out(recordsEnd, 0);
  out[0] = 'M';
  out[1] = 'V';
  out[2] = 'C';
  out[3] = '4';
  PutU16(out, 4, static_cast<int>(glyphs.size()));
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const TGlyph& g = glyphs[i];
    const size_t at = 12 + 18 * i;
    PutU32(out, at, g.code);
    PutU16(out, at + 4, g.left);
    PutU16(out, at + 6, g.right);
    PutU16(out, at + 8, g.top);
    PutU16(out, at + 10, g.bottom);
    PutU16(out, at + 12, g.advance);
    PutU32(out, at + 14, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), g.program.begin(), g.program.end());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  const std::string outputPath = argv[2];
  const bool fontFile = outputPath.size() > 5 && outputPath.compare(outputPath.size() - 5, 5, ".mvec") == 0;
  const std::string text = fontFile ? std::string(out.begin(), out.end()) : SourceText(out);
  if (!WriteTextFile(argv[2], text)) return 1;
  std::printf("%s: %zu glyphs, %zu bytes\n", argv[2], glyphs.size(), out.size());
  return 0;
}
