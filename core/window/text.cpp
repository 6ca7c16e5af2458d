/*
 * Turns a style's label and font into one block of rich text, and turns clicks on its links into
 * button presses. Init gathers the keys, lets the base window settle the size and only then builds
 * the graphic; drawing, scrolling and link handling check for it, because a window without a size
 * gets none. A press stores the id of the link under the pointer, and the release compares it with
 * the link now there before a button is looked up in the enclosing modal layer.
 */
#include "core/window/text.h"

#include <cstring>

#include "core/app/lua_wrappers.h"
#include "core/app/shell_services.h"
#include "core/app/string_table.h"
#include "core/base/log.h"
#include "core/graphics2d/font_map.h"
#include "core/graphics2d/text_graphic.h"
#include "core/render/renderer.h"
#include "core/window/button.h"
#include "core/window/modal_window.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

constexpr int kDefaultFontSize = 16;
// A font table's size of 0 means this.
constexpr int kZeroFontSize = 12;
const TColor kDefaultTextColour(0.0f, 1.0f, 0.0f, 1.0f);
// Added to the overflow count, so that t = 1 brings the last line fully into view.
constexpr float kScrollBase = 0.5f;

void Invalidate() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

bool IsLabelLookupOn() {
  const TWindowManager* manager = TWindowManager::GetInstance();
  const TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
  return script != nullptr && script->IsLabelLookupOn();
}

// Only digits and dots: a number, shown as it is.
bool IsNumberLabel(const TString& label) {
  // The leading run of digits and dots must cover the whole label: "12a" gives 2 against a length
  // of 3 and is looked up, while "1.2.3" counts as a number.
  const char* text = label.CStr();
  return std::strspn(text, "0123456789.") == static_cast<size_t>(label.Length());
}

}  // namespace

TText::TText(bool screenBit) {
  if (screenBit) flags_ |= kWindowScreenBit;
}

TText::~TText() = default;

TString TText::ResolveLabel(const TString& label) {
  if (label.IsEmpty() || !IsLabelLookupOn()) return label;
  // "#Play" shows as "Play" without a lookup. While the lookup is off, the line above has already
  // returned the label with its "#" in place.
  if (label.CharAt(0) == '#') return label.Substring(1, -1);
  if (IsNumberLabel(label)) return label;
  const TShellServices* shell = TShellServices::Get();
  const TStringTable* strings = shell != nullptr ? shell->GetStringTable() : nullptr;
  if (strings == nullptr) return label;
  const TString none;
  return strings->GetString5(label, none, none, none, none, none);
}

void TText::Init(TWindowStyle& style) {
  const TString name = style.GetString("name", TString());
  const TString label = ResolveLabel(style.GetString("label", TString()));
  TString face = TFontMap::kDefaultName;
  int size = kDefaultFontSize;
  TColor colour = kDefaultTextColour;
  // The entries go by position: face, size, colour. A fractional size is cut, so 14.9 gives 14.
  if (const std::unique_ptr<TLuaTable> font(style.GetTable("font")); font) {
    face = font->GetStringAt(1, face);
    size = static_cast<int>(font->GetNumberAt(2, size));
    colour = font->GetColorAt(3, colour);
  }
  if (size == 0) size = kZeroFontSize;
  if (TFontMap::GetInstance().TakeStandInNotice(face)) {
    style.ReportProblem("font", TString::Format("no font file '%s': the default font stands in", face));
  }
  // The default flags only stand in for a missing "flags" and are not merged with it: defflags 4
  // with flags 1 gives 1, not 5.
  const int defaultFlags = style.GetInt("defflags", 0);
  const int flags = style.GetInt("flags", defaultFlags);
  const int padding = style.GetInt("padding", 0);
  const float rotation = static_cast<float>(style.GetNumber("rotation", 0.0));
  int originX = style.GetInt("rotationOriginX", 0);
  int originY = style.GetInt("rotationOriginY", 0);
  const int rotationAlign = style.GetInt("rotationAlign", 0);

  // The base must run before the size test and CreateGraphic, since both use the width and height
  // it sets.
  TWindow::Init(style);
  if (GetWidth() == 0 || GetHeight() == 0) {
    DebugLog(TString::Format("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name,
                             label));
    return;
  }
  CreateGraphic(label, GetWidth(), GetHeight(), flags, face, size, colour);
  graphic_->SetLineSpacing(padding);
  if (rotation != 0.0f) {
    // The origin is placed as a point child of the window would be.
    int pointSize = 0;
    // Bits 1 and 2 of rotationAlign steer the horizontal axis, bits 4 and 8 the vertical one. The
    // call may change both the origin and pointSize, hence the reset to 0 before the second axis.
    ApplyLayoutAxis(originX, pointSize, GetWidth(), (rotationAlign & 1) != 0, (rotationAlign & 2) != 0);
    pointSize = 0;
    ApplyLayoutAxis(originY, pointSize, GetHeight(), (rotationAlign & 4) != 0, (rotationAlign & 8) != 0);
    // The rich text turns about the point it is given, so the origin goes over as resolved.
    SetGraphicRotation(rotation, originX, originY);
  }
}

bool TText::CreateGraphic(const TString& text, int width, int height, int flags, const TString& face, int size,
                          const TColor& colour) {
  if (width == 0 || height == 0) return false;
  graphic_.reset(TTextGraphic::Create(text, width, height, flags, face, size, colour));
  SetSize(width, height);
  // The graphic already holds this text, so TText::SetText would return at once. The call is
  // virtual, though: a TTextEdit takes the text as its content here and replaces the shown text
  // with its escaped or masked form. It must follow the creation of the graphic.
  SetText(text);
  return true;
}

void TText::SetText(const TString& text) {
  // The comparison keeps repeated calls cheap: a TTextEdit comes through here at every caret
  // refresh, mostly with the same text.
  if (!graphic_ || text == graphic_->GetText()) return;
  if (graphic_->GetText().NotEmpty()) Invalidate();
  graphic_->SetText(text);
}

TString TText::GetText() const { return graphic_ ? graphic_->GetText() : TString(); }

void TText::SetColor(const TColor& colour) {
  if (!graphic_ || colour == graphic_->GetColor()) return;
  graphic_->SetColor(colour);
  Invalidate();
}

void TText::SetGraphicRotation(float degrees, int x, int y) {
  if (graphic_) graphic_->SetRotation(degrees, x, y);
}

void TText::SetScroll(float position, int /*mode*/) {
  if (!graphic_) return;
  // With 6 overflowing lines, position 1 gives 6.5 and position 0.5 gives 3.25. The position is
  // not clamped here.
  const float firstLine = (static_cast<float>(graphic_->GetOverflowLineCount(scale_)) + kScrollBase) * position;
  if (firstLine == graphic_->GetScroll()) return;
  graphic_->SetScroll(firstLine);
  Invalidate();
}

void TText::Draw() {
  if (!graphic_) return;
  const TBegin2dGuard block;
  graphic_->Draw(TVec2(0.0f, 0.0f), GetHeight(), scale_, alpha_, nullptr);
}

bool TText::OnMouseMove(const TPoint& point) {
  if (!graphic_) return false;
  const TVec2 at(static_cast<float>(point.x), static_cast<float>(point.y));
  const bool changed = graphic_->UpdateHoverLink(&at);
  Invalidate();
  // An unchanged hover lets the move fall through to the window behind.
  TrackMouseLeave(changed);
  return changed;
}

bool TText::OnMouseLeave() {
  if (graphic_) {
    graphic_->UpdateHoverLink(nullptr);
    Invalidate();
  }
  TrackMouseLeave(false);
  return true;
}

bool TText::OnMouseDown(const TPoint& point) {
  if (!graphic_) return false;
  pressedLink_ = graphic_->GetLinkAt(TVec2(static_cast<float>(point.x), static_cast<float>(point.y)));
  return pressedLink_.NotEmpty();
}

bool TText::OnMouseUp(const TPoint& point) {
  if (pressedLink_.IsEmpty()) return false;
  // The id is copied and the member cleared before the button's messages go out, so a handler that
  // they run finds no press pending.
  const TString pressed = pressedLink_;
  pressedLink_ = TString();
  if (graphic_ && graphic_->GetLinkAt(TVec2(static_cast<float>(point.x), static_cast<float>(point.y))) == pressed) {
    PressLinkButton(pressed);
  }
  // The release counts as handled even when it lands off the link, because the press was taken by
  // this window.
  return true;
}

void TText::PressLinkButton(const TString& id) {
  TModalWindow* modal = GetParentModal();
  // Outside any modal layer there is no button to find.
  TWindow* window = modal != nullptr ? modal->FindChildWindow(id, -1) : nullptr;
  if (window == nullptr) {
    DebugLog(TString::Format("ERROR: Command window %s not found", id));
  } else if (TButton* button = WindowCast<TButton>(window)) {
    button->SendPressMessages();
  } else {
    DebugLog(TString::Format("ERROR: Command window %s not a derived class of TButton", id));
  }
}

}  // namespace TS50
