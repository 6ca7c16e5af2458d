// Loading particle effect files: a file that is missing or does not compile is refused and logged with
// its name.
#include <gtest/gtest.h>

#include <string>

#include "core/base/file_index.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

TEST(ParticleLoadTest, MissingAndBrokenFilesAreRefusedAndLoggedByName) {
  TFileSystemSandbox sandbox;
  ASSERT_TRUE(WriteTestFile(sandbox.AssetsPath("fx/sparks.lua"), "SetNumParticles(4)\n"));
  ASSERT_TRUE(WriteTestFile(sandbox.AssetsPath("fx/broken.lua"), "SetNumParticles(4\n"));
  InitFileSystem();
  struct TCase {
    const char* name;
    bool loads;
    const char* logged;  // null: nothing
  } const cases[] = {
      {"fx/sparks.lua", true, nullptr},
      {"fx/missing.lua", false, "Particle effect fx/missing.lua not found"},
      {"fx/broken.lua", false, "Particle effect fx/broken.lua does not compile: "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    TLuaParticleSystem system;
    EXPECT_EQ(system.Load(c.name), c.loads);
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Mentions(c.logged)) << log.Contents();
    } else {
      EXPECT_TRUE(log.Texts().empty()) << log.Contents();
    }
  }
}

}  // namespace
}  // namespace TS50
