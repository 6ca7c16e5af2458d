/*
 * Runs the Lua code of animation key frames and carries its requests back to C++.
 * CreateAnimLuaEntry makes an instance's table in gAnimData, RunLuaKeyFrame points the global
 * thisAnim at it and runs the code, and DeleteAnimLuaEntry drops it. The entry has to exist before
 * a key frame runs, because the generated text indexes thisAnim.
 */
#include "core/graphics2d/key_frame_lua.h"

#include <lua.hpp>

#include <memory>

#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"

namespace TS50 {

namespace {

TKeyFrameScriptSource gScriptSource = nullptr;

// Removes thisAnim[field] without running metamethods; nothing when thisAnim is not a table.
void ClearThisAnimField(lua_State* L, const char* field) {
  LuaGetGlobalRaw(L, "thisAnim");
  if (lua_istable(L, -1)) {
    lua_pushstring(L, field);
    lua_pushnil(L);
    // The table lies under the key and the value, hence index -3. The pop below then takes off
    // whatever the global gave, table or not.
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace

void SetKeyFrameScriptSource(TKeyFrameScriptSource source) { gScriptSource = source; }

TScript* GetKeyFrameScript() { return gScriptSource != nullptr ? gScriptSource() : nullptr; }

// Quotes and backslashes get a backslash, control bytes a decimal escape: a newline followed by
// the digit 7 becomes \0107, which Lua reads as byte 10 and then 7. Bytes from 0x80 up pass
// unchanged.
TString LuaStringLiteral(const TString& text) {
  TString literal = "'";
  for (const char* at = text.CStr(); *at != '\0'; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c == '\'' || c == '\\') {
      literal += "\\";
      literal.Append(at, 1);
    } else if (c < 0x20 || c == 0x7F) {
      // Three digits, so a digit that follows cannot join the escape.
      literal += TString::Format("\\%03d", static_cast<int>(c));
    } else {
      literal.Append(at, 1);
    }
  }
  literal += "'";
  return literal;
}

void CreateAnimLuaEntry(TScript& script, const TString& key, int defaultTime) {
  script.DoLuaString(
      TString::Format("gAnimData[ '%s' ] = { defaultframetime = %d; stack={}; }", key, defaultTime));
}

TKeyFrameCommands RunLuaKeyFrame(TScript& script, const TString& key, const TString& position, int keyFrame,
                                 const TString& code) {
  // The frame's code stands last in the chunk, so it finds thisAnim and its current table already
  // set.
  script.DoLuaString(TString::Format("thisAnim = gAnimData[ '%s' ] ; thisAnim.current={ a=%s, kf=%d }; %s", key,
                                     LuaStringLiteral(position), keyFrame, code));
  TKeyFrameCommands commands;
  std::unique_ptr<TLuaTable> thisAnim(script.GetGlobalTable("thisAnim"));
  if (!thisAnim) return commands;
  commands.jumpTo = thisAnim->GetString("jumpto", TString());
  commands.switchToTimeline = thisAnim->GetString("switchtotimeline", TString());
  commands.delay = thisAnim->GetNumber("delay", TKeyFrameCommands::kNotSet);
  commands.textureFrame = thisAnim->GetNumber("textureframe", TKeyFrameCommands::kNotSet);
  commands.defaultTime = thisAnim->GetNumber("defaulttime", TKeyFrameCommands::kNotSet);
  thisAnim.reset();

  lua_State* L = script.GetLuaState();
  // The table outlives this run, so a command left in it would be read again after the instance's
  // next key frame.
  if (commands.jumpTo.NotEmpty()) ClearThisAnimField(L, "jumpto");
  if (commands.switchToTimeline.NotEmpty()) ClearThisAnimField(L, "switchtotimeline");
  if (commands.delay != TKeyFrameCommands::kNotSet) ClearThisAnimField(L, "delay");
  if (commands.textureFrame != TKeyFrameCommands::kNotSet) ClearThisAnimField(L, "textureframe");
  if (commands.defaultTime != TKeyFrameCommands::kNotSet) ClearThisAnimField(L, "defaulttime");
  return commands;
}

void DeleteAnimLuaEntry(TScript& script, const TString& key) {
  script.DoLuaString(TString::Format("gAnimData[ '%s' ]=nil;", key));
}

}  // namespace TS50
