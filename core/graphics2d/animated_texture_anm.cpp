// The chunked ".anm" animation file: 32-bit little-endian integers and floats, strings as a byte
// count and that many bytes. Every count and length is checked against the bytes left, so a cut or
// hostile file fails the read without reading past its end.
#include <cstdint>
#include <cstring>

#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/animation.h"

namespace TS50 {

namespace {

class TAnmReader {
 public:
  TAnmReader(const char* bytes, size_t count) : at_(bytes), left_(count) {}

  size_t Left() const { return left_; }

  bool Tag(const char (&tag)[5]) {
    if (left_ < 4 || std::memcmp(at_, tag, 4) != 0) return false;
    Skip(4);
    return true;
  }
  bool Int(int32_t* value) {
    uint32_t bits = 0;
    if (!Bits(&bits)) return false;
    *value = static_cast<int32_t>(bits);
    return true;
  }
  bool Float(float* value) {
    uint32_t bits = 0;
    if (!Bits(&bits)) return false;
    std::memcpy(value, &bits, sizeof bits);
    return true;
  }
  bool String(TString* value) {
    int32_t length = 0;
    if (!Int(&length)) return false;
    if (length <= 0) {
      *value = TString();
      return true;
    }
    if (static_cast<size_t>(length) > left_) return false;
    *value = TString(at_, length);
    Skip(static_cast<size_t>(length));
    return true;
  }
  // A count of records of at least minBytes each, which must fit in what is left.
  bool Count(int32_t* count, size_t minBytes) {
    if (!Int(count)) return false;
    return *count <= 0 || static_cast<size_t>(*count) <= left_ / minBytes;
  }

 private:
  bool Bits(uint32_t* value) {
    if (left_ < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(at_);
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    Skip(4);
    return true;
  }
  void Skip(size_t n) {
    at_ += n;
    left_ -= n;
  }

  const char* at_;
  size_t left_;
};

// The smallest frame record: six ints, the transform, an empty name and no anchors; version 2 adds alpha.
constexpr size_t kMinFrameBytes = 6 * 4 + 6 * 4 + 4 + 4;
constexpr size_t kMinAnchorBytes = 4 + 4 + 4;

bool ReadFrame(TAnmReader& in, int version, TAnimFrame* frame) {
  int32_t anchorCount = 0;
  if (!in.Int(&frame->regx) || !in.Int(&frame->regy) || !in.Int(&frame->x) || !in.Int(&frame->y) ||
      !in.Int(&frame->w) || !in.Int(&frame->h) || !frame->HasValidGeometry())
    return false;
  if (version > 1 && !in.Float(&frame->alpha)) return false;
  for (float& value : frame->transform)
    if (!in.Float(&value)) return false;
  if (!in.String(&frame->name) || !in.Count(&anchorCount, kMinAnchorBytes)) return false;
  for (int32_t i = 0; i < anchorCount; ++i) {
    TAnimAnchor anchor;
    if (!in.Int(&anchor.x) || !in.Int(&anchor.y) || !in.String(&anchor.name)) return false;
    frame->anchors.push_back(std::move(anchor));
  }
  return true;
}

}  // namespace

bool TAnimatedTexture::ReadAnmBytes(const char* bytes, size_t count) {
  TAnmReader in(bytes, count);
  TAnimatedTextureData& data = *data_;
  data.timelines.clear();
  int32_t ignored = 0;
  int32_t version = 0;
  if (!in.Tag("ANIM") || !in.Int(&ignored) || !in.Int(&version) || !in.String(&data.nameText) ||
      !in.String(&data.sourceText))
    return false;
  if (!in.Tag("IMGN") || !in.Int(&data.sheetRegX) || !in.Int(&data.sheetRegY) || !in.Int(&data.sheetWidth) ||
      !in.Int(&data.sheetHeight))
    return false;
  if (version == 1) {
    float unused = 0.0f;
    for (int i = 0; i < 4; ++i)
      if (!in.Float(&unused)) return false;
  }
  if (!in.String(&data.image) || !in.String(&data.mask) || !in.Tag("FRMS")) return false;

  ClearFrames();
  int32_t frameCount = 0;
  const size_t minFrameBytes = kMinFrameBytes + (version > 1 ? 4 : 0);
  if (!in.Count(&frameCount, minFrameBytes)) return false;
  for (int32_t i = 0; i < frameCount; ++i) {
    TAnimFrame frame;
    if (!ReadFrame(in, version, &frame)) {
      ClearFrames();
      return false;
    }
    data.largestFrameWidth = std::max(data.largestFrameWidth, frame.w);
    data.largestFrameHeight = std::max(data.largestFrameHeight, frame.h);
    data.frames.push_back(std::move(frame));
  }

  if (in.Tag("SCRP")) {
    if (!in.String(&data.script)) {
      ClearFrames();
      return false;
    }
  } else {
    CreateDefaultTimeline();
  }
  return true;
}

}  // namespace TS50
