#pragma once

#include <cstdint>

#include "core/base/string.h"

namespace TS50 {

// "NAME: description" of a result code returned by our Direct3D-9-shaped and
// DirectSound-shaped device layers (HRESULT values), for example
// "E_OUTOFMEMORY: Ran out of memory". An unknown code gives a text holding
// its hexadecimal value. The text belongs to the calling thread and stays
// valid until that thread's next call.
const char* GetDxErrorText(int32_t resultCode);

// The log line of a failed device call:
// "DX Error: <name: description> (0x<code>), File <file>, Line <line>".
TString FormatDxError(int32_t resultCode, const char* file, int line);

}  // namespace TS50
