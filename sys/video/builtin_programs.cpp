/*
 * Converts between built-in shader programs and the four-DWORD token streams that name them. Both
 * directions search the same table, so a stream built here is also recognised here. A stream that
 * differs in length, version, comment header, tag or end token comes back as kNone.
 */
#include "sys/video/builtin_programs.h"

namespace TS50::video {

namespace {

constexpr DWORD kEndToken = 0x0000FFFF;
constexpr DWORD kCommentOpcode = 0x0000FFFE;

// Puts the first character in the lowest byte: Tag('T', 'O', 'O', 'V') is 0x564F4F54. Going
// through unsigned char keeps a negative char from sign-extending over the other bytes.
constexpr DWORD Tag(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
         static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 | static_cast<DWORD>(static_cast<unsigned char>(d))
                                                                        << 24;
}

struct Known {
  BuiltInProgram program;
  DWORD version;
  DWORD tag;
};

constexpr Known kKnown[] = {
    {BuiltInProgram::kToonVertex, D3DVS_VERSION(1, 1), Tag('T', 'O', 'O', 'V')},
    {BuiltInProgram::kToonPixel, D3DPS_VERSION(1, 4), Tag('T', 'O', 'O', 'P')},
};

}  // namespace

std::vector<DWORD> BuiltInProgramTokens(BuiltInProgram program) {
  for (const Known& known : kKnown) {
    if (known.program == program) return {known.version, kCommentOpcode | (1u << 16), known.tag, kEndToken};
  }
  return {};
}

BuiltInProgram IdentifyBuiltInProgram(const std::vector<DWORD>& tokens) {
  // The size test comes first, so a short stream is never indexed past its end.
  if (tokens.size() != 4 || tokens[1] != (kCommentOpcode | (1u << 16)) || tokens[3] != kEndToken) {
    return BuiltInProgram::kNone;
  }
  for (const Known& known : kKnown) {
    if (tokens[0] == known.version && tokens[2] == known.tag) return known.program;
  }
  return BuiltInProgram::kNone;
}

bool IsVertexProgram(BuiltInProgram program) { return program == BuiltInProgram::kToonVertex; }

}  // namespace TS50::video
