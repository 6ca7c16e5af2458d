/*
 * Encodes interleaved float samples into a complete Ogg Vorbis stream in memory. Samples go to the
 * encoder in chunks, finished blocks become packets, packets collect in the Ogg stream, and full
 * pages are appended to the result. The three header packets must come before any audio.
 */
#include "writers/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace TS50 {
namespace {

constexpr int kStreamSerial = 1;
// Frames handed to the encoder at a time.
constexpr int kChunkFrames = 1024;

// Copies at once, because the page only points into memory owned by the stream, which later calls
// reuse.
void AppendPage(const ogg_page& page, std::string* out) {
  out->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

std::string EncodeOggVorbis(const std::vector<float>& samples, int channels, int sampleRate, float quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  // The channel check also protects the division below; at this point only info needs clearing.
  if (channels <= 0 || vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
    vorbis_info_clear(&info);
    return std::string();
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kStreamSerial);

  std::string out;
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  // An incomplete last frame is dropped: 5 stereo samples make 2 frames.
  const int frames = static_cast<int>(samples.size() / static_cast<size_t>(channels));
  // 2500 frames go in as 1024, 1024 and 452, then a count of 0 ends the stream. Empty input goes
  // straight to that 0.
  for (int done = 0;;) {
    const int count = std::min(kChunkFrames, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, count);
      for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[static_cast<size_t>(done + i) * channels + c];
      }
    }
    vorbis_analysis_wrote(&dsp, count);  // 0 marks the end of the stream
    // One chunk may complete no block or several, so everything ready is drained before more is
    // written.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(page, &out);
      }
    }
    if (count <= 0) break;
    done += count;
  }
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  // Block and dsp state go before info, which the dsp state still refers to.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace TS50
