#include "core/app/game_state.h"

#include <utility>
#include <vector>

#include "core/app/script.h"

namespace TS50 {
namespace {

struct TGameStateGlobals {
  TGameState* instance = nullptr;
  TScript* script = nullptr;
  TMasterVolumeControl* volume = nullptr;
  std::vector<TGameStateHandler*> chain;
};

TGameStateGlobals& Globals() {
  static TGameStateGlobals globals;
  return globals;
}

const TString kCountPrefix = "++";

// True as soon as one handler in chain order answers true; later ones are not
// asked. Indexes, not iterators: a handler may add to the chain meanwhile.
template <class TQuery>
bool AnyHandler(TQuery query) {
  const std::vector<TGameStateHandler*>& chain = Globals().chain;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (query(*chain[i])) return true;
  }
  return false;
}

}  // namespace

void SetMasterVolumeControl(TMasterVolumeControl* control) { Globals().volume = control; }
TMasterVolumeControl* GetMasterVolumeControl() { return Globals().volume; }

TGameState* TGameState::Get() {
  TGameStateGlobals& globals = Globals();
  if (globals.script == nullptr) return nullptr;
  if (globals.instance == nullptr) {
    globals.instance = new TGameState();
    RegisterGameStateLua(globals.script->GetOwnLuaState());
  }
  return globals.instance;
}

void TGameState::DeleteInstance() {
  TGameStateGlobals& globals = Globals();
  // Taken out first, so that a handler reaching the store while it shuts down
  // meets a consistent (empty) chain.
  std::vector<TGameStateHandler*> chain = std::move(globals.chain);
  globals.chain.clear();
  for (TGameStateHandler* handler : chain) {
    handler->Shutdown();
    delete handler;
  }
  delete globals.instance;
  globals.instance = nullptr;
}

void TGameState::AttachScript(TScript* script) { Globals().script = script; }

void TGameState::AddHandler(TGameStateHandler* handler) {
  if (handler != nullptr) Globals().chain.push_back(handler);
}

int TGameState::GetHandlerCount() { return static_cast<int>(Globals().chain.size()); }

void TGameState::SetState(const TString& key, const TString& value) {
  TString storedKey = key;
  TString storedValue = value;
  if (key.Find(kCountPrefix, kAnchored, 0) == 0) {
    storedKey = key.Substring(kCountPrefix.Length());
    storedValue = TString::Printf("%d", GetState(storedKey).ToInt() + 1);
  }
  // The old value is needed by the mute step, and the write below replaces it.
  const auto previous = values_.find(storedKey);
  const int oldValue = previous == values_.end() ? 0 : previous->second.ToInt();
  values_[storedKey] = storedValue;

  const bool handled = AnyHandler([&](TGameStateHandler& handler) {
    return handler.OnSetState(storedKey.CStr(), storedValue.CStr());
  });
  if (!handled && storedKey == "mute") ApplyMute(oldValue, storedValue.ToInt());
}

void TGameState::SetStateInt(const TString& key, int value) { SetState(key, TString::Printf("%d", value)); }

void TGameState::ApplyMute(int oldMute, int newMute) {
  TMasterVolumeControl* volume = GetMasterVolumeControl();
  if (volume == nullptr) return;
  if (newMute != 0 && oldMute == 0) {
    savedMasterVolume_ = volume->GetMasterVolume();
    volume->SetMasterVolume(0);
  } else if (newMute == 0 && oldMute != 0) {
    volume->SetMasterVolume(savedMasterVolume_);
    savedMasterVolume_ = 0;
  }
}

TString TGameState::GetState(const TString& key) {
  TString value = values_[key];
  const std::vector<TGameStateHandler*>& chain = Globals().chain;
  for (size_t i = 0; i < chain.size(); ++i) {
    const char* filtered = chain[i]->FilterGetState(key.CStr(), value.CStr());
    // Copied at once: a handler's answer lives only until its next call.
    if (filtered != value.CStr() && filtered != nullptr) {
      TString copy(filtered);
      value = std::move(copy);
    }
  }
  return value;
}

bool TGameState::QueryMuteGame() {
  if (AnyHandler([](TGameStateHandler& handler) { return handler.QueryMuteGame(); })) return true;
  return GetState("mute").ToInt() != 0;
}

bool TGameState::QueryRestartMode() {
  return AnyHandler([](TGameStateHandler& handler) { return handler.QueryRestartMode(); });
}

bool TGameState::QueryJumpToMenu() {
  return AnyHandler([](TGameStateHandler& handler) { return handler.QueryJumpToMenu(); });
}

}  // namespace TS50
