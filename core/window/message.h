// Window messages: what widgets report (a button was pressed, a text changed, a modal closed, a key
// nobody took) and what Lua code posts. A message has one owner at a time: the window manager's queue,
// the window handling it (its sender then deletes it), or Lua, whose message userdata deletes it when
// collected. Main thread only.
#pragma once

#include <cstdint>

#include "core/app/lua_wrappers.h"
#include "core/base/string.h"

struct lua_State;

namespace TS50 {

class TMessage;
class TWindow;

// The kinds of messages. Scripts number their own kinds from kUserMessageBase on.
enum TMessageType : int32_t {
  kGeneric = 0,
  kCloseWindow = 1,      // its name names the modal to pop
  kDefaultAction = 2,    // Enter or Escape that no default or cancel button took
  kButtonPress = 3,      // named after the button
  kPressAnyKey = 4,      // input nothing took: "mouse:up", "key:" + key name, "raw:" + character
  kQuitNow = 5,          // delivering it ends the application
  kModalClosed = 6,      // named with the closed modal's id
  kTextEditChanged = 7,
  kCommandOnly = 8,      // a button's Lua action
  kSliderValChanged = 9,
  kSliderMouseUp = 10,
  kSliderPageUp = 11,
  kSliderPageDown = 12,
  kLowMemoryWarning = 13,  // for scripts; nothing native sends it
  kUserMessageBase = 1000,
};

// A message class: its identity, and for the classes made by type, the factory.
struct TMessageClass {
  TMessage* (*create)();
};
using TMessageClassId = const TMessageClass*;

class TMessage {
 public:
  // A kGeneric message with an empty name and no target.
  static TMessage* Create() { return new TMessage; }
  static TMessageClassId ClassId() {
    static const TMessageClass kClass{&TMessage::Create};
    return &kClass;
  }
  virtual const char* GetClassName() const { return "TMessage"; }
  virtual bool IsKindOf(TMessageClassId id) const { return id == ClassId(); }

  explicit TMessage(int32_t type = kGeneric, const TString& name = TString(), TWindow* target = nullptr)
      : type_(type), name_(name), target_(target) {}
  virtual ~TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  int32_t GetType() const { return type_; }
  const TString& GetName() const { return name_; }
  // Where delivery starts; null means the focus window, else the top modal.
  TWindow* GetTarget() const { return target_; }
  void SetTarget(TWindow* target) { target_ = target; }

 private:
  int32_t type_;
  TString name_;
  TWindow* target_;
};

// Keeps a Lua message userdata alive in the registry for as long as it lives.
class TLuaMessage : public TLuaObjectWrapper {
 public:
  using TLuaObjectWrapper::TLuaObjectWrapper;
  // The message inside the kept value; null when it is not a message userdata, or its message is gone.
  TMessage* GetMessage() const;
};

// A message that Lua code made and posted: a copy of the Lua message's type, name and target, which
// keeps the Lua message itself alive while the copy travels.
class TLuaMessageWrapper : public TMessage {
 public:
  static TMessageClassId ClassId() {
    static const TMessageClass kClass{nullptr};
    return &kClass;
  }
  const char* GetClassName() const override { return "TLuaMessageWrapper"; }
  bool IsKindOf(TMessageClassId id) const override { return id == ClassId() || TMessage::IsKindOf(id); }

  // Takes the Lua value on top of L's stack (pops it). A value that is not a message makes a kGeneric
  // message with no name and no target.
  explicit TLuaMessageWrapper(lua_State* L);

  const TLuaMessage& GetLuaMessage() const { return luaMessage_; }

 private:
  TLuaMessageWrapper(lua_State* L, TMessage* inner);

  TLuaMessage luaMessage_;
};

// Pushes a new message userdata holding the message, with the metatable of the registry entry
// "qmMessageMetatable"; Lua owns the message from then on. A message handed to Lua keeps no window: its
// target is cleared (Lua cannot read it, and the window may die before Lua posts the message again).
void PushMessageUserdata(lua_State* L, TMessage* message);
// The message a message userdata at `index` holds; null for any other value or an emptied userdata.
TMessage* ToMessage(lua_State* L, int index);
// Makes the registry entry "qmMessageMetatable": "__index" reads "type" and "name", "__gc" deletes the
// message.
void RegisterMessageMetatable(lua_State* L);

}  // namespace TS50
