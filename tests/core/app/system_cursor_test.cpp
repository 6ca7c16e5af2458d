// The built-in system cursor picture.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "core/app/system_cursor.h"
#include "core/base/file_index.h"
#include "core/base/file_read.h"
#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// A failed read marks the test as failed but still returns whatever was read, because the fatal
// ASSERT macros cannot be used in a function that returns a value.
std::string ReadCursorFile() {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(kSystemCursorName, &bytes, kMaxWholeFileBytes));
  return bytes;
}

TEST(SystemCursorTest, IsAnInterlacedIndexedArrowOf32By32) {
  TFileSystemSandbox files;
  InitFileSystem();
  EnsureSystemCursorImage();
  const std::string bytes = ReadCursorFile();

  // libpng expects the structure zeroed, with only the version set, before it reads the header.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
  EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
  // The interlace method is byte 28 of the header chunk: 1 is Adam7.
  EXPECT_EQ(bytes[28], 1);
  // The output format is chosen between the begin and finish calls, since the buffer size follows
  // from it: 32 * 32 * 4 = 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  const auto pixel = [&rgba](int x, int y) {
    const png_byte* p = &rgba[(y * 32 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 255}));        // the tip, the hot spot
  EXPECT_EQ(pixel(1, 5), (std::vector<int>{255, 255, 255, 255}));  // inside
  EXPECT_EQ(pixel(20, 5)[3], 0);                                   // beside the arrow
  EXPECT_EQ(pixel(31, 31)[3], 0);
}

TEST(SystemCursorTest, AFileOfThatNameWins) {
  TFileSystemSandbox files;
  // The file is written before InitFileSystem, so the name is already taken when
  // EnsureSystemCursorImage runs, and its contents must survive that call.
  WriteFileTree(files.AssetsPath(""), {{kSystemCursorName, "own cursor"}});
  InitFileSystem();
  EnsureSystemCursorImage();
  EXPECT_EQ(ReadCursorFile(), "own cursor");
}

}  // namespace
}  // namespace TS50
