/*
 * Turns the Lua blocks of a markdown document into programs that can be run and checked.
 * ReadLuaExamples pairs each Lua block that names a place to run with the plain block of checks
 * after it, and reports malformed ones through `problems` instead of stopping. ExampleProgram then
 * builds one example's Lua text, storing its expression checks as functions in the global table
 * gGuideChecks, and ReportChecks supplies Lua code that calls them and logs the results.
 */
#include "tests/docs/lua_examples.h"

#include <sstream>

#include "tests/docs/markdown.h"

namespace TS50 {
namespace {

constexpr char kLogMark[] = "log: ";
constexpr char kValueMark[] = " --> ";

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Only blank lines from `first` to `last` (1-based, inclusive).
bool BlankBetween(const std::vector<std::string>& lines, int first, int last) {
  for (int line = first; line <= last; ++line) {
    if (!IsBlank(lines[static_cast<size_t>(line) - 1])) return false;
  }
  return true;
}

}  // namespace

std::vector<TLuaExample> ReadLuaExamples(const std::string& path, const std::string& document,
                                         std::vector<std::string>* problems) {
  std::vector<TLuaExample> examples;
  const std::vector<std::string> lines = ReadDocumentLines(path);
  if (lines.empty()) problems->push_back(document + " cannot be read");
  const std::vector<TFencedBlock> blocks = FencedBlocks(lines);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<std::string> words = Words(blocks[i].info);
    if (words.empty() || words[0] != "lua") continue;
    // "```lua from <file>" quotes a file of the tree: not run here (making_a_game_test holds it to the file).
    if (words.size() >= 2 && words[1] == kQuoteMark) continue;
    TLuaExample example;
    example.document = document;
    example.fenceLine = blocks[i].fenceLine;
    example.closeLine = blocks[i].closeLine;
    example.code = blocks[i].lines;
    const std::string where = example.Where(example.fenceLine);
    if (words.size() < 2) {
      problems->push_back(where + ": the fence line says not where the example runs (\"```lua main\" ...)");
      continue;
    }
    example.place = words[1];
    example.arguments.assign(words.begin() + 2, words.end());
    const bool checksFollow = example.closeLine > 0 && i + 1 < blocks.size() && blocks[i + 1].info.empty() &&
                              BlankBetween(lines, example.closeLine + 1, blocks[i + 1].fenceLine - 1);
    if (!checksFollow) {
      problems->push_back(where + ": a plain block of checks must follow the example");
      continue;
    }
    // Advancing `i` consumes the checks' block; the rejections above leave it alone, so the next
    // block is still examined by itself.
    const TFencedBlock& checks = blocks[++i];
    for (size_t k = 0; k < checks.lines.size(); ++k) {
      const std::string& text = checks.lines[k];
      TExampleCheck check;
      check.line = checks.fenceLine + 1 + static_cast<int>(k);
      const size_t arrow = text.find(kValueMark);
      // The log mark is tested first, so "log: a --> b" is a log check. Otherwise the first arrow
      // splits the line, and later arrows belong to the expected text.
      if (text.rfind(kLogMark, 0) == 0) {
        check.inLog = true;
        check.expected = text.substr(sizeof(kLogMark) - 1);
      } else if (arrow != std::string::npos && arrow > 0) {
        check.expression = text.substr(0, arrow);
        check.expected = text.substr(arrow + sizeof(kValueMark) - 1);
      } else if (IsBlank(text)) {
        continue;
      } else {
        problems->push_back(example.Where(check.line) + ": a check is \"expression --> text\" or \"log: text\"");
        continue;
      }
      example.checks.push_back(check);
    }
    if (example.checks.empty()) problems->push_back(where + ": the example has no checks");
    examples.push_back(example);
  }
  return examples;
}

std::string ExampleProgram(const TLuaExample& example, const std::string& end) {
  std::vector<std::string> program(static_cast<size_t>(example.fenceLine), "");
  program[0] = "gGuideChecks = {}";
  program.insert(program.end(), example.code.begin(), example.code.end());
  for (const TExampleCheck& check : example.checks) {
    if (check.inLog) continue;
    program.resize(static_cast<size_t>(check.line) - 1);
    // The inner parentheses cut the expression to exactly one value, so a call returning nothing
    // gives "nil" instead of an error in tostring.
    program.push_back("gGuideChecks[#gGuideChecks + 1] = function() return tostring((" + check.expression +
                      ")) end");
  }
  program.push_back(end);
  std::string text;
  for (const std::string& line : program) text += line + "\n";
  return text;
}

std::string ReportChecks() {
  // The logged number counts expression checks only, since log checks never enter the table. With
  // pcall, a failing check logs its error and the rest still run.
  return std::string("for i, check in ipairs(gGuideChecks) do\n"
                     "  local ok, value = pcall(check)\n"
                     "  DebugOut('") + kCheckPrefix + "' .. i .. ': ' .. (ok and value or 'error: ' .. tostring(value)))\n"
                     "end\n"
                     "DebugOut('" + kDoneLine + "')\n";
}

}  // namespace TS50
