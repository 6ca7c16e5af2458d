/*
 * Opens the sound device, joins it to an output sink and publishes it through an atomic pointer
 * that other threads can read. The constructor goes device, sink, publication, primary buffer, and
 * the destructor withdraws the pointer before it releases the two objects. A device that does not
 * open leaves both members null; a primary buffer that cannot be made leaves the device in use
 * without one.
 */
#include "core/sound/sound_manager.h"

#include <atomic>
#include <memory>
#include <string>

#include "core/base/settings.h"
#include "core/base/log.h"
#include "core/sound/sound_errors.h"
#include "sys/audio/null/null_sink.h"
#include "sys/audio/sdl/sdl_sink.h"
#include "sys/audio/sound_device.h"

namespace TS50 {
namespace {

std::atomic<audio::IDirectSound8*> gDirectSound{nullptr};

// SDL2 audio unless the setting "audiosink" asks for the null sink (headless runs default to it); the
// null sink also when SDL2 audio fails to open, so voices still play through and end.
std::shared_ptr<audio::AudioSink> ChooseOutput(audio::IDirectSound8* device) {
  const TString fallback = GetSettingBool("headless") ? "null" : "sdl";
  TString choice = GetSetting("audiosink", fallback);
  // A setting that is present but empty also means the default, without the warning an unknown
  // name gets.
  if (choice.IsEmpty()) choice = fallback;
  if (choice != "sdl" && choice != "null") {
    DebugLog(TString::Format("Warning: unknown audiosink \"%s\", using \"%s\"", choice, fallback));
    choice = fallback;
  }
  if (choice == "sdl") {
    auto sink = std::make_shared<audio::SdlSink>();
    std::string error;
    if (audio::SUCCEEDED(audio::ConnectSink(device, sink, &error))) return sink;
    DebugLog(TString::Format("Warning: sound output %s did not open: %s", sink->GetName(), error.c_str()));
  }
  auto sink = std::make_shared<audio::NullSink>();
  CheckSoundCall(audio::ConnectSink(device, sink, nullptr));
  return sink;
}

void ConnectOutput(audio::IDirectSound8* device, std::shared_ptr<audio::AudioSink> sink) {
  if (sink) {
    CheckSoundCall(audio::ConnectSink(device, sink, nullptr));
  } else {
    sink = ChooseOutput(device);
  }
  DebugLog(TString::Format("Sound output: %s", sink->GetName()));
}

}  // namespace

TSoundManagerData::TSoundManagerData(std::shared_ptr<audio::AudioSink> sink) {
  if (!CheckSoundCall(audio::DirectSoundCreate8(nullptr, &device_, nullptr))) {
    device_ = nullptr;
    return;
  }
  ConnectOutput(device_, std::move(sink));
  // Published after the output step, so no voice reaches the device before its sink has been
  // chosen.
  gDirectSound.store(device_);
  audio::DSBUFFERDESC description{};
  description.dwSize = sizeof(description);
  description.dwFlags = audio::DSBCAPS_PRIMARYBUFFER;
  if (!CheckSoundCall(device_->CreateSoundBuffer(&description, &primary_, nullptr))) {
    primary_ = nullptr;
    return;
  }
  audio::WAVEFORMATEX format{};
  format.wFormatTag = audio::WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  // 44100 frames of 4 bytes, a frame being 2 channels of 2 bytes each.
  format.nAvgBytesPerSec = 176400;
  primary_->SetFormat(&format);
}

TSoundManagerData::~TSoundManagerData() {
  if (device_ == nullptr) return;
  gDirectSound.store(nullptr);
  // The primary buffer goes before the device that created it.
  if (primary_ != nullptr) primary_->Release();
  device_->Release();
}

audio::IDirectSound8* TSoundManagerData::GetDirectSound() { return gDirectSound.load(); }

}  // namespace TS50
