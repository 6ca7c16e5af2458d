#include "tests/support/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace TS50 {
namespace {

void AppendPage(const ogg_page& page, std::string* out) {
  out->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

}  // namespace

std::string MakeOggTone(float seconds, int sampleRate, int channels, float frequency) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, sampleRate, 0.4f) != 0) {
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
  ogg_stream_init(&stream, 1);

  std::string out;
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  const int frames = static_cast<int>(seconds * static_cast<float>(sampleRate));
  constexpr int kChunk = 1024;
  for (int done = 0;; ) {
    const int count = std::min(kChunk, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, count);
      for (int i = 0; i < count; ++i) {
        const float value = 0.5f * std::sin(2.0f * 3.14159265f * frequency * static_cast<float>(done + i) /
                                            static_cast<float>(sampleRate));
        for (int c = 0; c < channels; ++c) buffer[c][i] = value;
      }
    }
    vorbis_analysis_wrote(&dsp, count);  // 0 marks the end of the stream
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(page, &out);
      }
    }
    if (count == 0) break;
    done += count;
  }
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, &out);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

std::string DamageMiddlePage(std::string ogg) {
  constexpr size_t kHeaderBytes = 27;  // up to the segment count, which the segment table follows
  struct TPage {
    size_t body;
    size_t end;
  };
  std::vector<TPage> pages;
  for (size_t at = 0; at + kHeaderBytes <= ogg.size();) {
    const size_t segments = static_cast<uint8_t>(ogg[at + kHeaderBytes - 1]);
    const size_t body = at + kHeaderBytes + segments;
    if (body > ogg.size()) break;
    size_t length = 0;
    for (size_t i = 0; i < segments; ++i) length += static_cast<uint8_t>(ogg[at + kHeaderBytes + i]);
    pages.push_back({body, std::min(body + length, ogg.size())});
    at = body + length;
  }
  if (pages.size() < 5) return ogg;
  const TPage& middle = pages[pages.size() / 2];
  for (size_t i = middle.body; i < middle.end; ++i) ogg[i] = static_cast<char>(~ogg[i]);
  return ogg;
}

}  // namespace TS50
