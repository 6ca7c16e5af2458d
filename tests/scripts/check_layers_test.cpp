// The layering check over small trees written for each case: what it lets through and what it names.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// A default result reads as a failed run with no output, so a check that cannot be started fails
// every case below: a passing case wants passed, and the others want texts found in the output.
struct TCheckResult {
  bool passed = false;
  std::string output;
};

// Runs the script through the shell. The root stands in single quotes, so its path may hold spaces
// but not a single quote. popen reads standard output only, and 2>&1 sends error messages down the
// same pipe.
TCheckResult RunCheck(const std::string& root) {
  const std::string command =
      std::string(PYTHON3_EXECUTABLE) + " " + SDK_SOURCE_DIR + "/scripts/check_layers '" + root + "' 2>&1";
  TCheckResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  size_t count;
  while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, count);
  // pclose waits for the script and hands back its wait status, so it has to follow the loop that
  // reads to the end of the output.
  const int status = pclose(pipe);
  // WEXITSTATUS has a meaning only after a normal exit, hence WIFEXITED first; a script ended by a
  // signal counts as not passed.
  result.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

TEST(CheckLayers, JudgesEachIncludeByTheLayerTable) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    bool passes;
    std::vector<std::string> named;  // texts the report must hold
  };
  const std::vector<Case> cases = {
      {"downward, beside the file, and inside one folder's subfolder",
       {{"sys/os/clock.h", "#pragma once\n"},
        {"core/base/log.h", "#include \"sys/os/clock.h\"\n"},
        {"core/app/task.h", "#include \"core/base/log.h\"\n#include \"task_list.h\"\n"},
        {"core/app/task_list.h", "#pragma once\n"},
        {"core/render/renderer.cpp", "#include \"core/render/d3d9/renderer_impl.h\"\n#include <vector>\n"},
        {"core/render/d3d9/renderer_impl.h", "#include \"core/render/render_state.h\"\n#include \"core/app/task.h\"\n"},
        {"core/render/render_state.h", "#pragma once\n"},
        {"tests/core/app/task_test.cpp", "#include \"core/app/task.h\"\n#include \"tests/support/x.h\"\n"},
        {"build/test/generated/made.cpp", "#include \"tests/anything.h\"\n"}},
       true,
       {}},
      {"an upward include",
       {{"core/base/file_index.cpp", "// reads the settings\n#include \"core/app/settings.h\"\n"},
        {"core/app/settings.h", "#pragma once\n"}},
       false,
       {"core/base/file_index.cpp:2: includes core/app/settings.h", "core/app sits above core/base"}},
      {"an upward include written relative to the file",
       {{"sys/window/sdl.cpp", "#include \"../../core/base/log.h\"\n"}, {"core/base/log.h", "#pragma once\n"}},
       false,
       {"sys/window/sdl.cpp:1:", "core/base sits above sys"}},
      {"a header made at build time, named by its folder",
       {{"schema/effect.proto.cpp", "#include \"core/render/effect.pb.h\"\n"}},
       false,
       {"schema/effect.proto.cpp:1:", "core/render sits above schema"}},
      {"an include of the tests from the game",
       {{"game/main.cpp", "#include \"tests/support/file_tree.h\"\n"}},
       false,
       {"game/main.cpp:1:", "tests sits above game"}},
      {"an include between two folders of one rank",
       {{"core/sound/sound.cpp", "#include \"core/render/texture.h\"\n"}, {"core/render/texture.h", "#pragma once\n"}},
       false,
       {"core/sound/sound.cpp:1: includes core/render/texture.h", "core/render and core/sound share a rank"}},
      {"a source folder missing from the table",
       {{"extras/helper.cpp", "#include \"core/base/log.h\"\n"}},
       false,
       {"extras/helper.cpp: folder extras is not in the layer table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so files of an earlier tree cannot add reports to a later one.
    TTempFolder root;
    // ASSERT leaves the whole test, so cases after a tree that could not be written do not run.
    ASSERT_TRUE(WriteFileTree(root.Path(), c.files));
    const TCheckResult result = RunCheck(root.Path());
    EXPECT_EQ(result.passed, c.passes) << result.output;
    // A passing run must also be silent. A failing one is only searched for its texts, so it may
    // say more around them.
    if (c.passes) {
      EXPECT_EQ(result.output, "");
    }
    for (const std::string& text : c.named) EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace TS50
