/*
 * Carries out what Lua asks of windows: a call finds its window from the script's current parent,
 * the top modal or the modal chain, then acts on it directly or through the window manager.
 * Windows are looked up afresh, and no window pointer is kept here between calls; the lasting
 * state is in the script object and the manager. PostCreate works on the current parent, so it
 * must run before PopWindow takes that window off. Closing a dialog by message takes two steps:
 * one function makes the message as Lua userdata, another posts it.
 */
#include "core/window/window_functions.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script_place.h"
#include "core/app/shell_services.h"
#include "core/app/string_table.h"
#include "core/base/log.h"
#include "core/render/renderer.h"
#include "core/render/texture.h"
#include "core/sound/sound.h"
#include "core/window/button.h"
#include "core/window/description_keys.h"
#include "core/window/description_report.h"
#include "core/window/image.h"
#include "core/window/layered_window.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

// Null both without a manager and without a modal, so callers need a single test.
TModalWindow* TopModal() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetTopModal() : nullptr;
}

// Entry `index` of a Lua array as an integer (truncated toward zero), 0 when missing or not a number.
int TableInt(const TLuaTable* table, double index) {
  const double value = table != nullptr ? table->GetNumberAt(index, 0.0) : 0.0;
  // NaN would pass through the clamp, so it is caught first; an infinity also gives 0, not a
  // limit. The clamp then keeps the cast defined: 3e9 becomes 2147483647, and -2.7 becomes -2.
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// A missing entry reads as 0, so a colour given with three entries has 0 as its fourth component.
float TableFloat(const TLuaTable* table, double index) {
  return table != nullptr ? static_cast<float>(table->GetNumberAt(index, 0.0)) : 0.0f;
}

}  // namespace

TWindow* TWindowFunctions::CurrentParent(const char* function) const {
  TWindow* parent = script_.GetCurrentParent();
  if (parent == nullptr) DebugLog(TString::Format("%s: no current parent", function));
  return parent;
}

TWindow* TWindowFunctions::FindInTopModal(const TString& name) {
  TModalWindow* top = TopModal();
  return top != nullptr ? top->FindChildWindow(name, -1) : nullptr;
}

TWindow* TWindowFunctions::FindUpModalChain(const TString& name) {
  // The search starts at the top modal, so the innermost match wins: a window in the open dialog
  // hides one of the same name further down the chain.
  for (TWindow* level = TopModal(); level != nullptr; level = level->GetParent()) {
    if (TWindow* window = level->FindChildWindow(name, -1)) return window;
  }
  return nullptr;
}

// ---- the current parent ----

void TWindowFunctions::PostCreate(TLuaTable* description) {
  TWindow* parent = CurrentParent("PostCreate");
  if (parent == nullptr) return;
  TWindowStyle style(description);
  parent->PostChildrenInit(style);
  // The window is complete: what is wrong with its description shows now.
  const TString type = style.GetString("typename", TString());
  // Must follow PostChildrenInit and the typename lookup, so that the keys they asked the style
  // for are among those noted for the type.
  script_.NoteTypeKeys(type, style.AskedKeys());
  lua_State* L = script_.GetLuaState();
  // Takes the pushed description off the stack again on every way out below.
  const TLuaStackGuard guard(L);
  if (description == nullptr || !LuaReserve(L, 1)) return;
  // lua_objlen counts the array part only, so keyed entries such as w and h do not make a
  // description look as if it had children.
  description->Push(L);
  // Children the description names (a window's own parts, such as a button's pictures, do not count).
  if (lua_objlen(L, -1) > 0 && (parent->GetWidth() <= 0 || parent->GetHeight() <= 0)) {
    style.ReportProblem("w", TString::Format("the window is %d x %d, so its children are not seen: give it w and h",
                                             parent->GetWidth(), parent->GetHeight()));
  }
  // A copy, so the library's keys added below do not enter the set the script keeps for the type.
  std::set<std::string> known = script_.GetTypeKeys(type);
  // Keys the window-description library itself reads and writes.
  known.insert({"name", "typename", "parent", "beginGroup"});
  // Index -1 is still the description pushed above; anything left on the stack in between would be
  // examined in its place.
  ReportLookalikeKeys(L, -1, type, known);
}

void TWindowFunctions::SetWindowName(const TString& name) {
  if (TWindow* parent = CurrentParent("SetWindowName")) parent->SetName(name);
}

void TWindowFunctions::RealSetFocus(const TString& name) {
  TWindow* parent = CurrentParent("RealSetFocus");
  TWindowManager* manager = TWindowManager::GetInstance();
  if (parent == nullptr || manager == nullptr) return;
  // A name that is not found is not filtered out here: SetFocus is then called with null.
  manager->SetFocus(parent->FindChildWindow(name, -1));
}

void TWindowFunctions::DestroyWindow(const TString& name) {
  TWindow* parent = CurrentParent("DestroyWindow");
  TWindowManager* manager = TWindowManager::GetInstance();
  if (parent == nullptr || manager == nullptr) return;
  TWindow* window = parent->FindChildWindow(name, -1);
  // A window without a parent cannot be detached, so the top of a tree is left alone.
  if (window == nullptr || window->GetParent() == nullptr) return;
  // Detached, a modal layer would stay on the stack outside any tree.
  if (manager->HoldsModalLayer(window)) {
    DebugLog(WithScriptPlace(
        TString::Format("DestroyWindow: '%s' is or holds a modal layer; DoPopModal closes it", name)));
    return;
  }
  // RemoveChild only detaches: the window is still alive for the manager, which takes over its
  // destruction.
  window->GetParent()->RemoveChild(window);
  manager->SafeDestroyWindow(window);
}

void TWindowFunctions::DoFitToChildren() {
  // Asks the script directly instead of through CurrentParent, so a call without a current parent
  // is not logged.
  if (TWindow* parent = script_.GetCurrentParent()) parent->FitToChildren();
}

void TWindowFunctions::DoSelectLayer(int layer) {
  if (auto* layered = WindowCast<TLayeredWindow>(script_.GetCurrentParent())) layered->SelectLayer(layer);
}

void TWindowFunctions::PopWindow() { script_.PopParent(); }

int TWindowFunctions::MarkParents(lua_State* L) {
  // The two numbers belong together and go back unchanged to RestoreParents, in this order.
  const auto [depth, resets] = script_.MarkParents();
  lua_pushnumber(L, static_cast<lua_Number>(depth));
  lua_pushnumber(L, static_cast<lua_Number>(resets));
  return 2;
}

int TWindowFunctions::RestoreParents(lua_State* L) {
  // lua_tonumber gives 0 for a missing or non-numeric argument, so a call without a depth fails
  // the test for at least 1. NaN fails the comparisons too, and the upper bounds keep both casts
  // in range.
  const double depth = lua_tonumber(L, 1);
  const double resets = lua_tonumber(L, 2);
  // Only marks made by MarkParents are meaningful; anything else is left alone.
  if (depth >= 1 && depth <= 1e9 && resets >= 0 && resets <= 1e15) {
    script_.RestoreParents(static_cast<size_t>(depth), static_cast<uint64_t>(resets));
  }
  return 0;
}

// ---- the top modal ----

TString TWindowFunctions::GetLabel(const TString& name) {
  if (TopModal() == nullptr) return TString();
  TWindow* window = FindInTopModal(name);
  // The failure comes back as the label itself: asking for "score" where there is none gives
  // "score_is_not_found". Only a missing top modal gives an empty string.
  if (window == nullptr) return name + "_is_not_found";
  if (auto* text = WindowCast<TText>(window)) return text->GetText();
  if (auto* button = WindowCast<TButton>(window)) return button->GetLabel();
  return name + "_is_not_a_TText_window_or_TButton";
}

void TWindowFunctions::SetLabel(const TString& name, const TString& label) {
  if (TopModal() == nullptr) return;
  TWindow* window = FindInTopModal(name);
  if (auto* text = WindowCast<TText>(window)) {
    text->SetText(label);
  } else if (auto* button = WindowCast<TButton>(window)) {
    button->SetLabel(label);
  }
}

void TWindowFunctions::RegisterHotkey(const TString& key, const TString& buttonName) {
  TModalWindow* top = TopModal();
  // The button is passed by name and not looked up, so nothing here requires it to exist yet.
  if (key.NotEmpty() && top != nullptr) top->SetHotKey(key, buttonName);
}

void TWindowFunctions::SetBitmap(const TString& name, const TString& image, float scale) {
  auto* picture = WindowCast<TImage>(FindInTopModal(name));
  if (picture == nullptr) return;
  std::shared_ptr<TTexture> texture = TTexture::Get(image);
  // IsFirstMissingImage is asked last, so only a named image that failed to load counts as
  // missing, and a script that sets it repeatedly logs it once.
  if (!texture && image.NotEmpty() && script_.IsFirstMissingImage(image)) {
    const TString place = CurrentLuaPlace(script_.GetLuaState());
    DebugLog(TString::Format("%sSetBitmap('%s'): no image file for '%s'", place.NotEmpty() ? place + ": " : TString(),
                             name, image));
  }
  // Reached with a null texture as well: an empty or missing image replaces the earlier picture,
  // which is the state ImageLoaded tests for.
  picture->SetTexture(std::move(texture), scale);
}

bool TWindowFunctions::ImageLoaded(const TString& name) {
  const TImage* picture = WindowCast<TImage>(FindInTopModal(name));
  return picture != nullptr && picture->GetTexture() != nullptr;
}

int TWindowFunctions::SetCommand(lua_State* L) {
  // Without a second argument the top of the stack is the name itself.
  if (lua_gettop(L) < 2) return 0;
  TButton* button = WindowCast<TButton>(FindInTopModal(LuaToString(L, 1)));
  // TLuaFunction takes the value on top of the stack, so nothing may be pushed before this line.
  // With more than two arguments the last one becomes the command.
  if (button != nullptr) button->SetAction(new TButton::LuaAction(new TLuaFunction(L)));
  return 0;
}

void TWindowFunctions::SetPosition(const TString& name, int x, int y) {
  TWindow* window = FindInTopModal(name);
  if (window == nullptr) return;
  const TWindow* parent = window->GetParent();
  // Working copies: ApplyLayoutAxis may rewrite the size, but only the position is used, so the
  // window keeps its size.
  int width = window->GetWidth();
  int height = window->GetHeight();
  // No parent and a parent of width 0 differ: without one a coded position is merely clamped,
  // while with width 0 it is still resolved.
  const std::optional<int> parentWidth = parent != nullptr ? std::optional<int>(parent->GetWidth()) : std::nullopt;
  const std::optional<int> parentHeight = parent != nullptr ? std::optional<int>(parent->GetHeight()) : std::nullopt;
  // x and y may be coded as in descriptions. In a parent 800 wide, a window 200 wide with x =
  // 80000 lands at (800 - 200) / 2 = 300, and with x = 159800 at 800 - 200 = 600. On failure x may
  // already have been clamped, so the current edge is read back from the rectangle.
  if (!ApplyLayoutAxis(x, width, parentWidth, false, false)) x = window->GetRect().left;
  if (!ApplyLayoutAxis(y, height, parentHeight, false, false)) y = window->GetRect().top;
  window->MoveTo(x, y);
}

// ---- up the modal chain ----

bool TWindowFunctions::SetWindowVisible(const TString& name, bool visible) {
  TWindow* window = FindUpModalChain(name);
  if (window == nullptr) return false;
  if (visible) {
    window->SetFlags(window->GetFlags() | kWindowVisible);
  } else {
    window->SetFlags(window->GetFlags() & ~kWindowVisible);
    // A hidden button loses its rollover look.
    if (WindowCast<TButton>(window) != nullptr) window->OnMouseLeave();
  }
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
  // True means the window was found, even if it already had the wanted visibility.
  return true;
}

bool TWindowFunctions::GetButtonToggleState(const TString& name) {
  // The first window of that name decides: if it is not a button the answer is false, and no
  // further level is searched.
  const TButton* button = WindowCast<TButton>(FindUpModalChain(name));
  return button != nullptr && button->GetToggleState();
}

void TWindowFunctions::SetButtonToggleState(const TString& name, bool on) {
  // Unlike the getter, this does not stop at the first match, so buttons of the same name in
  // stacked layers stay in step.
  for (TWindow* level = TopModal(); level != nullptr; level = level->GetParent()) {
    if (auto* button = WindowCast<TButton>(level->FindChildWindow(name, -1))) button->SetToggleState(on);
  }
}

// ---- modal layers ----

void TWindowFunctions::UpdateWindow() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

TString TWindowFunctions::PushModal(const TString& name) {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager == nullptr) {
    DebugLog("PushModal: no window manager");
    return TString();
  }
  // A dialog opens inside the one on top.
  const TModalWindow* top = manager->GetTopModal();
  // The test is on the present top, so a dialog already at the limit may stay open but cannot hold
  // another. The caller sees the refusal as an empty id.
  if (top != nullptr && top->GetNestingLevel() >= kMaxWindowNesting) {
    DebugLog(WithScriptPlace(TString::Format("PushModal: windows nest at most %d deep; the dialog '%s' is not opened",
                                             kMaxWindowNesting, name)));
    return TString();
  }
  // Created only after the refusals above, because nothing here deletes it; the manager receives
  // it below.
  auto* modal = new TModalWindow;
  modal->SetName(name);
  manager->PushModal(modal);
  return modal->GetId();
}

void TWindowFunctions::ClearModalChildren() {
  TModalWindow* top = TopModal();
  if (top == nullptr) {
    DebugLog("ClearModalChildren: no top modal");
    return;
  }
  // Tasks go first, while the children they animate still exist: a window's animation task writes
  // to its window when it is destroyed.
  top->ClearTasks();
  top->DeleteChildren();
  // Layout fills in only sizes and positions that are still 0. Without this reset a layer left 300
  // wide would ignore a new description's w of 500.
  top->SetSize(0, 0);
  top->MoveTo(0, 0);
}

int TWindowFunctions::GetWindowDepth() {
  const TModalWindow* top = TopModal();
  return top != nullptr ? top->GetNestingLevel() : 0;
}

void TWindowFunctions::DoPopModal(const TString& name) {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->DoPopModal(name);
}

// ---- messages ----

int TWindowFunctions::CreateNamedMessage(lua_State* L) {
  const int type = LuaToInt(L, 1);
  const TString name = LuaToString(L, 2);
  PushMessageUserdata(L, new TMessage(type, name));
  return 1;
}

int TWindowFunctions::CreateCloseMessage(lua_State* L) { return PushCloseMessage(L, "CreateCloseMessage"); }

int TWindowFunctions::CloseWindowMessage(lua_State* L) { return PushCloseMessage(L, "CloseWindow"); }

int TWindowFunctions::PushCloseMessage(lua_State* L, const char* function) {
  TWindow* parent = CurrentParent(function);
  // Returning 0 gives Lua no value, so a script that passes the result straight to PostMessage
  // posts nothing.
  if (parent == nullptr) return 0;
  const TWindowManager* manager = TWindowManager::GetInstance();
  // The current parent may be a window inside the dialog (a panel whose description runs the close).
  TModalWindow* layer = manager != nullptr ? manager->LayerHolding(parent) : nullptr;
  // Past this check the manager is known to exist as well, since without one the layer is null;
  // the root test below relies on that.
  if (layer == nullptr) {
    DebugLog(WithScriptPlace(TString::Format(
        "%s: the current parent '%s' is in no open dialog; nothing is closed", function, parent->GetName())));
    return 0;
  }
  // A close one too many (the dialog's own button closed it already) would close the root screen.
  if (layer == manager->GetRootWindow()) {
    DebugLog(WithScriptPlace(TString::Format(
        "%s: no dialog is open above the root screen, which never closes; nothing is closed", function)));
    return 0;
  }
  // The layer is named by its id, so the message holds no pointer to a dialog that may be gone by
  // the time it is handled.
  PushMessageUserdata(L, new TMessage(kCloseWindow, layer->GetId()));
  return 1;
}

bool TWindowFunctions::PostLuaMessage(lua_State* L, const char* function, TWindow* target) {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager == nullptr) return false;
  // The count is tested first because index -1 refers to nothing on an empty stack.
  if (lua_gettop(L) == 0 || ToMessage(L, -1) == nullptr) {
    DebugLog(TString::Format("%s: the value is not a message; nothing is posted", function));
    return false;
  }
  auto* wrapper = new TLuaMessageWrapper(L);
  if (target != nullptr) wrapper->SetTarget(target);
  manager->PostMessage(wrapper);
  return true;
}

int TWindowFunctions::PostMessage(lua_State* L) {
  PostLuaMessage(L, "PostMessage", nullptr);
  return 0;
}

int TWindowFunctions::PostMessageToParent(lua_State* L) {
  TModalWindow* top = TopModal();
  if (top == nullptr) {
    DebugLog("PostMessageToParent: no top modal; nothing is posted");
    return 0;
  }
  // A top modal without a parent passes null here, and the message is then posted without a
  // target, just as PostMessage does.
  PostLuaMessage(L, "PostMessageToParent", top->GetParent());
  return 0;
}

// ---- drawing ----

void TWindowFunctions::FillRect(TLuaTable* rect, TLuaTable* colour) {
  TWindowManager* manager = TWindowManager::GetInstance();
  const TWindow* root = manager != nullptr ? manager->GetRootWindow() : nullptr;
  // Drawing needs the renderer the platform made; a script does not make one.
  TRenderer* renderer = TRenderer::FindInstance();
  if (root == nullptr || renderer == nullptr) {
    DebugLog("FillRect: no root window or renderer");
    return;
  }
  const TRect wanted(TableInt(rect, 1), TableInt(rect, 2), TableInt(rect, 3), TableInt(rect, 4));
  TRect clipped;
  // Limits the fill to the root window, however large the script's rectangle is.
  clipped.SetIntersection(wanted, root->GetRect());
  const TColor fill(TableFloat(colour, 1), TableFloat(colour, 2), TableFloat(colour, 3), TableFloat(colour, 4));
  // This push must stay paired with the pop below; a return between them would leave the clip in
  // force for later drawing.
  renderer->PushClipRect(clipped);
  renderer->FillRect(clipped, fill);
  renderer->PopClipRect();
}

// ---- strings and sounds ----

TString TWindowFunctions::TagHotKey(const TString& key, const TString& label) {
  if (key.IsEmpty()) return label;
  // Only the key's last character counts, so the "@" form works as it is: "@s" with "Save" gives
  // "<u>S</u>ave". The letter is copied from the label and keeps its case.
  const int at = label.Find(key.CharAt(key.Length() - 1), kIgnoreCase);
  if (at < 0) return label;
  return label.Substring(0, at) + "<u>" + TString(label.CharAt(at)) + "</u>" + label.Substring(at + 1);
}

void TWindowFunctions::StripKeyFromLabel(const TString& label, TString& stripped, TString& key) {
  // Both results are set before the search, so a label without "&" comes back unchanged with an
  // empty key, which RegisterHotkey ignores.
  stripped = label;
  key = TString();
  const int at = label.Find(static_cast<uint32_t>('&'));
  if (at < 0) return;
  const uint32_t next = label.CharAt(at + 1);
  // A key beyond ASCII has no virtual-key code to match.
  if (next <= 127) key = TString("@") + next;
  // Only the first "&" goes: "Save &As" gives "Save As" and "@A", while "A&&B" gives "A&B" and
  // "@&".
  stripped.Erase(at, 1);
}

TString TWindowFunctions::GetString(const TString& label, const TString& a1, const TString& a2,
                                    const TString& a3, const TString& a4, const TString& a5) {
  // A leading "#" marks literal text: "#Hello" gives "Hello", with no table lookup and the
  // arguments a1 to a5 unused.
  if (label.StartsWith("#")) return label.Substring(1);
  const TShellServices* shell = TShellServices::Get();
  const TStringTable* table = shell != nullptr ? shell->GetStringTable() : nullptr;
  // Without the application's table every label is missing, as from an empty table.
  static const TStringTable kEmptyTable;
  return (table != nullptr ? table : &kEmptyTable)->GetString5(label, a1, a2, a3, a4, a5);
}

void TWindowFunctions::PlaySound(const TString& name) {
  // A sound that cannot be had is passed over, and nothing is logged here.
  if (const std::shared_ptr<TSound> sound = TSound::Get(name, false)) sound->Play(false, 0.0f);
}

}  // namespace TS50
