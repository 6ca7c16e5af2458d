// Voices on the manual sink, stepped tick by tick: each tick moves the clock 30 ms and the sink 1323
// frames (30 ms at 44100 Hz), then runs the sound manager's update, as the sound thread would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/settings.h"
#include "core/sound/sound.h"
#include "core/sound/sound_instance.h"
#include "core/sound/sound_instance_data.h"
#include "core/sound/sound_manager.h"
#include "sys/audio/null/manual_sink.h"
#include "sys/audio/sound_device.h"
#include "sys/os/clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/pcm_source.h"

namespace TS50 {
namespace {

// The sources have the same rate as the sink, so samples come out one for one and tests can
// compare them exactly with the source.
constexpr int kRate = 44100;
constexpr uint32_t kTickFrames = 1323;

// Tests make a sound from generated samples, play it and step time with Tick. Time and output move
// only when a test says so, which makes fades, ends and refills fall on exact ticks.
class VoiceTest : public ::testing::Test {
 protected:
  VoiceTest() {
    // The registry is given the address of builder_, a member, so it has to be cleared before the
    // fixture's members are destroyed.
    TSoundDataSourceBuilder::RegisterBuilder("pcm", &builder_);
    manager_ = std::make_unique<TSoundManager>(sink_);
  }
  ~VoiceTest() override {
    // The manager goes first, while the registry, the sink and the manual clock still exist for
    // the voices it ends. The registry is cleared after that.
    manager_.reset();
    audio::SetDirectSoundCreateFails(false);
    TSoundDataSourceBuilder::ClearRegistry();
    ResetSettings();
  }

  // A loaded sound of the given PCM; name it uniquely within a test.
  std::shared_ptr<TSound> MakeSound(const std::string& name, std::vector<int16_t> samples, int channels = 2,
                                    int group = 0, bool failReads = false) {
    // The source is stored under the full name before the sound loads. The "pcm" extension leads
    // the loader to builder_, which finds the source by that name.
    builder_.Set(name + ".pcm", std::make_shared<TPcmSource>(std::move(samples), kRate, channels, failReads));
    auto sound = std::make_shared<TSound>((name + ".pcm").c_str(), group, true);
    // Loaded here and now, so a test can play the sound at once. The result is not checked; the
    // tests check the voice that Play returns.
    sound->DoLoad();
    return sound;
  }
  std::shared_ptr<TSound> MakeTone(const std::string& name, float seconds, int channels = 2, int group = 0) {
    return MakeSound(name, PcmPattern(static_cast<int>(seconds * kRate), channels), channels, group);
  }

  // What the sink played during the tick's 30 ms, before the update.
  std::vector<int16_t> Tick() {
    clock_.Advance(30);
    std::vector<int16_t> heard = sink_->Advance(kTickFrames);
    // Runs after the sink has moved on, so what an update starts, refills or changes is first
    // heard in the samples the next Tick returns.
    manager_->Update();
    return heard;
  }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) Tick();
  }

  // A voice may have no buffer at all, before a device exists or after it has ended; that counts
  // as not sounding. Silence is no test of this: a buffer that plays zeros is still playing.
  static bool Sounding(TSoundInstance& instance) {
    audio::IDirectSoundBuffer* buffer = instance.GetData().GetBuffer();
    audio::DWORD status = 0;
    return buffer != nullptr && buffer->GetStatus(&status) == audio::DS_OK && (status & audio::DSBSTATUS_PLAYING) != 0;
  }
  static audio::LONG BufferVolume(TSoundInstance& instance) {
    // Starts at 1, which no buffer volume can be since the device's range ends at 0, so a call
    // that writes nothing can't pass for a result.
    audio::LONG volume = 1;
    EXPECT_EQ(instance.GetData().GetBuffer()->GetVolume(&volume), audio::DS_OK);
    return volume;
  }
  // An empty vector counts as silent too, so callers that need something to have been played check
  // the length as well.
  static bool AllZero(const std::vector<int16_t>& samples) {
    for (const int16_t sample : samples) {
      if (sample != 0) return false;
    }
    return true;
  }

  TLogCapture log_;
  TManualClockScope clock_;
  TPcmSourceBuilder builder_;
  std::shared_ptr<audio::ManualSink> sink_ = std::make_shared<audio::ManualSink>();
  std::unique_ptr<TSoundManager> manager_;
};

TEST_F(VoiceTest, AOneShotEndsOnceTheSilentHalfBeginsToPlay) {
  // The buffer holds 524288 bytes: its middle lies 65536 frames in for stereo, 131072 for mono.
  for (const int channels : {2, 1}) {
    const uint32_t middleFrames = TSoundInstanceData::kHalfBytes / (2 * channels);
    auto voice = MakeTone("short" + std::to_string(channels), 0.2f, channels)->Play(false, 0);
    ASSERT_TRUE(voice);
    ASSERT_NE(voice->GetData().GetBuffer(), nullptr);
    Tick();  // the first refill starts the buffer
    uint64_t played = 0;
    // The sound is only 8820 frames long, yet the voice lives on until playback has passed the
    // middle. In stereo it is still alive after 49 ticks (64827 frames) and done after 50 (66150,
    // past 65536). In mono that takes 100 ticks.
    while (played <= middleFrames) {
      EXPECT_FALSE(voice->GetData().IsDone()) << channels << " channels after " << played << " frames";
      Tick();
      played += kTickFrames;
    }
    EXPECT_TRUE(voice->GetData().IsDone()) << channels;
    EXPECT_EQ(voice->GetData().GetBuffer(), nullptr);
    // The next tick drops it from the live set.
    EXPECT_EQ(manager_->GetLiveCount(), 1u);
    Tick();
    EXPECT_EQ(manager_->GetLiveCount(), 0u);
  }
}

// The first tick starts the buffer even though the source gave nothing, and the second finds that
// no data is left. Looping must not change this: rewinding a source that gives zero bytes would
// never fill the buffer.
TEST_F(VoiceTest, SourcesThatGiveNothingEndOnTheSecondTick) {
  struct TCase {
    const char* name;
    int frames;
    bool failReads;
    bool loop;
  };
  const TCase cases[] = {
      {"empty", 0, false, false},
      {"empty looping", 0, false, true},
      {"unreadable", 4410, true, false},
      {"unreadable looping", 4410, true, true},
  };
  for (const TCase& test : cases) {
    auto voice = MakeSound(test.name, PcmPattern(test.frames, 2), 2, 0, test.failReads)->Play(test.loop, 0);
    ASSERT_TRUE(voice);
    Tick();
    EXPECT_FALSE(voice->GetData().IsDone()) << test.name;
    EXPECT_TRUE(Sounding(*voice)) << test.name;
    Tick();
    EXPECT_TRUE(voice->GetData().IsDone()) << test.name;
    Tick();
    EXPECT_EQ(manager_->GetLiveCount(), 0u) << test.name;
  }
}

TEST_F(VoiceTest, ALoopingVoicePlaysItsSourceOverAndOverWithoutAGap) {
  // 20000 frames do not divide the 65536 frames of a buffer half, so the restart of the source
  // falls inside a refill, at a different place each time.
  const std::vector<int16_t> source = PcmPattern(20000, 2);
  auto voice = MakeSound("loop", source)->Play(true, 0);
  Tick();
  // 150 ticks: past the end of the source nine times and round the voice buffer once.
  std::vector<int16_t> heard;
  for (int i = 0; i < 150; ++i) {
    const std::vector<int16_t> tick = Tick();
    heard.insert(heard.end(), tick.begin(), tick.end());
  }
  // Checked before the samples, so that a sink which returned too little can't pass by having
  // fewer samples to compare.
  ASSERT_EQ(heard.size(), 150u * kTickFrames * 2);
  for (size_t i = 0; i < heard.size(); ++i) {
    // Both sides count interleaved samples, 40000 to a pass, so one index covers frames and
    // channels alike. Sample 40000 has to be the first sample again; a gap of even one frame would
    // shift everything after it.
    ASSERT_EQ(heard[i], source[i % source.size()]) << "sample " << i;
  }
  EXPECT_FALSE(voice->GetData().IsDone());
  EXPECT_EQ(manager_->GetLiveCount(), 1u);
}

TEST_F(VoiceTest, VolumeAndPanMapToTheDevicesUnits) {
  auto voice = MakeTone("level", 1.0f)->Play(false, 0);
  ASSERT_NE(voice->GetData().GetBuffer(), nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // Above zero the level is -5000 x (1 - volume), truncated: 0.5 gives -2500 and 0.0001 gives
  // -4999. Zero drops straight to -10000, as do NaN, negative and infinite volumes, while 1.5 is
  // held at 0.
  const struct {
    float volume;
    audio::LONG hundredths;
  } volumes[] = {{0, -10000}, {0.0001f, -4999}, {0.5f, -2500}, {1, 0},
                 {1.5f, 0},   {nan, -10000},    {-0.5f, -10000}, {infinity, -10000}};
  for (const auto& test : volumes) {
    voice->SetVolume(test.volume);
    EXPECT_EQ(BufferVolume(*voice), test.hundredths) << test.volume;
  }
  // A pan outside -1..1 leaves the buffer's pan as it was.
  const struct {
    float pan;
    audio::LONG hundredths;
  } pans[] = {{-1, -10000}, {0.25f, 2500}, {2, 2500}, {nan, 0}, {1, 10000}, {-3, 10000}};
  // The order of the cases matters, as the pan is carried from one to the next: 2 keeps the 2500
  // of the case before it and -3 keeps the 10000. NaN is not ignored like these but gives the
  // centre.
  for (const auto& test : pans) {
    voice->SetPan(test.pan);
    audio::LONG pan = 1;
    ASSERT_EQ(voice->GetData().GetBuffer()->GetPan(&pan), audio::DS_OK);
    EXPECT_EQ(pan, test.hundredths) << test.pan;
  }
  // A level above 1 is clamped, not refused by the device on every tick.
  manager_->SetMasterVolume(1.5f);
  Ticks(5);
  EXPECT_EQ(BufferVolume(*voice), 0);
  EXPECT_EQ(log_.Contents().find("DX Error"), std::string::npos);
}

TEST_F(VoiceTest, AStopWithAFadeFallsLinearlyThenEnds) {
  auto voice = MakeTone("fading", 5.0f)->Play(false, 0);
  Ticks(3);
  // The voice is still alive after this call. Kill with a duration only starts the fade, and the
  // update that finds the time over ends the voice.
  voice->Kill(0.5f);
  EXPECT_TRUE(Sounding(*voice));
  // The fade is sampled at each tick: -5000 x t / 0.5 s, truncated.
  for (int tick = 1; tick <= 16; ++tick) {
    Tick();
    // The same line in whole numbers: at tick 10, 300 ms, it gives -3000. The allowance of 1
    // covers the truncation of the float. The last sample, at 480 ms, is -4800, so the fade ends
    // near -5000 and not at the device's minimum.
    const int expected = -10000 * tick * 30 / 1000;
    EXPECT_NEAR(BufferVolume(*voice), expected, 1) << tick;
    EXPECT_TRUE(Sounding(*voice)) << tick;
  }
  Tick();  // 510 ms: over
  EXPECT_TRUE(voice->GetData().IsDone());
  EXPECT_EQ(voice->GetData().GetBuffer(), nullptr);
  // Kill(0) stops at once.
  auto other = MakeTone("cut", 5.0f)->Play(false, 0);
  Tick();
  other->Kill(0);
  // No Tick lies between the kill and this check: without a fade the voice is done when the call
  // returns.
  EXPECT_TRUE(other->GetData().IsDone());
}

TEST_F(VoiceTest, GroupVolumesAndKillsReachLiveVoicesAtOnce) {
  auto effect = MakeTone("effect", 5.0f, 2, 0)->Play(false, 0);
  auto music = MakeTone("music", 5.0f, 2, 1)->Play(true, 0);
  Tick();
  manager_->SetMasterVolume(0.8f);
  manager_->SetGroupVolume(1, 0.5f);
  // 0.8 x 0.5 = 0.4, and -5000 x 0.6 = -3000. No tick is needed, as setting a volume is passed on
  // to the voices that are playing.
  EXPECT_EQ(BufferVolume(*music), -3000);
  // 0.8 as a float lies a hair above 0.8: -999.9999 truncates to -999.
  EXPECT_EQ(BufferVolume(*effect), -999);
  manager_->KillGroup(0);
  EXPECT_TRUE(effect->GetData().IsDone());
  EXPECT_FALSE(Sounding(*effect));
  // A killed group leaves the live set within the call, unlike a voice that ends by itself, which
  // stays counted until the next tick.
  EXPECT_EQ(manager_->GetLiveCount(), 1u);
  Tick();
  EXPECT_TRUE(Sounding(*music));
  // Group -1 stands for all groups, looping voices included.
  manager_->KillGroup(-1);
  EXPECT_EQ(manager_->GetLiveCount(), 0u);
  EXPECT_TRUE(music->GetData().IsDone());
}

TEST_F(VoiceTest, SuspensionReachesEveryVoiceAndThoseMadeDuringIt) {
  auto first = MakeTone("first", 5.0f)->Play(false, 0);
  auto second = MakeTone("second", 5.0f)->Play(true, 0);
  Ticks(2);
  manager_->SuspendAll(true);
  // A repeated suspension is not counted: the single SuspendAll(false) below ends it for every
  // voice.
  manager_->SuspendAll(true);
  EXPECT_FALSE(Sounding(*first));
  EXPECT_FALSE(Sounding(*second));
  auto late = MakeTone("late", 5.0f)->Play(false, 0);
  // The manager's state is taken over when a voice is created. Otherwise the ticks below would
  // start its buffer and the sink would hear it during the suspension.
  EXPECT_TRUE(late->IsSuspended());
  Ticks(3);
  EXPECT_TRUE(AllZero(Tick()));
  manager_->SuspendAll(false);
  // The resume reaches the buffers within the call. The late voice sounds as well, although it had
  // never been started.
  EXPECT_TRUE(Sounding(*first));
  EXPECT_TRUE(Sounding(*second));
  EXPECT_TRUE(Sounding(*late));
  Tick();
  EXPECT_FALSE(AllZero(Tick()));
  EXPECT_FALSE(late->GetData().IsDone());
}

// The user's pause, the system's suspension and kills combined; after each step, whether the buffer plays.
TEST_F(VoiceTest, PauseSuspensionAndKillCombine) {
  // The fading operations take 0.5 s for a pause and 1 s for a kill. kWait outlasts the pause fade
  // with 20 ticks, or 600 ms.
  enum TOp { kPause, kResume, kPauseFading, kSuspend, kUnsuspend, kKillFading, kWait };
  struct TStep {
    TOp op;
    bool sounding;
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
  };
  // Pause and suspension are separate reasons for silence, and a buffer plays again only when both
  // are gone. A fade to a pause counts as playing until it is over, and neither a second pause nor
  // a suspension cuts it short. A pause that meets a fading kill stops the buffer at once, even
  // when it asks for a fade itself.
  const TCase cases[] = {
      {"a resume while suspended waits for the suspension",
       {{kPause, false}, {kSuspend, false}, {kResume, false}, {kUnsuspend, true}}},
      {"the end of a suspension leaves a paused voice paused", {{kPause, false}, {kSuspend, false}, {kUnsuspend, false}}},
      {"a pause cuts a fading kill", {{kKillFading, true}, {kPauseFading, false}}},
      {"a second pause leaves the pause fade running",
       {{kPauseFading, true}, {kPauseFading, true}, {kWait, false}, {kResume, true}}},
      {"a suspension leaves a pause fade alone",
       {{kPauseFading, true}, {kSuspend, true}, {kWait, false}, {kUnsuspend, false}, {kResume, true}}},
  };
  int serial = 0;
  for (const TCase& test : cases) {
    // The serial number keeps the names unique, since the builder finds its sources by name. Ten
    // seconds are far longer than any sequence of steps, so no voice ends by itself in between.
    auto voice = MakeTone("combined" + std::to_string(serial++), 10.0f)->Play(false, 0);
    // The buffer starts with the first refill; without this tick the voice would not be sounding
    // when the steps begin.
    Tick();
    for (size_t i = 0; i < test.steps.size(); ++i) {
      switch (test.steps[i].op) {
        case kPause: voice->Pause(true, 0); break;
        case kResume: voice->Pause(false, 0); break;
        case kPauseFading: voice->Pause(true, 0.5f); break;
        case kSuspend: voice->Suspend(true); break;
        case kUnsuspend: voice->Suspend(false); break;
        case kKillFading: voice->Kill(1.0f); break;
        case kWait: Ticks(20); break;
      }
      EXPECT_EQ(Sounding(*voice), test.steps[i].sounding) << test.name << ", step " << i;
    }
    // Some cases may leave a voice paused, which would otherwise stay live into the next case.
    manager_->KillGroup(-1);
  }
}

TEST_F(VoiceTest, ASuspensionCancelsAFadeIn) {
  auto voice = MakeTone("rising", 5.0f)->Play(false, 1.0f);
  Ticks(3);
  // 90 ms into a fade of 1 s the volume is about 0.09, near -4550. The limit is loose because only
  // the later jump to full level matters here.
  EXPECT_LT(BufferVolume(*voice), -3000);
  voice->Suspend(true);
  voice->Suspend(false);
  Tick();
  // The fade does not resume where it was: the first tick after the suspension gives the full
  // level, with about nine tenths of the fade still to come.
  EXPECT_EQ(BufferVolume(*voice), 0);
}

// Played again half way through, while playing or paused, a voice starts over: the sink hears the
// sound from its first sample, once, and the voice then ends and leaves the live set.
TEST_F(VoiceTest, PlayingAgainStartsFromTheFirstSample) {
  // 30000 frames: unlike the 20000-frame period of the pattern, an offset into it shows.
  const std::vector<int16_t> source = PcmPattern(30000, 2);
  for (const bool pausedFirst : {false, true}) {
    SCOPED_TRACE(pausedFirst ? "paused" : "playing");
    auto voice = MakeSound(std::string("again") + (pausedFirst ? "paused" : "playing"), source)->Play(false, 0);
    Ticks(12);  // about 15000 frames heard
    if (pausedFirst) voice->Pause(true, 0);
    // This is the voice's own Play, which restarts the same voice, not the sound's, which makes a
    // new one.
    voice->Play(0);
    std::vector<int16_t> heard;
    // The limit keeps a voice that never ends from hanging the test; the check after the loop then
    // fails. 200 ticks are 264600 frames, well past the point where the silent half begins.
    for (int tick = 0; tick < 200 && !voice->GetData().IsDone(); ++tick) {
      const std::vector<int16_t> samples = Tick();
      heard.insert(heard.end(), samples.begin(), samples.end());
    }
    EXPECT_TRUE(voice->GetData().IsDone());
    // The stopped buffer gives silence until the refill starts it again.
    const auto first = std::find_if(heard.begin(), heard.end(), [](int16_t sample) { return sample != 0; });
    // Guards the two lines below, which step a full source length from this position and would run
    // past the end of a shorter recording. Lining up on the first nonzero sample needs a source
    // that does not itself start with zero.
    ASSERT_GE(heard.end() - first, static_cast<std::ptrdiff_t>(source.size()));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), first));
    // Only silence may follow. Leftovers of the first run in the buffer, or a second start, would
    // show here.
    EXPECT_TRUE(AllZero(std::vector<int16_t>(first + static_cast<std::ptrdiff_t>(source.size()), heard.end())));
    Tick();
    EXPECT_EQ(manager_->GetLiveCount(), 0u);
  }
}

TEST_F(VoiceTest, AFinishedVoiceStaysSilentAndGivesItsBufferBack) {
  // Held for the whole test, so that the sound is still there when the voice is told to play
  // again, and the voice's own state has to refuse.
  auto sound = MakeTone("done", 0.2f);
  auto voice = sound->Play(false, 0);
  while (!voice->GetData().IsDone()) Tick();
  EXPECT_EQ(voice->GetData().GetBuffer(), nullptr);
  // Still in the live set until the next tick: a suspension ending now must not restart it.
  manager_->SuspendAll(true);
  // This is the risky moment: the voice is done and has no buffer, but the resume still goes
  // through the live set that contains it.
  manager_->SuspendAll(false);
  Tick();
  EXPECT_EQ(manager_->GetLiveCount(), 0u);
  // A pause menu's pause and resume on a voice the script still holds.
  voice->Pause(true, 0);
  voice->Pause(false, 0);
  // Nor does playing it again bring it back.
  voice->Play(0);
  EXPECT_FALSE(voice->GetData().IsPlaying());
  // 60 ticks are 79380 frames, more than the 65536 of a buffer half, so a restart would have had
  // time to be heard or to reach its end.
  for (int i = 0; i < 60; ++i) EXPECT_TRUE(AllZero(Tick())) << i;
  EXPECT_EQ(manager_->GetLiveCount(), 0u);
}

// A voice gets no buffer when there is no device, or when the device refuses the format, here six
// channels. Its clock then stands in for playback, so that code waiting for the end of a sound
// still goes on.
TEST_F(VoiceTest, WithoutABufferAOneShotEndsByItsClock) {
  struct TCase {
    const char* name;
    bool deviceFails;
    int channels;
  };
  const TCase cases[] = {{"no device", true, 2}, {"six channels", false, 6}};
  for (const TCase& test : cases) {
    // The old manager has to be gone before the new one is made, and the switch set in between,
    // because the device is created with the manager.
    manager_.reset();
    audio::SetDirectSoundCreateFails(test.deviceFails);
    manager_ = std::make_unique<TSoundManager>(sink_);
    auto voice = MakeTone(test.name, 0.2f, test.channels)->Play(false, 0);
    // A looping voice has no end that the clock could reach, so only a kill finishes it.
    auto looping = MakeTone(std::string(test.name) + " loop", 0.2f, test.channels)->Play(true, 0);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->GetData().GetBuffer(), nullptr) << test.name;
    Ticks(6);  // 180 ms
    EXPECT_FALSE(voice->GetData().IsDone()) << test.name;
    Tick();  // 210 ms
    EXPECT_TRUE(voice->GetData().IsDone()) << test.name;
    EXPECT_FALSE(looping->GetData().IsDone()) << test.name;
    looping->Kill(0);
    EXPECT_TRUE(looping->GetData().IsDone()) << test.name;
    // Cleared in each pass, so that the second case gets a working device and fails by its format
    // alone.
    audio::SetDirectSoundCreateFails(false);
  }
  const std::string log = log_.Contents();
  // Each case leaves its own message: this one is for the missing device, the next for the refused
  // format.
  EXPECT_NE(log.find("Warning: No DirectSound handle found. No sound device on system?"), std::string::npos);
  EXPECT_NE(log.find("DSERR_BADFORMAT"), std::string::npos);
  EXPECT_NE(log.find("File .\\soundinstancedata, Line "), std::string::npos);
}

TEST_F(VoiceTest, WithWarnOnDeadSoundAReleasedSoundKillsAllButGroupZeroOneShots) {
  SetSetting("warnondeadsound", "1");
  auto music = MakeTone("released music", 0.2f, 2, 1)->Play(false, 0);
  auto effect = MakeTone("released effect", 0.2f, 2, 0)->Play(false, 0);
  // The test held the sounds only while making them; the voices' queues let go at the first refill.
  Tick();
  EXPECT_FALSE(music->GetOwner());
  // The first tick took the whole 0.2 s into the buffer and released the sound. This second one
  // finds the music without an owner and kills it, long before its end. The effect, a one-shot in
  // group 0, is exempt and plays out.
  Tick();
  EXPECT_TRUE(music->GetData().IsDone());
  EXPECT_FALSE(effect->GetData().IsDone());
  EXPECT_EQ(manager_->GetLiveCount(), 1u);
  EXPECT_NE(log_.Contents().find(":released music.pcm]::IsDonePlaying() notices no owner - calls Kill."),
            std::string::npos);
  while (!effect->GetData().IsDone()) Tick();
  // Searched only after the effect has ended, so the exemption is shown to hold for its whole
  // life.
  EXPECT_EQ(log_.Contents().find("released effect.pcm]::IsDonePlaying()"), std::string::npos);
}

TEST_F(VoiceTest, PlayingAFailedSoundGivesNothing) {
  // Nothing was stored in the builder under this name, so the load fails. Play then gives a null
  // pointer and leaves nothing in the live set.
  auto failed = std::make_shared<TSound>("missing.pcm", 0, true);
  EXPECT_FALSE(failed->DoLoad());
  EXPECT_FALSE(failed->Play(false, 0));
  EXPECT_EQ(manager_->GetLiveCount(), 0u);
}

// Records what it is told; plays a sound from inside the first call, which needs the manager's lock free.
class TRecordingListener : public TSoundListener {
 public:
  // Stores the voice before playing anything, so the record is complete even if the new voice
  // changes the manager's state. The depth is taken during the call, when a lock held by the
  // dispatcher would show as more than 0.
  void OnNextSource(const std::shared_ptr<TSoundInstance>& instance) override {
    nextSources.push_back(instance);
    lockDepthSeen = TSoundManager::GetInstance()->GetLockDepth();
    if (playDuringDispatch) played = playDuringDispatch->Play(false, 0);
  }
  void OnSoundEnded(const std::shared_ptr<TSoundInstance>& instance) override { ended.push_back(instance); }

  // The lists hold shared pointers, so a voice that was reported stays alive at least as long as
  // the listener.
  std::vector<std::shared_ptr<TSoundInstance>> nextSources;
  std::vector<std::shared_ptr<TSoundInstance>> ended;
  std::shared_ptr<TSound> playDuringDispatch;
  std::shared_ptr<TSoundInstance> played;
  // -1 is no possible depth, so it means that the callback was never made.
  int lockDepthSeen = -1;
};

TEST_F(VoiceTest, ListenersHearOfTheQueueOnEverySecondFrame) {
  auto first = MakeTone("first", 0.1f);
  auto second = MakeTone("second", 0.2f);
  TRecordingListener listener;
  listener.playDuringDispatch = MakeTone("third", 1.0f);
  auto voice = first->Play(false, 0);
  // Adds a second sound to the same voice. The two are only 0.3 s together, less than the first
  // refill takes in, which is why the owner is already the second sound after one tick.
  voice->GetData().Enqueue(second, second->GetDataSource());
  voice->GetData().SetListener(&listener);
  Tick();  // both sources read in the first refill
  EXPECT_EQ(voice->GetOwner(), second);
  manager_->ProcessNotifications();
  // The first call only counts the frame; the waiting notification is delivered by the second.
  EXPECT_TRUE(listener.nextSources.empty());
  manager_->ProcessNotifications();
  ASSERT_EQ(listener.nextSources.size(), 1u);
  EXPECT_EQ(listener.nextSources[0], voice);
  EXPECT_EQ(listener.lockDepthSeen, 0);
  EXPECT_TRUE(listener.played);
  // The voice itself and the one started by the listener during the dispatch, which would have
  // deadlocked or failed had the manager still been locked.
  EXPECT_EQ(manager_->GetLiveCount(), 2u);
  // The end waits for the voice's clock to reach 200 ms (the last sound's duration): put back each time.
  EXPECT_TRUE(listener.ended.empty());
  Ticks(5);  // 180 ms
  // Called directly, without the count of frames, so the only thing that can hold the notification
  // back is the voice's clock.
  manager_->DispatchNotifications();
  EXPECT_TRUE(listener.ended.empty());
  Tick();  // 210 ms
  manager_->DispatchNotifications();
  ASSERT_EQ(listener.ended.size(), 1u);
  EXPECT_EQ(listener.ended[0], voice);
  manager_->DispatchNotifications();
  // A delivered notification is gone, and another dispatch repeats neither kind.
  EXPECT_EQ(listener.ended.size(), 1u);
  EXPECT_EQ(listener.nextSources.size(), 1u);
}

TEST_F(VoiceTest, AVoiceHeldAfterTheManagerIsGone) {
  auto voice = MakeTone("outlives", 5.0f)->Play(true, 0);
  Ticks(2);
  // Ends every voice and takes its buffer, though the test still holds a reference to this one.
  manager_.reset();
  EXPECT_TRUE(voice->GetData().IsDone());
  EXPECT_EQ(voice->GetData().GetBuffer(), nullptr);
  // From here on each call meets a voice without buffer and without manager. They have to return
  // without effect, as scripts may hold a voice for longer than the sound system exists. Letting
  // go of the last reference comes at the end for the same reason.
  voice->Pause(true, 0);
  voice->Pause(false, 0);
  voice->SetVolume(0.5f);
  voice->SetPan(-1);
  voice->Update();
  voice.reset();
}

// Headless: the output the settings name, logged.
TEST(SoundOutputTest, TheSettingNamesTheOutput) {
  struct TCase {
    const char* headless;
    const char* sink;
    const char* output;
    bool warned;
  };
  // The null output can be asked for by either setting. An unknown name is warned about, and with
  // headless on the null output is used in its place.
  const TCase cases[] = {
      {"1", "", "Sound output: null", false},
      {"0", "null", "Sound output: null", false},
      {"1", "speakers", "Sound output: null", true},
  };
  for (const TCase& test : cases) {
    TLogCapture log;
    SetSetting("headless", test.headless);
    SetSetting("audiosink", test.sink);
    { TSoundManagerData data; }
    EXPECT_NE(log.Contents().find(test.output), std::string::npos) << test.sink;
    // Compared as two truth values, so the test also fails when a warning appears for a name that
    // is known.
    EXPECT_EQ(log.Contents().find("Warning: unknown audiosink \"speakers\"") != std::string::npos, test.warned);
    ResetSettings();
  }
}

TEST(SoundThreadTest, StartsTicksAndStops) {
  TLogCapture log;
  SetSetting("headless", "1");
  {
    // Made without a sink of the test's own, so its ticks come from the sound thread and run on
    // real time.
    TSoundManager manager;
    // The loop normally ends after three ticks, in about a tenth of a second. The deadline only
    // keeps a thread that never runs from hanging the test, and leaves room for a heavily loaded
    // machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager.GetTickCount() < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(manager.GetTickCount(), 3u);
  }
  EXPECT_EQ(TSoundManager::GetInstance(), nullptr);
  ResetSettings();
}

// The main thread's sound calls meet the sound thread's ticks (run under ThreadSanitizer too).
TEST(SoundThreadTest, VoicesChangeWhileTheThreadTicks) {
  TLogCapture log;
  SetSetting("headless", "1");
  // Declared outside the manager's scope, so that the builder and its sources outlive the thread
  // that reads them.
  TPcmSourceBuilder builder;
  TSoundDataSourceBuilder::RegisterBuilder("pcm", &builder);
  {
    TSoundManager manager;
    // Counts from the moment of the call, so the waits can follow one another. The assertion
    // inside leaves only this lambda, not the test.
    const auto waitTicks = [&manager](uint64_t count) {
      const uint64_t target = manager.GetTickCount() + count;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (manager.GetTickCount() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_GE(manager.GetTickCount(), target);
    };
    std::vector<std::shared_ptr<TSoundInstance>> voices;
    // Even voices are one-shots in group 0 and odd ones loop in group 1. Their 0.1 s sources and
    // short fades keep refills, loop ends and volume changes happening while the calls below
    // arrive.
    for (int i = 0; i < 4; ++i) {
      const std::string name = "busy" + std::to_string(i) + ".pcm";
      builder.Set(name, std::make_shared<TPcmSource>(PcmPattern(kRate / 10, 2), kRate, 2));
      auto sound = std::make_shared<TSound>(name.c_str(), i % 2, true);
      sound->DoLoad();
      voices.push_back(sound->Play(i % 2 == 1, 0.1f));
    }
    TRecordingListener listener;
    voices[1]->GetData().SetListener(&listener);
    waitTicks(2);
    voices[0]->Pause(true, 0.05f);
    manager.SetGroupVolume(1, 0.5f);
    voices[1]->SetPan(0.5f);
    manager.SuspendAll(true);
    waitTicks(1);
    manager.SuspendAll(false);
    voices[0]->Pause(false, 0);
    // Four frames deliver notifications twice, from this thread, while the sound thread may be
    // adding to them.
    for (int frame = 0; frame < 4; ++frame) manager.ProcessNotifications();
    waitTicks(2);
    manager.KillGroup(0);
    voices[3]->Kill(0.05f);
    // Ticks are at least 30 ms apart: the fade is over by the fourth, and the voice gone by the sixth.
    waitTicks(6);
    EXPECT_TRUE(voices[3]->GetData().IsDone());
    // Voices 0 and 2 went with their group and voice 3 with its fade, which leaves the looping
    // voice 1.
    EXPECT_EQ(manager.GetLiveCount(), 1u);
  }
  // Only after the scope above has ended the sound thread, which could otherwise still look up a
  // builder.
  TSoundDataSourceBuilder::ClearRegistry();
  ResetSettings();
}

}  // namespace
}  // namespace TS50
