// The button: a push, toggle or radio button drawn from one layer of images per look. Pressing it posts
// a kButtonPress message named after it, can close its modal layer with a return value for the script,
// can run its action (a Lua command) and toggles or selects it. The modal layer presses hot-key buttons
// and sends the press messages of its default and cancel buttons. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/base/math/color.h"
#include "core/window/layered_window.h"
#include "core/window/window_spider.h"

struct lua_State;

namespace TS50 {

class TLuaFunction;
class TLuaTable;
class TSound;
class TTexture;

class TButton : public TLayeredWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TButton, TLayeredWindow)

  // Kinds, as the Lua constants kPush, kToggle and kRadio number them. Other values are kept, but such
  // a button never changes its layer and never toggles.
  enum TKind : int { kPush = 0, kToggle = 1, kRadio = 2 };
  // Looks.
  enum TLook : int { kLookNormal = 0, kLookPressed = 1, kLookRollover = 2 };

  // What a press runs besides its messages.
  class Action {
   public:
    virtual ~Action() = default;
    virtual void Execute(TButton* button) = 0;
  };
  // A Lua function (the description's "command"), handed with a kCommandOnly message to the window
  // script, which calls it.
  class LuaAction : public Action {
   public:
    // Takes the function over.
    explicit LuaAction(TLuaFunction* function);
    ~LuaAction() override;
    // Defines the Lua global function GetButtonName answering the button's name (when the manager has
    // a window script), then hands a kCommandOnly message "LuaAction:<name>" and the function to
    // TWindowManager::OnScriptMessage.
    void Execute(TButton* button) override;
    TLuaFunction* GetFunction() const { return function_.get(); }

   private:
    std::unique_ptr<TLuaFunction> function_;
  };

  // The sound slots: the click sound and the rollover sound (the slot of the rollover look).
  enum TSoundSlot : int { kClickSound = 1, kRolloverSound = 2 };

  // Four layers, kind kPush, look normal, off, no action, no sounds, no mask; layer 0 shown.
  TButton();
  // Resets the look (which stops mouse-leave tracking), frees the mask, deletes the action, releases
  // the sounds.
  ~TButton() override;

  // The base keys; "sound", "rolloversound", "mask", "type", "scale", the flag keys "sendToParent",
  // "beginGroup", "close", "default", "cancel" (before "on", so a radio button that starts a group
  // switches off that group only), "on", the state images "graphics" (three for a push button, four
  // otherwise, drawn with "hflip", "vflip", "rotate"; a look without a picture of its own shows the
  // normal one; the button fits them) and "command". A sound or picture that cannot be found is
  // reported with the description's place. Children added afterwards (its label) belong to every layer.
  void Init(TWindowStyle& style) override;
  // Both reset the look.
  bool OnAddedToParent() override;
  void PostChildrenInit(TWindowStyle& style) override;
  // Pressed look (tracked for mouse-leave); a point off the mask resets it.
  bool OnMouseDown(const TPoint& point) override;
  // Over a hit point the normal look turns to rollover; off the mask the move is not handled.
  bool OnMouseMove(const TPoint& point) override;
  // Released over a hit point while pressed: the press, then the rollover look (normal when the button
  // no longer takes input).
  bool OnMouseUp(const TPoint& point) override;
  // Back to the normal look, no longer tracked for mouse-leave.
  bool OnMouseLeave() override;
  // A press that ends without its release presses nothing: the look goes back as when the pointer leaves.
  void OnPressEnded() override { OnMouseLeave(); }

  // Keeps the low 4 bits, read back as a signed value.
  void SetKind(int kind);
  int GetKind() const { return kind_; }
  // Stores the look (normal, pressed or rollover; others are ignored) and shows it.
  virtual void SetState(int look);
  int GetState() const { return look_; }
  // Plays the sound of a newly entered look (only the rollover has one) when the button is shown and
  // enabled; then shows the layer of the look: a push button its look's layer; a toggle or radio button
  // its on state's layer, the opposite one while pressed, and 2 + on for the rollover; other kinds no
  // change.
  virtual void ShowState(int newLook, int oldLook);

  // Switching a radio button with a parent on first switches off the other buttons of its group. Shows
  // the state and asks for a redraw.
  void SetToggleState(bool on);
  // Inverts the toggle state and shows it.
  void Toggle();
  bool GetToggleState() const { return on_; }

  // Takes the action over (null allowed), deleting the previous one.
  void SetAction(Action* action);
  Action* GetAction() const { return action_.get(); }

  // The slot's sound is the named sound held in memory (null when it does not load); a slot outside
  // kClickSound .. kRolloverSound is refused (logged).
  void SetSound(int slot, const TString& name);
  const std::shared_ptr<TSound>& GetSound(int slot) const;
  // Copies the texture's pixels as the hit mask, stretched over the button; without a texture or when
  // it cannot be locked the previous mask stays.
  void SetMask(const std::shared_ptr<TTexture>& texture);
  // True when the point (button coordinates) does not hit the button: outside its rectangle, or over a
  // mask pixel whose red, green and blue are all below 20, or beyond the mask. Such a miss also resets
  // the look (OnMouseLeave).
  bool IsOutsideMask(const TPoint& point);

  // The text of the descendant named "label" when it is a text window; else nothing, the empty string.
  void SetLabel(const TString& text);
  TString GetLabel();

  // The press: the click sound (when shown and enabled), its messages (and action); a button the action detached returns to its normal look and
  // the answer is false. Then a radio button is switched on, a toggle button toggled (after the action,
  // which sees the state from before the press). False, with the look reset, when the press changed the
  // top modal.
  virtual bool Press();
  // The message part of a press. A close button posts kCloseWindow named with its modal's id and leaves
  // its name in the script's "gReturnValue"; then the action runs and kButtonPress named after the
  // button is posted to its parent (with kButtonSendToParent, to the top modal's parent). True when the
  // action detached the button from the root's tree: the press message then goes only with
  // kButtonSendToParent.
  bool SendPressMessages();

 private:
  // The state images of "graphics", one per layer (the normal picture where a look has none), then the
  // fit; answers how many of the pictures named were found.
  int AddStateImages(const TLuaTable& graphics, TWindowStyle& style, float scale);

  int kind_ = kPush;
  int look_ = kLookNormal;
  bool on_ = false;
  std::unique_ptr<Action> action_;
  // Indexed by look: kClickSound shares the pressed look's slot, whose sound ShowState never plays.
  std::array<std::shared_ptr<TSound>, 3> sounds_;
  std::unique_ptr<TColor32[]> mask_;
  int maskWidth_ = 0;
  int maskHeight_ = 0;
};

// Switches off the other buttons of a radio button's group: the parent's children, oldest first, from
// the last one with kWindowBeginGroup up to the button itself, to the next one with kWindowBeginGroup.
// Buttons before the first group start are in no group.
class TRadioButtonSpider : public TWindowSpider {
 public:
  explicit TRadioButtonSpider(TButton* button) : button_(button) {}
  // Both walks over the button's parent's children.
  void SwitchOffGroup();
  bool Visit(TWindow* window) override;

 private:
  TButton* button_;
  bool findingStart_ = true;
  bool inGroup_ = false;
  TWindow* groupStart_ = nullptr;
};

// Defines the Lua global function GetButtonName, answering the name as a Lua string.
void DefineGetButtonName(lua_State* L, const TString& name);

}  // namespace TS50
