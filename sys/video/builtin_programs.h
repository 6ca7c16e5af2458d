// The device layer's built-in shader programs and the token streams that name them. No shader bytecode
// is interpreted anywhere: a stream is the version token, one comment block whose single DWORD tag
// names a built-in program, and the end token. A device refuses a stream that names no built-in
// program of the kind being created.
#pragma once

#include <vector>

#include "sys/video/d3d_types.h"

namespace TS50::video {

enum class BuiltInProgram {
  kNone,
  kToonVertex,  // vs_1_1: position by c0..c3, normal by c4..c6 normalised to t0, t1 = c7, t2 = c8, t3 = uv
  kToonPixel,   // ps_1_4: cube-map normal, two-light ramp lookup, base texture, c2 and c3
};

// The stream naming a built-in program (empty for kNone).
std::vector<DWORD> BuiltInProgramTokens(BuiltInProgram program);

// The built-in program a stream names: kNone unless it has exactly the shape above.
BuiltInProgram IdentifyBuiltInProgram(const std::vector<DWORD>& tokens);

bool IsVertexProgram(BuiltInProgram program);

}  // namespace TS50::video
