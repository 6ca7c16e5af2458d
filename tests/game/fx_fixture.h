// Effect sprites' surroundings: a shell whose task list runs the effects' task, effect specs in a
// sandboxed assets folder, and a clock that moves only when the test ticks it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/app/clock.h"
#include "core/app/script.h"
#include "core/app/task.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "game/fx_sprite.h"
#include "game/fx_sprite_task.h"
#include "tests/support/file_tree.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {

class TTickClock : public TClock {
 public:
  int now = 5000;
  int GetTime() const override { return now; }
};

class TFxWorld {
 public:
  TFxWorld() : shell_(nullptr), clock_(std::make_shared<TTickClock>()) { ResetSettings(); }
  ~TFxWorld() {
    shell_.GetTaskList()->Clear();
    ResetSettings();
  }
  TFxWorld(const TFxWorld&) = delete;
  TFxWorld& operator=(const TFxWorld&) = delete;

  // Writes the specs (assets-relative path -> Lua text) and indexes the assets folder afresh.
  void UseFiles(const std::map<std::string, std::string>& files) {
    ASSERT_TRUE(WriteFileTree(files_.AssetsPath(""), files));
    files_.ResetFileLayer();
    InitFileSystem();
  }

  // An effect as the play field starts one: its task on the test's clock.
  std::shared_ptr<TFxSprite> Strike(int layer, const char* spec, const TVec2& position = TVec2()) {
    std::shared_ptr<TFxSprite> effect = CreateFxSprite(layer, spec, TString());
    effect->SetPosition(position);
    if (TFxSpriteAnimTask* task = TFxSpriteAnimTask::FindInstance()) task->UseClock(clock_);
    return effect;
  }

  // Moves the clock on and runs one update pass of the task list.
  void Tick(int ms) {
    clock_->now += ms;
    shell_.GetTaskList()->Run(TTask::kUpdatePass);
  }
  int TaskCount() const { return shell_.GetTaskList()->GetCount(); }

  // A number global of the effect's script (0 when it is not a number).
  static double Global(TFxSprite& effect, const char* name) {
    lua_State* L = effect.GetParticleSystem().GetScript()->GetOwnLuaState();
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }

  // The effect's children that are effects, in drawing order.
  static std::vector<std::shared_ptr<TFxSprite>> Children(const TSprite& sprite) {
    std::vector<std::shared_ptr<TFxSprite>> children;
    for (const std::shared_ptr<TSprite>& child : sprite.GetChildren())
      if (child->IsKindOf(TFxSprite::ClassId())) children.push_back(std::static_pointer_cast<TFxSprite>(child));
    return children;
  }

 private:
  TShellServicesDouble shell_;
  TFileSystemSandbox files_;
  std::shared_ptr<TTickClock> clock_;
};

}  // namespace TS50
