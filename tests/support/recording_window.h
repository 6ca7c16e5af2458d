// Windows that record what happens to them, for tests of the window system: lifetime events, input
// operations with their points, messages. Each chosen operation can be made to answer "handled".
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/window/message.h"
#include "core/window/window.h"

namespace TS50 {

// What recording windows saw, in order: "<name>:<event>".
inline std::vector<std::string>& WindowEvents() {
  static std::vector<std::string> events;
  return events;
}

template <typename Base>
class TRecording : public Base {
 public:
  explicit TRecording(const char* name) { this->SetName(name); }
  ~TRecording() override { Record("deleted"); }

  bool OnMouseLeave() override {
    Record("leave");
    if (untrackOnLeave) this->TWindow::TrackMouseLeave(false);
    return true;
  }
  void OnModalPopped() override { Record("popped"); }
  void OnFlagsChanged() override { Record("flags"); }
  bool OnAnimate() override {
    Record("animate");
    return keepAnimating;
  }
  bool OnAddedToParent() override { return !refuseParent && Base::OnAddedToParent(); }
  void Draw() override {
    if (recordDraw) Record("draw");
    Base::Draw();
  }

  // Input: "down x,y", "button x,y code", "up x,y", "move x,y", "hover x,y", "key code modifiers",
  // "keyup code", "char text"; handled when the operation's first word is in `handles`.
  bool OnMouseDown(const TPoint& p) override { return Input("down", Point(p)); }
  bool OnMouseButton(const TPoint& p, int code) override { return Input("button", Point(p) + " " + std::to_string(code)); }
  bool OnMouseUp(const TPoint& p) override { return Input("up", Point(p)); }
  bool OnMouseMove(const TPoint& p) override { return Input("move", Point(p)); }
  bool OnMouseHover(const TPoint& p) override { return Input("hover", Point(p)); }
  bool OnKeyDown(int8_t key, uint32_t modifiers) override {
    return Input("key", std::to_string(key) + " " + std::to_string(modifiers));
  }
  bool OnKeyUp(int8_t key) override { return Input("keyup", std::to_string(key)); }
  bool OnChar(TString character) override { return Input("char", character.CStr()); }
  // "message name"; handled when "message" is in `handles`.
  bool OnMessage(TMessage* message) override {
    lastMessage = message;
    messageTypes.push_back(message->GetType());
    return Input("message", message->GetName().CStr());
  }
  void OnFocus(TWindow* previous) override {
    ++focusCalls;
    Base::OnFocus(previous);
  }

  void Record(const std::string& event) { WindowEvents().push_back(std::string(this->GetName().CStr()) + ":" + event); }

  std::set<std::string> handles;
  bool keepAnimating = true;
  bool refuseParent = false;
  bool untrackOnLeave = false;
  bool recordDraw = false;
  int focusCalls = 0;
  TMessage* lastMessage = nullptr;  // for identity checks only: it may be gone
  std::vector<int32_t> messageTypes;  // of every message offered, in order

 private:
  static std::string Point(const TPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  bool Input(const std::string& operation, const std::string& arguments) {
    Record(operation + " " + arguments);
    return handles.count(operation) != 0;
  }
};

}  // namespace TS50
