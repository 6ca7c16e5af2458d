// What the guide's tests read of its Markdown documents: fenced blocks and tables, with line numbers
// (from 1) so that a failure names the document's line.
#pragma once

#include <string>
#include <vector>

namespace TS50 {

// The document's lines; empty when it cannot be read.
std::vector<std::string> ReadDocumentLines(const std::string& path);

struct TFencedBlock {
  int fenceLine = 0;   // the opening fence's line
  std::string info;    // the opening fence's text after the backticks, trimmed ("lua main")
  std::vector<std::string> lines;
  int closeLine = 0;   // 0 when the document ends first
};
std::vector<TFencedBlock> FencedBlocks(const std::vector<std::string>& lines);

struct TTableRow {
  int line = 0;
  std::vector<std::string> cells;  // trimmed, between the pipes
};
// The body rows of every table outside fenced blocks whose header's first cell is `firstHeader`.
std::vector<TTableRow> TableRows(const std::vector<std::string>& lines, const std::string& firstHeader);

// The texts between backticks, in order.
std::vector<std::string> CodeSpans(const std::string& text);

}  // namespace TS50
