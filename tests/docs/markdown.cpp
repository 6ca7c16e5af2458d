/*
 * Reads a Markdown document into lines, then finds fenced blocks, table rows and code spans in
 * them. The finders work on text already in memory and keep no state between calls. Line numbers
 * are the index in that vector plus one, so callers must pass the whole document.
 */
#include "tests/docs/markdown.h"

#include <fstream>

namespace TS50 {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsFence(const std::string& line) { return Trim(line).rfind("```", 0) == 0; }

// "| a | b |" -> {"a", "b"}; a pipe after a backslash belongs to its cell.
std::vector<std::string> SplitRow(const std::string& line) {
  // A cell is stored when its closing pipe is met, so text after the last pipe is dropped: "| a |
  // b" gives only {"a"}. An escaped pipe keeps its backslash.
  std::vector<std::string> cells;
  std::string trimmed = Trim(line);
  if (trimmed.size() < 2 || trimmed.front() != '|') return cells;
  std::string cell;
  for (size_t i = 1; i < trimmed.size(); ++i) {
    if (trimmed[i] == '|' && trimmed[i - 1] != '\\') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += trimmed[i];
    }
  }
  return cells;
}

}  // namespace

std::vector<std::string> ReadDocumentLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<TFencedBlock> FencedBlocks(const std::vector<std::string>& lines) {
  std::vector<TFencedBlock> blocks;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsFence(lines[i])) continue;
    TFencedBlock block;
    block.fenceLine = static_cast<int>(i) + 1;
    block.info = Trim(Trim(lines[i]).substr(3));
    // Stops on the closing fence, which the outer loop's ++i then steps over; otherwise it would
    // open a new block.
    for (++i; i < lines.size() && !IsFence(lines[i]); ++i) block.lines.push_back(lines[i]);
    if (i < lines.size()) block.closeLine = static_cast<int>(i) + 1;
    blocks.push_back(block);
  }
  return blocks;
}

std::vector<TTableRow> TableRows(const std::vector<std::string>& lines, const std::string& firstHeader) {
  std::vector<TTableRow> rows;
  bool inFence = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsFence(lines[i])) inFence = !inFence;
    if (inFence) continue;
    const std::vector<std::string> header = SplitRow(lines[i]);
    if (header.empty() || header[0] != firstHeader) continue;
    // The header, its rule, then the body up to the first line that is not a row.
    for (i += 2; i < lines.size(); ++i) {
      std::vector<std::string> cells = SplitRow(lines[i]);
      // A line without cells, such as a blank one, ends the table.
      if (cells.empty()) break;
      rows.push_back({static_cast<int>(i) + 1, std::move(cells)});
    }
  }
  return rows;
}

std::vector<std::string> CodeSpans(const std::string& text) {
  std::vector<std::string> spans;
  size_t start = text.find('`');
  while (start != std::string::npos) {
    const size_t end = text.find('`', start + 1);
    // A backtick without a partner starts no span: "`a` and `b" gives {"a"}.
    if (end == std::string::npos) break;
    spans.push_back(text.substr(start + 1, end - start - 1));
    start = text.find('`', end + 1);
  }
  return spans;
}

}  // namespace TS50
