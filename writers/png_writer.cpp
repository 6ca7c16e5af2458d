/*
 * Turns pixel samples held in memory into a complete PNG byte string through libpng. EncodeRgbaPng
 * repacks ARGB integers into a TPngImage and hands it to EncodePng, which creates the libpng
 * structs and calls WritePngInto. There the write callback appends libpng's output to one string,
 * and a false return becomes an exception.
 */
#include "writers/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace TS50 {
namespace {

void AppendPngBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

struct TPngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on return and on throw alike, so a failure after only the first struct was created still
  // frees it.
  ~TPngWriter() { png_destroy_write_struct(&png, &info); }
};

// The encoding under libpng's jump target; nothing with a destructor lives in this frame.
bool WritePngInto(TPngWriter& writer, const TPngImage& image, std::string& bytes, std::vector<png_bytep>& rows) {
  png_structp png = writer.png;
  png_infop info = writer.info;
  // A libpng error jumps back here with a nonzero value, so this must come before the calls below.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &bytes, AppendPngBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
               image.bitDepth, image.colorType, image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // A trailing partial entry is dropped: 7 bytes give 2 colours.
  for (size_t i = 0; i + 2 < image.palette.size(); i += 3)
    palette.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!image.paletteAlpha.empty()) {
    png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
  }
  if (image.colourKey) {
    // libpng reads gray for grey images and the other three for RGB, so the first value fills both
    // gray and red.
    png_color_16 key{};
    key.gray = (*image.colourKey)[0];
    key.red = (*image.colourKey)[0];
    key.green = (*image.colourKey)[1];
    key.blue = (*image.colourKey)[2];
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (image.gamma) png_set_gAMA(png, info, *image.gamma);
  if (image.compressionLevel >= 0) png_set_compression_level(png, image.compressionLevel);
  // Writes the header chunks, so the settings above must already be in place.
  png_write_info(png, info);
  // For 2 by 2 RGBA at 8 bits, 16 bytes give 8 per row, with rows starting at 0 and 8.
  const size_t rowBytes = image.rows.size() / static_cast<size_t>(image.height);
  for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.rows.data() + y * rowBytes);
  // Takes all row pointers at once because Adam7 goes over the image in several passes.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string EncodePng(const TPngImage& image) {
  TPngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  writer.info = writer.png ? png_create_info_struct(writer.png) : nullptr;
  // The height test also protects the vector size below and the division in WritePngInto.
  if (!writer.info || image.height <= 0) throw std::runtime_error("EncodePng: bad image");
  std::string bytes;
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  if (!WritePngInto(writer, image, bytes, rows)) throw std::runtime_error("EncodePng: libpng refused the image");
  return bytes;
}

std::string EncodeRgbaPng(int width, int height, const std::vector<uint32_t>& argb, int compressionLevel) {
  TPngImage image;
  image.width = width;
  image.height = height;
  image.compressionLevel = compressionLevel;
  for (uint32_t pixel : argb) {
    // PNG stores alpha last: 0x80FF4020 becomes FF 40 20 80.
    image.rows.insert(image.rows.end(), {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                         static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 24)});
  }
  return EncodePng(image);
}

}  // namespace TS50
