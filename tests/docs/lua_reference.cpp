/*
 * Turns the "Global" tables of a Markdown document into a list of global names, each with its line
 * and a momentary flag. The lines go through TableRows, and each row's first cell through
 * CodeSpans. A row or span out of form becomes a message in `problems` and reading goes on, so one
 * pass reports them together.
 */
#include "tests/docs/lua_reference.h"

#include <cctype>

#include "tests/docs/markdown.h"

namespace TS50 {

namespace {

// "`a`, `b(x)`, `c`": code spans joined by ", " and nothing else.
bool IsNameList(const std::string& cell, const std::vector<std::string>& spans) {
  // Rebuilding the cell from its spans catches stray text and other separators: "`a`,`b`" rebuilds
  // as "`a`, `b`" and fails.
  std::string rebuilt;
  for (const std::string& span : spans) rebuilt += (rebuilt.empty() ? "`" : ", `") + span + "`";
  return !spans.empty() && rebuilt == cell;
}

// The identifier the span begins with; "" when it begins with none.
std::string LeadingName(const std::string& span) {
  size_t end = 0;
  while (end < span.size() && (std::isalnum(static_cast<unsigned char>(span[end])) || span[end] == '_')) ++end;
  // "Load(t)" gives "Load", "2x" gives "". Testing `end` first keeps span[0] from being read in an
  // empty span.
  return end > 0 && !std::isdigit(static_cast<unsigned char>(span[0])) ? span.substr(0, end) : "";
}

}  // namespace

TLuaReference ReadLuaReference(const std::string& path, const std::string& nameForMessages) {
  TLuaReference reference;
  const std::vector<std::string> lines = ReadDocumentLines(path);
  if (lines.empty()) reference.problems.push_back(nameForMessages + " cannot be read");
  for (const TTableRow& row : TableRows(lines, "Global")) {
    const std::string where = nameForMessages + ":" + std::to_string(row.line);
    if (row.cells.size() < 3) {
      reference.problems.push_back(where + ": a Global row has the cells Global, Kind and Meaning");
      continue;
    }
    const std::vector<std::string> spans = CodeSpans(row.cells[0]);
    if (!IsNameList(row.cells[0], spans)) {
      reference.problems.push_back(where + ": the first cell is not a list of `names`, one span each: " + row.cells[0]);
      continue;
    }
    // The flag goes to each name of the row.
    const bool momentary = row.cells[1].find("momentary") != std::string::npos;
    for (const std::string& span : spans) {
      const std::string name = LeadingName(span);
      if (name.empty()) {
        reference.problems.push_back(where + ": `" + span + "` does not begin with a name");
        continue;
      }
      reference.globals.push_back({name, row.line, momentary});
    }
  }
  return reference;
}

}  // namespace TS50
