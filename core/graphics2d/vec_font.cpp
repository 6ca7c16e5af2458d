/*
 * Turns the bytes of a vector font into per-glyph arrays and answers glyph queries from them. The
 * constructor runs Parse, which checks the image, fills the arrays, then derives ascent, descent
 * and fit scales in that order, since the scales need both of the others. Metrics are read from
 * the kept bytes on demand, and outlines point straight into them, so an outline is usable only
 * while its font lives.
 */
#include "core/graphics2d/vec_font.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/base/log.h"
#include "core/base/string.h"

namespace TS50 {
namespace {

constexpr uint32_t kCodeW = 87;
constexpr uint32_t kCodeUnderscore = 95;

std::atomic<uint32_t> gNextSerial{1};

// Assembled low byte first, whatever the machine's own byte order: 0x34 0x12 gives 0x1234.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Bytes of the program from start: whole commands up to and including the end command, stopping
// before an unknown opcode or a command cut short by the end of the file.
int MeasureProgram(const std::vector<uint8_t>& blob, size_t start) {
  size_t at = start;
  while (at < blob.size()) {
    const int size = OutlineCommandSize(blob[at]);
    // A cut-off command is left out whole: with 3 bytes left, a 5-byte line command ends the
    // program before it.
    if (size == 0 || at + static_cast<size_t>(size) > blob.size()) break;
    at += static_cast<size_t>(size);
    if (blob[at - size] == kOpEnd) break;
  }
  return static_cast<int>(std::min<size_t>(at - start, 0x7FFFFFFF));
}

}  // namespace

int OutlineCommandSize(uint8_t opcode) {
  switch (opcode) {
    case kOpNewFillGroup:
    case kOpEnd:
      return 1;
    case kOpFillColor:
    case kOpSecondColor:
      return 2;
    case kOpMoveTo:
    case kOpLineTo:
      return 5;
    case kOpCurveTo:
      return 9;
    case kOpDefineColor:
      return 4;
    default:
      return 0;
  }
}

TVecFont::TVecFont(std::vector<uint8_t> blob) : blob_(std::move(blob)), serial_(gNextSerial++) {
  // The glyph count is the size of codes_, so emptying it puts every index out of range and the
  // getters return their defaults.
  if (!Parse()) {
    codes_.clear();
    programStarts_.clear();
    programLengths_.clear();
    fitScales_.clear();
    ascent_ = 0.0f;
    descent_ = 0.0f;
  }
}

bool TVecFont::Parse() {
  if (blob_.size() < 4 || std::memcmp(blob_.data(), "MVC4", 4) != 0) {
    DebugLog(TString::Format("Vector font rejected: %d bytes without the MVC4 mark.", static_cast<int>(blob_.size())));
    return false;
  }
  if (blob_.size() < kHeaderBytes) {
    DebugLog("Vector font rejected: the header is cut short.");
    return false;
  }
  const int count = ReadU16(blob_.data() + 4);
  // Once this holds, RecordValue can read any record below count without a check of its own; two
  // glyphs need 12 + 2 * 18 = 48 bytes.
  if (static_cast<size_t>(kHeaderBytes) + static_cast<size_t>(count) * kRecordBytes > blob_.size()) {
    DebugLog(TString::Format("Vector font rejected: %d glyph records do not fit in %d bytes.", count,
                             static_cast<int>(blob_.size())));
    return false;
  }
  codes_.resize(count);
  programStarts_.resize(count);
  programLengths_.resize(count);
  for (int i = 0; i < count; ++i) {
    const uint8_t* record = blob_.data() + kHeaderBytes + i * kRecordBytes;
    codes_[i] = ReadU32(record);
    const uint32_t offset = ReadU32(record + 14);
    if (offset >= blob_.size()) {
      DebugLog(TString::Format("Vector font rejected: glyph %d's outline lies outside the file.", i));
      return false;
    }
    programStarts_[i] = offset;
    // The length is 0 when the first command is unknown or cut short; the glyph keeps its metrics
    // but its outline is invalid.
    programLengths_[i] = MeasureProgram(blob_, offset);
  }

  // Values grow downwards, so a top above the baseline is negative: -96 gives an ascent of 96 /
  // 128 = 0.75.
  const int w = FindGlyph(kCodeW);
  // A font without W has no defined ascent; 0 leaves its lines empty rather than guessing.
  if (w >= 0) ascent_ = -RecordValue(w, 8) / kUnitsPerValue;
  float descent = 0.0f;
  for (int i = 0; i < count; ++i) {
    // Only ASCII counts, without the underscore, so a deep glyph outside that set is scaled down
    // below instead of lowering every line. Starting from 0 keeps the descent from going negative.
    if (codes_[i] < 128 && codes_[i] != kCodeUnderscore) descent = std::max(descent, RecordValue(i, 10) / kUnitsPerValue);
  }
  descent_ = descent;

  fitScales_.assign(count, 1.0f);
  const float above = ascent_ + GetLinePadding(true);
  const float below = descent_ + GetLinePadding(false);
  for (int i = 0; i < count; ++i) {
    const float h = above > 0.0f ? (-RecordValue(i, 8) / kUnitsPerValue) / above : 0.0f;
    const float j = below > 0.0f ? (RecordValue(i, 10) / kUnitsPerValue) / below : 0.0f;
    // The worse overshoot decides: where 0.9375 is available above the baseline, a glyph reaching
    // 1.875 has h = 2 and is scaled by 0.5.
    if (h > 1.0f || j > 1.0f) fitScales_[i] = 1.0f / std::max(h, j);
  }
  return true;
}

int16_t TVecFont::RecordValue(int i, int offset) const {
  // The cast restores the sign: 0xFF80 becomes -128, or -1.0 in font units.
  return static_cast<int16_t>(ReadU16(blob_.data() + kHeaderBytes + i * kRecordBytes + offset));
}

int TVecFont::FindGlyph(uint32_t code) const {
  // This binary search is correct only while the records are in ascending code order.
  int low = 0;
  int high = GetGlyphCount() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    if (codes_[middle] == code) return middle;
    if (codes_[middle] < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

TGlyphOutline TVecFont::GetGlyphOutline(int i) const {
  TGlyphOutline outline;
  if (i < 0 || i >= GetGlyphCount()) return outline;
  outline.program = blob_.data() + programStarts_[i];
  outline.length = programLengths_[i];
  outline.kind = TGlyphOutline::kFontGlyph;
  // The serial fills the high half and the index the low: serial 3 and glyph 5 give
  // 0x0000000300000005.
  outline.identity = static_cast<uint64_t>(serial_) << 32 | static_cast<uint32_t>(i);
  return outline;
}

float TVecFont::GetGlyphScale(int i) const { return i >= 0 && i < GetGlyphCount() ? fitScales_[i] : 1.0f; }

float TVecFont::GetGlyphAdvance(int i) const {
  return i >= 0 && i < GetGlyphCount() ? RecordValue(i, 12) / kUnitsPerValue : 0.0f;
}
float TVecFont::GetGlyphLeft(int i) const {
  return i >= 0 && i < GetGlyphCount() ? RecordValue(i, 4) / kUnitsPerValue : 0.0f;
}
float TVecFont::GetGlyphRight(int i) const {
  return i >= 0 && i < GetGlyphCount() ? RecordValue(i, 6) / kUnitsPerValue : 0.0f;
}
float TVecFont::GetGlyphTop(int i) const {
  return i >= 0 && i < GetGlyphCount() ? RecordValue(i, 8) / kUnitsPerValue : 0.0f;
}
float TVecFont::GetGlyphBottom(int i) const {
  return i >= 0 && i < GetGlyphCount() ? RecordValue(i, 10) / kUnitsPerValue : 0.0f;
}

float TVecFont::GetLinePadding(bool top) const {
  // Dividing the glyph box by its 0.8 share gives the whole line box: ascent 0.75 and descent 0.25
  // make 1.25, so 0.1875 goes above and 0.0625 below.
  return (top ? 0.15f : 0.05f) * (ascent_ + descent_) / GetGlyphBoxFraction();
}

}  // namespace TS50
