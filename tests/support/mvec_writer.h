#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TS50 {

// An outline program built command by command; coordinates in font units (stored as 1/128 units).
class TOutlineBuilder {
 public:
  TOutlineBuilder& NewFillGroup();
  TOutlineBuilder& FillColor(uint8_t c);
  TOutlineBuilder& SecondColor(uint8_t c);
  TOutlineBuilder& MoveTo(float x, float y);
  TOutlineBuilder& LineTo(float x, float y);
  TOutlineBuilder& CurveTo(float cx, float cy, float x, float y);
  TOutlineBuilder& DefineColor(uint8_t r, uint8_t g, uint8_t b);
  TOutlineBuilder& End();
  // A closed axis-aligned rectangle (move and four lines).
  TOutlineBuilder& Rectangle(float left, float top, float right, float bottom);
  TOutlineBuilder& Raw(const std::vector<uint8_t>& bytes);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Point(float x, float y);
  std::vector<uint8_t> bytes_;
};

// Builds ".mvec" font images: the header, glyph records sorted as added, then the programs. Metrics
// are in font units. Records can also point anywhere and the count can lie, for corrupt fonts.
class TMvecWriter {
 public:
  struct TGlyph {
    uint32_t code = 0;
    float left = 0, right = 0, top = 0, bottom = 0, advance = 0;
    std::vector<uint8_t> program;
    bool rawOffset = false;
    uint32_t offset = 0;
  };

  TMvecWriter& Add(const TGlyph& glyph);
  // A glyph whose metrics are its rectangle's, filled with colour 1.
  TMvecWriter& AddBox(uint32_t code, float left, float top, float right, float bottom, float advance);
  TMvecWriter& OverrideCount(uint16_t count);
  TMvecWriter& SetMagic(const std::string& magic);

  std::string Build() const;

 private:
  std::vector<TGlyph> glyphs_;
  bool overrideCount_ = false;
  uint16_t count_ = 0;
  std::string magic_ = "MVC4";
};

}  // namespace TS50
