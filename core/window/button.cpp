/*
 * Runs a layered window as a push, toggle or radio button. The mouse handlers move the look
 * between normal, pressed and rollover, and SetState shows the layer for that look and the on
 * state. A release over a pressed button goes through Press, which sends the messages and runs the
 * action before it changes the on state. Switching a radio button on sends TRadioButtonSpider over
 * the parent's children to switch the rest of its group off.
 */
#include "core/window/button.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/app/lua_wrappers.h"
#include "core/base/log.h"
#include "core/render/texture.h"
#include "core/sound/sound.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

constexpr int kButtonLayers = 4;
// A mask pixel hits when one of its colour channels reaches this.
constexpr int kMaskHitLevel = 20;

// The window is in the tree of the manager's root window.
bool IsInRootTree(const TWindow* window, const TWindowManager& manager) {
  const TWindow* root = manager.GetRootWindow();
  for (; window != nullptr; window = window->GetParent()) {
    if (window == root) return true;
  }
  return false;
}

}  // namespace

TButton::LuaAction::LuaAction(TLuaFunction* function) : function_(function) {}

TButton::LuaAction::~LuaAction() = default;

void TButton::LuaAction::Execute(TButton* button) {
  auto* message = new TMessage(kCommandOnly, "LuaAction:" + button->GetName());
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager == nullptr) {
    // No one takes the message here, so it is freed; otherwise it is handed to OnScriptMessage and
    // not touched again.
    delete message;
    return;
  }
  if (TWindowScript* script = manager->GetWindowScript()) DefineGetButtonName(script->GetLuaState(), button->GetName());
  manager->OnScriptMessage(message, function_.get());
}

TButton::TButton() : TLayeredWindow(kButtonLayers) { SelectLayer(0); }

TButton::~TButton() {
  OnMouseLeave();
  mask_.reset();
  action_.reset();
  for (auto& sound : sounds_) sound.reset();
}

void TButton::Init(TWindowStyle& style) {
  TLayeredWindow::Init(style);
  const TString clickSound = style.GetString("sound", TString());
  const TString rolloverSound = style.GetString("rolloversound", TString());
  const TString mask = style.GetString("mask", TString());
  // Set before the code that depends on it: `on` switches a radio group off, and AddStateImages
  // picks the number of layers by kind.
  SetKind(style.GetInt("type", kPush));
  const float scale = WindowScale(style.GetNumber("scale", 1.0));

  uint32_t flags = 0;
  const struct {
    const char* key;
    uint32_t bit;
  } kFlagKeys[] = {{"sendToParent", kButtonSendToParent},
                   {"beginGroup", kWindowBeginGroup},
                   {"close", kButtonClose},
                   {"default", kButtonDefault},
                   {"cancel", kButtonCancel}};
  for (const auto& key : kFlagKeys) {
    if (style.GetBool(key.key, false)) flags |= key.bit;
  }
  // The flags go first, so a radio button that starts a group and is on finds itself as the start.
  SetFlags(GetFlags() | flags);
  if (style.GetBool("on", false)) SetToggleState(true);

  const auto setSound = [this, &style](int slot, const char* key, const TString& name) {
    if (name.IsEmpty()) return;
    SetSound(slot, name);
    if (!sounds_[slot]) style.ReportMissingSound(key, name);
  };
  setSound(kClickSound, "sound", clickSound);
  setSound(kRolloverSound, "rolloversound", rolloverSound);
  if (!mask.IsEmpty()) {
    std::shared_ptr<TTexture> maskTexture = TTexture::Get(mask);
    if (!maskTexture) style.ReportMissingImage("mask", mask);
    SetMask(std::move(maskTexture));
  }

  const std::unique_ptr<TLuaTable> graphics(style.GetTable("graphics"));
  const int pictures = graphics && graphics->GetType() == LUA_TTABLE ? AddStateImages(*graphics, style, scale) : 0;
  // Nothing of its own shows, and without w and h nothing can be clicked.
  if (pictures == 0) style.ReportProblem("graphics", "the button has no pictures");

  std::unique_ptr<TLuaFunction> command(style.GetFunction("command"));
  // The action takes over the function; a value that is not a function is freed with `command`.
  if (command && command->IsFunction()) SetAction(new LuaAction(command.release()));
  SelectLayer(kAllLayers);
}

// Returns how many pictures loaded by their own name; layers that borrow another's picture are not
// counted.
int TButton::AddStateImages(const TLuaTable& graphics, TWindowStyle& style, float scale) {
  const int count = kind_ == kPush ? 3 : 4;
  int found = 0;
  int32_t drawFlags = style.GetBool("hflip", false) ? TImage::kImageFlipHorizontal : 0;
  if (style.GetBool("vflip", false)) drawFlags |= TImage::kImageFlipVertical;
  const bool rotated = style.GetBool("rotate", false);
  std::array<std::shared_ptr<TTexture>, kButtonLayers> textures;
  // Ascending order matters, as a layer borrows from a lower one already settled. A toggle with
  // only pictures 1 and 3 gets layer 1 from layer 0 and layer 3 from layer 1, so both show picture
  // 1.
  for (int i = 0; i < count; ++i) {
    const TString name = graphics.GetStringAt(i + 1, TString());
    if (!name.IsEmpty()) {
      textures[i] = TTexture::Get(name);
      if (!textures[i]) style.ReportMissingImage(TString::Format("graphics[%d]", i + 1), name);
      found += textures[i] ? 1 : 0;
    }
    // A look without a picture of its own shows the normal one: a toggle or radio button's layers 2 and 3
    // are the rollovers of layers 0 and 1, and layer 1 (on) falls back to layer 0 (off).
    if (!textures[i] && i > 0) textures[i] = textures[kind_ == kPush || i == 1 ? 0 : i - 2];
    TImage* image = nullptr;
    if (!name.IsEmpty() || textures[i]) {
      image = new TImage(true);
      image->SetTexture(textures[i], scale);
      image->SetName(TString::Format("image%d", i));
      image->SetDrawFlags(drawFlags);
      image->SetRotated(rotated);
    }
    SelectLayer(i);
    if (image != nullptr) AddChild(image, true);
  }
  FitToChildren();
  return found;
}

bool TButton::OnAddedToParent() {
  SetState(kLookNormal);
  return true;
}

void TButton::PostChildrenInit(TWindowStyle& style) {
  TLayeredWindow::PostChildrenInit(style);
  SetState(kLookNormal);
}

bool TButton::OnMouseDown(const TPoint& point) {
  if (look_ == kLookNormal) TrackMouseLeave(true);
  SetState(kLookPressed);
  // Called for its effect: a miss puts the look back to normal and ends the tracking. The press
  // counts as handled either way.
  IsOutsideMask(point);
  return true;
}

bool TButton::OnMouseMove(const TPoint& point) {
  if (IsOutsideMask(point)) return false;
  if (look_ != kLookNormal) return true;
  SetState(kLookRollover);
  TrackMouseLeave(true);
  return true;
}

bool TButton::OnMouseUp(const TPoint& point) {
  if (look_ == kLookNormal || IsOutsideMask(point)) return true;
  if (look_ == kLookPressed && !Press()) return true;
  // The press may have hidden or disabled the button, and then no rollover look may stay.
  if (IsShownAndEnabled()) {
    SetState(kLookRollover);
  } else {
    OnMouseLeave();
  }
  return true;
}

bool TButton::OnMouseLeave() {
  if (look_ != kLookNormal) TrackMouseLeave(false);
  SetState(kLookNormal);
  return true;
}

void TButton::SetKind(int kind) {
  // A signed 4-bit field.
  kind_ = (kind & 0x7) - (kind & 0x8);
}

void TButton::SetState(int look) {
  if (look < kLookNormal || look > kLookRollover) return;
  const int oldLook = look_;
  look_ = look;
  // Shown even when the look is unchanged, because SetToggleState and Toggle rely on this to show
  // a new on state.
  ShowState(look, oldLook);
}

void TButton::ShowState(int newLook, int oldLook) {
  if (newLook != oldLook && newLook != kLookPressed && sounds_[newLook] && IsShownAndEnabled()) {
    sounds_[newLook]->Play(false, 0);
  }
  const int on = on_ ? 1 : 0;
  switch (kind_) {
    case kPush:
      SelectLayer(newLook);
      break;
    case kToggle:
    case kRadio:
      // Layers 0 and 1 are off and on, 2 and 3 their rollovers. While pressed the button shows the
      // opposite state: when on, normal is 1, pressed 0 and rollover 3.
      SelectLayer(newLook == kLookNormal ? on : newLook == kLookPressed ? 1 - on : 2 + on);
      break;
    default:
      break;
  }
}

void TButton::SetToggleState(bool on) {
  // Members switched off by the spider come back here with false and skip this branch, so no
  // second walk starts.
  if (kind_ == kRadio && on && GetParent() != nullptr) {
    TRadioButtonSpider group(this);
    group.SwitchOffGroup();
  }
  on_ = on;
  SetState(look_);
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

void TButton::Toggle() {
  on_ = !on_;
  SetState(look_);
}

void TButton::SetAction(Action* action) { action_.reset(action); }

void TButton::SetSound(int slot, const TString& name) {
  if (slot != kClickSound && slot != kRolloverSound) {
    DebugLog(TString::Format("ERROR: TButton[%p:%s]::SetSound: no sound slot %d", static_cast<const void*>(this),
                             GetName(), slot));
    return;
  }
  sounds_[slot] = TSound::Get(name + "?inmemory", false);
}

const std::shared_ptr<TSound>& TButton::GetSound(int slot) const {
  static const std::shared_ptr<TSound> kNone;
  return slot == kClickSound || slot == kRolloverSound ? sounds_[slot] : kNone;
}

void TButton::SetMask(const std::shared_ptr<TTexture>& texture) {
  uint32_t* pixels = nullptr;
  int pitch = 0;
  // A null texture or a failed lock keeps the mask as it was.
  if (!texture || !texture->Lock(&pixels, &pitch, kLockReadOnly)) return;
  const int width = std::max(texture->GetWidth(), 0);
  const int height = std::max(texture->GetHeight(), 0);
  // The locked pitch counts pixels.
  auto copy = std::make_unique<TColor32[]>(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows may be padded: with a pitch of 32 and a width of 30, row 2 is read from pixel 64 and
    // stored from 60.
    const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) copy[static_cast<size_t>(y) * width + x] = TColor32(row[x]);
  }
  texture->Unlock();
  mask_ = std::move(copy);
  maskWidth_ = width;
  maskHeight_ = height;
}

// Says whether a point misses the button, and on a miss also resets the look through OnMouseLeave,
// so the handlers need not do it.
bool TButton::IsOutsideMask(const TPoint& point) {
  if (point.x < 0 || point.x >= GetWidth() || point.y < 0 || point.y >= GetHeight()) {
    OnMouseLeave();
    return true;
  }
  if (!mask_ || maskWidth_ <= 0 || maskHeight_ <= 0) return false;
  // One mask pixel covers the button's size divided by the mask's.
  const double pixelWidth = static_cast<double>(GetWidth()) / maskWidth_;
  const double pixelHeight = static_cast<double>(GetHeight()) / maskHeight_;
  // For a button 200 wide and a mask 50 wide, a mask pixel covers 4, so x = 103 falls in column
  // 25.
  const auto mx = static_cast<int>(std::trunc(point.x / pixelWidth));
  const auto my = static_cast<int>(std::trunc(point.y / pixelHeight));
  if (mx < maskWidth_ && my < maskHeight_) {
    const TColor32 pixel = mask_[static_cast<size_t>(my) * maskWidth_ + mx];
    // One channel is enough: (0, 20, 0) hits and (19, 19, 19) misses; alpha is not looked at.
    if (pixel.Red() >= kMaskHitLevel || pixel.Green() >= kMaskHitLevel || pixel.Blue() >= kMaskHitLevel) return false;
  }
  OnMouseLeave();
  return true;
}

void TButton::SetLabel(const TString& text) {
  if (TText* label = WindowCast<TText>(FindChildWindow("label", -1))) label->SetText(text);
}

TString TButton::GetLabel() {
  const TText* label = WindowCast<TText>(FindChildWindow("label", -1));
  return label != nullptr ? label->GetText() : TString();
}

bool TButton::Press() {
  if (sounds_[kClickSound] && IsShownAndEnabled()) sounds_[kClickSound]->Play(false, 0);
  // The on state changes only after the action has run, so an action sees the old one. A button
  // the action took out of the window tree keeps its state.
  if (SendPressMessages()) {
    OnMouseLeave();
    return false;
  }
  if (kind_ == kRadio) {
    SetToggleState(true);
  } else if (kind_ == kToggle) {
    Toggle();
  }
  TWindowManager* manager = TWindowManager::GetInstance();
  // When the top modal is now another one, as after an action that opened a dialog, the rollover
  // look is refused. The on state has already changed by then.
  if (manager != nullptr && GetParentModal() != manager->GetTopModal()) {
    OnMouseLeave();
    return false;
  }
  return true;
}

// Returns true only when the action has taken the button out of the root window's tree. The button
// is still used after the action, so an action may detach it but must not destroy it.
bool TButton::SendPressMessages() {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager == nullptr) return false;
  TModalWindow* modal = GetParentModal();
  if ((GetFlags() & kButtonClose) != 0 && modal != nullptr) {
    manager->PostMessage(new TMessage(kCloseWindow, modal->GetId()));
    if (TWindowScript* script = manager->GetWindowScript()) script->SetGlobalString("gReturnValue", GetName());
  }
  const bool toParent = (GetFlags() & kButtonSendToParent) != 0;
  TModalWindow* top = manager->GetTopModal();
  TWindow* target = toParent ? (top != nullptr ? top->GetParent() : nullptr) : GetParent();
  // Built before the action runs, while the button's parent and the top modal are still those of
  // the press.
  auto* message = new TMessage(kButtonPress, GetName(), target);
  if (!action_) {
    manager->PostMessage(message);
    return false;
  }
  action_->Execute(this);
  if (IsInRootTree(this, *manager)) {
    manager->PostMessage(message);
    return false;
  }
  // The button's own parent may have gone with it, so only the message whose target does not
  // depend on the button is posted; the other is deleted here.
  if (toParent) {
    manager->PostMessage(message);
  } else {
    delete message;
  }
  return true;
}

// The first walk stops at the button and leaves the last group start at or before it; the second
// skips to that start and switches buttons off until the next one. With A and C starting groups in
// A, B, C, D, switching D on leaves A and B alone.
void TRadioButtonSpider::SwitchOffGroup() {
  TWindow* parent = button_->GetParent();
  if (parent == nullptr) return;
  findingStart_ = true;
  groupStart_ = nullptr;
  parent->WalkChildren(*this, true);
  if (groupStart_ == nullptr) return;
  findingStart_ = false;
  inGroup_ = false;
  parent->WalkChildren(*this, true);
}

bool TRadioButtonSpider::Visit(TWindow* window) {
  const bool beginsGroup = (window->GetFlags() & kWindowBeginGroup) != 0;
  if (findingStart_) {
    if (beginsGroup) groupStart_ = window;
    return window != button_;
  }
  if (!inGroup_) {
    if (window != groupStart_) return true;
    inGroup_ = true;
  } else if (beginsGroup) {
    return false;
  }
  TButton* other = WindowCast<TButton>(window);
  // The group's start reaches this line too, and WindowCast gives null for windows that are not
  // buttons.
  if (other != nullptr && other != button_) other->SetToggleState(false);
  return true;
}

}  // namespace TS50
