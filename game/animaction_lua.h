// The Lua side of Animaction: "AnimactionStart", "AnimactionStop" and "AnimactionStopAll", and the
// scripts' table "gAnimaction", whose "item" names the window whose run is being advanced.
#pragma once

#include <memory>

#include "core/base/string.h"
#include "game/singleton.h"

namespace TS50 {

class TLuaTable;
struct AnimactionRun;

class AnimactionLua : public Morvantic::Core::Singleton<AnimactionLua> {
 public:
  AnimactionLua();
  ~AnimactionLua() override;

  // Registers the three functions on the window script and fetches "gAnimaction".
  void Init();
  void Release();
  // "gAnimaction.item" = the run's window name, when it has a window and the table exists.
  void SetCurrentItem(const AnimactionRun& run);

  // The Lua functions.
  void Start(TLuaTable* definition, TString windowName);
  void Stop(TString animactionName, TString windowName);
  void StopAll();

 private:
  std::unique_ptr<TLuaTable> table_;
};

}  // namespace TS50
