/*
 * Checks how virtual names become bytes on disk, archive entries or memory blocks. The fixture's
 * tests typically lay out files and archives in a sandbox, call InitFileSystem to index them, and
 * then read, write, list or resolve names through the small helpers below. The tree and any
 * setting that steers the indexing have to be in place before that call. Later changes to the data
 * folders are made on purpose, to see whether lookups and listings follow the disk. The exclusion
 * list is also tested alone, through its parser.
 */
#include "core/base/file_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/file.h"
#include "core/base/settings.h"
#include "tests/support/archive_writer.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// Differs from the empty string, so a name that does not open is told from a file that holds no
// bytes.
constexpr char kMissing[] = "<missing>";

// The whole contents of a virtual name read through the file layer.
std::string Read(const TString& name) {
  TFile* file = FileOpen(name, kFileRead);
  if (!file) return kMissing;
  std::string bytes(static_cast<size_t>(file->GetSize()), '\0');
  // The string is cut to the count actually read, so a short read shows up as missing text and not
  // as trailing zero bytes.
  bytes.resize(FileRead(file, bytes.data(), static_cast<unsigned>(bytes.size())));
  FileClose(file);
  return bytes;
}

bool Write(const TString& name, const std::string& bytes) {
  TFile* file = FileOpen(name, kFileWrite);
  if (!file) return false;
  // A partial write counts as a failure, and the handle is closed before either result is
  // returned.
  const bool written = FileWrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) == bytes.size();
  FileClose(file);
  return written;
}

std::vector<std::string> ListKeys(const char* prefix, bool recurse) {
  std::vector<std::string> keys;
  // Serves as the cursor: it starts empty, and each successful call replaces it with the key
  // found, from which the next call goes on.
  TString previous;
  while (FindNextAssetFile(prefix, previous, recurse)) keys.push_back(previous.CStr());
  return keys;
}

TArchiveWriter Archive(std::initializer_list<std::pair<std::string, std::string>> entries) {
  TArchiveWriter writer;
  for (const auto& [name, data] : entries) writer.Add(name, data);
  return writer;
}

class FileIndex : public ::testing::Test {
 protected:
  bool WriteAssets(const std::map<std::string, std::string>& files) {
    return WriteFileTree(sandbox_.PathOf("assets"), files);
  }

  // A fixture object is built anew for each test, so each one starts with its own sandbox.
  TFileSystemSandbox sandbox_;
};

struct TNameCase {
  std::string name;
  std::string expected;
};

TEST_F(FileIndex, NamesResolveWithTheIndexPrecedence) {
  // bad.qmp has an archive's extension but no valid contents. Indexing has to get past it and
  // still find the files and archives around it.
  ASSERT_TRUE(WriteAssets({{"ui/Button.PNG", "loose button"},
                           {"scripts/globals.lua", "game script"},
                           {"levels/Level1.xml", "level"},
                           {".svn/entries", "svn"},
                           {"bad.qmp", "PK not an archive"}}));
  // Holds two names that lose, ui/x.png to b.qmp and ui/button.png to the loose file, and one that
  // nothing else provides, ui/only-a.png.
  ASSERT_TRUE(Archive({{"ui/x.png", "a-x"}, {"ui/only-a.png", "a-only"}, {"ui/button.png", "archived button"},
                       {"UI/Upper.PNG", "upper"}})
                  .WriteTo(sandbox_.AssetsPath("a.qmp")));
  ASSERT_TRUE(Archive({{"ui/x.png", "b-x"}}).WriteTo(sandbox_.AssetsPath("b.qmp")));
  // The table below expects bak.txt to be found, so an archive is mounted even when .qmp is
  // followed by another extension.
  ASSERT_TRUE(Archive({{"bak.txt", "bak"}}).WriteTo(sandbox_.AssetsPath("data.qmp.bak")));
  ASSERT_TRUE(Archive({}).WriteTo(sandbox_.AssetsPath("empty.qmp")));
  ASSERT_TRUE(Archive({{"sub-entry.txt", "from a sub-folder"}}).WriteTo(sandbox_.AssetsPath("levels/sub.qmp")));
  // Walked after ui/, yet its entry loses to the loose file as well.
  ASSERT_TRUE(Archive({{"ui/button.png", "late"}}).WriteTo(sandbox_.AssetsPath("zzz/late.qmp")));
  // The data folders are writable: an archive there must not replace the game's files.
  ASSERT_TRUE(Archive({{"scripts/globals.lua", "replaced"}, {"scripts/extra.lua", "extra"}})
                  .WriteTo(sandbox_.UserPath("evil.qmp")));
  // Stored in mixed case but asked for as saves/game1.dat and Saves/GAME1.DAT below, so the lookup
  // has to map both spellings to the one on disk.
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("Saves/Game1.dat"), "save"));
  ASSERT_TRUE(WriteTestFile(sandbox_.PathOf("common/strings_fr.xml"), "common"));
  InitFileSystem();

  const std::string assets = sandbox_.PathOf("assets");
  const std::vector<TNameCase> cases = {
      {"ui/button.png", "loose button"},  // a loose file wins over an archive entry
      {"UI/BUTTON.PNG", "loose button"},
      {"assets/ui/button.png", "loose button"},
      {"assets\\ui/button.png", "loose button"},
      {"ui/x.png", "b-x"},  // the later archive wins
      {"ui/only-a.png", "a-only"},
      {"ui/upper.png", "upper"},
      {"bak.txt", "bak"},
      {"sub-entry.txt", "from a sub-folder"},
      {"levels/level1.xml", "level"},
      {"scripts/globals.lua", "game script"},
      {"scripts/extra.lua", kMissing},
      {".svn/entries", kMissing},
      {"user:saves/game1.dat", "save"},
      {"USER:Saves/GAME1.DAT", "save"},
      {"common:strings_fr.xml", "common"},
      {"saves/game1.dat", kMissing},  // a plain name outside the index
      {"::" + assets + "/ui/Button.PNG", "loose button"},
      {"::" + assets + "/ui/button.png", kMissing},  // real paths keep the case of the disk
      {"::" + assets + "/ui", kMissing},
  };
  for (const TNameCase& c : cases) {
    EXPECT_EQ(c.expected, Read(c.name.c_str())) << c.name;
  }
  // Locations keep the case of the disk; the empty archive took slot 3, the sub-folder's one slot 4.
  EXPECT_EQ(assets + "/ui/Button.PNG", ResolvePath("ui/button.png", true).CStr());
  // Slots count from 0: a.qmp, b.qmp, data.qmp.bak, empty.qmp, then levels/sub.qmp as 4. The
  // broken bad.qmp uses none. A Find result of 0 means the location begins with this text.
  EXPECT_EQ(0, ResolvePath("sub-entry.txt", true).Find("@4:", kAnchored));
  EXPECT_EQ("", ResolvePath("bad.qmp/anything", false));
}

TEST_F(FileIndex, ExclusionListHidesNamesButNotArchiveEntries) {
  ASSERT_TRUE(WriteAssets({{"ui/a.png", "a"},
                           {"ui/deep/b.png", "b"},
                           {"first.txt", "first"},
                           {"keep.txt", "keep"},
                           {"secret.txt", "secret"},
                           {"hidden.txt", "loose hidden"}}));
  // The same name exists loose and packed. Normally the loose file would win; with it excluded,
  // the packed entry is the one that reads.
  ASSERT_TRUE(Archive({{"hidden.txt", "packed hidden"}}).WriteTo(sandbox_.AssetsPath("pack.qmp")));
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("blocked.txt"), "blocked"));
  // Spaces, a tab, CR LF and LF separate the tokens, and their case is mixed, so the table also
  // checks splitting and lowering: UI hides ui/a.png, Secret.txt hides secret.txt.
  ASSERT_TRUE(WriteTestFile(sandbox_.PathOf("final.txt"),
                            "first.txt -* UI\r\nSecret.txt\thidden.txt\n  user:blocked.txt\n"));
  InitFileSystem();

  const std::vector<TNameCase> cases = {
      {"first.txt", "first"},  // dropped by "-*"
      {"keep.txt", "keep"},
      {"ui/a.png", kMissing},  // the folder key hides the whole tree
      {"ui/deep/b.png", kMissing},
      {"secret.txt", kMissing},
      {"hidden.txt", "packed hidden"},
      {"user:blocked.txt", kMissing},
  };
  for (const TNameCase& c : cases) EXPECT_EQ(c.expected, Read(c.name.c_str())) << c.name;
  EXPECT_FALSE(IsNameAllowed("ui"));
  EXPECT_TRUE(IsNameAllowed("UI"));  // names are compared as given: the index keys are lower-case
  // Writing does not apply the exclusions.
  EXPECT_TRUE(Write("user:blocked.txt", "written"));
}

TEST_F(FileIndex, ExclusionListOfAHundredThousandBytesIsIgnored) {
  // The two sizes sit on either side of the limit: 99999 bytes still hides secret.txt, while at
  // 100000 the whole list is dropped and the file reads again.
  for (const size_t size : {size_t(99999), size_t(100000)}) {
    SCOPED_TRACE(size);
    // Both sizes run in one test, so the exclusions of the first pass have to go, or secret.txt
    // could stay hidden in the second.
    sandbox_.ResetFileLayer();
    ASSERT_TRUE(WriteAssets({{"secret.txt", "secret"}}));
    std::string list = "secret.txt";
    // Padding with spaces reaches the wanted length without adding a token.
    list.resize(size, ' ');
    ASSERT_TRUE(WriteTestFile(sandbox_.PathOf("final.txt"), list));
    InitFileSystem();
    EXPECT_EQ(size < 100000 ? kMissing : "secret", Read("secret.txt"));
  }
}

TEST(ExclusionList, TokensAreLoweredAddedAndRemoved) {
  TFileSystemSandbox sandbox;
  // The parsed names stay in force between calls, so each step below builds on the one before. Of
  // these calls, just the one containing "-*" returns true.
  EXPECT_FALSE(ParseExclusionList("A.txt\tb.TXT\n", true));
  EXPECT_FALSE(IsNameAllowed("a.txt"));
  EXPECT_FALSE(IsNameAllowed("b.txt"));
  // With false the tokens are taken off the list, not added.
  EXPECT_FALSE(ParseExclusionList("a.txt", false));
  EXPECT_TRUE(IsNameAllowed("a.txt"));
  // "-*" empties the list at the point where it stands: b.txt from the first call and c.txt from
  // this one are allowed again, while d.txt, coming after it, is hidden.
  EXPECT_TRUE(ParseExclusionList("c.txt -* d.txt", true));
  EXPECT_TRUE(IsNameAllowed("b.txt"));
  EXPECT_TRUE(IsNameAllowed("c.txt"));
  EXPECT_FALSE(IsNameAllowed("d.txt"));
  EXPECT_FALSE(ParseExclusionList(nullptr, true));
}

TEST_F(FileIndex, FindNextAssetFileWalksKeysInOrder) {
  ASSERT_TRUE(WriteAssets({{"scripts/b.lua", ""}, {"scripts/A.lua", ""}, {"scripts/sub/c.lua", ""},
                           {"top.qmmod", ""}, {"ui/x.png", ""}}));
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("strings_de.xml"), ""));
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("saves/s1.dat"), ""));
  InitFileSystem();

  // Keys are lower-case and sorted that way, so A.lua comes first as a.lua. Without recursion,
  // sub/c.lua is left out.
  EXPECT_EQ((std::vector<std::string>{"scripts/a.lua", "scripts/b.lua"}), ListKeys("scripts", false));
  EXPECT_EQ((std::vector<std::string>{"scripts/a.lua", "scripts/b.lua", "scripts/sub/c.lua"}),
            ListKeys("SCRIPTS", true));
  // The "user:" prefix does not count as a folder: user:strings_de.xml is at the top level,
  // whereas user:saves/s1.dat has a '/' and is skipped.
  EXPECT_EQ((std::vector<std::string>{"top.qmmod", "user:strings_de.xml"}), ListKeys("", false));
  EXPECT_EQ((std::vector<std::string>{"user:strings_de.xml"}), ListKeys("user:", false));
  EXPECT_EQ((std::vector<std::string>{"user:saves/s1.dat", "user:strings_de.xml"}), ListKeys("user:", true));
  EXPECT_TRUE(ListKeys("nothing", true).empty());
}

TEST_F(FileIndex, DataFolderNamesFollowTheDisk) {
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("indexed.txt"), "indexed"));
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("blocker"), "a file where a folder is wanted"));
  InitFileSystem();

  EXPECT_FALSE(FileExists("user:new.txt"));
  ASSERT_TRUE(Write("user:new.txt", "new"));
  EXPECT_TRUE(FileExists("user:new.txt"));
  // new.txt did not exist at start-up, so the write must have made it known to the listing.
  EXPECT_EQ((std::vector<std::string>{"user:blocker", "user:indexed.txt", "user:new.txt"}), ListKeys("user:", true));

  // Files deleted behind the index's back are gone for reads, whether cached or indexed at start-up.
  ASSERT_EQ(0, remove(sandbox_.UserPath("new.txt").c_str()));
  ASSERT_EQ(0, remove(sandbox_.UserPath("indexed.txt").c_str()));
  EXPECT_FALSE(FileExists("user:new.txt"));
  EXPECT_FALSE(FileExists("user:indexed.txt"));
  EXPECT_EQ(kMissing, Read("user:indexed.txt"));
  // Listed after both deleted names were looked up, so it shows the state those lookups leave
  // behind.
  EXPECT_EQ((std::vector<std::string>{"user:blocker"}), ListKeys("user:", true));

  // A write open that fails leaves no name behind.
  EXPECT_FALSE(Write("user:blocker/x.txt", "x"));
  // blocker is a plain file, so no folder can be made at its path and the open fails. Neither the
  // listing nor the lookup may then know the name.
  EXPECT_TRUE(ListKeys("user:blocker/", true).empty());
  EXPECT_FALSE(FileExists("user:blocker/x.txt"));
}

TEST_F(FileIndex, WriteOpenCreatesMissingFolders) {
  InitFileSystem();
  ASSERT_TRUE(Write("user:a/b/c.txt", "deep"));
  // Read straight from the disk, not through the file layer, so a wrong location cannot be hidden
  // by the same mapping on the way back.
  EXPECT_EQ("deep", ReadTestFile(sandbox_.UserPath("a/b/c.txt")));
  // Below the data folder, names are lower-case on disk.
  ASSERT_TRUE(Write("User:Saves/Slot1.DAT", "slot"));
  EXPECT_EQ("slot", ReadTestFile(sandbox_.UserPath("saves/slot1.dat")));
  EXPECT_EQ("slot", Read("user:SAVES/slot1.dat"));
  ASSERT_TRUE(Write("desktop:shot.txt", "shot"));
  EXPECT_EQ("shot", ReadTestFile(sandbox_.PathOf("desktop/shot.txt")));
}

TEST_F(FileIndex, PermissionsDecideStrictReads) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes everything";
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("readonly.txt"), "read me"));
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("unreadable.txt"), "no"));
  ASSERT_EQ(0, chmod(sandbox_.UserPath("readonly.txt").c_str(), 0444));
  // Mode 0200 lets the owner write but not read, the reverse of 0444 above.
  ASSERT_EQ(0, chmod(sandbox_.UserPath("unreadable.txt").c_str(), 0200));
  InitFileSystem();
  ClearAssetIndex();  // resolved by prefix, not through the start-up index
  EXPECT_EQ("read me", Read("user:readonly.txt"));
  EXPECT_FALSE(Write("user:readonly.txt", "x"));
  EXPECT_FALSE(FileExists("user:unreadable.txt"));
  // Opening for writing needs no read permission, so this succeeds although FileExists has just
  // denied the file.
  EXPECT_TRUE(Write("user:unreadable.txt", "overwritten"));
}

TEST_F(FileIndex, MemoryBlocksAreReachedOnlyThroughTheirName) {
  // The registered location holds the address of these bytes, so they must outlive the
  // registration; static storage ensures that.
  static const char kBlockBytes[] = "MEMORY";
  InitFileSystem();
  RegisterMemoryFile("Cursor.PNG", kBlockBytes, 6);
  EXPECT_EQ("MEMORY", Read("cursor.png"));
  const TString location = ResolvePath("cursor.png", true);
  // A block's location is '&', its address in decimal, a comma and its length, here 6.
  ASSERT_EQ("&" + std::to_string(reinterpret_cast<uintptr_t>(kBlockBytes)) + ",6", location.CStr());

  // A disk file whose name looks like the block's location is still a disk file.
  TScopedWorkingDirectory workingDirectory(sandbox_.Path());
  ASSERT_TRUE(WriteTestFile(sandbox_.PathOf(location.CStr()), "DISK"));
  EXPECT_EQ("DISK", Read(TString("::") + location));
  // Without "::" the location text is an ordinary virtual name that the index does not hold, so it
  // reaches neither the block nor the disk file.
  EXPECT_EQ(kMissing, Read(location));

  // Registering a null block withdraws the name, here spelled in another case than before.
  RegisterMemoryFile("CURSOR.png", nullptr, 0);
  EXPECT_EQ(kMissing, Read("cursor.png"));
}

TEST_F(FileIndex, LinkBackUpTheTreeEndsTheWalk) {
  ASSERT_TRUE(WriteAssets({{"ui/a.png", "a"}}));
  // ui/up leads back to assets, so following it without a check would give ui/up/ui/a.png and so
  // on without end. The listing must hold a single key.
  ASSERT_EQ(0, symlink("..", sandbox_.AssetsPath("ui/up").c_str()));
  InitFileSystem();
  EXPECT_EQ("a", Read("ui/a.png"));
  EXPECT_EQ((std::vector<std::string>{"ui/a.png"}), ListKeys("", true));
}

TEST_F(FileIndex, RealPathsAreTakenFromTheWorkingDirectory) {
  ASSERT_TRUE(WriteTestFile(sandbox_.AssetsPath("settings.xml"), "<settings/>"));
  InitFileSystem();
  // Makes the sandbox root the starting point for relative "::" names, so assets/settings.xml
  // leads to the file written above.
  TScopedWorkingDirectory workingDirectory(sandbox_.Path());
  EXPECT_EQ("<settings/>", Read("::assets/settings.xml"));
  EXPECT_EQ("<settings/>", Read("::assets\\settings.xml"));
  EXPECT_EQ(kMissing, Read("::assets/Settings.xml"));
  EXPECT_TRUE(ListKeys("::", true).empty());  // never cached
}

TEST_F(FileIndex, HostedGameIndexesOnlyItsAssets) {
  ASSERT_TRUE(WriteAssets({{"a.txt", "a"}}));
  ASSERT_TRUE(WriteTestFile(sandbox_.UserPath("u.txt"), "u"));
  SetSetting("activex", "1");
  InitFileSystem();
  // Cleared once the index is built: the setting acts during InitFileSystem, and the listing below
  // still lacks user:u.txt without it.
  SetSetting("activex", "");
  EXPECT_EQ((std::vector<std::string>{"a.txt"}), ListKeys("", true));
  EXPECT_EQ("u", Read("user:u.txt"));  // still reachable by its prefix
}

TEST_F(FileIndex, UnsetDataFolderResolvesNowhere) {
  // The first and last roots are left empty, which leaves user: and desktop: without a folder,
  // while common: keeps its own and stays writable.
  SetVirtualFolderRoots("", sandbox_.PathOf("common").c_str(), "");
  InitFileSystem();
  EXPECT_FALSE(Write("user:stray.txt", "x"));
  EXPECT_FALSE(Write("desktop:stray.txt", "x"));
  EXPECT_EQ("", ResolvePath("user:stray.txt", false));
  EXPECT_TRUE(Write("common:fine.txt", "x"));
}

}  // namespace
}  // namespace TS50
