// What docs/making-a-game.md says outside its Lua examples: every setting its tables name is one the
// sources read or write by that name, every block it quotes from a file is in that file as quoted, and its
// archive packer makes archives the game reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "core/base/file_read.h"
#include "tests/docs/lua_examples.h"
#include "tests/docs/markdown.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

namespace fs = std::filesystem;

constexpr char kDocument[] = "docs/making-a-game.md";

std::vector<std::string> Document() { return ReadDocumentLines(std::string(SDK_SOURCE_DIR) + "/" + kDocument); }

// The texts the sources hold between double quotes: every C++ and Lua file of the SDK and the game, and
// the scripts of the sample game and the examples.
std::set<std::string> QuotedInSources() {
  std::set<std::string> quoted;
  for (const char* folder : {"sys", "core", "platform", "launch", "game", "assets", "examples"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(SDK_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".lua")) continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (size_t open = text.find('"'); open != std::string::npos;) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) break;
        quoted.insert(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
      }
    }
  }
  return quoted;
}

TEST(MakingAGameTest, EverySettingOfItsTablesIsNamedInTheSources) {
  const std::vector<TTableRow> rows = TableRows(Document(), "Setting");
  ASSERT_GE(rows.size(), 10u) << kDocument << " has lost its settings tables";
  const std::set<std::string> quoted = QuotedInSources();
  for (const TTableRow& row : rows) {
    const std::vector<std::string> keys = CodeSpans(row.cells[0]);
    EXPECT_EQ(keys.size(), 1u) << kDocument << ":" << row.line << ": one `setting` a row";
    for (const std::string& key : keys) {
      EXPECT_EQ(quoted.count(key), 1u) << kDocument << ":" << row.line << ": no source names the setting \"" << key
                                       << "\"";
    }
  }
}

// A block whose fence line reads "```<language> from <file>" quotes that file of the source tree: its
// lines are consecutive lines of the file, word for word.
TEST(MakingAGameTest, EveryQuotationIsInItsFileAsQuoted) {
  int quotations = 0;
  for (const TFencedBlock& block : FencedBlocks(Document())) {
    const std::string mark = std::string(" ") + kQuoteMark + " ";
    const size_t at = block.info.find(mark);
    if (at == std::string::npos) continue;
    ++quotations;
    const std::string file = block.info.substr(at + mark.size());
    const std::vector<std::string> lines = ReadDocumentLines(std::string(SDK_SOURCE_DIR) + "/" + file);
    bool found = false;
    for (size_t first = 0; !found && first + block.lines.size() <= lines.size(); ++first) {
      found = std::equal(block.lines.begin(), block.lines.end(), lines.begin() + static_cast<long>(first));
    }
    EXPECT_TRUE(found && !block.lines.empty())
        << kDocument << ":" << block.fenceLine << ": the quotation is not in " << file << " as it stands";
  }
  EXPECT_GE(quotations, 1) << kDocument << " quotes no file of the sample game";
}

// The document's Python block packs a folder; the archive it makes, put into an assets folder, serves
// its files under their paths, and a loose file of the same name wins.
TEST(MakingAGameTest, ThePackerMakesArchivesTheGameReads) {
  std::string packer;
  for (const TFencedBlock& block : FencedBlocks(Document())) {
    if (block.info != "python") continue;
    for (const std::string& line : block.lines) packer += line + "\n";
  }
  ASSERT_FALSE(packer.empty()) << kDocument << " has lost its packer";
  TFileSystemSandbox sandbox;
  ASSERT_TRUE(WriteFileTree(sandbox.PathOf("level1"), {{"images/Door.txt", "a door"}, {"notes.txt", "packed notes"}}));
  ASSERT_TRUE(WriteTestFile(sandbox.PathOf("pack.py"), packer));
  ASSERT_TRUE(WriteTestFile(sandbox.AssetsPath("notes.txt"), "loose notes"));
  const std::string command = std::string(PYTHON3_EXECUTABLE) + " '" + sandbox.PathOf("pack.py") + "' '" +
                              sandbox.PathOf("level1") + "' '" + sandbox.AssetsPath("packs/level1.qmp") + "'";
  fs::create_directories(sandbox.AssetsPath("packs"));
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  InitFileSystem();
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile("images/door.txt", &bytes, kMaxWholeFileBytes));
  EXPECT_EQ(bytes, "a door");
  ASSERT_TRUE(ReadWholeFile("notes.txt", &bytes, kMaxWholeFileBytes));
  EXPECT_EQ(bytes, "loose notes");
}

}  // namespace
}  // namespace TS50
