/*
 * Turns the scripts' tables into animaction definitions and passes start and stop requests on to
 * the processor. Init needs the window script to exist, as it registers the three functions there
 * and keeps a handle to the shared table until Release. A start reads the whole definition first,
 * because its name and flags decide whether it may run; it then moves into the processor together
 * with its callbacks, or drops them when refused.
 */
#include "game/animaction_lua.h"

#include "core/app/lua_binding.h"
#include "core/app/lua_stack.h"
#include "core/app/lua_wrappers.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "game/animaction_processor.h"

namespace TS50 {
namespace {

AnimactionLua gAnimactionLua;

TWindowScript* WindowScript() {
  TWindowManager* manager = TWindowManager::GetInstance();
  return manager != nullptr ? manager->GetWindowScript() : nullptr;
}

// One key of a definition from its table.
void AddKey(Animaction* definition, const TLuaTable& table) {
  AnimactionKey key;
  key.SetTime(table.GetNumber("time", 0), LuaNumberToInt(table.GetNumber("mod", 0)));
  key.SetPivot(LuaNumberToFloat(table.GetNumber("x", 0)), LuaNumberToFloat(table.GetNumber("y", 0)));
  key.SetMove(table.GetNumber("mx", 0), table.GetNumber("my", 0));
  key.SetTurn(table.GetNumber("rs", 0));
  key.SetTurnRate(table.GetNumber("r", 0));
  // A missing scale counts as the factor 1, whereas the size change below is an addition and
  // counts as 0.
  key.SetScaleChange(table.GetNumber("sx", 1), table.GetNumber("sy", 1));
  key.SetSizeChange(table.GetNumber("qx", 0), table.GetNumber("qy", 0));
  // The default 10000 lies above the 9999 limit, so with { tx = 200 } the key heads for x = 200
  // and leaves y alone.
  key.SetTarget(table.GetNumber("tx", 10000), table.GetNumber("ty", 10000));
  AnimactionCallbacks callbacks;
  // The wrappers are owned from here on and travel with the key into the definition.
  callbacks.onStart.reset(table.GetFunction("onStart"));
  callbacks.onRun.reset(table.GetFunction("onRun"));
  callbacks.onEnd.reset(table.GetFunction("onEnd"));
  definition->AddKey(key, std::move(callbacks));
}

// Every table-valued entry is a key, in Lua's traversal order.
Animaction ReadDefinition(const TLuaTable& table) {
  Animaction definition(table.GetString("name", ""), LuaNumberToInt(table.GetNumber("flags", 0)));
  TLuaObjectWrapper* key = nullptr;
  // `key` carries the place in the traversal from one call to the next, while the returned value
  // is ours to delete, table or not.
  while (TLuaObjectWrapper* value = table.Next(&key)) {
    if (value->GetType() == LUA_TTABLE) {
      lua_State* L = value->GetState();
      // The push needs one free stack slot; when Lua cannot give it, this key is left out and
      // reading goes on.
      if (LuaReserve(L, 1)) {
        value->Push(L);
        TLuaTable keyTable(L);
        keyTable.SetName("Animaction key");
        AddKey(&definition, keyTable);
      }
    }
    delete value;
  }
  return definition;
}

}  // namespace

AnimactionLua::AnimactionLua() = default;
AnimactionLua::~AnimactionLua() = default;

void AnimactionLua::Init() {
  TWindowScript* script = WindowScript();
  if (script == nullptr) return;
  lua_State* L = script->GetLuaState();
  LuaRegisterMember(L, "AnimactionStart", this, &AnimactionLua::Start);
  LuaRegisterMember(L, "AnimactionStop", this, &AnimactionLua::Stop);
  LuaRegisterMember(L, "AnimactionStopAll", this, &AnimactionLua::StopAll);
  table_.reset(script->GetGlobalTable("gAnimaction"));
}

void AnimactionLua::Release() { table_.reset(); }

void AnimactionLua::SetCurrentItem(const AnimactionRun& run) {
  // A run without a window leaves the previous run's name in "item".
  if (run.window != nullptr && table_ != nullptr) table_->SetString("item", run.window->GetName());
}

void AnimactionLua::Start(TLuaTable* table, TString windowName) {
  if (table == nullptr || table->GetType() != LUA_TTABLE) return;
  table->SetName("AnimactionStart");
  Animaction definition = ReadDefinition(*table);
  TWindow* window = nullptr;
  TWindowManager* manager = TWindowManager::GetInstance();
  // With an empty name the window stays null: the run still keeps time and fires its callbacks but
  // moves nothing.
  if (!windowName.IsEmpty() && manager != nullptr && manager->GetRootWindow() != nullptr) {
    window = manager->GetRootWindow()->FindChildWindow(windowName, -1);
  }
  AnimactionProcessor* processor = AnimactionProcessor::GetInstance();
  if (processor != nullptr && processor->CanStart(window, definition)) {
    processor->Add(window, std::move(definition));
  } else {
    definition.ReleaseCallbacks();
  }
}

void AnimactionLua::Stop(TString animactionName, TString windowName) {
  if (AnimactionProcessor* processor = AnimactionProcessor::GetInstance()) processor->Stop(animactionName, windowName);
}

void AnimactionLua::StopAll() {
  if (AnimactionProcessor* processor = AnimactionProcessor::GetInstance()) processor->StopEveryRun();
}

}  // namespace TS50
