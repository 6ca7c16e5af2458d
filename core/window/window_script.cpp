#include "core/window/window_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/app/lua_errors.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_thread.h"
#include "core/app/lua_wrappers.h"
#include "core/app/script_place.h"
#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/graphics2d/asset_loader.h"
#include "core/window/description_report.h"
#include "core/window/message.h"
#include "core/window/movie_host.h"
#include "core/window/window_functions.h"
#include "core/window/window_style.h"
#include "sys/os/termination.h"

namespace TS50 {
namespace {

// Type names become Lua source: only identifiers are taken.
bool IsLuaIdentifier(const TString& name) {
  const char* text = name.CStr();
  if (text[0] == '\0' || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

TString LoaderKey(const TString& file, const TString& table) { return file + ":" + table; }

// A window created but never added to a tree: its pending-init bits set, as descriptions expect.
TWindow* NewPendingWindow(TWindow* window) {
  window->SetFlags(window->GetFlags() | kWindowInitPending | kWindowPostInitPending);
  return window;
}

}  // namespace

TWindowScript::TWindowScript(lua_State* state)
    : TScript(state), functions_(std::make_unique<TWindowFunctions>(*this)) {
  RegisterWindowScriptLua(*this, *functions_);
  // The game's code runs here: what it asks the layers below for is logged with its place.
  SetScriptPlaceSource([this] { return CurrentLuaPlace(GetLuaState()); });
}

TWindowScript::~TWindowScript() {
  SetScriptPlaceSource(nullptr);
  StopMovie();
  lua_gc(GetOwnLuaState(), LUA_GCCOLLECT, 0);
  loaders_.clear();
}

void TWindowScript::ResetParentStack(TWindow* window) {
  parents_.clear();
  parents_.push_back(window);
  ++parentResets_;
}

void TWindowScript::RestoreParents(size_t depth, uint64_t resets) {
  if (resets == parentResets_ && depth >= 1 && depth < parents_.size()) parents_.resize(depth);
}

void TWindowScript::PopParent() {
  if (parents_.size() >= 2) parents_.pop_back();
}

void TWindowScript::ForgetWindow(TWindow* window) {
  std::replace(parents_.begin(), parents_.end(), window, static_cast<TWindow*>(nullptr));
}

void TWindowScript::RegisterWindowType(const TString& name, TWindowClassId classId) {
  if (!IsLuaIdentifier(name)) {
    DebugLog(TString::Format("RegisterWindowType: '%s' is not a Lua name", name));
    return;
  }
  lua_State* L = GetLuaState();
  const TString code = TString::Format(
      "function %s( table )\tCreating( '%s', table );\ttable.typename='%s';\t_NoteDescription( table );\n"
      "\treturn function() DoWindow( table ) end end;",
      name, name, name);
  const TLuaStackGuard guard(L);
  if (luaL_loadbuffer(L, code.CStr(), static_cast<size_t>(code.ByteLength()), kWindowConstructorChunk) == 0) {
    LuaCallWithAlert(L, 0, 0);
  }
  windowTypes_[name] = classId;
}

TWindowClassId TWindowScript::FindWindowType(const TString& name) const {
  const auto entry = windowTypes_.find(name);
  return entry == windowTypes_.end() ? nullptr : entry->second;
}

bool TWindowScript::SetLabelLookup(bool on) {
  const bool previous = labelLookup_;
  labelLookup_ = on;
  return previous;
}

// ---- creation ----

TWindow* TWindowScript::CreateWindowFromClassId(TWindowClassId classId) {
  return classId != nullptr ? CreateWindowOfClass(classId) : nullptr;
}

void TWindowScript::GenericCreate(TLuaTable* description) {
  TWindowStyle style(description);
  const TString typeName = style.GetString("typename", TString());
  TWindow* window = CreateWindowFromClassId(FindWindowType(typeName));
  if (window == nullptr) {
    // A plain window stands in, so that the description's name, children, PostCreate and PopWindow
    // land on it rather than on the current parent.
    DebugLog(TString::Format("GenericCreate: window type '%s' is not registered; a plain window stands in",
                             typeName));
    window = new TWindow;
  }
  CreateWindow(NewPendingWindow(window), style);
  NoteTypeKeys(typeName, style.AskedKeys());
}

void TWindowScript::NoteTypeKeys(const TString& type, const std::set<std::string>& keys) {
  typeKeys_[type].insert(keys.begin(), keys.end());
}

bool TWindowScript::CreateWindow(TWindow* window, TWindowStyle& style) {
  TWindow* parent = GetCurrentParent();
  if (parent == nullptr) {
    DebugLog(TString::Format("CreateWindow: no current parent; the %s is not created", window->GetClassName()));
    delete window;
    PushParent(nullptr);
    return false;
  }
  if (parent->GetNestingLevel() >= kMaxWindowNesting) {
    DebugLog(WithScriptPlace(TString::Format("CreateWindow: windows nest at most %d deep; the %s is not created",
                                             kMaxWindowNesting, window->GetClassName())));
    delete window;
    PushParent(nullptr);
    return false;
  }
  bool added = parent->AddChild(window, true);
  if (!added) {
    // The refused window is queued for destruction; a plain one takes its place.
    window->SetFlags(window->GetFlags() & ~(kWindowInitPending | kWindowPostInitPending));
    window = NewPendingWindow(new TWindow);
    if (!parent->AddChild(window, true)) {
      DebugLog("CreateWindow: the current parent refuses windows");
      PushParent(nullptr);
      return false;
    }
  }
  {
    // What the window asks for as it is made (a label, a font) is said with its description's line.
    const TScriptPlaceScope place(style.GetPlace());
    window->Init(style);
  }
  PushParent(window);
  lua_State* L = GetLuaState();
  const TLuaStackGuard guard(L);
  lua_pushnumber(L, window->GetWidth());
  LuaSetGlobalRaw(L, "gDialogWidth");
  lua_pushnumber(L, window->GetHeight());
  LuaSetGlobalRaw(L, "gDialogHeight");
  return added;
}

// ---- messages and the wait ----

void TWindowScript::PushMessageValue(lua_State* L, TMessage* message) {
  if (message == nullptr) {
    PushMessageUserdata(L, new TMessage(kCommandOnly, TString()));
  } else if (message->IsKindOf(TLuaMessageWrapper::ClassId())) {
    static_cast<TLuaMessageWrapper*>(message)->GetLuaMessage().Push(L);
    delete message;
  } else {
    PushMessageUserdata(L, message);
  }
}

void TWindowScript::RunWithGlobal(const char* global, const char* code, const char* chunkName) {
  lua_State* L = GetOwnLuaState();
  LuaSetGlobalRaw(L, global);
  const TLuaStackGuard guard(L);
  if (luaL_loadbuffer(L, code, std::char_traits<char>::length(code), chunkName) == 0) {
    LuaCallWithAlert(L, 0, 0);
  } else {
    LuaAlert(L, LuaToString(L, -1));
  }
}

bool TWindowScript::IsWaitingForMessage() const {
  return waitState_ == kWaitForMessage && IsYielded() && GetCallDepth() == waitDepth_;
}

bool TWindowScript::OnMessage(TMessage* message, TLuaFunction* command) {
  // A handler running on the waiting coroutine's stack keeps it from being resumed: the message would be
  // lost, so it is queued.
  if (IsWaitingForMessage()) {
    lua_State* L = GetLuaState();
    LuaReserve(L, 2);
    PushMessageValue(L, message);
    int nargs = 1;
    if (command != nullptr) {
      command->Push(L);
      nargs = 2;
    }
    if (Resume(nargs) != LUA_YIELD) waitState_ = kWaitFinished;
    return true;
  }
  constexpr char kQueueMessage[] = "table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;";
  constexpr char kQueueCommand[] = "table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;";
  lua_State* L = GetOwnLuaState();
  LuaReserve(L, 2);
  PushMessageValue(L, message);
  RunWithGlobal("gMessageToQueue", kQueueMessage, kQueueMessage);
  if (command != nullptr) {
    command->Push(L);
    RunWithGlobal("gMessageCommand", kQueueCommand, kQueueCommand);
  }
  return true;
}

int TWindowScript::HandleGetMessage(lua_State* L) {
  // Only the script's own coroutine waits for messages; anywhere else the wait state would lie.
  if (GetChild() == nullptr || L != GetLuaState()) {
    return luaL_error(L, "HandleGetMessage: called outside the script's coroutine");
  }
  if (lua_gettop(L) == 1) {
    // An explicit nil reads as 0: the next pass of the task list.
    const double timeout = lua_tonumber(L, 1);
    Schedule(std::isfinite(timeout) ? static_cast<int>(std::clamp(std::trunc(timeout), 0.0, 2147483647.0)) : 0,
             kFromNow);
  } else {
    Unschedule();
  }
  waitState_ = kWaitForMessage;
  waitDepth_ = LuaCallDepth(L);
  LuaGetGlobalRaw(L, "gYieldResult");
  return LuaYield(L, 1);
}

bool TWindowScript::InjectFunction() {
  lua_State* L = GetLuaState();
  if (IsWaitingForMessage()) {
    // HandleGetMessage returns (nil, function).
    lua_pushnil(L);
    lua_insert(L, -2);
    Resume(2);
    return true;
  }
  lua_State* own = GetOwnLuaState();
  if (L != own) lua_xmove(L, own, 1);
  constexpr char kQueueCommand[] = "table.insert(gCommandQueue,__injectfunction_temp); __injectfunction_temp = nil;";
  RunWithGlobal("__injectfunction_temp", kQueueCommand, "InjectFunction deferring a command");
  return true;
}

int TWindowScript::Resume(int nargs) {
  // A loop, so that a coroutine asking for one deferred command after another never deepens the stack.
  for (;;) {
    if (waitState_ != kWaitFinished) waitState_ = kWaitRunning;
    const int status = TScript::Resume(nargs);
    waitDepth_ = GetCallDepth();
    if (status != LUA_YIELD) return status;
    lua_State* own = GetOwnLuaState();
    LuaGetGlobalRaw(own, "gDeferredCommand");
    if (!lua_isfunction(own, -1)) {
      lua_pop(own, 1);
      return status;
    }
    lua_pushnil(own);
    LuaSetGlobalRaw(own, "gDeferredCommand");
    // An error leaves the handler's result, which the coroutine then receives.
    LuaCallWithAlert(own, 0, 1);
    if (!IsYielded()) {
      // The command ended the coroutine under its wait: nothing is left to resume.
      lua_pop(own, 1);
      return status;
    }
    lua_xmove(own, GetLuaState(), 1);
    nargs = 1;
  }
}

void TWindowScript::OnCoroutineFailed(const TString& failure) {
  // The interrupt of a request to end is that request's doing; an error of the script's own is the game's
  // failure, whatever asked for the end before it.
  if (IsLuaInterruptError(failure) && PollTermination() != TTerminationStage::kNone) return;
  if (TShellServices* shell = TShellServices::Get()) shell->FailRun(failure);
}

// ---- batch loaders ----

void TWindowScript::Load(const TString& file, const TString& table) {
  std::unique_ptr<TAssetLoader>& loader = loaders_[LoaderKey(file, table)];
  if (!loader) loader = std::make_unique<TAssetLoader>();
  loader->RunScript(file, table);
  loader->Start();
}

int TWindowScript::LoadFromScript(lua_State* L) {
  LuaRequireRoomForAnotherState(L, "a batch loader");
  Load(LuaToString(L, 1), LuaToString(L, 2));
  return 0;
}

void TWindowScript::Unload(const TString& file, const TString& table) { loaders_.erase(LoaderKey(file, table)); }

TAssetLoader* TWindowScript::FindLoader(const TString& file, const TString& table) const {
  const auto entry = loaders_.find(LoaderKey(file, table));
  return entry == loaders_.end() ? nullptr : entry->second.get();
}

bool TWindowScript::IsLoaded(const TString& file, const TString& table) const {
  const TAssetLoader* loader = FindLoader(file, table);
  return loader != nullptr && loader->IsLoaded();
}

// ---- the movie host ----

bool TWindowScript::StartMovie(const TString& movie, bool translate, bool allowInput) {
  if (movie.IsEmpty()) return false;
  // A host still there is stopped first: left running it would keep the input blocked for good.
  StopMovie();
  movieHost_ = CreateMovieHost(movie);
  if (movieHost_ == nullptr) {
    DebugLog(HasMoviePlayer() ? TString::Format("StartMovie: the movie player cannot play %s", movie)
                              : TString::Format("StartMovie: no movie player is present: %s does not play", movie));
    return false;
  }
  if (movieHost_->Start(false, translate, allowInput)) return true;
  DebugLog(TString::Format("StartMovie: the movie player could not start %s", movie));
  movieHost_.reset();
  return false;
}

void TWindowScript::StopMovie() {
  if (movieHost_ == nullptr) return;
  // Taken off first, so that whatever Stop runs sees no host.
  const std::unique_ptr<TMovieHost> host = std::move(movieHost_);
  host->Stop();
}

bool TWindowScript::IsMoviePlaying() const { return movieHost_ != nullptr && movieHost_->IsPlaying(); }

TString TWindowScript::GetMovieVariable(const TString& name, const TString& defaultValue) const {
  return IsMoviePlaying() ? movieHost_->GetVariable(name, defaultValue) : defaultValue;
}

bool TWindowScript::SetMovieVariable(const TString& name, const TString& value) {
  if (!IsMoviePlaying()) return false;
  movieHost_->SetVariable(name, value);
  return true;
}

void TWindowScript::StopMovieIfPlaying() {
  if (movieHost_ == nullptr) return;
  const TLuaStackGuard guard(GetLuaState());
  StopMovie();
}

}  // namespace TS50
