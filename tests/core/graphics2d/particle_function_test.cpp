// Particle functions evaluated one call at a time over a value stack and a particle record: results
// and widths, argument errors (never reading outside the stack or the record), and the log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/math/color.h"
#include "core/graphics2d/luaparticlesystem.h"
#include "core/graphics2d/particle_function.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using TValue = std::vector<float>;

// Searches the value functions first and then the operators, so a name present in both tables
// would yield the value function. The caller owns the new object. An unknown name marks the test
// as failed but does not stop it, and the caller then gets null.
std::unique_ptr<TParticleFunction> Make(const char* luaName) {
  for (const auto& entry : kParticleValueFunctions)
    if (std::strcmp(entry.luaName, luaName) == 0) return std::unique_ptr<TParticleFunction>(entry.factory());
  for (const auto& entry : kParticleOperators)
    if (std::strcmp(entry.luaName, luaName) == 0) return std::unique_ptr<TParticleFunction>(entry.factory());
  ADD_FAILURE() << luaName;
  return nullptr;
}

struct TCall {
  std::optional<TValue> result;  // none: the call failed (or pushed nothing)
  bool alive = true;
};

// Pushes the arguments, calls the function as the stream runner does and reads what it left.
TCall Call(TParticleFunction& function, const std::vector<TValue>& args, TValue& record, uint32_t time = 0) {
  float scratch[TParticleStack::kScratchFloats] = {0};
  uint8_t widths[TParticleStack::kEntries + 1] = {0};
  TParticleStack values;
  values.data = scratch;
  values.widths = widths;
  values.floatCount = TParticleStack::kScratchFloats;
  TParticleStack particle;
  particle.data = record.data();
  // The record's real length is the bound, so the tests choose where its end lies by sizing the
  // vector: 10 floats in most, 12 where offsets matter.
  particle.floatCount = static_cast<uint32_t>(record.size());
  particle.time = time;
  TParticleArgs frame;
  frame.stack = &values;
  for (const TValue& arg : args) frame.PushResult(arg.data(), static_cast<uint8_t>(arg.size()));
  frame.SetArgs(static_cast<uint8_t>(args.size()));
  // Taken before the call because Evaluate moves frame.first; afterwards this is the entry where
  // the result is looked for.
  const uint8_t at = frame.first;
  TCall call;
  const bool ok = function.Evaluate(particle, frame);
  call.alive = particle.alive;
  // Success alone does not prove a result: assign returns without pushing. Only when first has
  // moved on by exactly one is there a value to read, so a failed call and a silent one both end
  // as an empty result.
  if (ok && frame.first == at + 1) {
    const float* start = scratch + values.offsets[at];
    call.result = TValue(start, start + widths[at]);
  }
  return call;
}

// Passes only the widths of the arguments, never their values, so the answer is what can be known
// before any particle runs. It may therefore differ from the width Call returns.
uint8_t WidthFor(TParticleFunction& function, const std::vector<TValue>& args) {
  std::vector<uint8_t> widths;
  for (const TValue& arg : args) widths.push_back(static_cast<uint8_t>(arg.size()));
  return function.GetResultWidth(static_cast<uint8_t>(widths.size()), widths.data());
}

class ParticleFunctionTest : public ::testing::Test {
 protected:
  // The generator is seeded through a static function, so its state outlives a test. Seeding
  // before each test makes the draws repeat whatever ran earlier.
  void SetUp() override { TLuaParticleSystem::SeedParticleRandom(7); }
  TLogCapture log_;
};

TEST_F(ParticleFunctionTest, ResultsWidthsAndArgumentErrors) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* function;
    std::vector<TValue> args;
    std::optional<TValue> expected;  // none: fails
    // In this table 0 goes with a refused number of arguments. Wrong argument widths or values
    // still give a width and fail only when evaluated, as lt does with {1, 2} and {3}.
    uint8_t width;                   // compile-time result width
    uint32_t time = 0;
  };
  // Some rows worked through: fTimeScale multiplies by time / 1000, so 10 at time 50 gives 0.5.
  // fFade at 1.5 has spent 1 going from 0 to 10 and is halfway through the next 1 from 10 to 20,
  // giving 15. fSelect counts from zero, so index 1 takes {3, 4, 5}, three floats although the
  // width reported is 2, that of the first choice. vindex counts from one, so index 2 of {5, 6, 7}
  // is 6.
  const TCase cases[] = {
      {"fVec", {{1}, {2}, {3}}, TValue{1, 2, 3}, 3},
      {"fVec", {}, std::nullopt, 0},
      {"fVec", {{1}, {2}, {3}, {4}, {5}}, std::nullopt, 0},
      {"fLess", {{2}, {3}}, TValue{1}, 1},
      {"fLess", {{3}, {3}}, TValue{0}, 1},
      {"fLessEqual", {{3}, {3}}, TValue{1}, 1},
      {"lt", {{1, 2}, {3}}, std::nullopt, 1},
      {"mul", {{1, 2}, {3, 4}}, std::nullopt, 2},
      {"mul", {{2, 4}, {0.5f}}, TValue{1, 2}, 2},
      {"div", {{2, 4}, {2}}, TValue{1, 2}, 2},
      {"add", {{1, 2}, {3, 4}}, TValue{4, 6}, 2},
      {"sub", {{1, 2}, {3, 4}}, TValue{-2, -2}, 2},
      {"unm", {{1, -2}}, TValue{-1, 2}, 2},
      {"add", {{1}}, std::nullopt, 0},
      {"fTimeScale", {{10, 20}}, TValue{0.5f, 1.0f}, 2, 50},
      {"fTimeScale", {{10, 20}}, TValue{0, 0}, 2, 0},
      {"fAge", {}, TValue{50}, 1, 50},
      {"fFade", {{1.5f}, {0}, {1}, {10}, {1}, {20}}, TValue{15}, 1},
      {"fFade", {{-1}, {0}, {1}, {10}}, TValue{0}, 1},
      {"fFade", {{5}, {0}, {1}, {10}}, TValue{10}, 1},
      // A duration with no value after it ends the curve instead of reading past the arguments.
      {"fFade", {{5}, {0}, {1}}, TValue{0}, 1},
      {"fFade", {{1}}, std::nullopt, 0},
      {"fSelect", {{1}, {1, 2}, {3, 4, 5}}, TValue{3, 4, 5}, 2},
      {"fSelect", {{2}, {1}, {2}}, std::nullopt, 1},
      {"fSelect", {{-1}, {1}}, std::nullopt, 1},
      {"fSelect", {{kNaN}, {1}}, std::nullopt, 1},
      {"fSelect", {}, std::nullopt, 0},
      {"fPick", {{4, 5}}, TValue{4, 5}, 2},
      {"fPick", {}, std::nullopt, 0},
      {"fAlpha", {{1, 0.5f, 0.25f}, {0.75f}}, TValue{1, 0.5f, 0.25f, 0.75f}, 4},
      {"fAlpha", {{1, 2, 3}}, std::nullopt, 0},
      {"fAlpha", {{1, 2}, {3}}, std::nullopt, 4},
      {"f2dRotation", {{0}}, TValue{1, 0}, 2},
      {"f2dRotation", {}, std::nullopt, 0},
      {"f2dRadius", {{2}, {5}}, std::nullopt, 2},
      {"fDistance", {{0, 0}, {3, 4}}, TValue{5}, 1},
      {"vindex", {{5, 6, 7}, {2}}, TValue{6}, 1},
      {"vindex", {{5, 6}, {3}}, std::nullopt, 1},
      {"vindex", {{5, 6}, {0}}, std::nullopt, 1},
      {"vindex", {{5, 6}, {kNaN}}, std::nullopt, 1},
      {"fRange", {{1, 2}, {3}}, std::nullopt, 2},
      {"fOpenCycle", {{0, 0}, {1}, {8}}, std::nullopt, 1},
      {"fExpire", {{1, 1}}, std::nullopt, 1},
      {"fHsl", {{0, 0, 1, 1}}, TValue{1, 1, 1, 1}, 4},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.function << " with " << test.args.size() << " arguments");
    // A new function and a new record for each row, so that neither a counter nor a write carries
    // over to the next.
    auto function = Make(test.function);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(WidthFor(*function, test.args), test.width);
    TValue record(10, 0.0f);
    const TCall call = Call(*function, test.args, record, test.time);
    // An ASSERT, because the lines below dereference the result; a mismatch ends the whole test,
    // and the rows after it do not run.
    ASSERT_EQ(call.result.has_value(), test.expected.has_value());
    if (!test.expected) continue;
    ASSERT_EQ(call.result->size(), test.expected->size());
    for (size_t i = 0; i < test.expected->size(); ++i) EXPECT_NEAR((*call.result)[i], (*test.expected)[i], 1e-5f);
  }
}

TEST_F(ParticleFunctionTest, ExpireClearsTheAliveFlag) {
  TValue record(10, 0.0f);
  auto expire = Make("fExpire");
  TCall call = Call(*expire, {{0}}, record);
  // TValue{0} is one float of value 0, not an empty vector.
  EXPECT_EQ(call.result, TValue{0});
  EXPECT_TRUE(call.alive);
  call = Call(*expire, {{2}}, record);
  // The result is a flag, 1 for expired, and not the argument 2 handed back.
  EXPECT_EQ(call.result, TValue{1});
  EXPECT_FALSE(call.alive);
}

TEST_F(ParticleFunctionTest, CyclesStepOncePerParticle) {
  TValue record(10, 0.0f);
  auto open = Make("fOpenCycle");
  auto closed = Make("fClosedCycle");
  std::vector<float> openValues, closedValues;
  // Nine calls show a full cycle of eight and the wrap. The open cycle steps by 360 / 8 = 45 and
  // never reaches 360; the closed one steps by 360 / 7, so its eighth value is 360 itself. The
  // calls alternate, which also shows that each function keeps its own count.
  for (int i = 0; i < 9; ++i) {
    openValues.push_back(Call(*open, {{0}, {360}, {8}}, record).result->at(0));
    closedValues.push_back(Call(*closed, {{0}, {360}, {8}}, record).result->at(0));
  }
  EXPECT_EQ(openValues, (std::vector<float>{0, 45, 90, 135, 180, 225, 270, 315, 0}));
  EXPECT_FLOAT_EQ(closedValues[1], 360.0f / 7.0f);
  EXPECT_FLOAT_EQ(closedValues[7], 360.0f);
  EXPECT_FLOAT_EQ(closedValues[8], 0.0f);
}

TEST_F(ParticleFunctionTest, RandomFunctionsStayInTheirRanges) {
  TValue record(10, 0.0f);
  auto range = Make("fRange");
  auto radius = Make("f2dRadius");
  auto pick = Make("fPick");
  bool picked[3] = {false, false, false};
  for (int i = 0; i < 200; ++i) {
    const TValue r = *Call(*range, {{1, 10}, {2, 20}}, record).result;
    // Each float is drawn between its own pair of bounds: the first from 1 up to 2, the second
    // from 10 up to 20, upper bounds excluded.
    EXPECT_TRUE(r[0] >= 1 && r[0] < 2 && r[1] >= 10 && r[1] < 20);
    const TValue p = *Call(*radius, {{3}, {1, 1}}, record).result;
    EXPECT_NEAR(std::hypot(p[0], p[1]), 3.0f, 1e-5f);
    const float chosen = Call(*pick, {{0}, {1}, {2}}, record).result->at(0);
    // The values offered are 0, 1 and 2 so that the chosen one can serve directly as the index.
    picked[static_cast<int>(chosen)] = true;
  }
  EXPECT_TRUE(picked[0] && picked[1] && picked[2]);
}

TEST_F(ParticleFunctionTest, RecordReadsAndWritesStayInsideTheRecord) {
  // 12 floats: pPosition at 0 (2 floats), pUp at 2, ...
  TValue record(12, 0.0f);
  // Distinct values that are not zero make a stray write visible in the comparison at the end.
  for (int i = 0; i < 12; ++i) record[static_cast<size_t>(i)] = static_cast<float>(i) + 0.5f;
  auto assign = Make("assign");
  // The arguments are the value, the first float to write and the member's size. This refusal and
  // the write below both leave no result, so only the record tells them apart.
  EXPECT_FALSE(Call(*assign, {{7, 8}, {-1}, {2}}, record).result);
  EXPECT_TRUE(Call(*assign, {{7, 8}, {10}, {2}}, record).result == std::nullopt);  // pushes nothing
  EXPECT_EQ(record[10], 7.0f);
  EXPECT_EQ(record[11], 8.0f);
  // Past the member (size 1) but inside the record: written.
  Call(*assign, {{1, 2}, {4}, {1}}, record);
  // Two floats written from 4 land in 4 and 5: the value's width decides, not the size of 1.
  EXPECT_EQ(record[5], 2.0f);
  // Past the record, from any base the script passes: refused.
  const TValue before = record;
  // 11 + 2 passes the end at 12, and nothing is written, not even float 11, which would still fit.
  Call(*assign, {{9, 9}, {11}, {2}}, record);
  Call(*assign, {{9}, {100000}, {1}}, record);
  Call(*assign, {{9}, {std::numeric_limits<float>::infinity()}, {1}}, record);
  auto newIndex = Make("newindex");
  // The index counts from one, so base 0 and index 2 write float 0 + 2 - 1 = 1. Unlike assign,
  // newindex leaves the written value as its result.
  EXPECT_EQ(Call(*newIndex, {{0}, {2}, {9}}, record).result, TValue{9});
  EXPECT_EQ(record[1], 9.0f);
  // 11 + 2 - 1 = 12 is the first float past the end.
  EXPECT_FALSE(Call(*newIndex, {{11}, {2}, {9}}, record).result);
  EXPECT_FALSE(Call(*newIndex, {{0}, {-5}, {9}}, record).result);
  EXPECT_FALSE(Call(*newIndex, {{-1}, {1}, {9}}, record).result);
  // Undoes the one permitted write since the copy was taken, so the comparison covers the refused
  // ones alone.
  record[1] = before[1];
  EXPECT_EQ(record, before);

  // Offset and width are fixed when the read is built, so it takes no arguments. Floats 10 and 11
  // still hold the 7 and 8 assigned above.
  auto read = std::unique_ptr<TParticleFunction>(NewParticleMemberRead(10, 2));
  EXPECT_EQ(Call(*read, {}, record).result, (TValue{7, 8}));
  read.reset(NewParticleMemberRead(11, 2));
  EXPECT_FALSE(Call(*read, {}, record).result);
}

TEST_F(ParticleFunctionTest, IndexingAMemberLogsOutOfRangeIndexes) {
  TValue record(12, 0.0f);
  record[2] = 42.0f;
  auto index = Make("index");
  // pPosition[3] reads the first float of pUp: only the record's end is tested.
  EXPECT_EQ(Call(*index, {{0}, {3}}, record).result, TValue{42});
  EXPECT_FALSE(Call(*index, {{0}, {0}}, record).result);
  // 10 + 3 - 1 = 12 lies just past the record.
  EXPECT_FALSE(Call(*index, {{10}, {3}}, record).result);
  EXPECT_FALSE(Call(*index, {{0}, {std::numeric_limits<float>::quiet_NaN()}}, record).result);
  const auto texts = log_.Texts();
  // Three calls failed but only two lines are logged: the NaN index is refused silently. The
  // number in brackets is the index as passed, 3, and not the float offset 12.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "..\\core\\luaparticlesystem.cpp(652): Out of range parameter index [0]");
  EXPECT_EQ(texts[1], "..\\core\\luaparticlesystem.cpp(652): Out of range parameter index [3]");
}

TEST_F(ParticleFunctionTest, HslAndDebugReportThroughTheFailureLog) {
  TValue record(10, 0.0f);
  auto hsl = Make("fHsl");
  EXPECT_FALSE(Call(*hsl, {{0, 0, 1, 1}, {1}}, record).result);
  // One argument, as required, but three floats wide where a colour has four.
  EXPECT_FALSE(Call(*hsl, {{0, 0, 1}}, record).result);
  auto debug = Make("fDebug");
  EXPECT_FALSE(Call(*debug, {{1.5f}, {2, 3}}, record).result);
  const auto texts = log_.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0],
            "..\\core\\luaparticlesystem.cpp(347): fHsl: Wrong number of parameters. Expecting 1, found 2");
  EXPECT_EQ(texts[1], "..\\core\\luaparticlesystem.cpp(353): fHsl: Parameter not a Color() value");
  // Each argument gets its own parentheses and a space after it, the last one included.
  EXPECT_EQ(texts[2], "Particle Values: (1.500000) (2.000000,3.000000) ");
}

TEST_F(ParticleFunctionTest, ClassIdsAreTheFactories) {
  auto add = Make("add");
  EXPECT_STREQ(add->GetName(), "FAdd");
  EXPECT_TRUE(add->IsKindOf(&TParticleFunction::ClassId));
  // A factory's address doubles as the class id. The positions 3 and 4 tie this test to the order
  // of the operator table, so moving add there means changing them here.
  EXPECT_TRUE(add->IsKindOf(kParticleOperators[3].factory));
  EXPECT_FALSE(add->IsKindOf(kParticleOperators[4].factory));
  const float one = 1.0f;
  std::unique_ptr<TParticleFunction> push(NewParticlePush(&one, 1));
  // The pushed constant reports the base class's name, having none of its own.
  EXPECT_STREQ(push->GetName(), "TParticleFunction");
}

}  // namespace
}  // namespace TS50
