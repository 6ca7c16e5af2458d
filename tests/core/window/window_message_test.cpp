// Window messages: the queue, delivery and bubbling, and their Lua face.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/window/message.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// Counts its deletions, so that tests see who deleted it and that nobody did twice.
int gMessagesDeleted = 0;
class TCountedMessage : public TMessage {
 public:
  using TMessage::TMessage;
  ~TCountedMessage() override { ++gMessagesDeleted; }
};

// Posts "third" while it handles "first".
class TPostingWindow : public TRecordingWindow {
 public:
  using TRecordingWindow::TRecordingWindow;
  bool OnMessage(TMessage* message) override {
    if (message->GetName() == "first") TWindowManager::GetInstance()->PostMessage(new TMessage(kGeneric, "third", this));
    return TRecordingWindow::OnMessage(message);
  }
};

class WindowMessageTest : public WindowTest {
 protected:
  WindowMessageTest() {
    gMessagesDeleted = 0;
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
    panel_ = Add(dialog_, "panel", TRect(0, 0, 400, 300));
    button_ = Add(panel_, "button", TRect(10, 10, 50, 30));
  }

  lua_State* L() { return script_.GetLuaState(); }

  TRecordingModal* dialog_;
  TRecordingWindow* panel_;
  TRecordingWindow* button_;
};

TEST_F(WindowMessageTest, MessagesPostedDuringDeliveryAreDeliveredInTheSameCall) {
  auto* window = Add<TPostingWindow>(dialog_, "w");
  window->handles = {"message"};
  manager_.PostMessage(new TMessage(kGeneric, "first", window));
  manager_.PostMessage(new TMessage(kGeneric, "second", window));
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents(), (Names{"w:message first", "w:message second", "w:message third"}));
  EXPECT_EQ(manager_.GetQueuedMessageCount(), 0u);
}

TEST_F(WindowMessageTest, AnUnhandledMessageBubblesToTheModalItsDefaultFocusAndTheScript) {
  auto* defaultFocus = Add(dialog_, "default", TRect(0, 0, 10, 10));
  dialog_->SetDefaultFocus(defaultFocus);
  manager_.PostMessage(new TCountedMessage(kButtonPress, "b", button_));
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents(), (Names{"button:message b", "panel:message b", "dialog:message b", "default:message b"}));
  // Nothing took it: the script, which does not wait, queues it for Lua, which owns it from then on.
  EXPECT_EQ(gMessagesDeleted, 0);
  RunLua("queued = #gMessageQueue .. ' ' .. gMessageQueue[1].name; gMessageQueue = {}");
  lua_getglobal(L(), "queued");
  EXPECT_STREQ(lua_tostring(L(), -1), "1 b");
  lua_pop(L(), 1);
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(gMessagesDeleted, 1);

  // A window on the way that handles it ends the bubbling, and the message is deleted once.
  WindowEvents().clear();
  panel_->handles = {"message"};
  manager_.PostMessage(new TCountedMessage(kButtonPress, "b", button_));
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents(), (Names{"button:message b", "panel:message b"}));
  EXPECT_EQ(gMessagesDeleted, 2);
}

TEST_F(WindowMessageTest, WithoutATargetAMessageGoesToTheFocusThenTheTopModal) {
  auto* focus = Add(dialog_, "focus", TRect(0, 0, 10, 10));
  focus->handles = {"message"};
  manager_.SetFocus(focus);
  manager_.PostMessage(new TMessage(kGeneric, "to focus"));
  manager_.ProcessMessages();
  manager_.SetFocus(nullptr);
  dialog_->handles = {"message"};
  manager_.PostMessage(new TMessage(kGeneric, "to top"));
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents(), (Names{"focus:message to focus", "dialog:message to top"}));
}

TEST_F(WindowMessageTest, ATargetQueuedForDestructionSendsItsMessagesToTheFocus) {
  auto* focus = Add(dialog_, "focus", TRect(0, 0, 10, 10));
  focus->handles = {"message"};
  manager_.SetFocus(focus);
  manager_.PostMessage(new TMessage(kGeneric, "to panel", panel_));
  manager_.PostMessage(new TMessage(kGeneric, "into panel", button_));
  manager_.PostMessage(new TMessage(kGeneric, "to dialog", dialog_));
  dialog_->RemoveChild(panel_);
  manager_.SafeDestroyWindow(panel_);
  manager_.ProcessMessages();
  EXPECT_EQ(WindowEvents(), (Names{"focus:message to panel", "focus:message into panel", "dialog:message to dialog"}));
}

TEST_F(WindowMessageTest, MessagesThatEndNowhereAreDeleted) {
  // kQuitNow reaches no window (without a shell there is no application to quit).
  dialog_->handles = {"message"};
  manager_.PostMessage(new TCountedMessage(kQuitNow, "quit"));
  manager_.ProcessMessages();
  // A tree without a modal layer: bubbling runs out at its top.
  TRecordingWindow detached("detached");
  auto* child = new TRecordingWindow("child");
  detached.AddChild(child, false);
  child->SendMessage(new TCountedMessage(kGeneric, "lost"));
  EXPECT_EQ(WindowEvents(), (Names{"child:message lost", "detached:message lost"}));
  EXPECT_EQ(gMessagesDeleted, 2);
  EXPECT_FALSE(log_.Mentions("OnScriptMessage"));
  // With no focus and no modal, a message has nowhere to go.
  TWindowManager empty;
  empty.DeliverMessage(new TCountedMessage(kGeneric, "nowhere"));
  EXPECT_EQ(gMessagesDeleted, 3);
  // A manager without a script logs and deletes what no window took.
  empty.OnScriptMessage(new TCountedMessage(kGeneric, "unscripted"), nullptr);
  EXPECT_TRUE(log_.Mentions("TWindowManager::OnScriptMessage dumps message["));
  EXPECT_EQ(gMessagesDeleted, 4);
}

TEST_F(WindowMessageTest, LuaReadsTypeAndNameAndCollectsTheMessage) {
  PushMessageUserdata(L(), new TCountedMessage(kButtonPress, "ok", button_));
  lua_setglobal(L(), "m");
  EXPECT_EQ(Lua("m.type")->GetType(), LUA_TNUMBER);
  RunLua("assert(m.type == 3 and m.name == 'ok')");
  RunLua("assert(m.target == nil and m.other == nil and m[1] == nil)");
  // The message handed to Lua no longer names its window.
  lua_getglobal(L(), "m");
  EXPECT_EQ(ToMessage(L(), -1)->GetTarget(), nullptr);
  lua_pop(L(), 1);
  // Scripts cannot reach the metatable (a __gc of theirs would run from the collector); native code can.
  RunLua("assert(getmetatable(m) == false)");
  lua_getfield(L(), LUA_REGISTRYINDEX, "qmMessageMetatable");
  lua_setglobal(L(), "messageMT");
  // Calling the collector by hand first deletes it once; the userdata then reads as empty.
  RunLua("messageMT.__gc(m); assert(m.type == nil)");
  EXPECT_EQ(gMessagesDeleted, 1);
  RunLua("m = nil; collectgarbage()");
  EXPECT_EQ(gMessagesDeleted, 1);
  PushMessageUserdata(L(), new TCountedMessage(kGeneric, "collected"));
  lua_pop(L(), 1);
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(gMessagesDeleted, 2);
  // The metatable's functions read no other value as a message.
  PushMessageUserdata(L(), new TCountedMessage(kGeneric, "x"));
  lua_setglobal(L(), "x");
  lua_newuserdata(L(), sizeof(TMessage*));
  lua_setglobal(L(), "otherUserdata");
  RunLua("messageMT.__gc(otherUserdata); messageMT.__gc({}); assert(messageMT.__index({}, 'type') == nil)");
  EXPECT_EQ(gMessagesDeleted, 2);
}

TEST_F(WindowMessageTest, AWrapperCopiesTheLuaMessageAndKeepsItAlive) {
  PushMessageUserdata(L(), new TCountedMessage(kUserMessageBase + 1, "mine"));
  lua_setglobal(L(), "lm");
  lua_getglobal(L(), "lm");
  auto* wrapper = new TLuaMessageWrapper(L());
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_EQ(wrapper->GetType(), kUserMessageBase + 1);
  EXPECT_EQ(wrapper->GetName(), "mine");
  EXPECT_STREQ(wrapper->GetClassName(), "TLuaMessageWrapper");
  EXPECT_TRUE(wrapper->IsKindOf(TLuaMessageWrapper::ClassId()));
  EXPECT_TRUE(wrapper->IsKindOf(TMessage::ClassId()));
  EXPECT_FALSE(TMessage().IsKindOf(TLuaMessageWrapper::ClassId()));
  TMessage* inner = wrapper->GetLuaMessage().GetMessage();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetName(), "mine");

  // Handled by a window: the sender deletes the wrapper; Lua's message lives on, even unreferenced by Lua.
  button_->handles = {"message"};
  wrapper->SetTarget(button_);
  manager_.PostMessage(wrapper);
  RunLua("lm = nil; collectgarbage()");
  EXPECT_EQ(gMessagesDeleted, 0);
  manager_.ProcessMessages();
  EXPECT_EQ(button_->lastMessage, wrapper);
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(gMessagesDeleted, 1);
}

TEST_F(WindowMessageTest, TheDefaultFocusWindowReceivesTheLuaMessageItself) {
  auto* defaultFocus = Add(dialog_, "default", TRect(0, 0, 10, 10));
  defaultFocus->handles = {"message"};
  dialog_->SetDefaultFocus(defaultFocus);
  PushMessageUserdata(L(), new TMessage(kGeneric, "from lua"));
  lua_pushvalue(L(), -1);
  lua_setglobal(L(), "lm");
  TMessage* inner = ToMessage(L(), -1);
  auto* wrapper = new TLuaMessageWrapper(L());
  wrapper->SetTarget(button_);
  manager_.PostMessage(wrapper);
  manager_.ProcessMessages();
  EXPECT_EQ(button_->lastMessage, wrapper);
  EXPECT_EQ(defaultFocus->lastMessage, inner);
  RunLua("assert(lm.name == 'from lua')");
  // A value that is no message makes an empty generic message.
  lua_pushnumber(L(), 5);
  TLuaMessageWrapper number(L());
  EXPECT_EQ(number.GetType(), kGeneric);
  EXPECT_EQ(number.GetName(), "");
  EXPECT_EQ(number.GetLuaMessage().GetMessage(), nullptr);
}

}  // namespace
}  // namespace TS50
