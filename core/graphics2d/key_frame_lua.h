// The Lua side of key-framed animations: the script Lua key frames run in (the window script, which
// the window system installs at start-up) and the texts that keep each instance's entry of the global
// table gAnimData.
#pragma once

#include "core/app/script.h"
#include "core/base/string.h"

namespace TS50 {

// Answers the script Lua key frames run in, or null when there is none (yet, or any more).
using TKeyFrameScriptSource = TScript* (*)();
void SetKeyFrameScriptSource(TKeyFrameScriptSource source);
TScript* GetKeyFrameScript();

// What a Lua key frame asked for through thisAnim; each field acts once and is removed after reading.
struct TKeyFrameCommands {
  static constexpr double kNotSet = -100.0;
  TString jumpTo;
  TString switchToTimeline;
  double delay = kNotSet;
  double textureFrame = kNotSet;
  double defaultTime = kNotSet;
};

// gAnimData[key] = { defaultframetime = defaultTime; stack={}; }
void CreateAnimLuaEntry(TScript& script, const TString& key, int defaultTime);
// Runs the key frame's code with thisAnim = gAnimData[key] and thisAnim.current = { a = position,
// kf = keyFrame }, then reads back and removes the command fields.
TKeyFrameCommands RunLuaKeyFrame(TScript& script, const TString& key, const TString& position, int keyFrame,
                                 const TString& code);
void DeleteAnimLuaEntry(TScript& script, const TString& key);

// The text as a single-quoted Lua string literal that reads back exactly as the text.
TString LuaStringLiteral(const TString& text);

}  // namespace TS50
