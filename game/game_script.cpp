#include "game/game_script.h"

#include "core/window/description_report.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {

TWindowScript* GetGameScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

TString WithGameScriptPlace(const TString& text) {
  TWindowScript* script = GetGameScript();
  const TString place = script != nullptr ? CurrentLuaPlace(script->GetLuaState()) : TString();
  return place.IsEmpty() ? text : place + ": " + text;
}

}  // namespace TS50
