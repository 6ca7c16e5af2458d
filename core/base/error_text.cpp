/*
 * Turns Windows-style result codes into readable text for log and error messages. GetDxErrorText
 * searches a constant table for the exact code and builds "name: description", or a text with the
 * code in hexadecimal when the table lacks it. FormatDxError wraps that text with the code and a
 * source position. The text lives in a buffer that each thread has for itself and reuses on every
 * call.
 */
#include "core/base/error_text.h"

#include <cstdio>
#include <string>

namespace TS50 {

namespace {

// One row of the table below. Rows are searched from the top and the first match wins, so a second
// row with the same code would never be reached.
struct TErrorEntry {
  // Unsigned, because failure codes have the top bit set and their literals, such as 0x80004005,
  // do not fit in an int32_t.
  uint32_t code;
  // Both texts are string literals, so the table owns nothing and can be constexpr.
  const char* name;
  const char* description;
};

// Codes shared by several interfaces (DSERR_INVALIDPARAM is E_INVALIDARG, ...)
// appear once, under their general name.
constexpr TErrorEntry kErrors[] = {
    {0x00000000, "S_OK", "The operation succeeded"},
    {0x00000001, "S_FALSE", "The operation succeeded with a negative answer"},
    {0x80004001, "E_NOTIMPL", "Not implemented"},
    {0x80004002, "E_NOINTERFACE", "No such interface supported"},
    {0x80004003, "E_POINTER", "Invalid pointer"},
    {0x80004004, "E_ABORT", "Operation aborted"},
    {0x80004005, "E_FAIL", "Unspecified error"},
    {0x8000FFFF, "E_UNEXPECTED", "Catastrophic failure"},
    {0x80040110, "CLASS_E_NOAGGREGATION", "Class does not support aggregation"},
    {0x80070005, "E_ACCESSDENIED", "Access denied"},
    {0x80070006, "E_HANDLE", "Invalid handle"},
    {0x8007000E, "E_OUTOFMEMORY", "Ran out of memory"},
    {0x80070057, "E_INVALIDARG", "An invalid parameter was passed"},
    // Direct3D 9.
    {0x0876086F, "D3DOK_NOAUTOGEN", "Mipmaps cannot be generated automatically for this format"},
    {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory"},
    {0x8876021C, "D3DERR_WASSTILLDRAWING", "The surface is still being drawn to"},
    {0x88760818, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture surface is not valid"},
    {0x88760819, "D3DERR_UNSUPPORTEDCOLOROPERATION", "The colour blending operation is not supported"},
    {0x8876081A, "D3DERR_UNSUPPORTEDCOLORARG", "The colour argument is not supported"},
    {0x8876081B, "D3DERR_UNSUPPORTEDALPHAOPERATION", "The alpha blending operation is not supported"},
    {0x8876081C, "D3DERR_UNSUPPORTEDALPHAARG", "The alpha argument is not supported"},
    {0x8876081D, "D3DERR_TOOMANYOPERATIONS", "More texture operations were asked for than the device supports"},
    {0x8876081E, "D3DERR_CONFLICTINGTEXTUREFILTER", "The current texture filters cannot be used together"},
    {0x8876081F, "D3DERR_UNSUPPORTEDFACTORVALUE", "The texture factor value is not supported"},
    {0x88760821, "D3DERR_CONFLICTINGRENDERSTATE", "The current render states cannot be used together"},
    {0x88760822, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "The texture filter is not supported"},
    {0x88760826, "D3DERR_CONFLICTINGTEXTUREPALETTE", "The current textures cannot be used together"},
    {0x88760827, "D3DERR_DRIVERINTERNALERROR", "Internal driver error"},
    {0x88760866, "D3DERR_NOTFOUND", "The requested item was not found"},
    {0x88760867, "D3DERR_MOREDATA", "There is more data than the buffer can hold"},
    {0x88760868, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset yet"},
    {0x88760869, "D3DERR_DEVICENOTRESET", "The device has been lost and can be reset now"},
    {0x8876086A, "D3DERR_NOTAVAILABLE", "The queried technique is not supported"},
    {0x8876086B, "D3DERR_INVALIDDEVICE", "The requested device type is not valid"},
    {0x8876086C, "D3DERR_INVALIDCALL", "Invalid call"},
    {0x8876086D, "D3DERR_DRIVERINVALIDCALL", "The driver refused the call"},
    // DirectSound.
    {0x0878000A, "DS_NO_VIRTUALIZATION", "The buffer was created without 3D virtualisation"},
    {0x8878000A, "DSERR_ALLOCATED", "The resource is already in use"},
    {0x8878001E, "DSERR_CONTROLUNAVAIL", "The buffer control asked for is not available"},
    {0x88780032, "DSERR_INVALIDCALL", "The call is not valid in the object's current state"},
    {0x88780046, "DSERR_PRIOLEVELNEEDED", "The caller's cooperative level is too low"},
    {0x88780064, "DSERR_BADFORMAT", "The wave format is not supported"},
    {0x88780078, "DSERR_NODRIVER", "No sound driver is available"},
    {0x88780082, "DSERR_ALREADYINITIALIZED", "The object is already initialised"},
    {0x88780096, "DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored"},
    {0x887800A0, "DSERR_OTHERAPPHASPRIO", "Another application has a higher priority level"},
    {0x887800AA, "DSERR_UNINITIALIZED", "The object has not been initialised"},
    {0x887800B4, "DSERR_BUFFERTOOSMALL", "The buffer is too small"},
    {0x887800BE, "DSERR_DS8_REQUIRED", "The call needs the newer sound interface"},
    {0x887800C8, "DSERR_SENDLOOP", "The effect sends would make a loop"},
    {0x887800D2, "DSERR_BADSENDBUFFERGUID", "The send buffer identifier is not valid"},
    {0x887800DC, "DSERR_FXUNAVAILABLE", "The effect asked for is not available"},
    {0x88781161, "DSERR_OBJECTNOTFOUND", "The object asked for was not found"},
};

}  // namespace

// The pointer returned stays valid until the same thread calls this function again, or ends. A
// caller that needs the text for longer, or needs two texts at once, must copy the first. The
// result is never null, as unknown codes get a text too.
const char* GetDxErrorText(int32_t resultCode) {
  thread_local std::string text;
  // The cast keeps the bit pattern: -2147467259 becomes 0x80004005 and finds E_FAIL.
  const uint32_t code = static_cast<uint32_t>(resultCode);
  for (const TErrorEntry& entry : kErrors) {
    // The whole code has to match, and success codes are looked up like failures: 0 gives "S_OK:
    // The operation succeeded".
    if (entry.code != code) continue;
    text = std::string(entry.name) + ": " + entry.description;
    return text.c_str();
  }
  char unknown[64];
  // The finished text takes 44 characters and a NUL, which fits in the 64 bytes; a longer message
  // needs a larger array.
  std::snprintf(unknown, sizeof unknown, "Unknown: Unrecognised result code 0x%08X", code);
  text = unknown;
  return text.c_str();
}

TString FormatDxError(int32_t resultCode, const char* file, int line) {
  // The thread's text buffer is read while this one call formats it, before anything can reuse it.
  // An unknown code shows up twice, padded and unpadded: 2 gives "0x00000002" inside the text and
  // "0x2" in the brackets.
  return TString::Format("DX Error: %s (0x%x), File %s, Line %d", GetDxErrorText(resultCode),
                         static_cast<uint32_t>(resultCode), file, line);
}

}  // namespace TS50
