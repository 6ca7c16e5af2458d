/*
 * Puts a full-screen modal layer on the window manager and fills it with one text window holding
 * the error's first line. The layer is pushed and sized before the text joins it, and the final
 * invalidation asks for the redraw that shows it.
 */
#include "core/window/failure_notice.h"

#include "core/graphics2d/font_map.h"
#include "core/render/renderer.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"

namespace TS50 {
namespace {

constexpr int kNoticeFontSize = 20;

// A text window on a black ground of its own size.
class TFailureNotice final : public TText {
 public:
  TFailureNotice() : TText(true) {}
  // The ground is filled first, since it would otherwise cover the text.
  void Draw() override {
    TRenderer::GetInstance()->FillRect(TRect(0, 0, GetWidth(), GetHeight()), TColor(0.0f, 0.0f, 0.0f, 1.0f));
    TText::Draw();
  }
};

// The reason as rich text: its first line, with the markup's brackets made plain.
TString NoticeText(const TString& reason) {
  const int end = reason.Find(static_cast<uint32_t>('\n'));
  TString line = end >= 0 ? reason.Substring(0, end) : reason;
  // Brackets are replaced before the line is joined to the notice's own <br> tags, which must stay
  // markup: "a.lua:3: bad <x>" becomes "a.lua:3: bad (x)".
  line.Replace("<", "(", kAll);
  line.Replace(">", ")", kAll);
  return "The game stopped because of an error:<br><br>" + line + "<br><br>Close the window to end it.";
}

}  // namespace

void ShowFailureNotice(TWindowManager& manager, const TString& reason) {
  const TScreen* root = manager.GetRootWindow();
  if (root == nullptr) return;
  auto* modal = new TModalWindow;
  modal->SetName("failure");
  manager.PushModal(modal);
  modal->MoveTo(0, 0);
  modal->SetSize(root->GetWidth(), root->GetHeight());
  auto* notice = new TFailureNotice;
  modal->AddChild(notice, true);
  notice->CreateGraphic(NoticeText(reason), root->GetWidth(), root->GetHeight(), 0, TFontMap::kDefaultName,
                        kNoticeFontSize, TColor(1.0f, 1.0f, 1.0f, 1.0f));
  manager.Invalidate();
}

}  // namespace TS50
