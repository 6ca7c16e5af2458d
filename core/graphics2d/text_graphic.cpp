// Rich text: construction and setters, drawing through the rasteriser, links and line counts.
#include "core/graphics2d/text_graphic.h"

#include <algorithm>
#include <cmath>

#include "core/graphics2d/font_map.h"
#include "core/graphics2d/mini_vec_draw.h"
#include "core/graphics2d/text_metrics.h"
#include "core/graphics2d/vec_font.h"
#include "core/render/render_host.h"
#include "core/render/renderer.h"

namespace TS50 {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Stroke width per pixel of font size for a bold run: size 16 at scale 1 with a font scale of 1
// gives 16 * 0.0125 = 0.2.
constexpr float kBoldWidthPerPixel = 0.0125f;
constexpr int kFillColour = 1;
constexpr int kStroke0Colour = 255;
constexpr int kStroke1Colour = 254;

// Converts to 1/128 units and saturates instead of wrapping: 3 becomes 384, while 256 would be
// 32768 and is held at 32767.
int16_t StoredValue(int units) { return static_cast<int16_t>(std::clamp(units * 128, -32768, 32767)); }

// A filled rectangle as an outline program: fill colour 1, the corners, end.
struct TRectangleOutline {
  uint8_t bytes[2 + 5 * 5 + 1];

  TRectangleOutline(int left, int right, int a, int b) {
    int at = 0;
    bytes[at++] = kOpFillColor;
    bytes[at++] = 1;
    const auto point = [this, &at](uint8_t opcode, int x, int y) {
      bytes[at++] = opcode;
      for (const int16_t v : {StoredValue(x), StoredValue(y)}) {
        bytes[at++] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
        bytes[at++] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
      }
    };
    point(kOpMoveTo, left, b);
    point(kOpLineTo, right, b);
    point(kOpLineTo, right, a);
    point(kOpLineTo, left, a);
    point(kOpLineTo, left, b);
    bytes[at++] = kOpEnd;
  }

  TGlyphOutline Outline(int left, int right, int a, int b) const {
    TGlyphOutline outline;
    // The outline points into this object, which must therefore outlive each use of it.
    // DrawRectangle keeps its rectangle alive across DrawGlyph.
    outline.program = bytes;
    outline.length = sizeof bytes;
    outline.kind = TGlyphOutline::kRectangle;
    // Packs the four stored corners, 16 bits each, so equal rectangles share an identity. The cast
    // to uint16_t comes before the widening, since a negative corner would otherwise sign-extend
    // over the fields above it.
    outline.identity = static_cast<uint64_t>(static_cast<uint16_t>(StoredValue(left))) |
                       static_cast<uint64_t>(static_cast<uint16_t>(StoredValue(right))) << 16 |
                       static_cast<uint64_t>(static_cast<uint16_t>(StoredValue(a))) << 32 |
                       static_cast<uint64_t>(static_cast<uint16_t>(StoredValue(b))) << 48;
    return outline;
  }
};

void DrawRectangle(TQmMiniVecDraw& rasteriser, int left, int right, int a, int b, int x, int y) {
  const TRectangleOutline rectangle(left, right, a, b);
  rasteriser.DrawGlyph(rectangle.Outline(left, right, a, b), x, y);
}

}  // namespace

// State of one Draw call, handed from line to line. DrawLine restarts pen and previousItalic for
// each line and moves y on; the rest stays as Draw set it.
struct TTextGraphic::TDrawContext {
  TQmMiniVecDraw* rasteriser = nullptr;
  TVec2 origin;
  bool displayScaling = false;
  float displayScale = 1.0f;
  float scale = 1.0f;       // the caller's scale
  float glyphScale = 1.0f;  // the scale glyphs are drawn at (display scaling included)
  float alpha = 1.0f;
  unsigned maxHeight = 0;
  float y = 0.0f;
  std::shared_ptr<TTexture> target;
  TVec2 pen;
  bool previousItalic = false;
};

TTextGraphic* TTextGraphic::Create(const TString& text, int width, int height, int flags, const TString& fontName,
                                   int fontSize, const TColor& colour) {
  return new TTextGraphic(text, width, height, flags, fontName, fontSize, colour);
}

TTextGraphic::TTextGraphic(const TString& text, int width, int height, int flags, const TString& fontName,
                           int fontSize, const TColor& colour)
    : state_(std::make_unique<TTextLayoutState>()) {
  SetFont(fontName);
  fontSize_ = fontSize;
  colour_ = colour;
  width_ = width;
  height_ = height;
  flags_ = flags;
  // Last, because this call lays out the text and needs the size, colour, box and flags, which are
  // assigned above without a layout of their own. SetFont, run earlier, finds no text to lay out.
  SetText(text);
}

TTextGraphic::~TTextGraphic() = default;

void TTextGraphic::SetText(const TString& text) {
  if (text == text_) return;
  text_ = text;
  Relayout();
}

void TTextGraphic::SetFont(const TString& name) {
  const TString font = name.IsEmpty() ? TString(TFontMap::kDefaultName) : name;
  if (font == fontName_) return;
  fontName_ = font;
  Relayout();
}

void TTextGraphic::SetColor(const TColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  Relayout();
}

void TTextGraphic::SetRotation(float degrees, int originX, int originY) {
  float c = std::cos(degrees * kPi / 180.0f);
  float s = std::sin(degrees * kPi / 180.0f);
  // Rounding leaves a tiny sine at whole turns, about 1.7e-7 at 360 degrees. Snapping it to
  // exactly 0 lets DrawRun, which tests sin_ against 0, skip the rotation.
  if (std::fabs(c - 1.0f) < 0.0001f && std::fabs(s) < 0.0001f) {
    c = 1.0f;
    s = 0.0f;
  }
  if (c == cos_ && s == sin_ && originX == rotationOriginX_ && originY == rotationOriginY_) return;
  cos_ = c;
  sin_ = s;
  rotationOriginX_ = originX;
  rotationOriginY_ = originY;
  Relayout();
}

// Adds line heights from the last line upwards until they pass the height. Five lines of 20 with
// no spacing in a height of 50 at scale 1 reach 60 at index 2, so 3 is returned and the last two
// lines fit.
int TTextGraphic::GetOverflowLineCount(float scale) const {
  float sum = 0.0f;
  for (int i = GetLineCount() - 1; i >= 0; --i) {
    sum += scale * (static_cast<float>(lines_[static_cast<size_t>(i)]->height) + static_cast<float>(lineSpacing_));
    if (sum > static_cast<float>(height_)) return i + 1;
  }
  return 0;
}

TString TTextGraphic::GetLinkAt(const TVec2& point) const {
  float top = static_cast<float>(anchorY_) + verticalOffset_;
  for (size_t i = static_cast<size_t>(std::max(0, TruncInt(scroll_))); i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    // The spacing above a line belongs to it, so bands meet without gaps: from top 0 with spacing
    // 4 and height 20 the first covers -4 to 20 and the next 20 to 44. The first band that holds
    // the point settles the answer, link or not.
    if (top - static_cast<float>(lineSpacing_) <= point.y && point.y < top + static_cast<float>(line.height)) {
      for (const TTextRun& run : line.runs) {
        const float left = static_cast<float>(run.startX + line.startX) + line.xOffset;
        const float right = static_cast<float>(run.endX + line.startX) + line.xOffset;
        if (left <= point.x && point.x < right) return run.linkId;
      }
      return TString();
    }
    top += static_cast<float>(lineSpacing_ + line.height);
  }
  return TString();
}

bool TTextGraphic::UpdateHoverLink(const TVec2* point) {
  const TString id = point != nullptr ? GetLinkAt(*point) : TString();
  if (id == hoveredLink_) return false;
  hoveredLink_ = id;
  return true;
}

bool TTextGraphic::FontHasGlyph(int codePoint, bool allowDefault) const {
  TFontMap& fonts = TFontMap::GetInstance();
  const TVecFont* font = fonts.FindFont(fontName_);
  if (font != nullptr && font->FindGlyph(static_cast<uint32_t>(codePoint)) >= 0) return true;
  // Without a base font the default file is asked even when allowDefault is false.
  if (!allowDefault && font != nullptr) return false;
  const TVecFont* fallback = fonts.FindFont(TFontMap::kDefaultFile);
  return fallback != nullptr && fallback->FindGlyph(static_cast<uint32_t>(codePoint)) >= 0;
}

void TTextGraphic::Draw(const TVec2& position, int maxHeight, float scale, float alpha,
                        std::shared_ptr<TTexture> target) {
  if (!std::isfinite(scale) || scale <= 0.0f) return;
  TDrawContext context;
  context.origin = position;
  if (!target) {
    if (TRenderer* renderer = TRenderer::FindInstance()) {
      const TRect viewport = renderer->GetViewport();
      context.origin.x += static_cast<float>(viewport.left);
      context.origin.y += static_cast<float>(viewport.top);
      if (renderer->IsDrawingToScreen()) {
        const TPoint letterbox = TRenderHost::Get().GetLetterboxOffset();
        context.origin.x += static_cast<float>(letterbox.x);
        context.origin.y += static_cast<float>(letterbox.y);
      }
    }
    context.displayScaling = TRenderHost::Get().GetViewportScale(&context.displayScale);
  }
  if (!context.displayScaling) context.displayScale = 1.0f;
  TQmMiniVecDraw* rasteriser = TQmMiniVecDraw::GetInstance();
  context.rasteriser = rasteriser;
  rasteriser->replace = false;
  rasteriser->accumulate = false;
  context.scale = scale;
  context.glyphScale = scale * context.displayScale;
  context.alpha = alpha;
  context.maxHeight = static_cast<unsigned>(maxHeight);
  context.target = std::move(target);
  rasteriser->rotationCos = cos_;
  rasteriser->rotationSin = sin_;

  // DrawRun multiplies y by the scale, so the anchor is divided by it first and stays put while
  // the text grows. Anchor 50, offset -20 and scale 2 give 5, which draws at 10: 80 pixels of text
  // centred on 50.
  context.y = static_cast<float>(anchorY_) / scale + verticalOffset_;
  // A negative scroll starts at the first line.
  const float scroll = std::isfinite(scroll_) ? scroll_ : 0.0f;
  const int first = std::max(0, TruncInt(scroll));
  context.origin.y -= static_cast<float>(fontSize_) * (scroll - static_cast<float>(first)) * scale;
  for (size_t i = static_cast<size_t>(first); i < lines_.size(); ++i) DrawLine(*lines_[i], context);
  rasteriser->EndDraw();
}

void TTextGraphic::DrawLine(const TTextLine& line, TDrawContext& context) {
  context.pen = TVec2();
  context.previousItalic = false;
  // Lines are shown whole or not at all, judged by the font size and not by their own height: at y
  // 40, size 16 and scale 1 the bottom is 56, which a limit of 50 rejects.
  const float bottom = context.scale * (context.y + static_cast<float>(fontSize_));
  if (!(bottom > static_cast<float>(context.maxHeight)) && bottom >= 0.0f) {
    for (const TTextRun& run : line.runs) {
      // DrawRun moves the pen, so it is put back after the outline pass and the fill pass starts
      // from the same place, drawn over the outline. Where the fill pass leaves the pen is where
      // the next run starts.
      const TVec2 pen = context.pen;
      const bool previousItalic = context.previousItalic;
      DrawRun(line, run, true, context);
      context.pen = pen;
      context.previousItalic = previousItalic;
      DrawRun(line, run, false, context);
    }
  }
  context.y += static_cast<float>(lineSpacing_ + line.height);
}

void TTextGraphic::DrawRun(const TTextLine& line, const TTextRun& run, bool outlinePass, TDrawContext& context) {
  if (outlinePass && run.outlineSize == 0.0f) return;
  TVecFont* font = run.font;
  if (font == nullptr) return;
  TQmMiniVecDraw& r = *context.rasteriser;
  const float outlineSize = outlinePass ? run.outlineSize : 0.0f;
  // The outline pass gives the text colour an alpha of 0, leaving just the outline to see.
  const float fillAlpha = outlinePass ? 0.0f : context.alpha;
  const bool hovered = run.linkId.NotEmpty() && run.linkId == hoveredLink_;
  const TColor& textColour = hovered ? run.linkColour : run.colour;

  r.italicShear = run.italic;
  r.strokeWidths[0] = r.strokeWidths[1] = 0.0f;
  const bool outlined = outlineSize != 0.0f;
  if (outlined) {
    r.strokeWidths[0] = outlineSize;
    r.SetColorRamp(kStroke0Colour, run.outlineColour, context.alpha);
  }
  if (run.bold || font->GetFlag()) {
    const int stroke = outlined ? 1 : 0;
    r.strokeWidths[stroke] = static_cast<float>(run.size) * context.scale * kBoldWidthPerPixel * font->GetScale();
    r.SetColorRamp(outlined ? kStroke1Colour : kStroke0Colour, textColour, fillAlpha);
    // The bold stroke thickens the glyph, so the outline grows by the same width to reach past it:
    // 2 and 0.2 give 2.2.
    if (outlined) r.strokeWidths[0] += r.strokeWidths[1];
  }
  if (context.displayScaling) {
    r.strokeWidths[0] *= context.displayScale;
    r.strokeWidths[1] *= context.displayScale;
  }
  r.SetColorRamp(kFillColour, textColour, fillAlpha);

  const bool wide = run.outlineTrack == 1;
  const float baseline = static_cast<float>(line.ascent) + (wide ? line.outline * 4.0f : 0.0f);
  // xOffset scales while startX is a fixed anchor. Leaving the margin aside, a 60 pixel line
  // centred in 200 has startX 100 and xOffset -30, so at scale 2 it runs from 40 to 160.
  float bx = context.scale * line.xOffset + static_cast<float>(line.startX);
  float by = (baseline / 4.0f + context.y) * context.scale;
  if (sin_ != 0.0f) {
    const float ox = static_cast<float>(rotationOriginX_);
    const float oy = static_cast<float>(rotationOriginY_);
    const float rx = ox + cos_ * (bx - ox) - sin_ * (by - oy);
    const float ry = oy + sin_ * (bx - ox) + cos_ * (by - oy);
    bx = rx;
    by = ry;
  }
  float x, y;
  if (context.displayScaling) {
    const float f = context.displayScale;
    x = std::trunc(f * context.origin.x + 0.5f) + f * bx;
    y = std::trunc(f * context.origin.y + 0.5f) + f * by;
  } else {
    x = context.origin.x + bx;
    y = context.origin.y + by;
  }
  if (!r.BeginDraw(x, y, context.target)) return;

  const TVec2 direction(cos_, sin_);
  // Mirrors the overhang Relayout adds where the slant changes: a third of the ascent on leaving
  // italic, of the descent on entering it.
  if (run.italic != context.previousItalic) {
    const float metric = context.previousItalic ? font->GetAscent() : font->GetDescent();
    context.pen = context.pen + direction * (run.scale * context.glyphScale / 3.0f * metric);
    context.previousItalic = run.italic;
  }
  const TVec2 runStart = context.pen;
  float summedAdvance = 0.0f;
  const int n = static_cast<int>(chars_.size());
  for (int i = run.first; i <= run.last && i < n; ++i) {
    uint32_t c = CharAt(i);
    // Escapes are read as in Relayout: the backslash is skipped and the next character drawn,
    // whatever it is. A backslash at the very end of the text stands for itself.
    if (c == '\\' && i + 1 < n) c = CharAt(++i);
    const int glyph = font->FindGlyph(c);
    // No glyph, no advance, as in the layout. This also hides the character that closes a run
    // before the switch to the fallback font.
    if (glyph < 0) continue;
    r.xScale = run.scale * context.glyphScale;
    r.yScale = font->GetGlyphScale(glyph) * r.xScale;
    float extra = 0.0f;
    if (wide && outlined) {
      extra = outlineSize * 4.0f * context.glyphScale;
      context.pen = context.pen + direction * extra;
    }
    r.DrawGlyph(font->GetGlyphOutline(glyph), NearestInt(context.pen.x), TruncInt(context.pen.y));
    context.pen = context.pen + direction * (font->GetGlyphAdvance(glyph) * run.scale * context.glyphScale + extra);
    summedAdvance += font->GetGlyphAdvance(glyph);
    if (wide && run.scale > 0.0f) summedAdvance += run.outlineSize * 8.0f / run.scale;
  }
  // Sets the pen instead of advancing it: a tab is a place measured from the line start.
  if (run.tab != 0) context.pen = direction * static_cast<float>(run.tab);

  if (run.cursor) {
    r.xScale = 1.0f;
    r.yScale = run.scale * context.glyphScale;
    DrawRectangle(r, 0, 3, NearestInt(-font->GetAscent()), NearestInt(font->GetDescent()), NearestInt(context.pen.x),
                  TruncInt(context.pen.y));
  }
  if (run.underline) {
    // A rectangle one unit wide is stretched to the run's length, so one outline identity serves
    // underlines of any length. Strokes and slant are cleared, or a bold or italic run would
    // distort the bar.
    r.xScale = run.scale * context.glyphScale * summedAdvance;
    r.yScale = 1.0f;
    r.strokeWidths[0] = r.strokeWidths[1] = 0.0f;
    r.italicShear = false;
    DrawRectangle(r, 0, 1, 11, 8, NearestInt(runStart.x), TruncInt(runStart.y));
  }
}

}  // namespace TS50
