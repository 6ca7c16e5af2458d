// Layout files: the items read from their XML, and what a missing or odd file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/file_index.h"
#include "game/layout_file.h"
#include "sys/os/clock.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// name:x,y,opacity for each item.
std::vector<std::string> Describe(const std::vector<LayoutItem>& items) {
  std::vector<std::string> texts;
  for (const LayoutItem& item : items)
    texts.push_back(std::string(item.name.CStr()) + ":" + std::to_string(item.x) + "," + std::to_string(item.y) +
                    "," + std::to_string(item.opacity));
  return texts;
}

std::vector<std::string> Read(const std::string& text) {
  return Describe(ReadLayoutText(text.data(), text.size(), "test.xml"));
}

std::string Layout(const std::string& items) { return "<layout><items>" + items + "</items></layout>"; }

TEST(LayoutFileTest, ItemsInDocumentOrderWhateverTheirTag) {
  struct TCase {
    std::string text;
    std::vector<std::string> items;
  };
  const TCase cases[] = {
      {Layout("<item name='key' x='10' y='20'/><thing name='chest' x='-5' y='7' opacity='50'/>"),
       {"key:10,20,255", "chest:-5,7,127"}},
      {Layout("<i name='a' opacity='0'/><i name='b' opacity='33.3'/><i name='c' opacity=''/><i name='d' "
              "opacity='100'/><i name='e' opacity='150'/><i name='f' opacity='-10'/><i name='g' opacity='x'/>"),
       {"a:0,0,0", "b:0,0,84", "c:0,0,255", "d:0,0,255", "e:0,0,382", "f:0,0,-25", "g:0,0,0"}},
      // Integers as an integer query reads them: what follows the digits is ignored, none leave 0, and
      // numbers beyond the int range stop at its ends.
      {Layout("<i x=' 12px' y='3.9'/><i x='abc' y='+4'/><i x='99999999999' y='-99999999999'/>"),
       {":12,3,255", ":0,4,255", ":2147483647,-2147483648,255"}},
      {Layout("<i name='big' opacity='1e300'/><i name='nan' opacity='nan'/>"), {"big:0,0,2147483647", "nan:0,0,0"}},
      // Text between the items is stepped over; before the first it ends the list.
      {Layout("<i name='a'/>text<!-- note --><i name='b'/>"), {"a:0,0,255", "b:0,0,255"}},
      {Layout("<!-- the items --><i name='a'/>"), {}},
      {Layout("text<i name='a'/>"), {}},
      {Layout(""), {}},
      {"<?xml version='1.0'?><!-- scene --><layout><other/><items><i name='a'/></items></layout>", {"a:0,0,255"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text), c.items);
  }
}

TEST(LayoutFileTest, FilesWithoutTheirElementsOrTextGiveNoItemsAndSaySo) {
  TLogCapture log;
  TManualClockScope clock;
  const std::string cases[] = {"<items><i name='a'/></items>", "<layout><i name='a'/></layout>", "<layout>",
                               "not xml", ""};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Read(text).empty());
    clock.Advance(kDebugLogRepeatMs + 1);  // so that two cases saying the same are not one burst
  }
  int mentions = 0;
  for (const std::string& line : log.Texts()) mentions += line.find("ReadLayoutFile: test.xml") != std::string::npos;
  EXPECT_EQ(mentions, 5);
}

TEST(LayoutFileTest, FilesAreReadThroughTheFileLayer) {
  TLogCapture log;
  TFileSystemSandbox files;
  ASSERT_TRUE(WriteFileTree(files.AssetsPath(""), {{"layouts/room.xml", Layout("<i name='lamp' x='1' y='2'/>")}}));
  InitFileSystem();
  EXPECT_EQ(Describe(ReadLayoutFile("layouts/room.xml")), (std::vector<std::string>{"lamp:1,2,255"}));
  EXPECT_TRUE(ReadLayoutFile("layouts/none.xml").empty());
  EXPECT_TRUE(log.Mentions("ReadLayoutFile: layouts/none.xml is missing or unreadable"));
}

// The sample game's rooms: their items, in drawing order, all on the play field.
TEST(LayoutFileTest, TheSampleRoomsHoldTheGamesItems) {
  const struct {
    const char* file;
    std::vector<std::string> names;
  } rooms[] = {
      {"workshop.xml",
       {"background", "sky", "window_frame", "note", "door", "lever", "safe", "safe_open", "safe_dial", "key", "gem",
        "gem_glow", "to_vault", "inventory_bar"}},
      {"vault.xml", {"vault_background", "inventory_bar", "chest", "coin", "to_workshop"}},
  };
  for (const auto& room : rooms) {
    SCOPED_TRACE(room.file);
    const std::string text = ReadTestFile(std::string(SDK_SOURCE_DIR) + "/assets/layouts/" + room.file);
    std::vector<std::string> names;
    for (const LayoutItem& item : ReadLayoutText(text.data(), text.size(), room.file)) {
      names.push_back(item.name.CStr());
      EXPECT_GE(item.x, 0);
      EXPECT_LT(item.x, 1024);
      EXPECT_GE(item.y, 0);
      EXPECT_LT(item.y, 768);
      EXPECT_EQ(item.opacity, 255) << item.name.CStr();
    }
    EXPECT_EQ(names, room.names);
  }
}

}  // namespace
}  // namespace TS50
