/*
 * Pins the exact text the error functions return, comparing whole strings. A table covers known
 * codes and the fallback for an unrecognised one, a second thread checks that texts do not
 * overwrite each other, and a last case checks the full log line.
 */
#include "core/base/error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace TS50 {
namespace {

// 0x8876086C is too large for a positive int32_t, so the cast yields the negative number with the
// same 32 bits.
int32_t Code(uint32_t value) { return static_cast<int32_t>(value); }

TEST(DxErrorText, NamesAndDescribesTheDeviceLayersCodes) {
  struct TCase {
    uint32_t code;
    const char* expected;
  } const cases[] = {
      {0x8007000E, "E_OUTOFMEMORY: Ran out of memory"},
      {0x88760868, "D3DERR_DEVICELOST: The device has been lost but cannot be reset yet"},
      {0x8876086C, "D3DERR_INVALIDCALL: Invalid call"},
      {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY: Out of video memory"},
      {0x88780096, "DSERR_BUFFERLOST: The buffer memory has been lost and must be restored"},
      {0x80070057, "E_INVALIDARG: An invalid parameter was passed"},
      {0x12345678, "Unknown: Unrecognised result code 0x12345678"},
  };
  for (const TCase& c : cases) EXPECT_STREQ(GetDxErrorText(Code(c.code)), c.expected);
}

TEST(DxErrorText, EachThreadKeepsItsOwnText) {
  // The pointer is held across the other thread's call: with one shared buffer it would read
  // D3DERR_INVALIDCALL afterwards.
  const char* mine = GetDxErrorText(Code(0x88760868));
  const std::string before = mine;
  std::string theirs;
  std::thread([&] { theirs = GetDxErrorText(Code(0x8876086C)); }).join();
  EXPECT_EQ(std::string(mine), before);
  EXPECT_NE(theirs, before);
}

TEST(DxErrorText, FormatsTheFailedCallLine) {
  EXPECT_STREQ(FormatDxError(Code(0x8876086C), ".\\rendererimpl", 1032).CStr(),
               "DX Error: D3DERR_INVALIDCALL: Invalid call (0x8876086c), File .\\rendererimpl, Line 1032");
}

}  // namespace
}  // namespace TS50
