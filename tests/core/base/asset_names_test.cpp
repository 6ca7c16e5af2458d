/*
 * Checks the text rules of asset names, which consist of a file, an optional child in angle
 * brackets and options after a '?'. Changing options rewrites them in one sorted order, so names
 * that differ only in option order become equal. Splitting, stripping and extension look-up work
 * on the text alone, with no file access.
 */
#include "core/base/asset_names.h"

#include <gtest/gtest.h>

namespace TS50 {
namespace {

TEST(AssetNames, OptionChangesGiveTheCanonicalOrder) {
  struct TCase {
    const char* name;
    const char* options;
    bool add;
    const char* expected;
  };
  // Options are gathered into a sorted set and written back, so duplicates vanish: "a.png?slow"
  // plus "noqueue,slow" gives "a.png?noqueue,slow". Adding nothing still sorts and tidies the
  // name, and when no option is left the '?' goes too.
  const TCase cases[] = {
      {"x.png?b,a", "", true, "x.png?a,b"},
      {"a.png?slow", "noqueue,slow", true, "a.png?noqueue,slow"},
      {"a.png", "slow", true, "a.png?slow"},
      {"a.png?x?y", "", true, "a.png?x,y"},  // '?' separates options too
      {"a.png?slow,,", "", true, "a.png?slow"},  // empty parts are no options
      {"a.png?", "", true, "a.png"},
      {"a.png?noqueue,slow", "slow", false, "a.png?noqueue"},
      {"a.png?slow", "slow", false, "a.png"},
      {"a.png?slow", "fast", false, "a.png?slow"},
      {"s.p3d<door>?b,a", "", true, "s.p3d<door>?a,b"},
  };
  for (const TCase& c : cases) {
    const TString result = c.add ? AddAssetOptions(c.name, c.options) : RemoveAssetOptions(c.name, c.options);
    EXPECT_STREQ(result.CStr(), c.expected) << c.name << (c.add ? " + " : " - ") << c.options;
  }
}

TEST(AssetNames, JoinAndParse) {
  EXPECT_STREQ(JoinAssetOptions({}).CStr(), "");
  EXPECT_STREQ(JoinAssetOptions({"b", "a"}).CStr(), "?a,b");
  // Parsing adds to the set it is given and does not clear it, so "kept" must survive.
  std::set<TString> options{"kept"};
  ParseAssetOptions("a.png?z,group=2?inmemory", options);
  // A value stays part of its option: "group=2" is one entry.
  EXPECT_EQ(options, (std::set<TString>{"group=2", "inmemory", "kept", "z"}));
  EXPECT_STREQ(StripAssetOptions("a.png?z").CStr(), "a.png");
  EXPECT_STREQ(StripAssetOptions("a.png").CStr(), "a.png");
}

TEST(AssetNames, SplitTakesFileChildAndOptionsApart) {
  struct TCase {
    const char* name;
    const char* file;
    const char* child;
    const char* options;
    bool hasChild;
  };
  // A child is recognised only in front of the '?', so "<y>" in the fourth row belongs to the
  // options. A missing '>' is tolerated, and the options keep their leading '?'.
  const TCase cases[] = {
      {"scene.p3d<door>?slow", "scene.p3d", "door", "?slow", true},
      {"scene.p3d<door>", "scene.p3d", "door", "", true},
      {"scene<door", "scene", "door", "", true},
      {"ui/a.png?x<y>", "ui/a.png", "", "?x<y>", false},
      {"ui/a.png", "ui/a.png", "", "", false},
  };
  for (const TCase& c : cases) {
    const TAssetNameParts parts = SplitAssetName(c.name);
    EXPECT_STREQ(parts.file.CStr(), c.file) << c.name;
    EXPECT_STREQ(parts.child.CStr(), c.child) << c.name;
    EXPECT_STREQ(parts.options.CStr(), c.options) << c.name;
    EXPECT_EQ(parts.hasChild, c.hasChild) << c.name;
  }
  // The options move up behind the file name when the child is taken out.
  EXPECT_STREQ(RemoveAssetChild("scene.p3d<door>?slow").CStr(), "scene.p3d?slow");
}

TEST(AssetNames, ExtensionComesFromTheLastPathComponent) {
  EXPECT_STREQ(GetAssetExtension("ui/button.png").CStr(), "png");
  // The dot belongs to a folder, so it must not count. Both kinds of slash end a folder name, and
  // of several dots in a file name the last one decides.
  EXPECT_STREQ(GetAssetExtension("ui.v2/button").CStr(), "");
  EXPECT_STREQ(GetAssetExtension("ui.v2\\button").CStr(), "");
  EXPECT_STREQ(GetAssetExtension("archive.tar.gz").CStr(), "gz");
  EXPECT_STREQ(GetAssetExtension("button").CStr(), "");
}

}  // namespace
}  // namespace TS50
