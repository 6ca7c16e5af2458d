/*
 * Decodes an XWD screen dump into rows of 0xRRGGBB pixels. ReadXwdScreen loads the whole file,
 * turns the header into host-order numbers, then checks the format and the sizes against the
 * file's length. Only after the last check does it write to the screen, so a refused file leaves
 * the caller's screen as it was.
 */
#include "tests/support/x_screen_reader.h"

#include <array>
#include <bit>

#include "tests/support/file_tree.h"

namespace TS50 {
namespace {

// The header's fields, each a 32-bit big-endian number, in the file's order.
enum TXwdField : int {
  kHeaderSize,
  kFileVersion,
  kPixmapFormat,
  kPixmapDepth,
  kPixmapWidth,
  kPixmapHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitmapBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColormapEntries,
  kColourCount,
  // Set by hand: the header is read as 25 numbers (100 bytes), though only the first 20 have names
  // here.
  kXwdFieldCount = 25,
};
constexpr uint32_t kXwdVersion = 7;
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColor = 4;
constexpr uint32_t kDirectColor = 5;
constexpr size_t kColourEntryBytes = 12;

uint32_t BigEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The 8-bit channel a mask selects in the pixel (masks of up to 8 bits, as 24-bit screens have).
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  // The mask's trailing zeros are the channel's position: pixel 0x123456 with mask 0xFF00 gives
  // 0x3400 >> 8 = 0x34.
  const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // Narrow channels move up to the top of the byte, so a full 5-bit 31 becomes 248, not 255.
  return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
}

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

bool ReadXwdScreen(const std::string& path, TXScreen* screen, std::string* error) {
  const std::string bytes = ReadTestFile(path);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < kXwdFieldCount * 4) return Fail(error, "no XWD header in " + path);
  std::array<uint32_t, kXwdFieldCount> header{};
  for (int i = 0; i < kXwdFieldCount; ++i) header[i] = BigEndian32(data + 4 * i);
  if (header[kFileVersion] != kXwdVersion || header[kPixmapFormat] != kZPixmap) {
    return Fail(error, "not a version-7 Z-pixmap XWD file: " + path);
  }
  if (header[kBitsPerPixel] != 32 ||
      (header[kVisualClass] != kTrueColor && header[kVisualClass] != kDirectColor)) {
    return Fail(error, "not a 32-bit true-colour picture: " + path);
  }
  const uint64_t width = header[kPixmapWidth];
  const uint64_t height = header[kPixmapHeight];
  const uint64_t pitch = header[kBytesPerLine];
  // Pixels follow the header, whose length the file itself states, and the colour table. The sum
  // is 64-bit so that large header values cannot wrap it past the size check below.
  const uint64_t start = uint64_t{header[kHeaderSize]} + uint64_t{header[kColourCount]} * kColourEntryBytes;
  // Rows may be padded (pitch above width * 4) but not shorter than their pixels. The limit of
  // 32768 a side keeps width * height within 2^30.
  if (width == 0 || height == 0 || width > 1 << 15 || height > 1 << 15 || pitch < width * 4 ||
      start + pitch * height > bytes.size()) {
    return Fail(error, "the picture does not fit its file: " + path);
  }
  const bool mostSignificantFirst = header[kByteOrder] != 0;
  screen->width = static_cast<int>(width);
  screen->height = static_cast<int>(height);
  screen->rgb.resize(width * height);
  for (uint64_t y = 0; y < height; ++y) {
    const unsigned char* row = data + start + y * pitch;
    for (uint64_t x = 0; x < width; ++x) {
      const unsigned char* p = row + 4 * x;
      // Least significant first, the bytes 56 34 12 00 make 0x00123456; the masks then apply alike
      // to both orders.
      const uint32_t pixel = mostSignificantFirst ? BigEndian32(p)
                                                  : static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                                                        static_cast<uint32_t>(p[1]) << 8 | p[0];
      screen->rgb[y * width + x] = Channel(pixel, header[kRedMask]) << 16 | Channel(pixel, header[kGreenMask]) << 8 |
                                   Channel(pixel, header[kBlueMask]);
    }
  }
  return true;
}

std::string XvfbScreenFile(const std::string& folder) { return folder + "/Xvfb_screen0"; }

}  // namespace TS50
