// libpng write callbacks that collect the encoded bytes in a std::vector<unsigned char>, for the
// build-time tools that embed PNG images in generated sources.
#pragma once

#include <png.h>

#include <vector>

inline void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}
