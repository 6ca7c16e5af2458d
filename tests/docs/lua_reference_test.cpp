// The Lua reference (docs/lua-api.md) held to what the SDK and the game register: the globals of every
// Lua state the game makes, read in a run of the game over the minimal scripts, against the globals the
// reference documents.
//
// A piece that registers globals adds its rows to the reference and, when its globals appear only with a
// window or in a state of their own, that window's description to kWindowsThatBindGlobals or that
// state to kStatesUnderCheck.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "game/fx_sprite.h"
#include "tests/support/guide_run.h"
#include "tests/docs/lua_reference.h"
#include "tests/docs/minimal_game.h"

namespace TS50 {
namespace {

constexpr char kReferenceName[] = "docs/lua-api.md";
constexpr char kReportPrefix[] = "Globals of ";

// Lua text that writes the names of its state's globals to the debug log: "Globals of <label>: a b c".
std::string ReportGlobals(const std::string& label) {
  return "do\n"
         "  local names = {}\n"
         "  for name in pairs(_G) do names[#names + 1] = tostring(name) end\n"
         "  DebugOut('" + std::string(kReportPrefix) + label + ": ' .. table.concat(names, ' '))\n"
         "end\n";
}

// Windows made from a description in the window script before its globals are read: one of each kind
// that binds globals of its own while it lives.
const char* const kWindowsThatBindGlobals[] = {
    "XSellWindow { name = 'xsell', w = 200, h = 100 }",
    "OptionsWindow { name = 'options', w = 200, h = 100 }",
    "ChoosePlayerWindow { name = 'players', w = 200, h = 100 }",
    "GameWindow { name = 'field', w = 200, h = 100 }",
};

// The Lua states the game makes, each running Lua text as the SDK runs its scripts there.
struct TStateUnderCheck {
  const char* name;
  void (*run)(const std::string& luaText);
};

const TStateUnderCheck kStatesUnderCheck[] = {
    {"the window script", [](const std::string& text) { TGuideRun::RunLua(text); }},
    {"a particle script",
     [](const std::string& text) {
       TLuaParticleSystem particles;
       particles.Load(text.c_str());
     }},
    // With a texture, so that the effect's script sees "dTexture".
    {"an effect script", [](const std::string& text) { CreateFxSprite(0, text.c_str(), "images/fx/spark.png"); }},
    // The text runs from the batch table's one entry, once the walk has begun; the table's global goes
    // first, so that only the loader's globals are seen.
    {"a batch script",
     [](const std::string& text) {
       static std::string script;
       script = "reference = { function()\n reference = nil\n" + text + "end }\n";
       RegisterMemoryFile("reference/batch.lua", script.data(), static_cast<unsigned>(script.size()));
       TGuideRun::RunLua("_Load('reference/batch.lua', 'reference')");
     }},
};

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// The globals of a bare Lua 5.1 state with its standard libraries.
std::set<std::string> BareLuaGlobals() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) names.insert(lua_tostring(L, -1));
  }
  lua_close(L);
  return names;
}

TEST(LuaReferenceTest, DocumentsEveryGlobalOfEveryStateAndNoOther) {
  const std::string minimalGlobals =
      ReportGlobals("before the scripts") + kMinimalGlobals + ReportGlobals("after globals.lua");
  TGuideRun game(SAMPLE_ASSETS_DIR, {{"scripts/globals.lua", minimalGlobals}, {"scripts/mainloop.lua", kMinimalMainLoop}});
  game.Run(
      [] {
        TGuideRun::RunLua("PushModal('reference')");
        for (const char* window : kWindowsThatBindGlobals) TGuideRun::RunLua(std::string(window) + "()");
        for (const TStateUnderCheck& state : kStatesUnderCheck) state.run(ReportGlobals(state.name));
        return false;
      },
      1);
  ASSERT_EQ(game.ExitCode(), 0);

  std::map<std::string, std::set<std::string>> reported;
  for (const std::string& line : LogLinesAfter(game.Log(), kReportPrefix)) {
    const size_t colon = line.find(": ");
    reported[line.substr(0, colon)] = Words(line.substr(colon + 2));
  }
  std::set<std::string> setAside = BareLuaGlobals();
  for (const std::string& name : reported["after globals.lua"]) {
    if (reported["before the scripts"].count(name) == 0) setAside.insert(name);
  }
  ASSERT_FALSE(reported["before the scripts"].empty()) << game.Log();

  const std::string referencePath = std::string(SDK_SOURCE_DIR) + "/" + kReferenceName;
  const TLuaReference reference = ReadLuaReference(referencePath, kReferenceName);
  for (const std::string& problem : reference.problems) ADD_FAILURE() << problem;
  std::set<std::string> documented;
  for (const TDocumentedGlobal& global : reference.globals) documented.insert(global.name);

  // Each global the reference lacks, with the states that define it.
  std::map<std::string, std::string> lacking;
  std::set<std::string> defined;
  for (const TStateUnderCheck& state : kStatesUnderCheck) {
    const auto found = reported.find(state.name);
    if (found == reported.end()) {
      ADD_FAILURE() << state.name << " did not report its globals\n" << game.Log();
      continue;
    }
    for (const std::string& name : found->second) {
      defined.insert(name);
      if (setAside.count(name) == 0 && documented.count(name) == 0) {
        lacking[name] += (lacking[name].empty() ? "" : ", ") + std::string(state.name);
      }
    }
  }
  for (const auto& [name, states] : lacking) {
    ADD_FAILURE() << kReferenceName << " lacks the global `" << name << "` of " << states;
  }
  for (const TDocumentedGlobal& global : reference.globals) {
    if (!global.momentary && defined.count(global.name) == 0) {
      ADD_FAILURE() << kReferenceName << ":" << global.line << " documents `" << global.name
                    << "`, which no state defines (a global that exists only for a moment says \"momentary\" in "
                       "its Kind cell)";
    }
  }
}

}  // namespace
}  // namespace TS50
