// The Lua particle system: effect scripts run for fixed updates with a fixed seed against a plain
// reference written here, spawning and the pool, the compiler's edge cases, hostile scripts, shared
// mode, and functions the game adds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <numbers>
#include <vector>

#include "core/app/script.h"
#include "core/base/math/color.h"
#include "core/base/math/random.h"
#include "core/base/settings.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "tests/support/log_capture.h"
#include "tests/support/particle_scripts.h"

namespace TS50 {
namespace {

using TValue = std::vector<float>;
// Both the system's generator and the TRandom of the plain reference start from this value, so the
// two sides draw the same numbers as long as they draw in the same order.
constexpr uint32_t kSeed = 1234;

// Settings are reset on both sides of each test because shared mode is switched on through a
// setting, which would otherwise leak into the tests that follow.
class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  // A system with the script loaded and the generator seeded first.
  std::unique_ptr<TLuaParticleSystem> Load(const char* script) {
    auto system = std::make_unique<TLuaParticleSystem>();
    // Seeding comes before Load because a script may call CreateParticles in its top-level code,
    // and init code run at that point already draws random numbers.
    TLuaParticleSystem::SeedParticleRandom(kSeed);
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. It also holds
    // for scripts whose top-level code raises an error, as some of the hostile ones do: only text
    // that does not compile makes Load return false.
    EXPECT_TRUE(system->Load(script));
    return system;
  }

  // Copies each live particle into a vector of its own, in live-list order, which is newest first.
  // ExpectSameRecords relies on that order to pair the particles with the reference's list.
  static std::vector<TValue> Records(TLuaParticleSystem& system) {
    std::vector<TValue> records;
    // The list yields a pointer to the first float of a record. The record's length is known only
    // to the system, as it grows with the members a script allocates.
    for (float* particle : system.GetCollection().GetLiveList())
      records.emplace_back(particle, particle + system.GetFloatsPerParticle());
    return records;
  }

  TLogCapture log_;
};

// A plain model of an effect: the pool, the spawn count carried between updates, and the effect's
// init and anim written directly.
struct TReference {
  TReference(int capacity, int floats, std::function<float(int)> spawn, std::function<void(TValue&)> init,
             std::function<bool(TValue&, float)> anim)
      : capacity(capacity), floats(floats), spawn(std::move(spawn)), init(std::move(init)), anim(std::move(anim)) {}

  // The number of live particles at which spawning stops and the pending count is dropped.
  int capacity;
  // Floats in one record. It must be at least 10, because Update copies ten defaults into every
  // new record.
  int floats;
  // Called once per update, with update numbers that start at 1, and gives the number of particles
  // to add, which may be a fraction.
  std::function<float(int update)> spawn;
  // Runs on a record that already holds the defaults, so it writes only what the effect's script
  // changes.
  std::function<void(TValue&)> init;
  std::function<bool(TValue&, float seconds)> anim;  // false: expired

  // Newest first, as in the system. Erasing from a list leaves the iterators to its other records
  // valid.
  std::list<TValue> live;
  // The spawn count carried over. It can go below zero: a spawn of 0.5 makes one particle at once
  // and leaves -0.5, which the next 0.5 only brings back to 0.
  float pending = 0.0f;

  // Spawns first and animates afterwards, so a new particle gets its first anim step in the update
  // that made it. Swapping the two would put each record one step behind the system's.
  void Update(int update, float seconds) {
    pending += spawn(update);
    // Strictly greater than zero: at exactly 0 nothing spawns. With 0.5 per update this gives a
    // particle in updates 1, 3 and 5.
    if (pending > 0.0f) {
      do {
        pending -= 1.0f;
        // A full pool forgets the rest of the request instead of saving it for later. With 6
        // places and 2 per update, the fourth update finds the pool full, sets the count to 0 and
        // runs no init, so it draws no random numbers either.
        if (static_cast<int>(live.size()) == capacity) {
          pending = 0.0f;
          break;
        }
        TValue record(static_cast<size_t>(floats), 0.0f);
        // The ten floats each record starts with. The scripts in these tests reach 0 and 1 as
        // pPosition, 4 as pScale, 5 to 8 as pColor and 9 as pFrame. Floats from 10 on belong to
        // members the script allocates and start at 0 here.
        const float defaults[10] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
        std::copy(defaults, defaults + 10, record.begin());
        init(record);
        live.push_front(record);
      } while (pending > 0.0f);
    }
    // Walks from newest to oldest. erase returns the iterator after the removed record, so the
    // walk goes on without touching the erased one.
    for (auto it = live.begin(); it != live.end();) it = anim(*it, seconds) ? std::next(it) : live.erase(it);
  }
};

// Compares particle by particle in list order, so a wrong order fails as surely as a wrong value.
// The sizes are asserted first because the list iterator advances in step with the index and would
// otherwise run past the end.
void ExpectSameRecords(const std::vector<TValue>& actual, const std::list<TValue>& expected, int update) {
  ASSERT_EQ(actual.size(), expected.size()) << "update " << update;
  auto it = expected.begin();
  for (size_t p = 0; p < actual.size(); ++p, ++it) {
    ASSERT_EQ(actual[p].size(), it->size());
    for (size_t i = 0; i < it->size(); ++i)
      EXPECT_NEAR(actual[p][i], (*it)[i], 1e-4f) << "update " << update << ", particle " << p << ", float " << i;
  }
}

// Runs each effect twice side by side, once as a script in the system and once as the C++ lambdas
// below, and compares every float after each of six updates. The lambdas must draw random numbers
// in the same order as the scripts, or every later particle differs.
TEST_F(ParticleSystemTest, FixtureEffectsMatchThePlainReference) {
  TRandom random;
  random.Seed(kSeed);
  auto unit = [&random] { return TRandom::WordToUnitFloat(random.NextU32()); };
  // Counts spawned sparks modulo 4, so their starting ages are 0, 10, 20, 30 and then 0 again. The
  // end value 40 is not reached, unlike in the closed cycle of the smoke below.
  uint32_t cycle = 0;

  // Thirteen floats are the ten fixed ones, a velocity in 10 and 11, and an age in milliseconds in
  // 12. Three sparks in each of the first two updates make six, so the pool of 8 does not fill up.
  TReference sparks{8, 13, [](int update) { return update <= 2 ? 3.0f : 0.0f; },
                    [&](TValue& r) {
                      r[0] = 10;
                      r[1] = 20;
                      const float theta = 2.0f * std::numbers::pi_v<float> * unit();
                      r[10] = 5 * std::cos(theta);
                      r[11] = 5 * std::sin(theta);
                      const TColor white = HslToColor(0, 0, 1, 1);
                      r[5] = white.r, r[6] = white.g, r[7] = white.b, r[8] = white.a;
                      r[12] = 10.0f * static_cast<float>(cycle);
                      cycle = (cycle + 1) % 4;
                    },
                    [](TValue& r, float s) {
                      // The position moves by the old velocity before the velocity is halved. In
                      // the other order each step would cover half the distance.
                      r[0] += r[10] * s;
                      r[1] += r[11] * s;
                      r[10] *= 0.5f;
                      r[11] *= 0.5f;
                      // Seconds to milliseconds: each 0.05 s update adds 50. A spark that starts
                      // at age 0 has 50, 100 and then 150 and expires in its third step; one that
                      // starts at 30 reaches 180 in that same step.
                      r[12] += s * 1000;
                      r[8] = 1 - r[12] / 200;
                      return !(150 <= r[12]);
                    }};
  // Counts spawned smoke particles modulo 3. Divided by 2 and not 3, it reaches both ends of the
  // range: 0, 45, 90.
  uint32_t closed = 0;
  // Two particles per update and an anim that expires none fill the six places in three updates.
  // The remaining updates cover a pool that stays full.
  TReference smoke{6, 13, [](int) { return 2.0f; },
                   [&](TValue& r) {
                     r[0] = unit() * 10;
                     r[1] = unit() * 10;
                     const float scales[] = {0.5f, 1, 2};
                     // A number below 1 times 3, cut to an integer, picks one of the three scales:
                     // 0.7 gives 2.1 and so index 2. This draw comes after the two for the
                     // position and uses another generator method than they do.
                     r[4] = scales[static_cast<int>(random.RandomReal53() * 3)];
                     r[9] = 6;
                     r[10] = 90.0f * static_cast<float>(closed) / 2.0f;
                     closed = (closed + 1) % 3;
                     // The value over 90 goes to cos and sin as radians, not as degrees: for 45 it
                     // is cos(0.5).
                     r[2] = std::cos(r[10] / 90);
                     r[3] = std::sin(r[10] / 90);
                     r[11] = r[10];
                     r[12] = 2;
                   },
                   [](TValue& r, float) {
                     r[11] = -r[11];
                     r[12] = -r[12];
                     // The lower bound keeps fade from rising above 1. A value of 45 gives a fade
                     // of 0.5 and colour parts of 0.25; 90 gives 0 for both.
                     const float angle = std::max(r[10], 0.0f);
                     const float fade = angle >= 90 ? 0.0f : 1 - angle / 90;
                     r[5] = r[6] = r[7] = 0.5f * fade;
                     r[8] = fade;
                     // The scale must read float 10 before the next lines replace it with the y
                     // position. From the second update on, the fade and the growth therefore
                     // follow y instead of the starting angle.
                     r[4] += r[10] / 90;
                     r[0] -= 1;
                     r[10] = r[1];
                     // Takes x after it was lowered by 1 in this same step, so the order of these
                     // assignments is part of what is compared.
                     r[9] = r[0];
                     r[12] = 9;
                     return true;
                   }};
  // Twelve floats: the ten fixed ones and a velocity. At half a particle per update, this effect
  // covers the carried fraction.
  TReference fountain{4, 12, [](int update) { return update >= 1 ? 0.5f : 0.0f; },
                      [](TValue& r) {
                        r[10] = 30;
                        r[11] = -40;
                        r[2] = 0;
                        r[3] = -2;
                      },
                      [](TValue& r, float s) {
                        // Here the velocity changes before the position, the reverse of the
                        // sparks. The first step makes the vertical speed -35 and moves the
                        // particle to (1.5, -1.75).
                        r[11] += 100 * s;
                        r[0] += r[10] * s;
                        r[1] += r[11] * s;
                        r[4] = std::hypot(r[0], r[1]);
                        // The distance from the origin grows from about 2.3 to 4.4 and 6.4 over
                        // three steps, so a fountain particle expires in its third.
                        return !(5 < r[4]);
                      }};
  const struct {
    const char* name;
    const char* script;
    TReference* reference;
  } effects[] = {{"sparks", kSparks, &sparks}, {"smoke", kSmoke, &smoke}, {"fountain", kFountain, &fountain}};
  for (const auto& effect : effects) {
    SCOPED_TRACE(effect.name);
    // Load seeds the system's generator for each effect, so the reference's must go back to the
    // same start; otherwise the sparks' draws would shift the smoke's.
    random.Seed(kSeed);
    auto system = Load(effect.script);
    EXPECT_EQ(system->GetFloatsPerParticle(), effect.reference->floats);
    for (int update = 1; update <= 6; ++update) {
      // The system takes milliseconds and the reference takes seconds: 50 and 0.05 are the same
      // step.
      system->Update(50);
      effect.reference->Update(update, 0.05f);
      ExpectSameRecords(Records(*system), effect.reference->live, update);
    }
  }
  // The fountain's fDebug ran once per spawned particle (updates 1, 3 and 5).
  EXPECT_EQ(log_.TimesLogged("Particle Values: (30.000000,-40.000000) (1.500000) "), 3);
}

TEST_F(ParticleSystemTest, SpawningCarriesFractionsAndStopsAtAFullPool) {
  auto system = Load("SetNumParticles(10)");
  std::vector<int> counts;
  for (int i = 0; i < 3; ++i) {
    system->CreateParticles(0.5f);
    counts.push_back(system->GetCollection().GetLiveCount());
  }
  // The carried count goes 0.5 to -0.5 with a spawn, then to 0 without one, then 0.5 to -0.5 with
  // another.
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));

  system = Load("SetNumParticles(3)");
  system->CreateParticles(5);
  EXPECT_EQ(system->GetCollection().GetLiveCount(), 3);
  // Five asked for and three made: the other two are dropped, so places that free up later are not
  // filled from an old request.
  EXPECT_EQ(system->GetPendingParticles(), 0.0f);

  // Before SetNumParticles nothing spawns and nothing is remembered.
  system = Load("");
  system->CreateParticles(2);
  EXPECT_EQ(system->GetPendingParticles(), 0.0f);
  // Loads a second text into the same system, which now gets its pool. A request for 0 would spawn
  // here if the earlier 2 had been kept.
  system->Load("SetNumParticles(4)");
  system->CreateParticles(0);
  EXPECT_EQ(system->GetCollection().GetLiveCount(), 0);
}

TEST_F(ParticleSystemTest, AnExpiredParticlesSlotIsTheNextSpawned) {
  // The cycle gives the three particles scales 0, 1 and 2, and those above 0.5 expire in the first
  // update whatever its length.
  auto system = Load(R"(
SetNumParticles(3)
pScale:Init(fOpenCycle(0, 3, 3))
Anim(fExpire(fLess(0.5, pScale)))
)");
  system->CreateParticles(3);
  // The slot addresses are copied before the update, because the list no longer holds the expired
  // particles afterwards.
  std::vector<float*> slots(system->GetCollection().GetLiveList().begin(),
                            system->GetCollection().GetLiveList().end());
  system->Update(10);
  ASSERT_EQ(system->GetCollection().GetLiveCount(), 1);
  system->CreateParticles(1);
  // Scales were 0, 1, 2 (newest first: 2, 1, 0); the one with scale 1 died last, so it comes back first.
  EXPECT_EQ(system->GetCollection().GetLiveList().Front(), slots[1]);
}

// The script leaves its results in Lua globals, which are read back through the C API.
// CompileParam returns the width of what it compiled, and calls that return no result add nothing
// to the init stream either.
TEST_F(ParticleSystemTest, TheCompilerFollowsItsRules) {
  auto system = Load(R"(
pExtra = Allocate(3)
extraBase, extraSize = GetParticleMemberParts(pExtra)
one = CompileParam({1, 2})
seven = { CompileParam({7}) }
five = { CompileParam({1, 2, 3, 4, 5}) }
bool = CompileParam(true)
mixed = CompileParam({pScale, 1})
AccumulateInitStream()
timeout = NewTimeout(1)
t1, t2, t3 = timeout(0.6), timeout(0.6), timeout(0.6)
)");
  lua_State* L = system->GetScript()->GetOwnLuaState();
  // Pops what it pushed, so the Lua stack is level after each read. lua_tonumber gives 0 for nil
  // too, so a result of 0 does not tell a missing value from a zero.
  auto number = [L](const char* name) {
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  };
  // The script wraps these calls in a table, so a length of 0 means that CompileParam returned
  // nothing at all.
  auto length = [L](const char* name) {
    lua_getglobal(L, name);
    const size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    return n;
  };
  // The first allocated member starts right after the ten fixed floats, 0 to 9.
  EXPECT_EQ(number("extraBase"), 10);
  EXPECT_EQ(number("extraSize"), 3);
  EXPECT_EQ(number("one"), 2);
  EXPECT_EQ(length("seven"), 0u);
  EXPECT_EQ(length("five"), 0u);
  EXPECT_EQ(number("bool"), 0);
  EXPECT_EQ(number("mixed"), 2);
  // {1, 2}: one push; {pScale, 1}: read, push, fVec.
  ASSERT_EQ(system->GetInitStream().size(), 4u);
  EXPECT_STREQ(system->GetInitStream()[3].function->GetName(), "FVec");
  // The second call still gives false although 0.6 + 0.6 is past 1; the third is the first to
  // report the timeout.
  for (const char* name : {"t1", "t2"}) {
    lua_getglobal(L, name);
    EXPECT_FALSE(lua_toboolean(L, -1)) << name;
    lua_pop(L, 1);
  }
  lua_getglobal(L, "t3");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

// A source the game publishes (its emitter's position) and a value function (a sine).
class TTestLocus final : public TParticleFunction {
 public:
  float value[2] = {3, 4};
  // Takes no arguments, so both parameters are ignored. The width must agree with the 2 floats
  // Evaluate pushes, since code that uses the source is compiled for this width.
  uint8_t GetResultWidth(uint8_t, const uint8_t*) override { return 2; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    frame.PushResult(value, 2);
    return true;
  }
};

// Takes one argument of some width and gives the sine of each of its floats, at the same width.
// For other argument counts the width is 0 and Evaluate returns false.
class FTestSin final : public TParticleFunction {
 public:
  // Supplies the static Create that is registered with the system and the GetName checked at the
  // end of the test below.
  TS50_PARTICLE_FUNCTION(FTestSin)
  uint8_t GetResultWidth(uint8_t argc, const uint8_t* widths) override { return argc == 1 ? widths[0] : 0; }
  bool Evaluate(TParticleStack&, TParticleArgs& frame) override {
    if (frame.ArgCount() != 1) return false;
    float result[4];
    for (int i = 0; i < frame.ArgWidth(0); ++i) result[i] = std::sin(frame.ArgFloats(0)[i]);
    frame.PushResult(result, frame.ArgWidth(0));
    return true;
  }
};

TEST_F(ParticleSystemTest, TheGameAddsSourcesAndFunctions) {
  // Declared before the system, which is given its address, so it is destroyed after the system.
  TTestLocus locus;
  TLuaParticleSystem system;
  // Sources get negative bases, the first one -1, which keeps them apart from the particle's own
  // floats, counted from 0.
  EXPECT_EQ(system.AddParticleSource("dLocus", &locus), -1);
  system.AddValueFunction("fSin", &FTestSin::Create);
  // The sines of 0 and of half pi are 0 and 1, so the position is (3, 4) + (0, 1) = (3, 5).
  // Indexes count from 1 as usual in Lua, so dLocus[2] is the 4.
  ASSERT_TRUE(system.Load(R"(
SetNumParticles(2)
locusBase = GetParticleMemberParts(dLocus)
pPosition:Init(dLocus + fSin(Vec2(0, 1.5707964)))
pScale:Init(dLocus[2])
pFrame:Init(dLocus[3])
)"));
  system.CreateParticles(1);
  const float* particle = system.GetCollection().GetLiveList().Front();
  EXPECT_FLOAT_EQ(particle[0], 3.0f);
  EXPECT_FLOAT_EQ(particle[1], 5.0f);
  EXPECT_FLOAT_EQ(particle[4], 4.0f);
  EXPECT_EQ(particle[9], 0.0f);  // dLocus[3] is out of range: the statement fails, the default stays
  EXPECT_TRUE(log_.Mentions("Out of range parameter index [3] when indexing dLocus"));
  EXPECT_STREQ(FTestSin().GetName(), "FTestSin");
}

// Each script is loaded, updated twice and then checked for its log text and its effect on the
// system. Load is expected to succeed throughout: an error raised by a running script is logged
// and does not fail the load.
TEST_F(ParticleSystemTest, HostileScriptsAreRefusedAndLogged) {
  struct TCase {
    const char* what;
    const char* script;
    const char* logged;  // null: nothing in particular
    // May be null. It is tested before the call, because calling an empty std::function throws.
    std::function<void(TLuaParticleSystem&)> check;
  };
  // In the first case ten fixed floats and 24 allocations of 10 make 250; the 25th would need 260
  // and is refused, as is the 300.
  const TCase cases[] = {
      {"Allocate past 255 floats", "for i = 1, 30 do last = Allocate(10) end big = Allocate(300)",
       "a particle holds at most 255 floats",
       [](TLuaParticleSystem& s) { EXPECT_EQ(s.GetFloatsPerParticle(), 250); }},
      {"a huge count", "SetNumParticles(1e12) CreateParticles(3)", "cannot be allocated",
       [](TLuaParticleSystem& s) {
         // A pool that could not be allocated leaves the capacity at 0, so the script's
         // CreateParticles call spawns nothing.
         EXPECT_EQ(s.GetCollection().GetCapacity(), 0);
         EXPECT_EQ(s.GetCollection().GetLiveCount(), 0);
       }},
      {"a negative count", "SetNumParticles(-5) CreateParticles(3)", nullptr,
       [](TLuaParticleSystem& s) { EXPECT_EQ(s.GetCollection().GetCapacity(), 0); }},
      {"members allocated after SetNumParticles",
       "SetNumParticles(2) pLate = Allocate(4) pLate:Init(Color(1, 2, 3, 4)) pPosition:Init(pLate) "
       "pScale:Init(pLate[3]) CreateParticles(2)",
       nullptr,
       [](TLuaParticleSystem& s) {
         // The pool was laid out before pLate existed, so the records have no room for it. The
         // scale keeps its default of 1 and does not become the 3 stored in pLate.
         for (float* p : s.GetCollection().GetLiveList()) EXPECT_EQ(p[4], 1.0f);
       }},
      {"assign from a base of the script's", "SetNumParticles(1) Init(CreateValue('assign', {Vec2(5, 5), 8, 2})) "
       "Init(CreateValue('assign', {Vec2(6, 6), 1000, 2})) Init(CreateValue('assign', {Vec2(6, 6), 0, 2})) "
       "CreateParticles(1)",
       nullptr,
       [](TLuaParticleSystem& s) {
         // The refused write ends the particle's init code: the statement after it does not run.
         const float* p = s.GetCollection().GetLiveList().Front();
         // Base 8 with width 2 writes floats 8 and 9, the last two of the record.
         EXPECT_EQ(p[9], 5.0f);
         EXPECT_EQ(p[0], 0.0f);
       }},
      {"newindex past the record", "SetNumParticles(1) Init(CreateValue('newindex', {0, 100000, 1})) "
       "Init(CreateValue('newindex', {0, -3, 1})) CreateParticles(1)",
       nullptr, nullptr},
      {"indexes out of range", "SetNumParticles(1) pScale:Init(pPosition[-3]) pScale:Init(pPosition[1e10]) "
       "pScale:Init(pPosition[0/0]) pScale:Init(pColor[6]) CreateParticles(1)",
       "Out of range parameter index [-3]",
       [](TLuaParticleSystem& s) { EXPECT_EQ(s.GetCollection().GetLiveList().Front()[4], 1.0f); }},
      {"a source never registered", "SetNumParticles(1) pScale:Init(CreateValue('index', {-5, 1})) CreateParticles(1)",
       nullptr, nullptr},
      {"an unknown function drops its statement",
       "SetNumParticles(1) pScale:Init(CreateValue('nosuch', {1}) + 1) pFrame:Init(2) CreateParticles(1)",
       "Type not found: nosuch",
       [](TLuaParticleSystem& s) {
         EXPECT_EQ(s.GetInitStream().size(), 4u);  // pFrame's statement alone
         EXPECT_EQ(s.GetCollection().GetLiveList().Front()[9], 2.0f);
       }},
      {"too many arguments", "local t = {} for i = 1, 300 do t[i] = 1 end Init(CreateValue('fVec', t))",
       "has 300 arguments", [](TLuaParticleSystem& s) { EXPECT_TRUE(s.GetInitStream().empty()); }},
      {"statements that pile values up", "SetNumParticles(1) for i = 1, 300 do Anim(1) end CreateParticles(1)",
       "more than 254 values deep", [](TLuaParticleSystem& s) {
         // Each Anim(1) pushes a value that nothing consumes. Of the 300 statements 254 are kept
         // and 46 are dropped.
         EXPECT_EQ(s.GetAnimStream().size(), 254u);
         // Runs the stream at its greatest depth.
         s.Update(10);
       }},
      {"a call that lacks its arguments",
       "function CompileParameters(t) local s = {} for i = 1, #t do s[i] = 1 end return s end "
       "CompileParam(pScale + 1) AccumulateAnimStream()",
       "lacks its arguments", [](TLuaParticleSystem& s) { EXPECT_TRUE(s.GetAnimStream().empty()); }},
      {"a deep expression", "local v = 1 for i = 1, 400 do v = Value(1) + (v + 1) end Init(v)", nullptr, nullptr},
      {"an error in Update", "SetNumParticles(1) CreateParticles(1) pScale:Anim(pScale + 1) "
       "function Update(s) error('boom') end",
       "boom", [](TLuaParticleSystem& s) {
         s.Update(10);
         // The loop below has already updated twice and this check adds a third, each adding 1 to
         // the starting scale of 1. The anim code therefore runs although the script's Update
         // raises an error each time.
         EXPECT_EQ(s.GetCollection().GetLiveList().Front()[4], 4.0f);
       }},
      {"forged member handles",
       "SetNumParticles(1) local forged = setmetatable({}, ParticleMemberMT) "
       "local refused = GetParticleMemberParts(forged) == nil and GetParticleMemberParts({}) == nil "
       "  and select('#', GetParticleMemberParts(pScale)) == 2 "
       "pcall(CompileParam, forged) error(refused and 'forgeries refused' or 'a forgery was read')",
       "forgeries refused", nullptr},
      // Handles are no userdata: a __gc in their metatable never runs, here or as the state is closed.
      {"a finaliser put in the handles' metatable",
       "ParticleMemberMT.__gc = function() error('a finaliser ran') end "
       "for i = 1, 10 do Allocate(1) end collectgarbage() collectgarbage() error('collected, no finaliser')",
       "collected, no finaliser", [this](TLuaParticleSystem&) { EXPECT_FALSE(log_.Mentions("a finaliser ran")); }},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.what);
    auto system = Load(test.script);
    // Two updates, so that a script that fails in the first is also shown to leave the system able
    // to run again.
    system->Update(20);
    system->Update(20);
    if (test.logged) {
      EXPECT_TRUE(log_.Mentions(test.logged));
    }
    if (test.check) test.check(*system);
  }
}

// The counterpart of the hostile scripts: text that does not parse makes Load return false. A
// second system then loads a complete text, so the failure does not carry over to it.
TEST_F(ParticleSystemTest, TextThatDoesNotCompileIsAFailedLoad) {
  TLuaParticleSystem system;
  EXPECT_FALSE(system.Load("SetNumParticles(3) CreateParticles("));
  EXPECT_NE(log_.Contents().find("Particle effect text does not compile"), std::string::npos) << log_.Contents();
  TLuaParticleSystem working;
  EXPECT_TRUE(working.Load("SetNumParticles(3) CreateParticles(2)"));
}

TEST_F(ParticleSystemTest, SharedModeSurvivesTheLastSetUpSystemGoing) {
  // Must be set before the systems are created and loaded. With it they share one Lua state, which
  // the GetScript comparison confirms.
  SetSetting("lpsonescript", "1");
  auto first = std::make_unique<TLuaParticleSystem>();
  ASSERT_TRUE(first->Load(R"(
SetNumParticles(5)
function Update(s) CreateParticles(1) seenCount = GetParticleCount() if updatesA then Done() end end
)"));
  auto second = std::make_unique<TLuaParticleSystem>();
  // Defines a global Update in the same state as the first script's. Each system must still call
  // its own, or the particle counts below would be wrong.
  ASSERT_TRUE(second->Load("SetNumParticles(2) function Update(s) CreateParticles(2) end"));
  EXPECT_EQ(first->GetScript(), second->GetScript());
  second->Update(10);
  EXPECT_EQ(second->GetCollection().GetLiveCount(), 2);
  // The system set up last goes while the first still uses the shared state.
  second.reset();
  // The first system's Update lives on under its own name; globals bound to the gone system do nothing.
  first->Update(10);
  first->Update(10);
  // One particle for each of the first system's two updates, so CreateParticles acts on the system
  // being updated.
  EXPECT_EQ(first->GetCollection().GetLiveCount(), 2);
  // Sets the flag that the first script's Update tests, so its next run calls Done.
  first->GetScript()->DoLuaString("updatesA = true");
  first->Update(10);
  EXPECT_TRUE(first->IsDone());
  lua_State* L = first->GetScript()->GetOwnLuaState();
  lua_getglobal(L, "Update1");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

}  // namespace
}  // namespace TS50
