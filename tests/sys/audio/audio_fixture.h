// A device connected to a manual sink, and helpers to make and fill buffers through the device calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sys/audio/dsound.h"
#include "sys/audio/events.h"
#include "sys/audio/null/manual_sink.h"
#include "sys/audio/sound_device.h"

namespace TS50::audio {

// Releases an interface when it goes out of scope.
struct ReleaseInterface {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using Owned = std::unique_ptr<T, ReleaseInterface>;

// The flags voices create their buffers with.
constexpr DWORD kVoiceFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                              DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;

inline WAVEFORMATEX PcmFormat(WORD channels, DWORD rate, WORD bits = 16) {
  const WORD blockAlign = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}

inline DSBUFFERDESC BufferDescription(WAVEFORMATEX* format, DWORD bytes, DWORD flags = kVoiceFlags) {
  DSBUFFERDESC description{};
  description.dwSize = sizeof(DSBUFFERDESC);
  description.dwFlags = flags;
  description.dwBufferBytes = bytes;
  description.lpwfxFormat = format;
  return description;
}

// Writes the bytes at the offset through Lock and Unlock (both regions when they wrap).
inline void Write(IDirectSoundBuffer* buffer, DWORD offset, const void* bytes, DWORD count) {
  void* region1 = nullptr;
  void* region2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  ASSERT_EQ(buffer->Lock(offset, count, &region1, &bytes1, &region2, &bytes2, 0), DS_OK);
  ASSERT_EQ(bytes1 + bytes2, count);
  std::memcpy(region1, bytes, bytes1);
  if (bytes2 > 0) std::memcpy(region2, static_cast<const uint8_t*>(bytes) + bytes1, bytes2);
  ASSERT_EQ(buffer->Unlock(region1, bytes1, region2, bytes2), DS_OK);
}
inline void Write(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<int16_t>& samples) {
  Write(buffer, offset, samples.data(), static_cast<DWORD>(samples.size() * 2));
}

inline std::pair<DWORD, DWORD> Cursors(IDirectSoundBuffer* buffer) {
  DWORD play = 0, write = 0;
  EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  return {play, write};
}

class AudioDeviceTest : public ::testing::Test {
 protected:
  AudioDeviceTest() {
    IDirectSound8* device = nullptr;
    EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    device_.reset(device);
    EXPECT_EQ(ConnectSink(device_.get(), sink_, nullptr), DS_OK);
  }

  Owned<IDirectSoundBuffer> MakeBuffer(WAVEFORMATEX format, DWORD bytes, DWORD flags = kVoiceFlags) {
    DSBUFFERDESC description = BufferDescription(&format, bytes, flags);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    return Owned<IDirectSoundBuffer>(buffer);
  }

  std::shared_ptr<ManualSink> sink_ = std::make_shared<ManualSink>();
  Owned<IDirectSound8> device_;
};

// Samples that differ from frame to frame and side to side: left = 3 i - 1500, right = 1000 - 7 i.
inline std::vector<int16_t> StereoRamp(int frames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(3 * i - 1500));
    samples.push_back(static_cast<int16_t>(1000 - 7 * i));
  }
  return samples;
}

}  // namespace TS50::audio
