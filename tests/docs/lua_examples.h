// The runnable Lua examples of the guide's documents. An example is a fenced block whose fence line reads
// "```lua <place> [arguments]" (where it runs: "main", "batch <table>", "particle"; "from <file>" marks a
// quotation instead, which is not run), followed at once
// (blank lines between) by a plain fenced block of checks, one a line: "expression --> text" (the
// `tostring` of the expression once the example has run) or "log: text" (a line of the debug log holds
// the text).
#pragma once

#include <string>
#include <vector>

namespace TS50 {

struct TExampleCheck {
  int line = 0;
  bool inLog = false;
  std::string expression;  // empty for a log check
  std::string expected;
};

struct TLuaExample {
  std::string document;  // as failures name it
  int fenceLine = 0;
  int closeLine = 0;
  std::string place;
  std::vector<std::string> arguments;
  std::vector<std::string> code;
  std::vector<TExampleCheck> checks;

  // "docs/lua-api.md:58": where a failure points.
  std::string Where(int line) const { return document + ":" + std::to_string(line); }
};

// The examples of the document read from `path`; what is not in the form goes to `problems`, each naming
// its line.
std::vector<TLuaExample> ReadLuaExamples(const std::string& path, const std::string& document,
                                         std::vector<std::string>* problems);

// The example as a Lua file whose every line sits on its line of the document, so that Lua's messages
// name the document's lines: the code, then each check's function on the check's line, appended to
// "gGuideChecks" (which the first line makes). `end` is appended on a line of its own after the last.
std::string ExampleProgram(const TLuaExample& example, const std::string& end);

// Lua text that runs the checks in order and writes each result to the debug log ("Guide check <n>:
// <text>", "error: <message>" when it fails), then "Guide example done".
std::string ReportChecks();

// The fence line's second word that makes a block a quotation of a file ("```lua from assets/x.lua").
inline constexpr char kQuoteMark[] = "from";
inline constexpr char kCheckPrefix[] = "Guide check ";
inline constexpr char kDoneLine[] = "Guide example done";

}  // namespace TS50
