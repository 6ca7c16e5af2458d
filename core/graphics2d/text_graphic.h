// A block of laid-out rich text: UTF-8 with inline markup (line breaks, links, bold, italic,
// underline, a cursor, alignment, nested fonts, outlines, tab stops), laid out once into lines of runs
// for a width and height and drawn as often as needed through the vector-glyph rasteriser, onto the
// screen or into a texture. Horizontal layout positions are quarter pixels unless stated otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/math/color.h"
#include "core/base/math/vec.h"
#include "core/base/string.h"

namespace TS50 {

class TTexture;
class TVecFont;

enum TTextFlags : int {
  kHAlignLeft = 0,
  kHAlignCenter = 1,
  kHAlignRight = 2,
  kVAlignTop = 0,
  kVAlignCenter = 4,
  kVAlignBottom = 8,
  kNoWrap = 16,
};

// A stretch of one line drawn with one font state.
struct TTextRun {
  TVecFont* font = nullptr;
  float scale = 0.0f;  // quarter pixels per font unit
  int size = 0;        // pixels
  int ascent = 0;      // quarter pixels from the line top to the baseline
  TVecFont* faceFont = nullptr;  // set only when the run draws with the fallback font
  TColor colour;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool cursor = false;
  int first = 0;
  int last = -2;  // -2 while the run is open
  int startX = 0;  // pixels
  int endX = 0;
  TString linkId;
  TColor linkColour;
  float outlineSize = 0.0f;
  TColor outlineColour;
  int outlineTrack = 0;  // 1 wide, 0 narrow
  int tab = 0;           // quarter pixels; 0 for none
  int fontDepth = 0;
  // The outline track was wide when the run closed, so its outline widens the line.
  bool widensLine = false;
};

struct TTextLine {
  int height = 0;  // pixels
  float outline = 0.0f;
  int ascent = 0;  // quarter pixels
  int startX = 0;  // pixels
  float xOffset = 0.0f;
  std::vector<TTextRun> runs;
};

struct TTextFontState {
  TString face;
  int size = 0;
  TColor colour;
};

// The markup state while laying out.
struct TTextLayoutState {
  static constexpr int kStackSize = 32;
  // Font sizes, paddings, outline sizes and tab positions, from the markup or the caller, are held
  // within this many pixels either side of 0, so that the layout's sums of them fit an int.
  static constexpr int kMaxPixels = 1 << 16;

  std::array<TTextFontState, kStackSize> fonts;
  int fontDepth = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::array<int, kStackSize> alignments{};
  int alignDepth = 0;
  TString linkId;
  TColor linkColour;
  float outlineSize = 0.0f;
  TColor outlineColour;
  int outlineTrack = 0;

  void Reset(const TTextFontState& base);
  // The entries in force; depths past the stack read its last entry.
  const TTextFontState& CurrentFont() const { return fonts[StackIndex(fontDepth)]; }
  int CurrentAlignment() const { return alignments[StackIndex(alignDepth)]; }
  static int StackIndex(int depth) { return depth < kStackSize ? depth : kStackSize - 1; }
};

// What a tag did to the layout.
enum class TTagKind { kNone, kBreak, kParagraphEnd, kCursor, kAlignment, kTab, kOther };

class TTextGraphic {
 public:
  static TTextGraphic* Create(const TString& text, int width, int height, int flags, const TString& fontName,
                              int fontSize, const TColor& colour);
  TTextGraphic(const TString& text, int width, int height, int flags, const TString& fontName, int fontSize,
               const TColor& colour);
  virtual ~TTextGraphic();
  TTextGraphic(const TTextGraphic&) = delete;
  TTextGraphic& operator=(const TTextGraphic&) = delete;

  void SetText(const TString& text);
  const TString& GetText() const { return text_; }
  // An empty name means the built-in font.
  void SetFont(const TString& name);
  void SetColor(const TColor& colour);
  const TColor& GetColor() const { return colour_; }
  void SetRotation(float degrees, int originX, int originY);
  void SetLineSpacing(int spacing) { lineSpacing_ = spacing; }
  // The first line drawn; its fraction scrolls by that part of a font-size line.
  void SetScroll(float scroll) { scroll_ = scroll; }
  float GetScroll() const { return scroll_; }

  int GetLineCount() const { return static_cast<int>(lines_.size()); }
  const std::vector<std::shared_ptr<TTextLine>>& GetLines() const { return lines_; }
  // How many leading lines must be scrolled away for the last lines to fit the height.
  int GetOverflowLineCount(float scale) const;
  // The link id under a point of the layout (unscaled, unrotated); empty for none.
  TString GetLinkAt(const TVec2& point) const;
  // Hovers the link under point (none for null); true when the hovered link changed.
  bool UpdateHoverLink(const TVec2* point);
  float GetRotationCos() const { return cos_; }
  float GetRotationSin() const { return sin_; }
  float GetVerticalOffset() const { return verticalOffset_; }
  int GetAnchorY() const { return anchorY_; }

  // Draws the lines at position; an empty target draws to the screen. A scale that is not positive
  // and finite draws nothing; a negative maxHeight sets no limit.
  virtual void Draw(const TVec2& position, int maxHeight, float scale, float alpha, std::shared_ptr<TTexture> target);

  // Whether the base font can draw the character (or "fonts/default.mvec", when allowed).
  bool FontHasGlyph(int codePoint, bool allowDefault) const;

  // Markup, exposed for tests: the tag's text at position (0 when "<" starts no tag), its keyword
  // index, and an attribute's value.
  static int ReadTag(const std::vector<uint32_t>& text, int position, std::string* tag);
  static bool GetAttribute(const std::string& tag, const char* name, std::string* value);

 private:
  struct TDrawContext;

  void Relayout();
  TTagKind ParseTag(int position, int* length, int* pad, int* tabPosition);
  TTextRun MakeRun(int position, TVecFont* fallback) const;
  void CloseLine(TTextLine& line, float x, float margin, int pad, int alignment);
  void DrawLine(const TTextLine& line, TDrawContext& context);
  void DrawRun(const TTextLine& line, const TTextRun& run, bool outlinePass, TDrawContext& context);
  uint32_t CharAt(int index) const { return chars_[static_cast<size_t>(index)]; }

  TString text_;
  std::vector<uint32_t> chars_;
  std::unique_ptr<TTextLayoutState> state_;
  int anchorY_ = 0;
  int width_ = 0;
  int height_ = 0;
  float cos_ = 1.0f;
  float sin_ = 0.0f;
  int rotationOriginX_ = 0;
  int rotationOriginY_ = 0;
  int lineSpacing_ = 0;
  std::vector<std::shared_ptr<TTextLine>> lines_;
  TString fontName_;
  int fontSize_ = 0;
  TColor colour_;
  float scroll_ = 0.0f;
  float verticalOffset_ = 0.0f;
  TString hoveredLink_;
  int flags_ = 0;
};

}  // namespace TS50
