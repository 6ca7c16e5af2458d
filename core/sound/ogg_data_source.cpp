/*
 * Decodes Ogg Vorbis files to 16-bit PCM through vorbisfile. Open gives the decoder callbacks over
 * either the open file, when streaming, or a copy of the whole file in memory; once opening
 * succeeds the decoder owns that input and releases it through the close callback. Read serves
 * bytes from a given position and seeks only when that differs from where the last read ended, so
 * a source has a single cursor. For short sounds, or when a setting asks for it, the builder runs
 * the whole source through Read into a memory source.
 */
#include "core/sound/ogg_data_source.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base/file.h"
#include "core/base/log.h"
#include "core/base/settings.h"

namespace TS50 {
namespace {

// Compressed bytes held in memory for a non-streaming decoder, which owns them.
struct TMemoryInput {
  std::vector<uint8_t> bytes;
  // Stays within 0 and bytes.size(); otherwise the subtraction in MemoryReadCallback would wrap
  // around.
  size_t position = 0;
};

size_t FileReadCallback(void* destination, size_t size, size_t count, void* input) {
  // A zero size would divide by zero below.
  if (size == 0) return 0;
  TFile* file = static_cast<TFile*>(input);
  // FileRead takes an unsigned count, so a larger request is cut to what fits and answered with a
  // short read.
  const size_t wanted = std::min(size * count, static_cast<size_t>(std::numeric_limits<unsigned>::max()));
  const unsigned got = FileRead(file, destination, static_cast<unsigned>(wanted));
  // A partial element is given back, so the next read starts with it.
  const size_t partial = got % size;
  // With elements of 4 bytes and 10 bytes read, the file goes back 2 bytes and 2 elements are
  // reported.
  if (partial != 0) file->Seek(-static_cast<long>(partial), kSeekCurrent);
  return got / size;
}

int FileSeekCallback(void* input, ogg_int64_t offset, int whence) {
  TSeekOrigin origin;
  switch (whence) {
    case SEEK_SET: origin = kSeekStart; break;
    case SEEK_CUR: origin = kSeekCurrent; break;
    case SEEK_END: origin = kSeekEnd; break;
    default: return -1;
  }
  FileSeek(static_cast<TFile*>(input), static_cast<long>(offset), origin);
  return 0;
}

int FileCloseCallback(void* input) {
  FileClose(static_cast<TFile*>(input));
  return 0;
}

long FileTellCallback(void* input) { return FileTell(static_cast<TFile*>(input)); }

size_t MemoryReadCallback(void* destination, size_t size, size_t count, void* input) {
  TMemoryInput* memory = static_cast<TMemoryInput*>(input);
  const size_t available = memory->bytes.size() - memory->position;
  // At the end of the data this is 0, which the decoder takes as the end of the stream.
  const size_t n = std::min(size * count, available);
  if (n > 0) std::memcpy(destination, memory->bytes.data() + memory->position, n);
  memory->position += n;
  // Counted in bytes: the decoder always asks for elements of one byte.
  return n;
}

int MemorySeekCallback(void* input, ogg_int64_t offset, int whence) {
  TMemoryInput* memory = static_cast<TMemoryInput*>(input);
  const auto size = static_cast<ogg_int64_t>(memory->bytes.size());
  ogg_int64_t position;
  switch (whence) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = static_cast<ogg_int64_t>(memory->position) + offset; break;
    case SEEK_END: position = size + offset; break;
    default: return -1;
  }
  // A target outside the data is clamped, not refused: -5 lands at 0 and anything past the end
  // lands at the end.
  memory->position = static_cast<size_t>(std::clamp<ogg_int64_t>(position, 0, size));
  return 0;
}

// Called by the decoder when it is cleared; this is where a successfully opened memory input is
// freed.
int MemoryCloseCallback(void* input) {
  delete static_cast<TMemoryInput*>(input);
  return 0;
}

long MemoryTellCallback(void* input) { return static_cast<long>(static_cast<TMemoryInput*>(input)->position); }

constexpr ov_callbacks kFileCallbacks = {FileReadCallback, FileSeekCallback, FileCloseCallback, FileTellCallback};
constexpr ov_callbacks kMemoryCallbacks = {MemoryReadCallback, MemorySeekCallback, MemoryCloseCallback,
                                           MemoryTellCallback};

// Takes over the file and closes it, also when it is empty; the caller owns the returned input
// until a decoder accepts it.
TMemoryInput* LoadWholeFile(TFile* file) {
  FileSeek(file, 0, kSeekEnd);
  const long size = FileTell(file);
  FileSeek(file, 0, kSeekStart);
  auto* memory = new TMemoryInput;
  if (size > 0) {
    memory->bytes.resize(static_cast<size_t>(size));
    // The second resize trims the buffer to the bytes really read, so a short read leaves no zero
    // bytes at the end.
    memory->bytes.resize(FileRead(file, memory->bytes.data(), static_cast<unsigned>(size)));
  }
  FileClose(file);
  return memory;
}

// Registration passes on this object's address, so it has to have static lifetime.
TOggDataSourceBuilder gOggBuilder;

}  // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() {
  // Clearing the decoder also closes the file or frees the memory input. decoder_ is set only
  // after a successful open, so a source that never opened has nothing to clear.
  if (decoder_) ov_clear(decoder_.get());
}

bool TOggDataSource::Open(const TString& name, bool streaming) {
  TFile* file = FileOpen(name, kFileRead);
  // The exact name has priority; the extension is added only when that file cannot be opened.
  if (file == nullptr) file = FileOpen(name + ".ogg", kFileRead);
  if (file == nullptr) return false;
  auto decoder = std::make_unique<OggVorbis_File>();
  std::memset(decoder.get(), 0, sizeof(OggVorbis_File));
  // On failure the decoder has not taken its input: it is closed here.
  int result;
  if (streaming) {
    result = ov_open_callbacks(file, decoder.get(), nullptr, 0, kFileCallbacks);
    if (result < 0) FileClose(file);
  } else {
    TMemoryInput* memory = LoadWholeFile(file);
    result = ov_open_callbacks(memory, decoder.get(), nullptr, 0, kMemoryCallbacks);
    if (result < 0) delete memory;
  }
  if (result < 0) return false;
  // Moving the pointer leaves the decoder structure at its address. Up to here no member has
  // changed, so a failed open leaves the source as it was.
  decoder_ = std::move(decoder);
  name_ = name;
  const vorbis_info* info = ov_info(decoder_.get(), -1);
  sampleRate_ = info != nullptr ? static_cast<int>(info->rate) : 0;
  channels_ = info != nullptr ? info->channels : 0;
  duration_ = static_cast<float>(ov_time_total(decoder_.get(), -1));
  const ogg_int64_t frames = ov_pcm_total(decoder_.get(), -1);
  // Two bytes per sample: 44100 stereo frames make 176400 bytes. An unknown length comes back
  // negative and counts as 0.
  totalBytes_ = frames > 0 ? static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels_) * 2 : 0;
  // Puts the decoder at the first frame, to agree with the position_ of 0 set next.
  ov_pcm_seek(decoder_.get(), 0);
  position_ = 0;
  return true;
}

uint32_t TOggDataSource::Read(void* destination, uint32_t bytePosition, uint32_t byteCount) {
  if (!decoder_ || channels_ <= 0) return 0;
  if (bytePosition != position_) {
    // A stereo frame has 4 bytes, so byte 4096 is frame 1024. Positions should lie on a frame
    // boundary, since the division rounds down and 4098 would also start at frame 1024.
    const auto frame = static_cast<ogg_int64_t>(bytePosition / (2u * static_cast<uint32_t>(channels_)));
    if (ov_pcm_seek(decoder_.get(), frame) != 0) {
      // The decoder stays where it was: deliver nothing rather than data from there, and seek again
      // on the next read.
      position_ = kPositionUnknown;
      return 0;
    }
    position_ = bytePosition;
  }
  char* out = static_cast<char*>(destination);
  uint32_t sum = 0;
  int holes = 0;
  while (sum < byteCount) {
    const int wanted = static_cast<int>(std::min<uint32_t>(byteCount - sum, std::numeric_limits<int>::max()));
    // Asks for little-endian, signed samples of 2 bytes. One call may deliver far less than
    // wanted, hence the loop.
    const long n = ov_read(decoder_.get(), out + sum, wanted, 0, 2, 1, nullptr);
    // The limit on holes ends the loop on badly damaged data: one hole too many falls through to
    // the break below and gives a short read.
    if (n == OV_HOLE && ++holes <= kMaxHolesPerRead) {
      // A damaged or missing page: the sound goes on after it.
      if (!holeLogged_) DebugLog(TString::Format("Warning: damaged OGG data skipped in %s", name_.CStr()));
      holeLogged_ = true;
      continue;
    }
    if (n <= 0) break;  // the end of the stream, or a decoder error: a short read
    sum += static_cast<uint32_t>(n);
  }
  // Only delivered bytes count, so a caller that continues from there needs no seek.
  position_ += sum;
  return sum;
}

TMemDataSource::TMemDataSource(TSoundDataSource& source)
    : sampleRate_(source.GetSampleRate()), channels_(source.GetChannels()), duration_(source.GetDuration()) {
  // The length a file states is only a claim (a few bytes can claim gigabytes): the buffer grows with
  // what really decodes, up to the length the claim gives.
  constexpr uint32_t kChunkBytes = 256 * 1024;
  // Read positions are 32 bits wide, so a longer claim is cut to that range.
  const uint32_t claimed =
      static_cast<uint32_t>(std::min<uint64_t>(source.GetTotalBytes(), std::numeric_limits<uint32_t>::max()));
  uint32_t filled = 0;
  while (filled < claimed) {
    // A claim of 600000 bytes is read as 262144, 262144 and 75712.
    const uint32_t wanted = std::min(kChunkBytes, claimed - filled);
    pcm_.resize(size_t{filled} + wanted);
    const uint32_t got = source.Read(pcm_.data() + filled, filled, wanted);
    filled += got;
    // A short read means the stream ended before its claimed length, or the decoder failed; what
    // came so far is kept.
    if (got < wanted) break;
  }
  // Drops the part of the last chunk that was not filled.
  pcm_.resize(filled);
}

uint32_t TMemDataSource::Read(void* destination, uint32_t bytePosition, uint32_t byteCount) {
  // Covers an empty buffer too, and keeps the subtraction below from wrapping.
  if (bytePosition >= pcm_.size()) return 0;
  const uint32_t n = std::min<uint32_t>(byteCount, static_cast<uint32_t>(pcm_.size()) - bytePosition);
  std::memcpy(destination, pcm_.data() + bytePosition, n);
  return n;
}

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Build(const TString& name, bool streaming) {
  auto source = std::make_shared<TOggDataSource>();
  if (!source->Open(name, streaming)) return nullptr;
  // A streaming request always keeps the decoder, however short the sound is.
  if (!streaming && (source->GetDuration() < kDecodeBelowSeconds || GetSettingBool("keepogguncompressed"))) {
    // The Ogg source is needed only while its samples are copied; it is released on return,
    // together with its compressed bytes.
    return std::make_shared<TMemDataSource>(*source);
  }
  return source;
}

void RegisterOggDataSource() { TSoundDataSourceBuilder::RegisterBuilder("ogg", &gOggBuilder); }

}  // namespace TS50
