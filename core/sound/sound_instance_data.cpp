#include "core/sound/sound_instance_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app/clock.h"
#include "core/base/log.h"
#include "core/sound/sound_data_source.h"
#include "core/sound/sound_errors.h"
#include "core/sound/sound_fade.h"
#include "core/sound/sound_manager.h"
#include "sys/audio/events.h"

namespace TS50 {
namespace {

// Every refill lands here before it is copied into a voice buffer. Refills run only inside the sound
// manager's tick, one voice after another under its lock, so one buffer serves the whole process.
uint8_t gScratch[TSoundInstanceData::kBufferBytes];

}  // namespace

TSoundInstanceData::TSoundInstanceData(std::shared_ptr<TClock> clock, std::shared_ptr<TSoundDataSource> source,
                                       std::shared_ptr<TSound> owner, bool loop)
    : TSoundSpooler(std::move(owner), std::move(source)), clock_(std::move(clock)), loop_(loop) {
  SetUpBuffer();
}

TSoundInstanceData::~TSoundInstanceData() {
  TMutexLock lock(GetLock());
  Stop(0);
  // Buffers of this device layer hold their own share of the mixer, so giving one back after the device
  // has gone is safe, and the events are closed in any case.
  ReleaseBuffer();
}

void TSoundInstanceData::SetUpBuffer() {
  const int channels = GetChannels();
  const int rate = GetSampleRate();
  audio::WAVEFORMATEX format{};
  format.wFormatTag = audio::WAVE_FORMAT_PCM;
  format.nChannels = static_cast<audio::WORD>(std::clamp(channels, 0, 0xFFFF));
  format.nSamplesPerSec = static_cast<audio::DWORD>(std::max(rate, 0));
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<audio::WORD>(format.nChannels * 2);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  audio::DSBUFFERDESC description{};
  description.dwSize = sizeof(description);
  description.dwFlags = kBufferFlags;
  description.dwBufferBytes = kBufferBytes;
  description.lpwfxFormat = &format;

  for (audio::HANDLE& event : events_) {
    event = audio::CreateEvent(nullptr, audio::FALSE, audio::FALSE, nullptr);
    if (event == nullptr) return;
  }
  audio::IDirectSound8* device = TSoundManagerData::GetDirectSound();
  if (device == nullptr) {
    DebugLog("Warning: No DirectSound handle found. No sound device on system?");
    return;
  }
  if (!CheckSoundCall(device->CreateSoundBuffer(&description, &buffer_, nullptr))) {
    buffer_ = nullptr;
    return;
  }
  if (!CheckSoundCall(buffer_->QueryInterface(audio::IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify_)))) {
    notify_ = nullptr;
    return;
  }
  const audio::DSBPOSITIONNOTIFY positions[2] = {{0, events_[0]}, {kHalfBytes, events_[1]}};
  if (!CheckSoundCall(notify_->SetNotificationPositions(2, positions))) return;
  startPending_ = true;
}

void TSoundInstanceData::ReleaseBuffer() {
  if (notify_ != nullptr) notify_->Release();
  notify_ = nullptr;
  if (buffer_ != nullptr) buffer_->Release();
  buffer_ = nullptr;
  for (audio::HANDLE& event : events_) {
    if (event != nullptr) audio::CloseHandle(event);
    event = nullptr;
  }
}

void TSoundInstanceData::StopBuffer() { CheckSoundCall(buffer_->Stop()); }

void TSoundInstanceData::PlayBuffer() { CheckSoundCall(buffer_->Play(0, 0, audio::DSBPLAY_LOOPING)); }

void TSoundInstanceData::Finish() {
  if (buffer_ != nullptr && playing_) StopBuffer();
  playing_ = false;
  done_ = true;
  // A caller may hold a finished voice for as long as it likes; the half MiB of sound goes now.
  ReleaseBuffer();
}

void TSoundInstanceData::Play(float fadeIn) {
  TMutexLock lock(GetLock());
  fade_.reset();
  if (fadeIn > 0) fade_ = std::make_unique<TSoundFade>(fadeIn, 0.0f, 1.0f, TSoundFade::TEnd::kNothing);
  SetVolume(volume_);
  Rewind();
  exhausted_ = GetDuration() <= 0;
  // A done voice has given its buffer back and stays silent. Any other starts over from its first
  // sample, whether it was playing, paused or never started: the buffer goes back to its beginning and
  // the next refill fills the first half afresh before it plays again.
  if (buffer_ == nullptr) return;
  StopBuffer();
  CheckSoundCall(buffer_->SetCurrentPosition(0));
  lastFilledHalf_ = 2;
  silentHalf_ = 0;
  startPending_ = true;
  playing_ = true;
}

void TSoundInstanceData::Stop(float fade) {
  TMutexLock lock(GetLock());
  fade_.reset();
  if (buffer_ != nullptr && playing_ && fade > 0) {
    // Plays on until the fade is over and SetVolume stops it.
    fade_ = std::make_unique<TSoundFade>(fade, 1.0f, 0.0f, TSoundFade::TEnd::kStop);
    return;
  }
  Finish();
}

void TSoundInstanceData::SetPaused(bool paused, float fade) {
  TMutexLock lock(GetLock());
  fade_.reset();
  if (!paused) {
    // No fade-in: the next volume update restores the level. A finished voice stays silent: nothing
    // would refill its buffer.
    if (buffer_ != nullptr && !done_) {
      PlayBuffer();
      playing_ = true;
    }
    return;
  }
  if (fade > 0) {
    fade_ = std::make_unique<TSoundFade>(fade, 1.0f, 0.0f, TSoundFade::TEnd::kPause);
    return;
  }
  if (buffer_ != nullptr && playing_) {
    StopBuffer();
    playing_ = false;
  }
}

audio::LONG TSoundInstanceData::VolumeToHundredths(float level) {
  if (!std::isfinite(level) || level <= 0) return audio::DSBVOLUME_MIN;
  level = std::min(level, 1.0f);
  return static_cast<audio::LONG>(-(1 - level) * 5000);
}

void TSoundInstanceData::SetVolume(float volume) {
  TMutexLock lock(GetLock());
  volume_ = volume;
  float factor = 1;
  if (fade_) {
    bool over = false;
    factor = fade_->GetValue(&over);
    if (over) {
      // Stop and SetPaused drop the current fade; it is ours now, so it goes exactly once.
      const std::unique_ptr<TSoundFade> ended = std::move(fade_);
      if (ended->GetEnd() == TSoundFade::TEnd::kStop) {
        Stop(0);
      } else if (ended->GetEnd() == TSoundFade::TEnd::kPause) {
        SetPaused(true, 0);
      }
    }
  }
  if (buffer_ == nullptr) return;
  audio::DWORD status = 0;
  if (CheckSoundCall(buffer_->GetStatus(&status)) && status == audio::DSBSTATUS_BUFFERLOST) {
    CheckSoundCall(buffer_->Restore());
  }
  CheckSoundCall(buffer_->SetVolume(VolumeToHundredths(volume_ * factor)));
}

void TSoundInstanceData::SetPan(float pan) {
  TMutexLock lock(GetLock());
  if (std::isnan(pan)) pan = 0;
  if (buffer_ == nullptr || pan < -1 || pan > 1) return;
  buffer_->SetPan(static_cast<audio::LONG>(pan * 10000));
}

void TSoundInstanceData::Update() {
  TMutexLock lock(GetLock());
  if (buffer_ == nullptr) {
    // Without a buffer the clock is the only measure of a one-shot voice's end.
    if (!done_ && !loop_ && static_cast<float>(clock_->GetTime()) > GetDuration() * 1000) Finish();
    return;
  }
  if (!playing_) return;
  audio::DWORD playCursor = 0xFFFFFFFF;
  audio::DWORD writeCursor = 0xFFFFFFFF;
  CheckSoundCall(buffer_->GetCurrentPosition(&playCursor, &writeCursor));
  int half = 1;
  if (startPending_) {
    half = 1;
  } else if (writeCursor < kHalfBytes) {
    half = 2;
  } else if (playCursor <= kHalfBytes) {
    return;  // the cursors straddle the middle
  }
  if (half == lastFilledHalf_) {
    if (startPending_) {
      startPending_ = false;
      PlayBuffer();
    }
    return;
  }
  // The half that received nothing is the one now playing: everything read has been heard.
  if (exhausted_ && silentHalf_ != 0 && silentHalf_ != half) {
    Finish();
    return;
  }
  lastFilledHalf_ = half;
  uint32_t written = 0;
  exhausted_ = !Fill(kHalfBytes, gScratch, &written, loop_);
  if (written == 0) silentHalf_ = half;
  void* region = nullptr;
  audio::DWORD regionBytes = 0;
  if (!CheckSoundCall(buffer_->Lock((half - 1) * kHalfBytes, kHalfBytes, &region, &regionBytes, nullptr, nullptr, 0))) {
    return;
  }
  const uint32_t copied = std::min(written, regionBytes);
  std::memcpy(region, gScratch, copied);
  std::memset(static_cast<uint8_t*>(region) + copied, 0, regionBytes - copied);
  CheckSoundCall(buffer_->Unlock(region, regionBytes, nullptr, 0));
  if (startPending_) {
    startPending_ = false;
    PlayBuffer();
  }
}

bool TSoundInstanceData::IsDone() {
  TMutexLock lock(GetLock());
  return done_;
}

bool TSoundInstanceData::IsPlaying() {
  TMutexLock lock(GetLock());
  return playing_;
}

audio::IDirectSoundBuffer* TSoundInstanceData::GetBuffer() {
  TMutexLock lock(GetLock());
  return buffer_;
}

}  // namespace TS50
