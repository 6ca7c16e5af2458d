// PNG encoding into a std::vector<unsigned char>, for the build-time tools that embed PNG images in
// generated sources.
#pragma once

#include <png.h>

#include <vector>

inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}

// Encodes height rows of pixels, rowBytes apart, at the highest compression. describe(png, info) sets
// the header (and palette) before it is written; transform(png) sets what applies to the rows after.
template <class Describe, class Transform>
bool EncodePng(std::vector<png_byte>& pixels, int height, size_t rowBytes, std::vector<unsigned char>* out,
               Describe describe, Transform transform) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
  describe(png, info);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  transform(png);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = &pixels[y * rowBytes];
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
