// Decoding PNG, JPEG and JPEG-2000 files into pixel buffers, and writing PNG and JPEG files from
// pixels. File names are virtual names of the file layer. Every call keeps its library state to
// itself, so decoding on the loader thread and saving on the main thread may overlap.
//
// Loaders return false, with the buffer empty, when the file cannot be opened or decoded; the
// reason is logged.
#pragma once

#include <cstdint>

#include "core/base/string.h"
#include "core/render/pixel_buffer.h"

namespace TS50 {

// Palette and bit depths below 8 are expanded, 16-bit samples stripped to 8 bits, grey turned into
// grey RGB; images without alpha get alpha 255. A gAMA chunk is corrected to a screen gamma of 2.2.
// hasTransparency: the decoded pixels carry an alpha channel (an alpha colour type, or a tRNS chunk).
bool LoadPng(const TString& fileName, TPixelBuffer* pixels, bool* hasTransparency);

// Pixels with alpha 255; grey images give B = G = R. A file that ends early is completed by the
// decoder (the library's warning is logged).
bool LoadJpeg(const TString& fileName, TPixelBuffer* pixels);

// JP2 files and raw codestreams. Colour components are taken in index order (grey: one, colour:
// red, green, blue), the alpha component by its flag (else the one after the colour components).
// Subsampled components are spread over the whole image; samples of any precision and sign are
// scaled to 8 bits. hasAlpha: an alpha component was decoded.
bool LoadJpeg2000(const TString& fileName, TPixelBuffer* pixels, bool* hasAlpha);

// An 8-bit RGBA PNG of width x height pixels; row i starts at pixels + i * rowBytes bytes.
bool SavePng(const TString& fileName, const uint32_t* pixels, int width, int height, int rowBytes);

// A baseline JPEG at (int)(quality * 100); alpha is dropped. quality is 0 to 1.
bool SaveJpeg(const TString& fileName, float quality, int width, int height, int rowBytes, const uint32_t* pixels);

}  // namespace TS50
