// The sinks: the mixer on another thread than the buffer calls, the null sink's pacing by the clock and
// SDL2 audio written to a file by SDL's disk driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "sys/audio/null/null_sink.h"
#include "sys/audio/sdl/sdl_sink.h"
#include "sys/os/clock.h"
#include "tests/sys/audio/audio_fixture.h"

namespace TS50::audio {
namespace {

constexpr DWORD kHalf = 8192;

// Voices' refill pattern with the mixer on a thread of its own: wait for the half the play cursor left,
// write it, repeat. Events are the only meeting point.
TEST_F(AudioDeviceTest, RefillsMeetTheMixerThreadThroughEvents) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), 2 * kHalf);
  IDirectSoundNotify* notifyRaw = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notifyRaw)), DS_OK);
  Owned<IDirectSoundNotify> notify(notifyRaw);
  HANDLE events[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  const DSBPOSITIONNOTIFY positions[] = {{0, events[0]}, {kHalf, events[1]}};
  ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> framesMixed{0};
  std::thread mixerThread([&] {
    while (!stop.load()) {
      sink_->Advance(256);
      framesMixed += 256;
    }
  });
  for (int round = 0; round < 8; ++round) {
    // The cursor entered the second half: the first may be written.
    ASSERT_EQ(WaitForSingleObject(events[1], 10000), WAIT_OBJECT_0);
    DWORD play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    Write(buffer.get(), 0, std::vector<int16_t>(kHalf / 2, static_cast<int16_t>(round)));
    ASSERT_EQ(buffer->SetVolume(-100 * round), DS_OK);
    ASSERT_EQ(WaitForSingleObject(events[0], 10000), WAIT_OBJECT_0);
    Write(buffer.get(), kHalf, std::vector<int16_t>(kHalf / 2, static_cast<int16_t>(round)));
  }
  stop.store(true);
  mixerThread.join();
  // Eight distinct passes over the middle: at least seven whole loops and a half.
  EXPECT_GT(framesMixed.load(), (7u * 2 * kHalf + kHalf) / 4);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
}

TEST(NullSink, FramesDueFollowTheClock) {
  EXPECT_EQ(NullSink::FramesDue(0), 0u);
  EXPECT_EQ(NullSink::FramesDue(100), 4410u);
  EXPECT_EQ(NullSink::FramesDue(1001), 44144u);  // counted from the start: no rounding drift
  EXPECT_EQ(NullSink::FramesDue(3600000), 158760000u);
}

TEST(NullSink, PullsWhatTheClockMakesDueOnItsOwnThread) {
  TManualClockScope clock(5000);
  IDirectSound8* deviceRaw = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &deviceRaw, nullptr), DS_OK);
  Owned<IDirectSound8> device(deviceRaw);
  ASSERT_EQ(ConnectSink(device.get(), std::make_shared<NullSink>(), nullptr), DS_OK);

  WAVEFORMATEX format = PcmFormat(1, 44100);
  DSBUFFERDESC description = BufferDescription(&format, 88200);
  IDirectSoundBuffer* bufferRaw = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&description, &bufferRaw, nullptr), DS_OK);
  Owned<IDirectSoundBuffer> buffer(bufferRaw);
  IDirectSoundNotify* notifyRaw = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notifyRaw)), DS_OK);
  Owned<IDirectSoundNotify> notify(notifyRaw);
  // The last frame due after 100 ms, the first one after it, and the last one due after 200 ms.
  HANDLE lastDue = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE firstNotDue = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE lastDueLater = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const DSBPOSITIONNOTIFY positions[] = {{4409 * 2, lastDue}, {4410 * 2, firstNotDue}, {8819 * 2, lastDueLater}};
  ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

  clock.Advance(100);
  ASSERT_EQ(WaitForSingleObject(lastDue, 10000), WAIT_OBJECT_0);
  DWORD play = 0, write = 0;
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(write, 4410u * 2);
  EXPECT_EQ(play, 4410u * 2);
  EXPECT_EQ(WaitForSingleObject(firstNotDue, 0), WAIT_TIMEOUT);

  clock.Advance(100);
  ASSERT_EQ(WaitForSingleObject(lastDueLater, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(firstNotDue, 0), WAIT_OBJECT_0);
  ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(write, 8820u * 2);
  device.reset();  // joins the sink's thread
  for (HANDLE event : {lastDue, firstNotDue, lastDueLater}) CloseHandle(event);
}

// Sets environment variables for one scope.
class EnvironmentScope {
 public:
  void Set(const char* name, const std::string& value) {
    names_.push_back(name);
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentScope() {
    for (const char* name : names_) unsetenv(name);
  }

 private:
  std::vector<const char*> names_;
};

// Two one-shot buffers, both started before the output opens, so the output begins with their first frames.
struct TwoVoices {
  Owned<IDirectSoundBuffer> music;
  Owned<IDirectSoundBuffer> effect;
  HANDLE musicStopped = CreateEvent(nullptr, TRUE, FALSE, nullptr);

  explicit TwoVoices(IDirectSound8* device) {
    WAVEFORMATEX stereo = PcmFormat(2, 44100);
    DSBUFFERDESC description = BufferDescription(&stereo, 4 * 3000);
    IDirectSoundBuffer* raw = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &raw, nullptr), DS_OK);
    music.reset(raw);
    WAVEFORMATEX mono = PcmFormat(1, 22050);
    description = BufferDescription(&mono, 2 * 1000);
    EXPECT_EQ(device->CreateSoundBuffer(&description, &raw, nullptr), DS_OK);
    effect.reset(raw);
    Write(music.get(), 0, StereoRamp(3000));
    std::vector<int16_t> click(1000);
    for (int i = 0; i < 1000; ++i) click[i] = static_cast<int16_t>((i % 50) * 400 - 10000);
    Write(effect.get(), 0, click);
    EXPECT_EQ(effect->SetVolume(-600), DS_OK);
    EXPECT_EQ(effect->SetPan(-1500), DS_OK);
    IDirectSoundNotify* notify = nullptr;
    EXPECT_EQ(music->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
    const DSBPOSITIONNOTIFY atStop = {DSBPN_OFFSETSTOP, musicStopped};
    EXPECT_EQ(notify->SetNotificationPositions(1, &atStop), DS_OK);
    notify->Release();
    EXPECT_EQ(music->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(effect->Play(0, 0, 0), DS_OK);
  }
  ~TwoVoices() { CloseHandle(musicStopped); }
};

TEST(SdlSink, WritesTheSameMixAsTheManualSink) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("sdk_disk_audio_" + std::to_string(getpid()) + ".raw");
  {
    EnvironmentScope environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    environment.Set("SDL_DISKAUDIOFILE", file.string());
    environment.Set("SDL_DISKAUDIODELAY", "0");
    IDirectSound8* raw = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &raw, nullptr), DS_OK);
    Owned<IDirectSound8> device(raw);
    TwoVoices voices(device.get());
    std::string error;
    ASSERT_EQ(ConnectSink(device.get(), std::make_shared<SdlSink>(), &error), DS_OK) << error;
    ASSERT_EQ(WaitForSingleObject(voices.musicStopped, 10000), WAIT_OBJECT_0);
    // Releasing the device closes SDL's output, which finishes the file.
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  std::vector<int16_t> written(bytes.size() / 4 * 2);
  std::memcpy(written.data(), bytes.data(), written.size() * 2);
  // SDL writes silence while the device is still paused, before the first pull; the mix starts loud.
  const auto firstSound = std::find_if(written.begin(), written.end(), [](int16_t sample) { return sample != 0; });
  written.erase(written.begin(), firstSound - (firstSound - written.begin()) % 2);
  const auto frames = static_cast<uint32_t>(written.size() / 2);
  ASSERT_GE(frames, 3000u);  // the whole of both voices

  IDirectSound8* raw = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &raw, nullptr), DS_OK);
  Owned<IDirectSound8> device(raw);
  auto manual = std::make_shared<ManualSink>();
  ASSERT_EQ(ConnectSink(device.get(), manual, nullptr), DS_OK);
  TwoVoices voices(device.get());
  EXPECT_EQ(written, manual->Advance(frames));
}

}  // namespace
}  // namespace TS50::audio
