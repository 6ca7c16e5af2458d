#pragma once

#include <map>

#include "core/base/string.h"

struct lua_State;

namespace TS50 {

class TScript;

// One link of the game-state chain. Every write is offered to the handlers in
// order until one claims it; every read passes through all of them, so a
// handler may answer on the store's behalf. Keys and values are UTF-8.
class TGameStateHandler {
 public:
  virtual ~TGameStateHandler() = default;
  // True: handled, later handlers do not see the write.
  virtual bool OnSetState(const char* key, const char* value) = 0;
  // The value to report for `key`. A returned text other than `value` stays
  // valid until the handler's next call.
  virtual const char* FilterGetState(const char* /*key*/, const char* value) { return value; }
  virtual bool QueryRestartMode() { return false; }
  virtual bool QueryJumpToMenu() { return false; }
  virtual bool QueryMuteGame() { return false; }
  // Never asked by the store; kept for handlers and plug-ins that answer it.
  virtual bool QueryPaused() { return false; }
  virtual void Shutdown() { shutDown_ = true; }

  bool IsShutDown() const { return shutDown_; }

 private:
  bool shutDown_ = false;
};

// The master volume that "mute" and the portal bridge silence. The sound
// manager installs itself while it exists; without one the volume steps are
// skipped.
class TMasterVolumeControl {
 public:
  virtual ~TMasterVolumeControl() = default;
  virtual float GetMasterVolume() = 0;
  virtual void SetMasterVolume(float volume) = 0;
};
void SetMasterVolumeControl(TMasterVolumeControl* control);
TMasterVolumeControl* GetMasterVolumeControl();

// The process-wide game-state store: a map from keys to values through which
// the game reports what it does and asks what it should do. The handler chain
// lives apart from the store, so handlers may be added before it exists.
//
// Main thread only.
class TGameState {
 public:
  // The store, created on first use; null while no script is attached (the
  // application shell attaches its window script). Creation registers the
  // store's Lua functions in that script.
  static TGameState* Get();
  // Shut-down: each handler in order is shut down and deleted, the chain
  // emptied and the store deleted. Safe without a store.
  static void DeleteInstance();
  // The script the store registers its Lua functions in; null detaches it
  // (Get then returns null, an existing store stays).
  static void AttachScript(TScript* script);
  // Appends to the chain, which takes ownership.
  static void AddHandler(TGameStateHandler* handler);
  static int GetHandlerCount();

  // A key beginning "++" counts: the key without it gets the reported value
  // plus one, and `value` is ignored.
  void SetState(const TString& key, const TString& value);
  void SetStateInt(const TString& key, int value);
  // The stored value ("" for a key never set) filtered by every handler.
  TString GetState(const TString& key);

  bool QueryMuteGame();
  bool QueryRestartMode();
  bool QueryJumpToMenu();

 private:
  TGameState() = default;
  ~TGameState() = default;
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  // The store's own "mute" step when no handler claimed the write.
  void ApplyMute(int oldMute, int newMute);

  std::map<TString, TString> values_;
  float savedMasterVolume_ = 0;
};

// Registers "GetState", "_SetState", "QueryMuteGame", "QueryRestartMode" and
// "QueryJumpToMenu" in the globals of L. They reach the store through
// TGameState::Get and do nothing (answer "" or false) without one.
void RegisterGameStateLua(lua_State* L);

}  // namespace TS50
