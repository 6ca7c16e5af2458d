// The anim stream compiled for batches against the interpreter running it particle by particle: the
// same records, bit for bit, in the same order, over the library's effects and a corpus of generated
// streams; and a call promising more than a value holds is refused when compiled.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "tests/support/log_capture.h"
#include "tests/support/particle_scripts.h"

namespace TS50 {
namespace {

// The live records as raw bits, newest first, after each of a few updates.
std::vector<std::vector<uint32_t>> RunEffect(const std::string& script, bool batched, bool* ranInBatches) {
  TLuaParticleSystem system;
  system.SetBatchedAnimation(batched);
  TLuaParticleSystem::SeedParticleRandom(99);
  EXPECT_TRUE(system.Load(script.c_str()));
  *ranInBatches = system.AnimStreamRunsInBatches();
  std::vector<std::vector<uint32_t>> frames;
  for (int update = 0; update < 8; ++update) {
    system.Update(17 + 9 * update);
    std::vector<uint32_t> bits;
    for (float* record : system.GetCollection().GetLiveList()) {
      const size_t at = bits.size();
      bits.resize(at + static_cast<size_t>(system.GetFloatsPerParticle()));
      std::memcpy(bits.data() + at, record, static_cast<size_t>(system.GetFloatsPerParticle()) * sizeof(float));
    }
    frames.push_back(std::move(bits));
  }
  return frames;
}

// Reports whether the batches ran; the interpreter's records are the reference.
bool ExpectSameRecords(const std::string& script) {
  bool batched = false, interpreted = false;
  const auto expected = RunEffect(script, false, &interpreted);
  const auto actual = RunEffect(script, true, &batched);
  EXPECT_FALSE(interpreted);
  EXPECT_EQ(expected, actual) << script;
  return batched;
}

constexpr const char* kDrift = R"(
RequireVelocity()
SetNumParticles(300)
pPosition:Init(fRange(Vec2(0, 0), Vec2(1024, 768)))
pVelocity:Init(f2dRadius(100))
pVelocity:Anim(pVelocity * 0.99)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
function Update(s) CreateParticles(70) end
)";

TEST(ParticleProgram, TheLibrarysEffectsGiveTheInterpretersRecords) {
  for (const char* script : {kSparks, kSmoke, kFountain}) ExpectSameRecords(script);
  EXPECT_TRUE(ExpectSameRecords(kDrift));
}

// A random effect over members of one to four floats (and a wide one): constants, member reads,
// arithmetic, time, age and expiry in statements that assign members, leave values behind, assign
// past the record or with arguments of the wrong widths, and now and then call a function only the
// interpreter runs.
std::string GeneratedEffect(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* members[] = {"pPosition", "pUp", "pScale", "pColor", "pFrame", "pA", "pB", "pC"};
  const int widths[] = {2, 2, 1, 4, 1, 1, 3, 2};
  std::function<std::string(int, int)> value = [&](int width, int depth) -> std::string {
    const int choice = depth > 3 ? pick(3) : pick(12);
    switch (choice) {
      case 0: {
        std::string v = width == 1 ? "Value(" : width == 2 ? "Vec2(" : width == 3 ? "Vec3(" : "Color(";
        for (int i = 0; i < width; ++i) v += (i ? ", " : "") + std::to_string(pick(200) - 100) + "." + std::to_string(pick(10));
        return v + ")";
      }
      case 1:
      case 2: {
        for (int tries = 0; tries < 8; ++tries) {
          const int m = pick(8);
          if (widths[m] == width) return members[m];
        }
        return width == 1 ? "pScale" : "pPosition";
      }
      case 3: return "(" + value(width, depth + 1) + " + " + value(width, depth + 1) + ")";
      case 4: return "(" + value(width, depth + 1) + " - " + value(width, depth + 1) + ")";
      case 5: return "(" + value(width, depth + 1) + " * " + value(1, depth + 1) + ")";
      case 6: return "(" + value(width, depth + 1) + " / " + value(1, depth + 1) + ")";
      case 7: return "(-" + value(width, depth + 1) + ")";
      case 8: return "fTimeScale(" + value(width, depth + 1) + ")";
      case 9: return width == 1 ? "fAge()" : value(width, depth + 1);
      case 10: return width == 1 ? "fExpire(" + value(1, depth + 1) + ")" : value(width, depth + 1);
      default: return pick(4) == 0 ? "(" + value(width, depth + 1) + " + " + value(1, depth + 1) + ")"  // narrower b
                                   : value(width, depth + 1);
    }
  };
  std::string script = "pA = Allocate(1) pB = Allocate(3) pC = Allocate(2) pWide = Allocate(6)\nSetNumParticles(" +
                       std::to_string(50 + pick(150)) + ")\n";
  for (int m = 0; m < 8; ++m) script += std::string(members[m]) + ":Init(" + value(widths[m], 2) + ")\n";
  const int statements = 1 + pick(6);
  for (int s = 0; s < statements; ++s) {
    const int m = pick(8);
    switch (pick(9)) {
      case 0: script += "Anim(" + value(1 + pick(4), 0) + ")\n"; break;  // a value left behind
      case 1: script += "Anim(fExpire(fLess(" + std::to_string(pick(40)) + ", fAge())))\n"; break;
      case 2: script += "Anim(CreateValue('assign', {" + value(2, 1) + ", " + std::to_string(pick(3) == 0 ? 300 : pick(20)) + ", 2}))\n"; break;
      case 3: script += "pWide:Anim(fTimeScale(pWide))\n"; break;  // refused: six floats promised
      default: script += std::string(members[m]) + ":Anim(" + value(widths[m], 0) + ")\n"; break;
    }
  }
  return script + "function Update(s) CreateParticles(" + std::to_string(5 + pick(40)) + ") end\n";
}

TEST(ParticleProgram, GeneratedStreamsGiveTheInterpretersRecords) {
  std::mt19937 random(2024);
  int batched = 0;
  for (int effect = 0; effect < 150; ++effect) {
    SCOPED_TRACE(effect);
    batched += ExpectSameRecords(GeneratedEffect(random)) ? 1 : 0;
  }
  // Most of the corpus runs in batches; the rest checks that the interpreter takes over.
  EXPECT_GT(batched, 60);
  EXPECT_LT(batched, 150);
}

TEST(ParticleProgram, ACallPromisingMoreThanAValueHoldsIsRefused) {
  TLogCapture log;
  TLuaParticleSystem system;
  ASSERT_TRUE(system.Load(R"(
SetNumParticles(1)
pWide = Allocate(6)
pScale:Anim(fTimeScale(pWide))
pFrame:Anim(3)
CreateParticles(1)
)"));
  EXPECT_TRUE(log.Mentions("yields 6 floats, more than a value holds"));
  EXPECT_EQ(system.GetAnimStream().size(), 4u);  // pFrame's statement alone
  system.Update(10);
  EXPECT_EQ(system.GetCollection().GetLiveList().Front()[9], 3.0f);
}

}  // namespace
}  // namespace TS50
