// Sound data sources of PCM made by a test, and a builder that hands them to sound assets by name, so
// voices can be checked sample for sample against what they were given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/sound/sound_data_source.h"

namespace TS50 {

class TPcmSource : public TSoundDataSource {
 public:
  // failReads: every read gives nothing, as a decoder that cannot seek to the position.
  TPcmSource(std::vector<int16_t> samples, int sampleRate, int channels, bool failReads = false)
      : samples_(std::move(samples)), sampleRate_(sampleRate), channels_(channels), failReads_(failReads) {}

  uint32_t Read(void* destination, uint32_t bytePosition, uint32_t byteCount) override {
    const uint64_t total = GetTotalBytes();
    if (failReads_ || bytePosition >= total) return 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(byteCount, total - bytePosition));
    std::memcpy(destination, reinterpret_cast<const uint8_t*>(samples_.data()) + bytePosition, n);
    return n;
  }
  uint64_t GetTotalBytes() const override { return samples_.size() * 2; }
  int GetSampleRate() const override { return sampleRate_; }
  int GetChannels() const override { return channels_; }
  float GetDuration() const override {
    return static_cast<float>(samples_.size()) / static_cast<float>(channels_ * sampleRate_);
  }

 private:
  std::vector<int16_t> samples_;
  int sampleRate_;
  int channels_;
  bool failReads_;
};

// Samples that differ from frame to frame and side to side, never all zero.
inline std::vector<int16_t> PcmPattern(int frames, int channels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>((i * 37 + c * 1000) % 20000 + 100));
  }
  return samples;
}

// Registered for an extension, it gives each name the source a test set for it, or none.
class TPcmSourceBuilder : public TSoundDataSourceBuilder {
 public:
  void Set(const std::string& name, std::shared_ptr<TSoundDataSource> source) { sources_[name] = std::move(source); }
  std::shared_ptr<TSoundDataSource> Build(const TString& name, bool) override {
    const auto found = sources_.find(name.CStr());
    return found == sources_.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, std::shared_ptr<TSoundDataSource>> sources_;
};

}  // namespace TS50
