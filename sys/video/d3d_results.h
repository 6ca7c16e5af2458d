// Result codes of the device layer, with Direct3D 9's values, and their names for log lines.
#pragma once

#include "sys/video/d3d_types.h"

namespace TS50::video {

// Defines the result codes as typed constants and declares the lookup that turns one into a name.
// The codes are written as unsigned hex and converted here, because a failure has its top bit set
// and so becomes a negative 32-bit HRESULT, while a success stays zero or positive.
constexpr HRESULT MakeResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

constexpr HRESULT D3D_OK = 0;
// Same value as D3D_OK, so the two cannot both be case labels in one switch.
constexpr HRESULT S_OK = 0;
// A success that is not D3D_OK: a sign test accepts it, a comparison with D3D_OK does not.
constexpr HRESULT S_FALSE = 1;
// The top bit is clear, so this too counts as success, unlike the 0x8876 codes below.
constexpr HRESULT D3DOK_NOAUTOGEN = MakeResult(0x0876086F);
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
constexpr HRESULT E_FAIL = MakeResult(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017C);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeResult(0x8876021C);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeResult(0x88760818);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeResult(0x88760819);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeResult(0x8876081A);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeResult(0x8876081B);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeResult(0x8876081C);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeResult(0x8876081D);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeResult(0x8876081E);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeResult(0x8876081F);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeResult(0x88760821);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeResult(0x88760823);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeResult(0x88760827);
constexpr HRESULT D3DERR_NOTFOUND = MakeResult(0x88760866);
constexpr HRESULT D3DERR_MOREDATA = MakeResult(0x88760867);
constexpr HRESULT D3DERR_DEVICELOST = MakeResult(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeResult(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeResult(0x8876086A);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeResult(0x8876086B);
// 0x8876086C is the failure bit, facility 0x876 and code 0x086C (2156).
constexpr HRESULT D3DERR_INVALIDCALL = MakeResult(0x8876086C);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeResult(0x8876086D);

// The symbolic name of a result ("D3DERR_INVALIDCALL"), or null for a code this layer never returns.
const char* GetResultName(HRESULT result);

}  // namespace TS50::video
