/*
 * Assembles outline programs and font images byte by byte, low byte first. TOutlineBuilder appends
 * a command byte and its operands per call; TMvecWriter collects glyphs holding such programs, and
 * Build writes header, fixed-size records and programs in one pass.
 */
#include "tests/support/mvec_writer.h"

#include <cmath>

namespace TS50 {
namespace {

void PutU16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
// Rounds to the nearest 1/128 unit: 1.5 becomes 192 and -1 becomes -128.
int Stored(float units) { return static_cast<int>(std::lround(units * 128.0f)); }

}  // namespace

// Writes x, then y, as two bytes each; a negative value keeps its two's complement form, so -1 is
// stored as 80 FF.
void TOutlineBuilder::Point(float x, float y) {
  for (const int v : {Stored(x), Stored(y)}) {
    bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes_.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
}

TOutlineBuilder& TOutlineBuilder::NewFillGroup() {
  bytes_.push_back(1);
  return *this;
}
TOutlineBuilder& TOutlineBuilder::FillColor(uint8_t c) {
  bytes_.insert(bytes_.end(), {2, c});
  return *this;
}
TOutlineBuilder& TOutlineBuilder::SecondColor(uint8_t c) {
  bytes_.insert(bytes_.end(), {3, c});
  return *this;
}
TOutlineBuilder& TOutlineBuilder::MoveTo(float x, float y) {
  bytes_.push_back(4);
  Point(x, y);
  return *this;
}
TOutlineBuilder& TOutlineBuilder::LineTo(float x, float y) {
  bytes_.push_back(5);
  Point(x, y);
  return *this;
}
TOutlineBuilder& TOutlineBuilder::CurveTo(float cx, float cy, float x, float y) {
  bytes_.push_back(6);
  // The control point precedes the end point.
  Point(cx, cy);
  Point(x, y);
  return *this;
}
TOutlineBuilder& TOutlineBuilder::DefineColor(uint8_t r, uint8_t g, uint8_t b) {
  bytes_.insert(bytes_.end(), {7, r, g, b});
  return *this;
}
TOutlineBuilder& TOutlineBuilder::End() {
  bytes_.push_back(8);
  return *this;
}
TOutlineBuilder& TOutlineBuilder::Rectangle(float left, float top, float right, float bottom) {
  // The last line returns to the starting corner, which closes the outline.
  return MoveTo(left, top).LineTo(right, top).LineTo(right, bottom).LineTo(left, bottom).LineTo(left, top);
}
TOutlineBuilder& TOutlineBuilder::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

TMvecWriter& TMvecWriter::Add(const TGlyph& glyph) {
  glyphs_.push_back(glyph);
  return *this;
}

TMvecWriter& TMvecWriter::AddBox(uint32_t code, float left, float top, float right, float bottom, float advance) {
  // The initialiser follows TGlyph's member order, left, right, top, bottom, which differs from
  // the parameter order. rawOffset stays false, so Build works out the offset.
  TGlyph glyph{code, left, right, top, bottom, advance,
               TOutlineBuilder().FillColor(1).Rectangle(left, top, right, bottom).End().Bytes()};
  return Add(glyph);
}

TMvecWriter& TMvecWriter::OverrideCount(uint16_t count) {
  overrideCount_ = true;
  count_ = count;
  return *this;
}

TMvecWriter& TMvecWriter::SetMagic(const std::string& magic) {
  magic_ = magic;
  return *this;
}

std::string TMvecWriter::Build() const {
  std::string out = magic_;
  PutU16(out, overrideCount_ ? count_ : static_cast<int>(glyphs_.size()));
  out.append(6, '\0');
  // Programs start after the header and 18 bytes per record (4 + 5 * 2 + 4). With the default
  // magic the header has 12 bytes, so two glyphs put the first program at 12 + 36 = 48.
  uint32_t programAt = static_cast<uint32_t>(out.size() + 18 * glyphs_.size());
  std::string programs;
  for (const TGlyph& glyph : glyphs_) {
    PutU32(out, glyph.code);
    PutU16(out, Stored(glyph.left));
    PutU16(out, Stored(glyph.right));
    PutU16(out, Stored(glyph.top));
    PutU16(out, Stored(glyph.bottom));
    PutU16(out, Stored(glyph.advance));
    // Taken before this glyph's program is appended, so programs.size() is where it will start:
    // after a 10-byte first program, the second lies at 58.
    PutU32(out, glyph.rawOffset ? glyph.offset : programAt + static_cast<uint32_t>(programs.size()));
    programs.append(glyph.program.begin(), glyph.program.end());
  }
  return out + programs;
}

}  // namespace TS50
