// Ogg Vorbis sources: the compressed file streamed through the file layer or held in memory, and a
// fully decoded copy for short sounds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/sound_data_source.h"

struct OggVorbis_File;

namespace TS50 {

class TOggDataSource : public TSoundDataSource {
 public:
  TOggDataSource();
  ~TOggDataSource() override;
  TOggDataSource(const TOggDataSource&) = delete;
  TOggDataSource& operator=(const TOggDataSource&) = delete;

  // Opens the file under the name, else under the name + ".ogg"; streaming reads it through the file
  // layer as it decodes, otherwise the whole compressed file is read into memory first. False when
  // neither file opens or the data is not Ogg Vorbis (silently: the sound asset that asked says why).
  bool Open(const TString& name, bool streaming);

  // At most this many holes (damaged or missing pages) are skipped in one read.
  static constexpr int kMaxHolesPerRead = 64;

  // Reads that follow one another never seek; a jump or rewind seeks to its frame. A position the
  // decoder cannot seek to (past the end) gives 0 bytes. Holes in the stream are skipped, logged once.
  uint32_t Read(void* destination, uint32_t bytePosition, uint32_t byteCount) override;
  uint64_t GetTotalBytes() const override { return totalBytes_; }
  int GetSampleRate() const override { return sampleRate_; }
  int GetChannels() const override { return channels_; }
  float GetDuration() const override { return duration_; }

 private:
  std::unique_ptr<OggVorbis_File> decoder_;
  int sampleRate_ = 0;
  int channels_ = 0;
  float duration_ = 0;
  uint64_t totalBytes_ = 0;
  // The byte position the decoder delivers next; unknown after a refused seek.
  static constexpr uint64_t kPositionUnknown = UINT64_MAX;
  uint64_t position_ = 0;
  TString name_;
  bool holeLogged_ = false;
};

// A decoded copy of another source; it keeps no reference to it.
class TMemDataSource : public TSoundDataSource {
 public:
  explicit TMemDataSource(TSoundDataSource& source);

  uint32_t Read(void* destination, uint32_t bytePosition, uint32_t byteCount) override;
  uint64_t GetTotalBytes() const override { return pcm_.size(); }
  int GetSampleRate() const override { return sampleRate_; }
  int GetChannels() const override { return channels_; }
  float GetDuration() const override { return duration_; }

 private:
  std::vector<uint8_t> pcm_;
  int sampleRate_;
  int channels_;
  float duration_;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
 public:
  // Sounds held in memory that are shorter than this are decoded at load time.
  static constexpr float kDecodeBelowSeconds = 2.0f;

  // A non-streaming source shorter than kDecodeBelowSeconds, or any non-streaming source while
  // "keepogguncompressed" is on, becomes a TMemDataSource.
  std::shared_ptr<TSoundDataSource> Build(const TString& name, bool streaming) override;
};

}  // namespace TS50
