// Texture names: options after "?" and the image file behind a name.
#include "core/render/texture_names.h"

#include <gtest/gtest.h>

#include "core/base/file_index.h"
#include "core/render/texture.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Follows a texture name from its text to an image file. ParseTextureName splits the name at "?",
// lifts the mask out of the options and sets a flag for each option it knows. TTexture::FindFile
// completes a name with the extension of a file that exists and keeps the options attached. The
// parser is tested on text alone, while the file lookup needs a tree written to the sandbox and
// indexed first.
TEST(TextureNames, OptionsAreFoundAsSubstrings) {
  // The mask is cut out of the option text together with its comma, so "?a,mask=m.png,z" leaves
  // "?a,z". When it was the only option, the "?" goes too.
  const struct {
    const char* name;
    const char* fileName;
    const char* optionText;
    const char* maskName;
    bool slow, noRotate, noAlpha, alpha, mipmap, noQueue;
  } cases[] = {
      {"x.png", "x.png", "", "", false, false, false, false, false, false},
      {"x.png?mask=m.png,noqueue", "x.png", "?noqueue", "m.png", false, false, false, false, false, true},
      {"x.png?alpha,mask=m.png", "x.png", "?alpha", "m.png", false, false, false, true, false, false},
      {"x.png?mask=m.png", "x.png", "", "m.png", false, false, false, false, false, false},
      {"x.png?a,mask=m.png,z", "x.png", "?a,z", "m.png", false, false, false, false, false, false},
      // The mask's own name is no option: "slowmask" does not make the texture slow.
      {"x.png?mask=slowmask.png", "x.png", "", "slowmask.png", false, false, false, false, false, false},
      {"x.png?noalpha", "x.png", "?noalpha", "", false, false, true, false, false, false},
      {"x.png?mipmap,norotate,slow", "x.png", "?mipmap,norotate,slow", "", true, true, false, false, true, false},
      {"x.png?simple", "x.png", "?simple", "", true, false, false, false, false, false},
      {"x.png?keepsurface,proxyload", "x.png", "?keepsurface,proxyload", "", false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTextureNameOptions options = ParseTextureName(c.name);
    EXPECT_EQ(options.fileName, c.fileName);
    EXPECT_EQ(options.optionText, c.optionText);
    EXPECT_EQ(options.maskName, c.maskName);
    // "simple" sets this flag as well as "slow" does.
    EXPECT_EQ(options.slow, c.slow);
    EXPECT_EQ(options.noRotate, c.noRotate);
    EXPECT_EQ(options.noAlpha, c.noAlpha);
    // "noalpha" contains "alpha" as a substring but must not set this flag too.
    EXPECT_EQ(options.alpha, c.alpha);
    EXPECT_EQ(options.mipmap, c.mipmap);
    EXPECT_EQ(options.noQueue, c.noQueue);
  }
}

TEST(TextureNames, FindFileProbesExtensionsInOrderAndTestsThemExactly) {
  TLogCapture log;
  TFileSystemSandbox files;
  // Pairs of files share a base name to show which extension wins: jpg before png, png before jp2,
  // and pvr before png.
  ASSERT_TRUE(WriteFileTree(files.AssetsPath(""), {{"x.jpg", "j"},
                                                   {"x.png", "p"},
                                                   {"y.png", "p"},
                                                   {"y.jp2", "j"},
                                                   {"z.jp2", "j"},
                                                   {"w.pvr", "p"},
                                                   {"w.png", "p"},
                                                   {"upper.PNG", "p"},
                                                   {"notes.txt", "t"}}));
  InitFileSystem();
  // A name that already has an extension is not probed, so "x.png" is found although "x" alone
  // gives the jpg. An empty result means nothing usable was found, as for notes.txt, which exists
  // but is no image type.
  const struct {
    const char* name;
    const char* found;
  } cases[] = {
      {"x", "x.jpg"},
      {"y", "y.png"},
      {"z?slow", "z.jp2?slow"},
      {"w", "w.pvr"},
      {"x.png?noqueue", "x.png?noqueue"},
      {"upper.PNG", ""},  // it exists, but the extension test is case-sensitive
      {"notes.txt", ""},
      {"missing", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TTexture::FindFile(c.name), c.found) << c.name;
}

}  // namespace
}  // namespace TS50
