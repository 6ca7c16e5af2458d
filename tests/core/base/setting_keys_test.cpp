// The list of settings the game reads, held to the sources: every key a source reads by name is on it, and
// every key on it is named by a source beside the list, so that a misspelt setting is told against the
// keys that are read.
#include "core/base/setting_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace TS50 {
namespace {

namespace fs = std::filesystem;

constexpr char kListFile[] = "core/base/setting_keys.cpp";

// Every C++ file of the SDK and the game but the list's own, by its path from the source tree.
std::vector<std::pair<std::string, std::string>> Sources() {
  std::vector<std::pair<std::string, std::string>> sources;
  for (const char* folder : {"sys", "core", "platform", "launch", "game"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(SDK_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      const std::string path = fs::relative(entry.path(), SDK_SOURCE_DIR).string();
      if (path == kListFile) continue;
      std::ifstream in(entry.path());
      sources.emplace_back(path, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
  }
  return sources;
}

// The keys a text reads by name: the first argument of a settings reader when it is a quoted text.
std::set<std::string> KeysRead(const std::string& text) {
  std::set<std::string> keys;
  for (const std::string reader : {"GetSetting(", "GetSettingBool(", "GetSettingInt(", "LookupSetting("}) {
    for (size_t at = text.find(reader); at != std::string::npos; at = text.find(reader, at + 1)) {
      // A longer name ending in the reader's ("MyGetSetting(") is another function.
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
      size_t open = at + reader.size();
      while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
      if (open >= text.size() || text[open] != '"') continue;
      const size_t close = text.find('"', open + 1);
      if (close != std::string::npos) keys.insert(text.substr(open + 1, close - open - 1));
    }
  }
  return keys;
}

TEST(SettingKeysTest, TheListHoldsEveryKeyTheSourcesReadAndNoOther) {
  const std::set<std::string>& listed = ReadSettingKeys();
  const auto sources = Sources();
  ASSERT_GT(sources.size(), 100u) << "the sources were not found below " << SDK_SOURCE_DIR;
  std::set<std::string> read;
  for (const auto& [path, text] : sources) {
    for (const std::string& key : KeysRead(text)) {
      read.insert(key);
      EXPECT_EQ(listed.count(key), 1u) << path << " reads the setting \"" << key << "\", which " << kListFile
                                       << " does not list";
    }
  }
  // The readers above find most; the rest (the identity the game sets, the keys the setting hook acts on,
  // lists of keys read in a loop) are named in their sources all the same.
  EXPECT_GT(read.size(), listed.size() / 2);
  for (const std::string& key : listed) {
    bool named = false;
    for (const auto& source : sources) named = named || source.second.find("\"" + key + "\"") != std::string::npos;
    EXPECT_TRUE(named) << kListFile << " lists \"" << key << "\", which no source names";
  }
}

}  // namespace
}  // namespace TS50
