// The markup of rich text: reading a tag, matching its keyword, reading its attributes and applying it
// to the layout state.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/base/utf8.h"
#include "core/graphics2d/text_graphic.h"

namespace TS50 {
namespace {

// Counts the characters kept in the tag; spaces outside quotes are skipped before the count and
// don't use it up.
constexpr int kMaxTagChars = 128;

// Keywords in the order they are tried; the first whose text follows the "<" wins.
enum TKeyword {
  // The values index kKeywords, so both lists must keep the same order and length. Matching is by
  // prefix, so a keyword that begins with another must come first: with "b" ahead of "br", "<br>"
  // would turn bold on.
  kBr, kParagraph, kLink, kLinkEnd, kBold, kBoldEnd, kItalic, kItalicEnd, kUnderline, kUnderlineEnd, kCursorTag,
  kCenter, kCenterEnd, kLeft, kLeftEnd, kRight, kRightEnd, kFont, kFontEnd, kOutline, kOutlineEnd, kTabTag,
  kKeywordCount
};
constexpr const char* kKeywords[kKeywordCount] = {
    "br",     "/p",      "a",    "/a",    "b",     "/b",    "i",    "/i",    "u",       "/u",       "cursor",
    "center", "/center", "left", "/left", "right", "/right", "font", "/font", "outline", "/outline", "tab"};

// Needs a tag that is not empty, as compare throws when it starts past the end; ParseTag returns
// before this call when ReadTag found none.
int MatchKeyword(const std::string& tag) {
  for (int k = 0; k < kKeywordCount; ++k) {
    const std::string keyword = kKeywords[k];
    // Only the beginning is compared, from just after the "<". ReadTag has dropped the spaces, so
    // "<font size=..." arrives as "<fontsize=..." and no word end could be tested.
    if (tag.compare(1, keyword.size(), keyword) == 0) return k;
  }
  return -1;
}

// A hexadecimal colour with an optional "#": RRGGBB, or RRGGBBAA where alpha is allowed.
TColor ParseColour(const std::string& value, bool allowAlpha) {
  const std::string digits = !value.empty() && value[0] == '#' ? value.substr(1) : value;
  // Stops at the first character that is not a hexadecimal digit; a value without any gives 0,
  // which is opaque black below. "#ff8000" gives 255, 128, 0.
  const unsigned long number = std::strtoul(digits.c_str(), nullptr, 16);
  TColor colour;
  if (allowAlpha && digits.size() == 8) {
    colour.SetBytes(static_cast<int>(number >> 24 & 0xFF), static_cast<int>(number >> 16 & 0xFF),
                    static_cast<int>(number >> 8 & 0xFF), static_cast<int>(number & 0xFF));
  } else {
    colour.SetBytes(static_cast<int>(number >> 16 & 0xFF), static_cast<int>(number >> 8 & 0xFF),
                    static_cast<int>(number & 0xFF), 255);
  }
  return colour;
}

// Takes the leading number and ignores the rest: "12px" gives 12, "abc" gives 0. Clamping while
// still a long keeps the cast to int from overflowing.
int ParseInt(const std::string& value) {
  const long number = std::strtol(value.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(number, -TTextLayoutState::kMaxPixels, TTextLayoutState::kMaxPixels));
}

}  // namespace

void TTextLayoutState::Reset(const TTextFontState& base) {
  // Slot 0 holds the base font and is never popped, since a closing tag stops at depth 0.
  fontDepth = 0;
  fonts[0] = base;
  bold = italic = underline = false;
  alignDepth = 0;
  alignments[0] = -1;
  linkId = TString();
  linkColour = TColor();
  outlineSize = 0.0f;
  outlineColour = TColor();
  outlineTrack = 0;
}

// Returns how many entries of text the tag takes up, skipped spaces included, so the result can
// exceed the length of tag. <Font Size="20"> becomes <fontsize="20"> and returns 16.
int TTextGraphic::ReadTag(const std::vector<uint32_t>& text, int position, std::string* tag) {
  tag->clear();
  bool preserveCase = false;
  bool quoted = false;
  int tagChars = 0;
  const int count = static_cast<int>(text.size());
  for (int i = position; i < count; ++i) {
    const uint32_t c = text[static_cast<size_t>(i)];
    if (c == ' ') {
      preserveCase = false;
      if (!quoted) continue;
    }
    // Names before the "=" are lowered so that keywords and attributes match in either case; the
    // value after it keeps its case until the next space.
    if (c == '=') preserveCase = true;
    if (c == '"' || c == '\'') quoted = !quoted;
    const uint32_t taken = preserveCase ? c : ToLowerChar(c) != 0 ? ToLowerChar(c) : c;
    *tag += TString(taken).CStr();
    ++tagChars;
    if (c == '>') return i - position + 1;
    // A tag this long ends here; what follows is text.
    if (tagChars >= kMaxTagChars) return i - position + 1;
  }
  // The text ended before a ">" or the length limit, so this is no tag: 0 makes ParseTag report
  // kNone.
  tag->clear();
  return 0;
}

// Searches for name as plain text, in lower case as ReadTag leaves it. On false, value keeps what
// it held, so callers must test the result before using it.
bool TTextGraphic::GetAttribute(const std::string& tag, const char* name, std::string* value) {
  const size_t at = tag.find(name);
  if (at == std::string::npos) return false;
  const size_t after = at + std::string(name).size();
  size_t open = tag.find('"', after);
  char quote = '"';
  if (open == std::string::npos) {
    open = tag.find('\'', after);
    quote = '\'';
  }
  if (open == std::string::npos) return false;
  size_t close = tag.find(quote, open + 1);
  // A value opened with a double quote may be closed by a single one when no other double quote
  // follows.
  if (close == std::string::npos && quote == '"') close = tag.find('\'', open + 1);
  if (close == std::string::npos) return false;
  *value = tag.substr(open + 1, close - open - 1);
  return true;
}

TTagKind TTextGraphic::ParseTag(int position, int* length, int* pad, int* tabPosition) {
  std::string tag;
  *length = ReadTag(chars_, position, &tag);
  if (*length == 0) return TTagKind::kNone;
  TTextLayoutState& s = *state_;
  std::string value;
  switch (MatchKeyword(tag)) {
    case kBr:
      // Added to the caller's pad, not assigned, so the pads of successive breaks sum up.
      if (GetAttribute(tag, "pad", &value)) *pad += ParseInt(value);
      return TTagKind::kBreak;
    case kParagraph:
      return TTagKind::kParagraphEnd;
    case kLink:
      if (GetAttribute(tag, "id", &value)) s.linkId = TString(value.c_str());
      s.linkColour = GetAttribute(tag, "color", &value) ? ParseColour(value, false) : s.CurrentFont().colour;
      return TTagKind::kOther;
    case kLinkEnd:
      s.linkId = TString();
      s.linkColour = s.CurrentFont().colour;
      return TTagKind::kOther;
    case kBold:
    case kBoldEnd:
      // A flag, not a depth: one closing tag ends bold however many were opened.
      s.bold = MatchKeyword(tag) == kBold;
      return TTagKind::kOther;
    case kItalic:
    case kItalicEnd:
      s.italic = MatchKeyword(tag) == kItalic;
      return TTagKind::kOther;
    case kUnderline:
    case kUnderlineEnd:
      s.underline = MatchKeyword(tag) == kUnderline;
      return TTagKind::kOther;
    case kCursorTag:
      return TTagKind::kCursor;
    case kCenter:
    case kLeft:
    case kRight: {
      const int keyword = MatchKeyword(tag);
      const int alignment = keyword == kCenter ? kHAlignCenter : keyword == kLeft ? kHAlignLeft : kHAlignRight;
      ++s.alignDepth;
      // The depth keeps counting past the array while nothing is stored, so closing tags still
      // pair with their openings. Code that indexes by depth must therefore bound it.
      if (s.alignDepth < TTextLayoutState::kStackSize) s.alignments[s.alignDepth] = alignment;
      return TTagKind::kAlignment;
    }
    case kCenterEnd:
    case kLeftEnd:
    case kRightEnd:
      // Any of the three closing tags pops the innermost alignment, whichever tag opened it.
      if (s.alignDepth > 0) --s.alignDepth;
      return TTagKind::kAlignment;
    case kFont: {
      // Starts from a copy of the current font, so attributes the tag leaves out are inherited.
      TTextFontState font = s.CurrentFont();
      if (GetAttribute(tag, "size", &value)) font.size = ParseInt(value);
      if (GetAttribute(tag, "color", &value)) font.colour = ParseColour(value, true);
      if (GetAttribute(tag, "face", &value)) font.face = TString(value.c_str());
      ++s.fontDepth;
      if (s.fontDepth < TTextLayoutState::kStackSize) s.fonts[s.fontDepth] = font;
      return TTagKind::kOther;
    }
    case kFontEnd:
      if (s.fontDepth > 0) --s.fontDepth;
      return TTagKind::kOther;
    case kOutline:
      if (GetAttribute(tag, "color", &value)) s.outlineColour = ParseColour(value, false);
      // Without the attribute the track returns to 0; an unrecognised value leaves it as it was.
      if (!GetAttribute(tag, "track", &value)) {
        s.outlineTrack = 0;
      } else if (value == "wide") {
        s.outlineTrack = 1;
      } else if (value == "narrow") {
        s.outlineTrack = 0;
      }
      s.outlineSize = GetAttribute(tag, "size", &value) ? static_cast<float>(ParseInt(value)) : 2.0f;
      return TTagKind::kOther;
    // Outlines don't nest: closing one clears it entirely and brings no outer one back.
    case kOutlineEnd:
      s.outlineSize = 0.0f;
      s.outlineColour = TColor();
      s.outlineTrack = 0;
      return TTagKind::kOther;
    case kTabTag:
      *tabPosition = GetAttribute(tag, "pos", &value) ? ParseInt(value) : 0;
      return TTagKind::kTab;
    // An unknown tag such as "<p>" changes no state, but its length is still reported.
    default:
      return TTagKind::kOther;
  }
}

}  // namespace TS50
