// JPEG-2000 reading through OpenJPEG, fed from the file layer: JP2 files and raw codestreams.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/file.h"
#include "core/base/log.h"
#include "core/render/image_codecs.h"

namespace TS50 {

namespace {

constexpr unsigned char kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr unsigned char kCodestreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};
// Components beyond four are never shown, but the decoder allocates every one of them.
constexpr int64_t kMaxDecodedSamples = TPixelBuffer::kMaxPixels * 4;

OPJ_SIZE_T ReadStream(void* buffer, OPJ_SIZE_T count, void* user) {
  const unsigned read = FileRead(static_cast<TFile*>(user), buffer, static_cast<unsigned>(count));
  return read == 0 ? static_cast<OPJ_SIZE_T>(-1) : read;
}

OPJ_OFF_T SkipStream(OPJ_OFF_T count, void* user) {
  auto* file = static_cast<TFile*>(user);
  const long size = file->GetSize();
  const long position = file->Tell();
  const OPJ_OFF_T skipped = std::clamp<OPJ_OFF_T>(count, -position, size - position);
  file->Seek(static_cast<long>(skipped), kSeekCurrent);
  return skipped;
}

OPJ_BOOL SeekStream(OPJ_OFF_T offset, void* user) {
  auto* file = static_cast<TFile*>(user);
  if (offset < 0 || offset > file->GetSize()) return OPJ_FALSE;
  file->Seek(static_cast<long>(offset), kSeekStart);
  return OPJ_TRUE;
}

void LogDecoderError(const char* message, void* fileName) {
  // OpenJPEG's messages end with a line break of their own.
  TString text(message);
  while (text.NotEmpty() && text.CharAt(-1) == '\n') text = text.Substring(0, text.Length() - 1);
  DebugLog(TString::Format("LoadJpeg2000: %s: %s", *static_cast<const TString*>(fileName), text));
}

// One call's decoder objects and file, released when the call returns.
struct TJpeg2000Call {
  explicit TJpeg2000Call(const TString& name) : fileName(name), file(FileOpen(name, kFileRead)) {}
  ~TJpeg2000Call() {
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
    FileClose(file);
  }
  TJpeg2000Call(const TJpeg2000Call&) = delete;
  TJpeg2000Call& operator=(const TJpeg2000Call&) = delete;

  TString fileName;
  TFile* file;
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
};

bool DetectFormat(TFile* file, OPJ_CODEC_FORMAT* format) {
  unsigned char head[sizeof(kJp2Signature)] = {};
  const unsigned read = FileRead(file, head, sizeof(head));
  file->Seek(0, kSeekStart);
  if (read >= sizeof(kJp2Signature) && std::memcmp(head, kJp2Signature, sizeof(kJp2Signature)) == 0) {
    *format = OPJ_CODEC_JP2;
    return true;
  }
  if (read >= sizeof(kCodestreamSignature) &&
      std::memcmp(head, kCodestreamSignature, sizeof(kCodestreamSignature)) == 0) {
    *format = OPJ_CODEC_J2K;
    return true;
  }
  return false;
}

bool OpenStream(TJpeg2000Call& call) {
  call.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!call.stream) return false;
  opj_stream_set_user_data(call.stream, call.file, nullptr);
  opj_stream_set_user_data_length(call.stream, static_cast<OPJ_UINT64>(call.file->GetSize()));
  opj_stream_set_read_function(call.stream, ReadStream);
  opj_stream_set_skip_function(call.stream, SkipStream);
  opj_stream_set_seek_function(call.stream, SeekStream);
  return true;
}

// Reads one component's samples as bytes at every pixel of the image, spreading subsampled
// components over the pixels they cover. False when the component holds no usable samples.
class TComponentReader {
 public:
  TComponentReader(const opj_image_t& image, const opj_image_comp_t& component, int width) : component_(component) {
    usable_ = component.data && component.w > 0 && component.h > 0 && component.dx > 0 && component.dy > 0 &&
              component.prec >= 1 && component.prec <= 31;
    if (!usable_) return;
    columns_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) columns_[x] = SampleIndex(image.x0 + static_cast<OPJ_UINT32>(x), component.dx,
                                                               component.x0, component.w);
    imageY0_ = image.y0;
  }

  bool IsUsable() const { return usable_; }

  // The samples of row y, as bytes, written to every fourth byte of out from its start.
  void ReadRow(int y, uint8_t* out) const {
    const OPJ_UINT32 row = SampleIndex(imageY0_ + static_cast<OPJ_UINT32>(y), component_.dy, component_.y0, component_.h);
    const OPJ_INT32* samples = component_.data + static_cast<size_t>(row) * component_.w;
    const int precision = static_cast<int>(component_.prec);
    const int64_t offset = component_.sgnd ? int64_t{1} << (precision - 1) : 0;
    for (size_t x = 0; x < columns_.size(); ++x) {
      int64_t value = samples[columns_[x]] + offset;
      value = precision > 8 ? value >> (precision - 8) : value << (8 - precision);
      out[x * 4] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
  }

 private:
  // The sample covering reference-grid position at, clamped into the component.
  static OPJ_UINT32 SampleIndex(OPJ_UINT32 at, OPJ_UINT32 step, OPJ_UINT32 origin, OPJ_UINT32 count) {
    const OPJ_UINT32 index = at / step;
    return index < origin ? 0 : std::min(index - origin, count - 1);
  }

  const opj_image_comp_t& component_;
  bool usable_ = false;
  OPJ_UINT32 imageY0_ = 0;
  std::vector<OPJ_UINT32> columns_;
};

// Which components become which bytes: colour components in index order, alpha by its flag or,
// without one, the component after the colour ones (the second of two, the fourth of four).
struct TComponentMap {
  std::vector<int> colour;
  int alpha = -1;
  bool grey = false;
};

TComponentMap MapComponents(const opj_image_t& image) {
  TComponentMap map;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
    if (image.comps[i].alpha != 0 && map.alpha < 0) {
      map.alpha = static_cast<int>(i);
    } else if (image.comps[i].alpha == 0) {
      map.colour.push_back(static_cast<int>(i));
    }
  }
  if (map.alpha < 0 && (map.colour.size() == 2 || map.colour.size() >= 4)) {
    map.alpha = map.colour[map.colour.size() == 2 ? 1 : 3];
    map.colour.resize(map.colour.size() == 2 ? 1 : 3);
  }
  map.grey = image.color_space == OPJ_CLRSPC_GRAY || map.colour.size() < 3;
  if (map.colour.size() > 3) map.colour.resize(3);
  return map;
}

// Fills every pixel from the decoded image; hasAlpha when an alpha component was read.
void ComposePixels(const opj_image_t& image, TPixelBuffer* pixels, bool* hasAlpha) {
  const int width = pixels->Width();
  const TComponentMap map = MapComponents(image);
  std::vector<TComponentReader> readers;
  readers.reserve(4);
  const auto readerOf = [&](int index) -> const TComponentReader* {
    if (index < 0) return nullptr;
    readers.emplace_back(image, image.comps[index], width);
    return readers.back().IsUsable() ? &readers.back() : nullptr;
  };

  // Byte positions B, G, R, A of each pixel.
  const TComponentReader* sources[4] = {};
  if (map.grey) {
    sources[0] = sources[1] = sources[2] = readerOf(map.colour.empty() ? -1 : map.colour[0]);
  } else {
    for (int channel = 0; channel < 3; ++channel) sources[2 - channel] = readerOf(map.colour[channel]);
  }
  sources[3] = readerOf(map.alpha);
  *hasAlpha = sources[3] != nullptr;
  // A grey image without its grey component stays all zero, alpha included.
  const bool blank = map.grey && !sources[0];

  for (int y = 0; y < pixels->Height(); ++y) {
    auto* bytes = reinterpret_cast<uint8_t*>(pixels->Row(y));
    if (blank) continue;
    for (int channel = 0; channel < 4; ++channel) {
      if (sources[channel]) {
        sources[channel]->ReadRow(y, bytes + channel);
      } else {
        const uint8_t fill = channel == 3 ? 255 : 0;
        for (int x = 0; x < width; ++x) bytes[x * 4 + channel] = fill;
      }
    }
  }
  if (blank) *hasAlpha = false;
}

}  // namespace

bool LoadJpeg2000(const TString& fileName, TPixelBuffer* pixels, bool* hasAlpha) {
  pixels->Reset();
  *hasAlpha = false;
  TJpeg2000Call call(fileName);
  if (!call.file) return false;
  OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
  if (!DetectFormat(call.file, &format)) {
    DebugLog(TString::Format("LoadJpeg2000: %s is not a JPEG-2000 file", fileName));
    return false;
  }
  if (!OpenStream(call)) return false;
  call.codec = opj_create_decompress(format);
  if (!call.codec) return false;
  opj_set_error_handler(call.codec, LogDecoderError, &call.fileName);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(call.codec, &parameters) || !opj_read_header(call.stream, call.codec, &call.image)) {
    return false;
  }

  const opj_image_t& image = *call.image;
  const int64_t width = image.x1 > image.x0 ? int64_t{image.x1} - image.x0 : 0;
  const int64_t height = image.y1 > image.y0 ? int64_t{image.y1} - image.y0 : 0;
  if (width > TPixelBuffer::kMaxSide || height > TPixelBuffer::kMaxSide ||
      !TPixelBuffer::IsAllowedSize(static_cast<int>(width), static_cast<int>(height)) ||
      width * height * image.numcomps > kMaxDecodedSamples) {
    DebugLog(TString::Format("LoadJpeg2000: %s: cannot hold a %lldx%lld image of %u components", fileName,
                             static_cast<long long>(width), static_cast<long long>(height), image.numcomps));
    return false;
  }
  if (!opj_decode(call.codec, call.stream, call.image) || !opj_end_decompress(call.codec, call.stream)) return false;
  if (!pixels->Allocate(static_cast<int>(width), static_cast<int>(height))) return false;
  ComposePixels(*call.image, pixels, hasAlpha);
  return true;
}

}  // namespace TS50
