#pragma once

#include "core/app/game_state.h"
#include "core/app/plugin_api.h"

namespace TS50 {

// A game-state handler that forwards to a plug-in module's handler object.
// Without an object, reads answer the value unchanged and queries false.
class TDllGameState : public TGameStateHandler {
 public:
  TDllGameState() = default;
  // Destroys the module's object (when both it and DestroyHandler exist), then
  // unloads the module.
  ~TDllGameState() override;
  TDllGameState(const TDllGameState&) = delete;
  TDllGameState& operator=(const TDllGameState&) = delete;

  // Loads the module named by an asset-index name and asks it for its handler
  // object. Modules are taken from the assets folder only: names of the
  // writable data folders ("user:", "common:", "desktop:") and real paths
  // ("::") are refused, as are archive entries. False, logged, when the name
  // does not resolve, the module does not load, lacks an export or refuses;
  // a module that failed after loading stays loaded until destruction. A
  // handler loads one module: a second Load is refused.
  bool Load(const TString& fileName);
  bool IsLoaded() const { return plugin_ != nullptr; }

  bool OnSetState(const char* key, const char* value) override;
  const char* FilterGetState(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;

 private:
  void* module_ = nullptr;
  TCreateHandlerFunction create_ = nullptr;
  TDestroyHandlerFunction destroy_ = nullptr;
  TGameStatePlugin* plugin_ = nullptr;
};

}  // namespace TS50
