/*
 * Encodes test images wholly in memory. The JPEG path hands rows to libjpeg, which writes into a
 * buffer it allocates itself. The JPEG 2000 path builds an OpenJPEG image from the fixture's
 * components, and the codec writes it through three callbacks that share one TMemoryOutput. A
 * failed image creation, a wrong sample count or a refused encode there throws through Fail.
 */
#include "tests/support/image_writer.h"

#include <cstdio>  // before jpeglib.h, which uses FILE and size_t without including them
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>

namespace TS50 {
namespace {

// Fixtures are made before a test runs its code; a failure here is a broken test.
[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

}  // namespace

std::string EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place first, since jpeg_create_compress already reports
  // problems through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Null and zero tell jpeg_mem_dest to allocate the buffer; both variables hold their final
  // values only after jpeg_finish_compress.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so they come after it, and the quality comes after the
  // defaults, which would otherwise replace its tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are packed, so row 2 of a 4-pixel-wide RGB image starts at sample 2 * 4 * 3 = 24. The
    // cast is there because libjpeg's row type is not const.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    // This call advances next_scanline, which is what ends the loop.
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The buffer belongs to the caller and outlives jpeg_destroy_compress, so it is copied and then
  // freed here.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  free(buffer);
  return bytes;
}

namespace {

// The JP2 writer goes back to patch box lengths; writes after a seek overwrite in place.
struct TMemoryOutput {
  std::string bytes;
  size_t position = 0;
};

// Grows the string only when the write passes its end: with 100 bytes and position 20, writing 4
// bytes keeps the size at 100 and moves the position to 24.
OPJ_SIZE_T WriteOutput(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* output = static_cast<TMemoryOutput*>(user);
  if (output->position + count > output->bytes.size()) output->bytes.resize(output->position + count);
  std::memcpy(output->bytes.data() + output->position, buffer, count);
  output->position += count;
  return count;
}

// Skipping past the end fills the gap with zero bytes, so the string covers every position up to
// the current one.
OPJ_OFF_T SkipOutput(OPJ_OFF_T count, void* user) {
  auto* output = static_cast<TMemoryOutput*>(user);
  output->position += static_cast<size_t>(count);
  if (output->position > output->bytes.size()) output->bytes.resize(output->position);
  return count;
}

// Moves the position only; a later write or skip resizes the string if it has to.
OPJ_BOOL SeekOutput(OPJ_OFF_T offset, void* user) {
  static_cast<TMemoryOutput*>(user)->position = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

}  // namespace

std::string EncodeJpeg2000(const TJpeg2000Fixture& fixture) {
  const int count = static_cast<int>(fixture.components.size());
  std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TJpeg2000Component& component = fixture.components[i];
    opj_image_cmptparm_t& p = parameters[i];
    p = {};
    p.dx = static_cast<OPJ_UINT32>(component.dx);
    p.dy = static_cast<OPJ_UINT32>(component.dy);
    // Rounds up, so a width of 5 with dx 2 gives (5 + 2 - 1) / 2 = 3 samples per row.
    p.w = static_cast<OPJ_UINT32>((fixture.width + component.dx - 1) / component.dx);
    p.h = static_cast<OPJ_UINT32>((fixture.height + component.dy - 1) / component.dy);
    p.prec = static_cast<OPJ_UINT32>(component.precision);
    p.sgnd = component.isSigned ? 1 : 0;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(count), parameters.data(),
                                        fixture.grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!image) Fail("EncodeJpeg2000: no image");
  // opj_image_create sets up the components but not the image's extent, which the encoder needs as
  // well.
  image->x1 = static_cast<OPJ_UINT32>(fixture.width);
  image->y1 = static_cast<OPJ_UINT32>(fixture.height);
  for (int i = 0; i < count; ++i) {
    const TJpeg2000Component& component = fixture.components[i];
    image->comps[i].alpha = component.alpha ? 1 : 0;
    const size_t samples = static_cast<size_t>(image->comps[i].w) * image->comps[i].h;
    // Checked before the copy, which reads as many samples as the component's own size calls for.
    if (component.samples.size() != samples) Fail("EncodeJpeg2000: wrong sample count");
    std::memcpy(image->comps[i].data, component.samples.data(), samples * sizeof(OPJ_INT32));
  }

  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_numlayers = 1;
  settings.tcp_rates[0] = 0;  // lossless
  settings.cp_disto_alloc = 1;
  settings.numresolution = 1;  // tiny images cannot be split further
  opj_codec_t* codec = opj_create_compress(fixture.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  TMemoryOutput output;
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  // The null free function leaves output to this function, which still reads it after the stream
  // is destroyed.
  opj_stream_set_user_data(stream, &output, nullptr);
  opj_stream_set_write_function(stream, WriteOutput);
  opj_stream_set_skip_function(stream, SkipOutput);
  opj_stream_set_seek_function(stream, SeekOutput);
  // The steps depend on this order, and the first refusal skips the rest. The outcome is kept so
  // that stream, codec and image are released before Fail throws.
  const bool encoded = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream) &&
                       opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!encoded) Fail("EncodeJpeg2000: OpenJPEG refused the fixture");
  return output.bytes;
}

}  // namespace TS50
