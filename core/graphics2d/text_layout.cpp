// Line breaking of rich text: the text is cut into lines of runs once per change.
#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/base/utf8.h"
#include "core/graphics2d/font_map.h"
#include "core/graphics2d/text_graphic.h"
#include "core/graphics2d/text_metrics.h"
#include "core/graphics2d/vec_font.h"

namespace TS50 {
namespace {

constexpr uint32_t kBlank = ' ';
constexpr uint32_t kNewline = '\n';
constexpr uint32_t kBackslash = '\\';
constexpr uint32_t kSoftHyphen = 0xAD;

bool HasGlyph(const TVecFont* font, uint32_t c) { return font != nullptr && font->FindGlyph(c) >= 0; }

// A place the line may break: its position, the x before it, and the run and font depth it lies in.
struct TBreakCandidate {
  int position = -1;
  int next = -1;  // where the next line starts
  float x = 0.0f;
  // The open run's future index: it joins the line's runs only when it closes.
  int runIndex = 0;
  int fontDepth = 0;
};

}  // namespace

// Copies the markup state into a run, which is why a run has one style and each recognised tag
// ends it. With a fallback the face font is kept as well, so that Relayout can tell when to return
// to it.
TTextRun TTextGraphic::MakeRun(int position, TVecFont* fallback) const {
  const TTextLayoutState& s = *state_;
  const TTextFontState& font = s.CurrentFont();
  TTextRun run;
  TVecFont* face = TFontMap::GetInstance().FindFont(font.face);
  if (fallback != nullptr) {
    run.font = fallback;
    run.faceFont = face;
  } else {
    run.font = face;
  }
  run.size = font.size;
  if (run.font != nullptr) {
    run.scale = RunScale(*run.font, font.size);
    run.ascent = static_cast<int>((run.font->GetAscent() + run.font->GetLinePadding(true)) * run.scale);
  }
  run.colour = font.colour;
  run.bold = s.bold;
  run.italic = s.italic;
  run.underline = s.underline;
  run.first = position;
  // Not -1, since that is a valid end: a run closed in front of character 0 has last = -1.
  run.last = -2;
  run.linkId = s.linkId;
  run.linkColour = s.linkColour;
  run.outlineSize = s.outlineSize;
  run.outlineColour = s.outlineColour;
  run.outlineTrack = s.outlineTrack;
  run.fontDepth = s.fontDepth;
  return run;
}

// Three nested loops build lines, runs and characters. MakeRun opens a run from the markup state,
// ParseTag changes that state, and a line break may step back to an earlier candidate, drop the
// runs after it and lay their characters out again on the next line. Positions in runs index
// chars_, not the UTF-8 bytes.
void TTextGraphic::Relayout() {
  lines_.clear();
  chars_.clear();
  for (const char* p = text_.CStr(); *p != '\0'; p += Utf8StepLength(p)) chars_.push_back(DecodeUtf8(p));
  state_->Reset({fontName_, std::clamp(fontSize_, -TTextLayoutState::kMaxPixels, TTextLayoutState::kMaxPixels), colour_});
  TVecFont* fallback = TFontMap::GetInstance().FindFont(TFontMap::kDefaultFile);
  bool useFallback = false;
  int nextAlignment = -1;
  // Many tall lines can sum past an int.
  long long totalHeight = 0;
  const int n = static_cast<int>(chars_.size());
  int position = 0;

  while (position < n) {
    auto line = std::make_shared<TTextLine>();
    float x = 0.0f;
    float margin = 0.0f;
    float carry = 0.0f;
    int pad = 0;
    bool endOfLine = false;
    bool alignmentEnded = false;
    bool firstGlyph = true;
    // Whether a character has been placed on the line: tags before the first one do not count.
    bool placedCharacter = false;
    bool previousItalic = false;
    TBreakCandidate blank;
    TBreakCandidate hyphen;
    float hyphenEndX = 0.0f;
    // Taken before the line's tags are read, so an alignment tag governs the lines after it. Until
    // the first such tag the value is -1 and the flags decide.
    const int alignment = nextAlignment;

    while (!endOfLine) {
      TTextRun run = MakeRun(position, useFallback ? fallback : nullptr);
      run.startX = NearestInt(x) / 4;
      float overhang = 0.0f;
      if (run.italic != previousItalic && run.font != nullptr) {
        overhang = run.scale / 3.0f * (previousItalic ? run.font->GetAscent() : run.font->GetDescent());
        x += overhang;
      }
      bool hasContent = false;
      bool keepRun = true;
      while (run.last == -2) {
        if (position >= n) {
          run.last = position - 1;
          endOfLine = true;
          break;
        }
        int tagLength = 0;
        int tabPosition = 0;
        const TTagKind tag = CharAt(position) == '<' ? ParseTag(position, &tagLength, &pad, &tabPosition) : TTagKind::kNone;
        if (tag != TTagKind::kNone) {
          if (tag == TTagKind::kCursor) {
            run.cursor = true;
            x -= overhang;
            overhang = 0.0f;
          }
          // A break or cursor keeps the run's size and ascent, so an empty line still has its
          // font's height.
          if (tag == TTagKind::kCursor || tag == TTagKind::kBreak || tag == TTagKind::kParagraphEnd) hasContent = true;
          run.last = position - 1;
          position += tagLength;
          if (tag == TTagKind::kBreak || tag == TTagKind::kParagraphEnd || tag == TTagKind::kAlignment) endOfLine = true;
          if (tag == TTagKind::kAlignment) alignmentEnded = true;
          if (tag == TTagKind::kTab) {
            x = static_cast<float>(tabPosition) * 4.0f;
            run.tab = tabPosition * 4;
          }
          break;
        }

        // Stays on the backslash of an escape while position moves on, so a break in front of the
        // character takes both to the next line.
        const int charPosition = position;
        uint32_t c = CharAt(position);
        if (c == kBackslash && position + 1 < n) c = CharAt(++position);
        const int charEnd = position + 1;
        if (c == kNewline) {
          run.last = charPosition - 1;
          position = charEnd;
          endOfLine = true;
          break;
        }
        if (c == kBlank) {
          blank = {charPosition, charEnd, x, static_cast<int>(line->runs.size()), run.fontDepth};
          // The later place wins: a blank discards an earlier soft hyphen, and a soft hyphen after
          // the blank is tried first below.
          hyphen = TBreakCandidate();
        }

        if (run.faceFont != nullptr && HasGlyph(run.faceFont, c)) {
          // Back in the face font: the fallback run ends before this character.
          run.last = charPosition - 1;
          position = charPosition;
          useFallback = false;
          break;
        }
        if (run.faceFont == nullptr && !HasGlyph(run.font, c) && HasGlyph(fallback, c) && fallback != run.font) {
          // The character closes this run, where it draws nothing, and starts one in the fallback font.
          run.last = charPosition;
          position = charPosition;
          useFallback = true;
          break;
        }
        if (run.font == nullptr) {
          DebugLog(TString::Format("ERROR: FONT missing in text when attempting to render string %s.", text_));
        }

        hasContent = true;
        const float xBefore = x;
        float width = 0.0f;
        const int glyph = run.font != nullptr ? run.font->FindGlyph(c) : -1;
        if (glyph >= 0) {
          x += carry;
          float advance = run.font->GetGlyphAdvance(glyph);
          if (run.outlineTrack == 1 && run.scale > 0.0f) advance += run.outlineSize * 8.0f / run.scale;
          const float right = run.font->GetGlyphRight(glyph);
          // The glyph's edge reaches past its advance: with advance 10, right edge 12 and scale 1,
          // x grows by 12 and the next glyph takes back 2. The width test thus sees the full edge
          // of the line's last glyph.
          if (advance < right) {
            x += right * run.scale;
            carry = (advance - right) * run.scale;
          } else {
            x += advance * run.scale;
            carry = 0.0f;
          }
          width = std::max(advance, right) * run.scale;
          if (firstGlyph) {
            // Puts the first glyph's left edge one pixel in: a left edge of 2 at scale 1 needs 2
            // quarter pixels more. CloseLine adds the same margin to the line's offset.
            margin = 4.0f - run.font->GetGlyphLeft(glyph) * run.scale;
            x += margin;
            firstGlyph = false;
          }
        }

        // Keeps one pixel free at the right: a width of 100 is 400 quarter pixels and x may reach
        // 396.
        const bool fits = (flags_ & kNoWrap) != 0 || NearestInt(x + 4.0f) <= 4 * width_;
        if (fits) {
          position = charEnd;
          placedCharacter = true;
          if (c == kSoftHyphen) {
            // Drawn only when the line breaks here.
            run.last = charPosition - 1;
            hyphenEndX = x;
            // The hyphen's width is tested first and then taken back, so a break chosen here later
            // is known to have room for it.
            x -= width;
            hyphen = {charPosition, charEnd, x, static_cast<int>(line->runs.size()), run.fontDepth};
          }
          continue;
        }
        if (hyphen.position >= 0) {
          x = hyphenEndX;
          // The run that ended before the hyphen is extended to include it, which makes it
          // visible. Later runs go, the open one too, and position returns to just behind the
          // hyphen. The font depth returns as well, because font tags in between are parsed again.
          line->runs.resize(static_cast<size_t>(hyphen.runIndex + 1));
          TTextRun& closed = line->runs.back();
          closed.last = hyphen.position;
          closed.endX = NearestInt(x) / 4;
          state_->fontDepth = closed.fontDepth;
          position = hyphen.next;
          keepRun = false;
        } else if (blank.position >= 0 && blank.x != 0.0f) {
          x = blank.x;
          state_->fontDepth = blank.fontDepth;
          position = blank.next;
          // The blank lies either in a run already pushed, which is cut there, or in the open run,
          // which is shortened and still pushed.
          if (blank.runIndex < static_cast<int>(line->runs.size())) {
            line->runs.resize(static_cast<size_t>(blank.runIndex + 1));
            line->runs.back().last = blank.position - 1;
            line->runs.back().endX = NearestInt(x) / 4;
            keepRun = false;
          } else {
            run.last = blank.position - 1;
          }
        } else if (placedCharacter) {
          x = xBefore;
          run.last = charPosition - 1;
          position = charPosition;
        } else {
          // A single overlong character stays on its line.
          position = charEnd;
          placedCharacter = true;
          continue;
        }
        endOfLine = true;
        break;
      }

      if (keepRun) {
        run.endX = NearestInt(x) / 4;
        // A run of nothing but a tag must not raise the line: otherwise a large font opened and
        // closed at once would still set the height.
        if (!hasContent && run.last < run.first) {
          run.size = 0;
          run.ascent = 0;
        }
        run.widensLine = state_->outlineTrack == 1;
        line->runs.push_back(run);
      }
      previousItalic = run.italic;
    }

    CloseLine(*line, x, margin, pad, alignment == -1 ? flags_ : alignment);
    if (alignmentEnded) nextAlignment = state_->CurrentAlignment();
    totalHeight += line->height;
    lines_.push_back(std::move(line));
  }

  if (flags_ & kVAlignCenter) {
    // The text hangs above the anchor by half its total height: 40 pixels in a height of 100 give
    // 50 and -20. Draw scales the offset but not the anchor.
    anchorY_ = height_ / 2;
    verticalOffset_ = static_cast<float>(-totalHeight / 2);
  } else if (flags_ & kVAlignBottom) {
    anchorY_ = height_;
    verticalOffset_ = static_cast<float>(-totalHeight);
  } else {
    anchorY_ = 0;
    verticalOffset_ = 0.0f;
  }
}

void TTextGraphic::CloseLine(TTextLine& line, float x, float margin, int pad, int alignment) {
  for (const TTextRun& run : line.runs) {
    line.height = std::max(line.height, run.size);
    if (run.widensLine) line.outline = std::max(line.outline, run.outlineSize);
    line.ascent = std::max(line.ascent, run.ascent);
  }
  line.height += pad + static_cast<int>(2.0f * line.outline);
  const int w = NearestInt(x) / 4;
  if (alignment & kHAlignCenter) {
    // startX is the anchor in the box and xOffset the line's shift from it, kept apart because
    // DrawRun scales just the shift. With width 200, an x of 240 gives w 60, startX 100 and
    // xOffset -30.
    line.startX = width_ / 2;
    line.xOffset = static_cast<float>(-w / 2);
  } else if (alignment & kHAlignRight) {
    line.startX = width_ - 1;
    line.xOffset = static_cast<float>(-w);
  } else {
    line.startX = 0;
    line.xOffset = 0.0f;
  }
  line.xOffset += margin / 4.0f + 0.5f;
}

}  // namespace TS50
