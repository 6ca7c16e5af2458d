/*
 * Uses strings from two threads at once and checks that neither disturbs the other. The first test
 * reads one buffer through two handles, forward and backward, and compares what was read with the
 * results from an unshared string; the second lets each thread edit its own copy of a common text.
 * A latch releases both threads together, and results are compared after the join.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "core/base/string.h"

namespace TS50 {
namespace {

// Everything a reader learns from the string, by routes that move the index
// cache forward, backward and from the start.
struct TReadResult {
  std::vector<uint32_t> chars;
  std::vector<int> finds;
  TString pieces;
  int length = 0;
  int value = 0;
};

TReadResult ReadAll(const TString& text, bool backward) {
  TReadResult result;
  result.length = text.Length();
  for (int step = 0; step < result.length; ++step) {
    // Going backward fills chars and finds in the opposite order, so each direction needs its own
    // expected result; pieces and value come out the same either way.
    const int i = backward ? result.length - 1 - step : step;
    result.chars.push_back(text.CharAt(i));
    result.finds.push_back(text.Find(TString("\xC3\xA9"), kNoFlags, i));
  }
  for (int i = 0; i < result.length; i += 7) result.pieces += text.Substring(i, 3);
  // Reads the last three characters, the "123" that the test appends to its text.
  result.value = text.ToInt(-3);
  return result;
}

TEST(StringThreads, TwoThreadsReadOneSharedStringAlike) {
  TString base;
  // Each turn adds 3 characters in 6 bytes, so with the "123" the text has 603 characters in 1203
  // bytes, and a character index is far from its byte offset.
  for (int i = 0; i < 200; ++i) base += TString::Format("\xC3\xA9%c\xE2\x82\xAC", 'a' + i % 26);
  base += "123";
  const TString reference = TString(base.CStr());  // a separate buffer, read by one thread only
  const TReadResult expectedForward = ReadAll(reference, false);
  const TReadResult expectedBackward = ReadAll(reference, true);

  // A clash between threads depends on timing and may not show in a single round, so the race is
  // run repeatedly.
  for (int round = 0; round < 20; ++round) {
    const TString shared(base.CStr());  // fresh buffer: counts and cache unfilled
    const TString copy = shared;        // a second handle on the same buffer
    const char* bytesBefore = shared.CStr();
    TReadResult forward, backward, copied;
    std::latch start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      forward = ReadAll(shared, false);
      copied = ReadAll(copy, true);
    });
    start.arrive_and_wait();
    backward = ReadAll(shared, true);
    // The other thread writes forward and copied, so they may be read here only after the join.
    other.join();

    EXPECT_EQ(shared.CStr(), bytesBefore);  // reading never re-points a handle
    EXPECT_EQ(copy.CStr(), bytesBefore);
    for (const TReadResult* r : {&forward, &backward, &copied}) {
      // Both backward and copied were read from the end, so everything except forward is held
      // against the backward result.
      const TReadResult& expected = r == &forward ? expectedForward : expectedBackward;
      EXPECT_EQ(r->length, expected.length);
      EXPECT_EQ(r->chars, expected.chars);
      EXPECT_EQ(r->finds, expected.finds);
      EXPECT_EQ(r->pieces, expected.pieces);
      EXPECT_EQ(r->value, 123);
    }
  }
}

TEST(StringThreads, CopiesModifiedOnTwoThreadsStayApart) {
  const TString shared("common");
  // Both copies begin with the same text as shared, and each is then changed by one thread only.
  TString first = shared, second = shared;
  std::latch start(2);
  std::thread other([&] {
    start.arrive_and_wait();
    for (int i = 0; i < 100; ++i) first += 'a';
  });
  start.arrive_and_wait();
  for (int i = 0; i < 100; ++i) second.Insert(0, "b");
  other.join();
  EXPECT_STREQ(shared.CStr(), "common");
  EXPECT_EQ(first.Substring(0, 6), TString("common"));
  EXPECT_EQ(first.Length(), 106);
  EXPECT_EQ(second.Substring(-6), TString("common"));
  // 100 inserted 'b's stand before "common", so its 'c' is at 100.
  EXPECT_EQ(second.Find('c'), 100);
}

}  // namespace
}  // namespace TS50
