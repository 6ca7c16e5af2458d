// Every Lua example of the guide's documents, run headless in the game over the build tree's assets
// folder and the minimal scripts, each in a run of its own, its checks compared; a failure names the
// document and line.
//
// A new place for examples ("```lua <place>") adds a row to kPlaces.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/script.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "tests/support/guide_run.h"
#include "tests/docs/lua_examples.h"
#include "tests/docs/minimal_game.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// A run ends this many frames after it started when its example has not reported by then: a minute of
// frames, long enough for a batch built by a slow build on a loaded machine; an example that reports ends
// its run at once.
constexpr int kFrameLimit = 3600;
// A particle example's checks are read after this many updates of kParticleStepMs, or once it is done.
constexpr int kParticleSteps = 50;
constexpr int kParticleStepMs = 20;

// The main script of a run that waits for messages after `before` (Lua text) has run in its coroutine.
std::string MainLoopAfter(const std::string& before) {
  return "return function()\n" + before + "\nwhile true do WaitForMessage() end\nend\n";
}

// Where an example runs. `file` is the example's own file in the assets folder.
struct TPlace {
  const char* name;
  // The text that ends the example's file, after its checks.
  std::string (*fileEnd)(const TLuaExample& example);
  // The main script of the run.
  std::string (*mainLoop)(const std::string& file, const TLuaExample& example);
  // Runs in the first frame; null when the main script does it all.
  void (*firstFrame)(const std::string& file);
};

const TPlace kPlaces[] = {
    // On the main script's coroutine, where it may wait; the checks then run there too.
    {"main", [](const TLuaExample&) { return std::string(); },
     [](const std::string& file, const TLuaExample&) {
       return MainLoopAfter("local example, problem = loadfile('" + file + "')\n" +
                            "if example then example() else error(problem) end\n" + ReportChecks());
     },
     nullptr},
    // A batch script: the loader walks the example's table, then an entry that runs the checks in the
    // batch script's own state.
    {"batch",
     [](const TLuaExample& example) {
       const std::string table = example.arguments.empty() ? "nil" : example.arguments[0];
       return "gGuideBatch = { " + table + ", function()\n" + ReportChecks() + "end }";
     },
     [](const std::string& file, const TLuaExample&) { return MainLoopAfter("_Load('" + file + "', 'gGuideBatch')"); },
     nullptr},
    // A particle script, updated for a second (or until it is done) before its checks run in its state.
    {"particle", [](const TLuaExample&) { return std::string(); },
     [](const std::string&, const TLuaExample&) { return std::string(kMinimalMainLoop); },
     [](const std::string& file) {
       TLuaParticleSystem particles;
       if (!particles.Load(file.c_str())) return;
       for (int step = 0; step < kParticleSteps && !particles.IsDone(); ++step) particles.Update(kParticleStepMs);
       particles.GetScript()->DoLuaString(ReportChecks().c_str());
     }},
};

const TPlace* FindPlace(const std::string& name) {
  for (const TPlace& place : kPlaces) {
    if (name == place.name) return &place;
  }
  return nullptr;
}

// Runs one example in a game of its own and compares its checks.
void RunExample(const TLuaExample& example) {
  SCOPED_TRACE(example.Where(example.fenceLine));
  const TPlace* place = FindPlace(example.place);
  if (place == nullptr) {
    ADD_FAILURE() << example.Where(example.fenceLine) << ": no place \"" << example.place << "\" to run an example";
    return;
  }
  const std::string file = example.document + ".lua";
  TGuideRun game(SAMPLE_ASSETS_DIR, {{"scripts/globals.lua", kMinimalGlobals},
                                     {"scripts/mainloop.lua", place->mainLoop(file, example)},
                                     {file, ExampleProgram(example, place->fileEnd(example))}});
  game.Run(
      [&] {
        if (game.FramesRun() == 0 && place->firstFrame != nullptr) place->firstFrame(file);
        const std::string log = game.Log();
        return log.find(kDoneLine) == std::string::npos && log.find("Lua error") == std::string::npos;
      },
      kFrameLimit);
  const std::string log = game.Log();
  const std::string where = example.Where(example.fenceLine);
  if (log.find(kDoneLine) == std::string::npos) {
    ADD_FAILURE() << where << ": the example did not finish" << (game.ReachedFrameLimit() ? " in time" : "")
                  << "; its log:\n"
                  << log;
    return;
  }
  std::map<int, std::string> results;
  for (const std::string& line : LogLinesAfter(log, kCheckPrefix)) {
    const size_t colon = line.find(": ");
    results[std::stoi(line.substr(0, colon))] = line.substr(colon + 2);
  }
  int valueChecks = 0;
  for (const TExampleCheck& check : example.checks) {
    if (check.inLog) {
      bool found = false;
      for (const std::string& line : LogLinesAfter(log, "")) {
        if (line.rfind("Guide ", 0) != 0 && line.find(check.expected) != std::string::npos) found = true;
      }
      EXPECT_TRUE(found) << example.Where(check.line) << ": no line of the log holds \"" << check.expected
                         << "\"; the log:\n"
                         << log;
    } else {
      const std::string& result = results[++valueChecks];
      if (result != check.expected) {
        ADD_FAILURE() << example.Where(check.line) << ": " << check.expression << " gives \"" << result
                      << "\", not \"" << check.expected << "\"";
      }
    }
  }
}

// The runner's own failures: a wrong value, a missing log line and a Lua error each name the document's
// line, and Lua's message names it too.
TEST(LuaExamplesRunnerTest, AFailureNamesItsDocumentAndLine) {
  const TTempFolder folder;
  const std::string path = folder.PathOf("guide.md");
  ASSERT_TRUE(WriteTestFile(path,
                            "# A guide\n"
                            "\n"
                            "```lua main\n"
                            "answer = 6 * 7\n"
                            "```\n"
                            "\n"
                            "```\n"
                            "answer --> 41\n"
                            "```\n"
                            "\n"
                            "```lua main\n"
                            "DebugOut('the log line')\n"
                            "```\n"
                            "```\n"
                            "log: another log line\n"
                            "```\n"
                            "\n"
                            "```lua main\n"
                            "local door = nil\n"
                            "door.open = true\n"
                            "```\n"
                            "```\n"
                            "door --> nil\n"
                            "```\n"));
  std::vector<std::string> problems;
  const std::vector<TLuaExample> examples = ReadLuaExamples(path, "guide.md", &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(examples.size(), 3u);
  EXPECT_NONFATAL_FAILURE(RunExample(examples[0]), "guide.md:8: answer gives \"42\", not \"41\"");
  EXPECT_NONFATAL_FAILURE(RunExample(examples[1]), "guide.md:15: no line of the log holds \"another log line\"");
  EXPECT_NONFATAL_FAILURE(RunExample(examples[2]), "guide.md.lua:20: attempt to index local 'door'");
}

// Examples out of the form are named with their line.
TEST(LuaExamplesRunnerTest, ExamplesOutOfTheFormAreNamed) {
  const TTempFolder folder;
  const std::string path = folder.PathOf("guide.md");
  ASSERT_TRUE(WriteTestFile(path,
                            "```lua\n"
                            "x = 1\n"
                            "```\n"
                            "```lua main\n"
                            "x = 1\n"
                            "```\n"
                            "Some text.\n"
                            "```\n"
                            "x --> 1\n"
                            "```\n"
                            "```lua main\n"
                            "x = 1\n"
                            "```\n"
                            "```\n"
                            "x is 1\n"
                            "```\n"));
  std::vector<std::string> problems;
  ReadLuaExamples(path, "guide.md", &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "guide.md:1: the fence line says not where the example runs (\"```lua main\" ...)",
                          "guide.md:4: a plain block of checks must follow the example",
                          "guide.md:15: a check is \"expression --> text\" or \"log: text\"",
                          "guide.md:11: the example has no checks",
                      }));
}

class LuaExamplesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LuaExamplesTest, EveryExampleGivesWhatItsChecksSay) {
  std::vector<std::string> problems;
  const std::vector<TLuaExample> examples =
      ReadLuaExamples(std::string(SDK_SOURCE_DIR) + "/" + GetParam(), GetParam(), &problems);
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  EXPECT_FALSE(examples.empty()) << GetParam() << " has no Lua examples";
  for (const TLuaExample& example : examples) RunExample(example);
}

INSTANTIATE_TEST_SUITE_P(Guide, LuaExamplesTest, ::testing::Values("docs/lua-api.md", "docs/making-a-game.md"));

}  // namespace
}  // namespace TS50
