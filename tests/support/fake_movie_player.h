// A movie player for tests of the movie host: records every call as a line of text and answers as the
// test tells it (installed, version, "Playing", movie variables, properties it refuses, a control that
// vanishes), and lets the test send input to the blocker and to the control.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/movie_player.h"

namespace TS50 {

class TFakeMoviePlayer final : public TMoviePlayer {
 public:
  // Answers.
  bool installed = true;
  int majorVersion = 9;
  bool playing = true;
  bool controlCreationFails = false;
  // Set by the test to make the control's window go away by itself.
  bool controlVanished = false;
  std::set<std::string> refusedProperties;
  // What "GetVariable" answers, by name; a name not listed makes the call fail.
  std::map<std::string, TMovieValue> variables;

  // Observations.
  std::vector<std::string> calls;
  // Runs after each call is recorded, with its line (to change the world in the middle of a start).
  std::function<void(const std::string& call)> onCall;
  bool HasBlocker() const { return static_cast<bool>(blockerHandler_); }
  bool HasControl() const { return control_; }
  std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

  // Input reaching the blocker: whether its handler took it. False without a blocker.
  bool SendToBlocker(const winfw::Message& message) { return blockerHandler_ && blockerHandler_(message); }
  // Input reaching the control: whether it got through to the movie. False without a control.
  bool SendToControl(const winfw::Message& message) {
    return control_ && !(controlFilter_ && controlFilter_(message));
  }

  bool IsInstalled() override { return installed; }
  void CreateBlocker(const TRect& rect, TMovieInputHandler handler) override {
    Record("CreateBlocker " + Describe(rect));
    blockerHandler_ = std::move(handler);
  }
  void DestroyBlocker() override {
    Record("DestroyBlocker");
    blockerHandler_ = nullptr;
  }
  bool CreateControl(const TRect& rect) override {
    Record("CreateControl " + Describe(rect));
    control_ = !controlCreationFails;
    controlVanished = false;
    return control_;
  }
  void DestroyControl() override {
    Record("DestroyControl");
    control_ = false;
    controlFilter_ = nullptr;
  }
  bool ControlExists() override { return control_ && !controlVanished; }
  void SetControlInputFilter(TMovieInputHandler filter) override {
    Record(filter ? "SetControlInputFilter" : "SetControlInputFilter none");
    controlFilter_ = std::move(filter);
  }
  int GetMajorVersion() override {
    Record("GetMajorVersion");
    return majorVersion;
  }
  bool GetProperty(const TString& name, TMovieValue* value) override {
    Record("Get " + std::string(name.CStr()));
    if (name != "Playing") return false;
    *value = playing;
    return true;
  }
  bool PutProperty(const TString& name, const TMovieValue& value) override {
    Record("Put " + std::string(name.CStr()) + "=" + Describe(value));
    return refusedProperties.count(name.CStr()) == 0;
  }
  bool CallMethod(const TString& name, const std::vector<TString>& arguments, TMovieValue* result) override {
    std::string line = "Call " + std::string(name.CStr()) + "(";
    for (size_t i = 0; i < arguments.size(); ++i) line += (i > 0 ? "," : "") + std::string(arguments[i].CStr());
    Record(line + ")");
    if (name == "SetVariable" && arguments.size() == 2) {
      variables[arguments[0].CStr()] = arguments[1];
      *result = TMovieValue();
      return true;
    }
    if (name != "GetVariable" || arguments.size() != 1) return false;
    const auto entry = variables.find(arguments[0].CStr());
    if (entry == variables.end()) return false;
    *result = entry->second;
    return true;
  }

  void Record(std::string line) {
    calls.push_back(std::move(line));
    if (onCall) onCall(calls.back());
  }

  static std::string Describe(const TRect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.Width()) + "x" +
           std::to_string(rect.Height());
  }
  static std::string Describe(const TMovieValue& value) {
    if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (const int* number = std::get_if<int>(&value)) return std::to_string(*number);
    if (const TString* text = std::get_if<TString>(&value)) return "'" + std::string(text->CStr()) + "'";
    return "none";
  }

 private:
  bool control_ = false;
  TMovieInputHandler blockerHandler_;
  TMovieInputHandler controlFilter_;
};

}  // namespace TS50
