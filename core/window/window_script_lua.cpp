// The Lua glue of the window script: its functions, registered in this order, and its built-in chunk.
#include <cstddef>

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/app/shell_services.h"
#include "core/base/math/random.h"
#include "core/base/settings.h"
#include "core/window/button.h"
#include "core/window/description_report.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/movie_host.h"
#include "core/window/slider.h"
#include "core/window/text.h"
#include "core/window/text_edit.h"
#include "core/window/window_functions.h"
#include "core/window/window_script.h"

namespace TS50 {

// The window-description library, embedded at build time from screeninit.lua.
extern const char kScreenInitLua[];
// The array above is declared without a size, so its length has to come separately for
// luaL_loadbuffer.
extern const std::size_t kScreenInitLuaSize;

namespace {

// The platform's generator; before there is a shell, one of the process's own.
TRandom& PlatformRandom() {
  // Static, so that successive draws before there is a shell continue one sequence instead of each
  // starting afresh.
  static TRandom fallback;
  TShellServices* shell = TShellServices::Get();
  // The shell is looked up on each call, so draws move to its generator as soon as it exists. The
  // reference is to be used at once, not kept across the shell's lifetime.
  return shell != nullptr ? shell->GetRandom() : fallback;
}

int RandRange(int low, int high) { return PlatformRandom().RandomRange(low, high); }

float RandFloat() { return PlatformRandom().RandomFloat(); }

int GetTimer() {
  const TShellServices* shell = TShellServices::Get();
  // Without a shell the timer reads 0, so a difference of two early readings is 0 as well.
  return shell != nullptr ? shell->GetTimer() : 0;
}

bool StringToClipboard(TString text) {
  TShellServices* shell = TShellServices::Get();
  // The result is false both when there is no shell and when the shell reports failure; a script
  // cannot tell the two apart.
  return shell != nullptr && shell->SetClipboardText(text);
}

TString GetConfig(TString key, TString defaultValue) { return GetSetting(key, defaultValue); }

bool IsEnabled(TString key) { return GetSettingBool(key); }

// Raw: the label on top of the stack gives (label without its "&", key).
int StripKeyFromLabel(lua_State* L) {
  TString stripped;
  TString key;
  // The argument count is checked first because index -1 is not valid on an empty stack; a call
  // without arguments works on an empty label.
  TWindowFunctions::StripKeyFromLabel(lua_gettop(L) > 0 ? LuaToString(L, -1) : TString(), stripped, key);
  // The push order is the order of the Lua results: the label first, then the key.
  LuaPushString(L, stripped);
  LuaPushString(L, key);
  return 2;
}

// The batch loaders keep running and keep their keys.
void LoaderReset() {}

// Raw: (description) - remembers where the running code made it.
int NoteDescription(lua_State* L) {
  NoteDescriptionPlace(L, 1);
  return 0;
}

// Raw: (description, key, value, wanted, outcome) - reports a value of the wrong kind.
int DescriptionError(lua_State* L) {
  // Exactly five slots from here on: missing arguments become nil and extra ones are dropped, so
  // the fixed indexes below are always valid.
  lua_settop(L, 5);
  // The description and the value go by stack index, which keeps their Lua types for the report;
  // the other arguments are converted to text. The temporary strings behind CStr() live until the
  // call returns.
  ReportWrongValue(L, 1, LuaToString(L, 2), 3, LuaToString(L, 4).CStr(), LuaToString(L, 5).CStr());
  return 0;
}

}  // namespace

// Runs from the TWindowScript constructor, after its functions object is made. The bindings are
// given plain pointers to both objects, so both must be alive whenever a script calls one of these
// functions.
void RegisterWindowScriptLua(TWindowScript& script, TWindowFunctions& functions) {
  lua_State* L = script.GetLuaState();
  TWindowFunctions* f = &functions;
  TWindowScript* s = &script;
  LuaRegisterFunction(L, "RandRange", &RandRange);
  LuaRegisterFunction(L, "RandFloat", &RandFloat);
  LuaRegisterFunction(L, "LoaderReset", &LoaderReset);
  // Raw, because LoadFromScript needs the calling lua_State: it checks the room left on the
  // machine stack and can raise a Lua error before it reads its two arguments.
  LuaRegisterRawMember(L, "_Load", s, &TWindowScript::LoadFromScript);
  // Loaders are keyed by file and table together: file "a.lua" with table "t" gives "a.lua:t".
  // After an unload, the next _Load of that pair makes a new loader.
  LuaRegisterMember(L, "_Unload", s, &TWindowScript::Unload);
  LuaRegisterMember(L, "IsBatchLoaded", s, &TWindowScript::IsLoaded);
  LuaRegisterMember(L, "PostCreate", f, &TWindowFunctions::PostCreate);
  LuaRegisterMember(L, "GetLabel", f, &TWindowFunctions::GetLabel);
  LuaRegisterMember(L, "SetLabel", f, &TWindowFunctions::SetLabel);
  LuaRegisterMember(L, "_RegisterHotkey", f, &TWindowFunctions::RegisterHotkey);
  LuaRegisterFunction(L, "TagHotKey", &TWindowFunctions::TagHotKey);
  LuaRegisterMember(L, "_SetBitmap", f, &TWindowFunctions::SetBitmap);
  LuaRegisterMember(L, "SetPosition", f, &TWindowFunctions::SetPosition);
  LuaRegisterFunction(L, "PlaySound", &TWindowFunctions::PlaySound);
  LuaRegisterRawMember(L, "SetCommand", f, &TWindowFunctions::SetCommand);
  LuaRegisterRawFunction(L, "StripKeyFromLabel", &StripKeyFromLabel);
  LuaRegisterMember(L, "SetWindowName", f, &TWindowFunctions::SetWindowName);
  LuaRegisterMember(L, "FillRect", f, &TWindowFunctions::FillRect);
  LuaRegisterFunction(L, "GetTimer", &GetTimer);
  LuaRegisterFunction(L, "GetConfig", &GetConfig);
  LuaRegisterFunction(L, "IsEnabled", &IsEnabled);
  LuaRegisterMember(L, "DoSelectLayer", f, &TWindowFunctions::DoSelectLayer);
  LuaRegisterMember(L, "SetWindowVisible", f, &TWindowFunctions::SetWindowVisible);
  LuaRegisterMember(L, "GetButtonToggleState", f, &TWindowFunctions::GetButtonToggleState);
  LuaRegisterMember(L, "SetButtonToggleState", f, &TWindowFunctions::SetButtonToggleState);
  LuaRegisterMember(L, "PopWindow", f, &TWindowFunctions::PopWindow);
  LuaRegisterMember(L, "RealSetFocus", f, &TWindowFunctions::RealSetFocus);
  LuaRegisterFunction(L, "StringToClipboard", &StringToClipboard);
  LuaRegisterMember(L, "UpdateWindow", f, &TWindowFunctions::UpdateWindow);
  LuaRegisterMember(L, "PushModal", f, &TWindowFunctions::PushModal);
  LuaRegisterMember(L, "ClearModalChildren", f, &TWindowFunctions::ClearModalChildren);
  LuaRegisterMember(L, "GetWindowDepth", f, &TWindowFunctions::GetWindowDepth);
  // RegisterWindowManagerLua registers this same name for the window manager's own DoPopModal, so
  // on a shared state the order of the two registrations matters.
  LuaRegisterMember(L, "DoPopModal", f, &TWindowFunctions::DoPopModal);
  // Raw, because it tells no argument from an explicit nil by the argument count, and because it
  // yields the coroutine that called it.
  LuaRegisterRawMember(L, "HandleGetMessage", s, &TWindowScript::HandleGetMessage);
  // Reads the "typename" that the constructors registered below write into their descriptions:
  // Button{} stores 'Button', which finds TButton's class.
  LuaRegisterMember(L, "GenericCreate", s, &TWindowScript::GenericCreate);
  LuaRegisterRawMember(L, "CreateNamedMessage", f, &TWindowFunctions::CreateNamedMessage);
  LuaRegisterRawMember(L, "CreateCloseMessage", f, &TWindowFunctions::CreateCloseMessage);
  LuaRegisterRawMember(L, "_CloseWindowMessage", f, &TWindowFunctions::CloseWindowMessage);
  LuaRegisterRawMember(L, "PostMessage", f, &TWindowFunctions::PostMessage);
  LuaRegisterRawMember(L, "PostMessageToParent", f, &TWindowFunctions::PostMessageToParent);
  LuaRegisterFunction(L, "_GetString", &TWindowFunctions::GetString);
  LuaRegisterFunction(L, "_HasMoviePlayer", &HasMoviePlayer);
  LuaRegisterMember(L, "_StartMovie", s, &TWindowScript::StartMovie);
  LuaRegisterMember(L, "_IsMoviePlaying", s, &TWindowScript::IsMoviePlaying);
  LuaRegisterMember(L, "IsMovieReady", s, &TWindowScript::IsMovieReady);
  LuaRegisterMember(L, "StopMovie", s, &TWindowScript::StopMovie);
  LuaRegisterMember(L, "_GetMovieVariable", s, &TWindowScript::GetMovieVariable);
  LuaRegisterMember(L, "_SetMovieVariable", s, &TWindowScript::SetMovieVariable);
  LuaRegisterMember(L, "ImageLoaded", f, &TWindowFunctions::ImageLoaded);
  LuaRegisterMember(L, "DestroyWindow", f, &TWindowFunctions::DestroyWindow);
  LuaRegisterMember(L, "DoFitToChildren", f, &TWindowFunctions::DoFitToChildren);
  LuaRegisterRawFunction(L, "_NoteDescription", &NoteDescription);
  LuaRegisterRawFunction(L, "_DescriptionError", &DescriptionError);
  LuaRegisterRawMember(L, "_MarkParents", f, &TWindowFunctions::MarkParents);
  // TWindowScript::RestoreParents cuts the stack back only if it was not reset since the mark.
  // Marked at depth 2 with 7 resets and grown to 4, it returns to 2; if a modal push has made the
  // resets 8, it stays as it is.
  LuaRegisterRawMember(L, "_RestoreParents", f, &TWindowFunctions::RestoreParents);

  // Each call runs a small chunk that defines a Lua constructor. Its body looks up Creating,
  // _NoteDescription and DoWindow only when a script calls it, so types can be registered before
  // the built-in chunk runs.
  script.RegisterWindowType("Bitmap", TImage::ClassId());
  script.RegisterWindowType("Button", TButton::ClassId());
  script.RegisterWindowType("Slider", TSlider::ClassId());
  script.RegisterWindowType("Text", TText::ClassId());
  script.RegisterWindowType("TextEdit", TTextEdit::ClassId());
  // The same class GenericCreate falls back to for an unknown type name, but asked for by name it
  // is made without a log entry.
  script.RegisterWindowType("Window", TWindow::ClassId());
  RegisterMessageMetatable(L);
  const TLuaStackGuard guard(L);
  // Runs last, so that the functions, window types and message metatable are already in place for
  // whatever the chunk uses while it loads.
  if (luaL_loadbuffer(L, kScreenInitLua, kScreenInitLuaSize, kDescriptionLibraryChunk) == 0) {
    LuaCallWithAlert(L, 0, 0);
  } else {
    // Reached when the chunk does not compile: luaL_loadbuffer then leaves its error text on top
    // of the stack. Errors while the chunk runs are handled by LuaCallWithAlert instead.
    LuaAlert(L, LuaToString(L, -1));
  }
}

}  // namespace TS50
