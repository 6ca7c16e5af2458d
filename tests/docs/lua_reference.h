// The Lua reference, docs/lua-api.md, as its check reads it: every table headed "Global" lists globals,
// one row each or several, the first cell naming them as a list of code spans ("`Load(t)`, `Unload(t)`";
// a span's leading name is the global) and the Kind cell saying "momentary" of a global that exists only
// for a moment or after some call.
#pragma once

#include <string>
#include <vector>

namespace TS50 {

struct TDocumentedGlobal {
  std::string name;
  int line = 0;
  bool momentary = false;
};

struct TLuaReference {
  std::vector<TDocumentedGlobal> globals;
  // Rows not in the form, each naming its line.
  std::vector<std::string> problems;
};

TLuaReference ReadLuaReference(const std::string& path, const std::string& nameForMessages);

}  // namespace TS50
