// A parsed ".mvec" vector font: glyph records sorted by code, each with its metrics and a small
// outline program, plus the ascent and descent that size lines of text. Every record, offset and
// program is checked against the file's size when the font is built, so drawing never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TS50 {

// What the rasteriser draws: an outline program of known length and what identifies it for the span
// cache (a font's serial and glyph index, or the corners of a rectangle built on the spot).
struct TGlyphOutline {
  enum TKind : uint8_t { kNone = 0, kFontGlyph = 1, kRectangle = 2 };

  const uint8_t* program = nullptr;
  int length = 0;
  TKind kind = kNone;
  uint64_t identity = 0;

  bool IsValid() const { return program != nullptr && length > 0; }
};

// Outline opcodes.
enum TOutlineOpcode : uint8_t {
  kOpNewFillGroup = 1,
  kOpFillColor = 2,
  kOpSecondColor = 3,
  kOpMoveTo = 4,
  kOpLineTo = 5,
  kOpCurveTo = 6,
  kOpDefineColor = 7,
  kOpEnd = 8,
};

// Bytes of a command with its operands; 0 for an unknown opcode.
int OutlineCommandSize(uint8_t opcode);

class TVecFont {
 public:
  static constexpr int kHeaderBytes = 12;
  static constexpr int kRecordBytes = 18;
  static constexpr float kUnitsPerValue = 128.0f;

  // Takes the whole file image. A file that fails any check is a font with no glyphs (logged once).
  explicit TVecFont(std::vector<uint8_t> blob);
  TVecFont(const TVecFont&) = delete;
  TVecFont& operator=(const TVecFont&) = delete;

  int GetGlyphCount() const { return static_cast<int>(codes_.size()); }
  // Index of the glyph for code, or -1.
  int FindGlyph(uint32_t code) const;
  // Glyph i's outline program; an invalid outline when i is out of range.
  TGlyphOutline GetGlyphOutline(int i) const;
  // Per-glyph scale that makes a tall glyph fit the line box; 1 out of range.
  float GetGlyphScale(int i) const;
  // Metrics in font units; 0 out of range.
  float GetGlyphAdvance(int i) const;
  float GetGlyphLeft(int i) const;
  float GetGlyphRight(int i) const;
  float GetGlyphTop(int i) const;
  float GetGlyphBottom(int i) const;
  float GetAscent() const { return ascent_; }
  float GetDescent() const { return descent_; }
  // Space above (top) or below the glyph box: 0.15 or 0.05 of the whole line box.
  float GetLinePadding(bool top) const;
  // The share of the line box that ascent plus descent fill.
  static float GetGlyphBoxFraction() { return 1.0f - 0.15f - 0.05f; }
  // The bold flag and factor, fixed at construction.
  bool GetFlag() const { return bold_; }
  float GetScale() const { return boldFactor_; }
  // Distinguishes fonts in the span cache, even when one is freed and another takes its address.
  uint32_t GetSerial() const { return serial_; }

 private:
  bool Parse();
  int16_t RecordValue(int i, int offset) const;

  std::vector<uint8_t> blob_;
  std::vector<uint32_t> codes_;
  std::vector<uint32_t> programStarts_;
  std::vector<int> programLengths_;
  std::vector<float> fitScales_;
  float ascent_ = 0.0f;
  float descent_ = 0.0f;
  bool bold_ = false;
  float boldFactor_ = 1.0f;
  uint32_t serial_;
};

}  // namespace TS50
