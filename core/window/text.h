// The text window: shows one block of rich text (a label, a paragraph, a text field's content) laid out
// by a TTextGraphic, with the label looked up in the string table, a scroll position, and the links of
// the markup: the pointer highlights them, and releasing the button on the link it was pressed on sends
// the press messages of the button named by the link's id. Scripts create it with the window type
// "Text". Main thread only.
#pragma once

#include <memory>

#include "core/base/math/color.h"
#include "core/window/window.h"

namespace TS50 {

class TTextGraphic;

class TText : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TText, TWindow)

  // No graphic until Init made one; screenBit sets kWindowScreenBit (every creator passes false).
  explicit TText(bool screenBit = false);
  ~TText() override;

  // Reads "name", "label", "font", "defflags", "flags", "padding", "rotation", "rotationOriginX",
  // "rotationOriginY" and "rotationAlign", then the base keys; makes the graphic when the window has a
  // size (a window without one is logged and stays without graphic).
  void Init(TWindowStyle& style) override;
  // The graphic at the window's origin, clipped to its height.
  void Draw() override;
  // t = 0 shows the text from its first line, t = 1 scrolls until the last line is at the bottom; the
  // mode is ignored.
  void SetScroll(float position, int mode) override;

  // Links, in window coordinates.
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;

  // Nothing without graphic or when the text is the current one; replacing a non-empty text asks for a
  // redraw. A text field overrides it to take the text as its content.
  virtual void SetText(const TString& text);
  // The graphic's text; empty without graphic.
  virtual TString GetText() const;
  // A changed colour is applied and redrawn; nothing without graphic.
  void SetColor(const TColor& colour);
  void SetAlpha(float alpha) { alpha_ = alpha; }
  float GetAlpha() const { return alpha_; }
  // Makes the graphic and sizes the window to it; false (nothing done) when width or height is 0.
  bool CreateGraphic(const TString& text, int width, int height, int flags, const TString& face, int size,
                     const TColor& colour);
  // Turns the text by degrees about (x, y) of the window; nothing without graphic.
  void SetGraphicRotation(float degrees, int x, int y);
  TTextGraphic* GetGraphic() const { return graphic_.get(); }
  // The id of the link the left button went down on; empty when none.
  const TString& GetPressedLink() const { return pressedLink_; }

 private:
  // The label as shown: "#" quotes it, a number stays, anything else is looked up while the script's
  // label lookup is on.
  static TString ResolveLabel(const TString& label);
  // Sends the press messages of the button of that name in this window's modal layer.
  void PressLinkButton(const TString& id);

  std::unique_ptr<TTextGraphic> graphic_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  TString pressedLink_;
};

}  // namespace TS50
