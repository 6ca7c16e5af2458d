// Secondary buffers on the manual sink: cursors, locks, play and stop, notifications, refusals, loss.
#include <gtest/gtest.h>

#include "tests/sys/audio/audio_fixture.h"

namespace TS50::audio {
namespace {

constexpr int kFrames = 1024;  // stereo 16-bit: 4096 bytes
// Four bytes to a frame, so a cursor in bytes is the frame number times 4.
constexpr DWORD kBytes = kFrames * 4;

// Takes frames, not samples: with two samples to a frame, frame 100 starts at index 200. The range
// from + count must lie within the samples.
std::vector<int16_t> Frames(const std::vector<int16_t>& samples, int from, int count) {
  return {samples.begin() + 2 * from, samples.begin() + 2 * (from + count)};
}

// Time passes on the manual sink only through Advance, so cursors and samples can be compared
// exactly, frame by frame. No volume, pan or frequency is set, and the output must equal the ramp.
TEST_F(AudioDeviceTest, LoopingBufferPlaysItsSamplesUnchangedAndCursorsWrap) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  const std::vector<int16_t> ramp = StereoRamp(kFrames);
  Write(buffer.get(), 0, ramp);
  // Nothing plays and nothing moves before Play.
  EXPECT_EQ(sink_->Advance(8), std::vector<int16_t>(16, 0));
  EXPECT_EQ(Cursors(buffer.get()), std::make_pair(DWORD{0}, DWORD{0}));

  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(sink_->Advance(100), Frames(ramp, 0, 100));
  // 100 frames of 4 bytes; on this sink the write cursor is expected to stand with the play
  // cursor.
  EXPECT_EQ(Cursors(buffer.get()), std::make_pair(DWORD{400}, DWORD{400}));
  // Across the end it starts again from the first frame.
  std::vector<int16_t> expected = Frames(ramp, 100, kFrames - 100);
  const std::vector<int16_t> head = Frames(ramp, 0, 6);
  expected.insert(expected.end(), head.begin(), head.end());
  // Pulls the 924 frames left and 6 more from the start, so the cursors end at 6 * 4 = 24 bytes.
  EXPECT_EQ(sink_->Advance(kFrames - 100 + 6), expected);
  EXPECT_EQ(Cursors(buffer.get()), std::make_pair(DWORD{24}, DWORD{24}));
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(AudioDeviceTest, StopKeepsThePositionAndPlayResumesThere) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  const std::vector<int16_t> ramp = StereoRamp(kFrames);
  Write(buffer.get(), 0, ramp);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  sink_->Advance(100);
  ASSERT_EQ(buffer->Stop(), DS_OK);
  // 50 frames are 100 samples, all silent, and the cursors must not move meanwhile.
  EXPECT_EQ(sink_->Advance(50), std::vector<int16_t>(100, 0));
  EXPECT_EQ(Cursors(buffer.get()), std::make_pair(DWORD{400}, DWORD{400}));
  // Starts at 1 so that the 0 expected below can only come from GetStatus.
  DWORD status = 1;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Play takes no position, so sound goes on at frame 100, where Stop left the cursor at byte 400.
  EXPECT_EQ(sink_->Advance(10), Frames(ramp, 100, 10));
}

TEST_F(AudioDeviceTest, OneShotBufferStopsAtItsEnd) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  const std::vector<int16_t> ramp = StereoRamp(kFrames);
  Write(buffer.get(), 0, ramp);
  // 40 bytes before the end is 10 frames, half of what the sink pulls below.
  ASSERT_EQ(buffer->SetCurrentPosition(kBytes - 40), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  std::vector<int16_t> expected = Frames(ramp, kFrames - 10, 10);
  // The 10 remaining frames give 20 samples; zeros fill up to 40, the 20 frames pulled, since
  // without DSBPLAY_LOOPING nothing follows the end.
  expected.resize(40, 0);
  EXPECT_EQ(sink_->Advance(20), expected);
  DWORD status = 1;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  // Having run out, the buffer stands at its start again, not at its end.
  EXPECT_EQ(Cursors(buffer.get()).second, 0u);
}

TEST_F(AudioDeviceTest, LockOverTheEndGivesTwoRegionsHeardOnlyAfterUnlock) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  void* region1 = nullptr;
  void* region2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  // 40 bytes from 16 before the end: 16 reach the end and the other 24 continue at offset 0.
  ASSERT_EQ(buffer->Lock(kBytes - 16, 40, &region1, &bytes1, &region2, &bytes2, 0), DS_OK);
  EXPECT_EQ(bytes1, 16u);
  EXPECT_EQ(bytes2, 24u);
  ASSERT_NE(region2, nullptr);
  const std::vector<int16_t> ramp = StereoRamp(10);
  std::memcpy(region1, ramp.data(), 16);
  // The first region took 16 bytes, which is 8 samples, so the second goes on from sample 8 of the
  // ramp.
  std::memcpy(region2, ramp.data() + 8, 24);
  // A second lock while the first is out is refused.
  void* other = nullptr;
  DWORD otherBytes = 0;
  EXPECT_EQ(buffer->Lock(0, 4, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);

  // Still locked: the buffer plays what it held (silence).
  ASSERT_EQ(buffer->SetCurrentPosition(kBytes - 16), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The 10 frames pulled are exactly the locked range, so anything written early would be heard
  // here.
  EXPECT_EQ(sink_->Advance(10), std::vector<int16_t>(20, 0));
  ASSERT_EQ(buffer->Stop(), DS_OK);

  ASSERT_EQ(buffer->Unlock(region1, bytes1, region2, bytes2), DS_OK);
  // The silent run moved the cursor on by 40 bytes, so it is set back to hear the same range
  // again.
  ASSERT_EQ(buffer->SetCurrentPosition(kBytes - 16), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(sink_->Advance(10), ramp);
}

TEST_F(AudioDeviceTest, LockFlagsAndPartialUnlock) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  sink_->Advance(5);
  void* region1 = nullptr;
  void* region2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  // From the write cursor; without a second pointer only the first region is handed out.
  ASSERT_EQ(buffer->Lock(0, kBytes, &region1, &bytes1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), DS_OK);
  // Five frames put the write cursor at byte 20, and the offset 0 passed in is not used: the
  // region runs from 20 to the end, 4076 bytes.
  EXPECT_EQ(bytes1, kBytes - 20);
  // Only the bytes said written reach the buffer.
  std::memset(region1, 0x11, bytes1);
  // The whole region was filled with 0x11, but only its first 4 bytes, 20 to 23 of the buffer, are
  // reported.
  ASSERT_EQ(buffer->Unlock(region1, 4, nullptr, 0), DS_OK);
  // The count of 0 is ignored for an entire-buffer lock, but the offset still counts: region 1 is
  // bytes 28 to 4095 and region 2 is bytes 0 to 27.
  ASSERT_EQ(buffer->Lock(7 * 4, 0, &region1, &bytes1, &region2, &bytes2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(bytes1, kBytes - 28);
  EXPECT_EQ(bytes2, 28u);
  // The regions show the buffer as it is.
  const auto* bytes = static_cast<const uint8_t*>(region2);
  // Region 2 begins at the buffer's byte 0, so its indices are buffer offsets: 20 was committed,
  // while its neighbours 19 and 24 keep their zeros.
  EXPECT_EQ(bytes[19], 0);
  EXPECT_EQ(bytes[20], 0x11);
  EXPECT_EQ(bytes[24], 0);
  // Two refusals, for a pointer that is not the first region and for one byte more than was handed
  // out. Neither ends the lock, which is why the third call still succeeds; its counts of 0 commit
  // nothing.
  EXPECT_EQ(buffer->Unlock(region2, 4, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(region1, bytes1 + 1, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(region1, 0, region2, 0), DS_OK);
  EXPECT_EQ(buffer->Unlock(region1, 0, nullptr, 0), DSERR_INVALIDPARAM);  // nothing locked any more
}

TEST_F(AudioDeviceTest, NotificationsFireAsThePlayCursorPassesThem) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  IDirectSoundNotify* notifyRaw = nullptr;
  // QueryInterface hands out a reference of its own, which Owned gives back at the end of the
  // test.
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notifyRaw)), DS_OK);
  Owned<IDirectSoundNotify> notify(notifyRaw);
  // The second argument, FALSE, makes each event auto-reset: a successful wait uses the signal up,
  // so a later success means that the position was passed again.
  HANDLE atStart = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE atHalf = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE atStop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const DSBPOSITIONNOTIFY positions[] = {{0, atStart}, {kBytes / 2, atHalf}, {DSBPN_OFFSETSTOP, atStop}};
  ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);

  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(3, positions), DSERR_INVALIDCALL);  // only while stopped
  // Position 0 fires once the first frame has played, not on Play itself.
  sink_->Advance(1);
  EXPECT_EQ(WaitForSingleObject(atStart, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(atStart, 0), WAIT_TIMEOUT);  // auto-reset
  // 1 + 511 = 512 frames, byte 2048, which is kBytes / 2.
  sink_->Advance(kFrames / 2 - 1);
  EXPECT_EQ(WaitForSingleObject(atHalf, 0), WAIT_TIMEOUT);  // the cursor stands on the half, not past it
  sink_->Advance(1);
  EXPECT_EQ(WaitForSingleObject(atHalf, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(atStart, 0), WAIT_TIMEOUT);
  // From frame 513 another 512 lead to 1025, one frame past the wrap, so the start is passed a
  // second time.
  sink_->Advance(kFrames / 2);
  EXPECT_EQ(WaitForSingleObject(atStart, 0), WAIT_OBJECT_0);  // after the wrap
  EXPECT_EQ(WaitForSingleObject(atStop, 0), WAIT_TIMEOUT);
  ASSERT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(WaitForSingleObject(atStop, 0), WAIT_OBJECT_0);

  // Bad positions are refused and the old ones kept.
  const DSBPOSITIONNOTIFY outside[] = {{kBytes, atStart}};
  // Offsets run from 0 to kBytes - 1; one equal to the size is already outside.
  EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
  const DSBPOSITIONNOTIFY noEvent[] = {{0, nullptr}};
  EXPECT_EQ(notify->SetNotificationPositions(1, noEvent), DSERR_INVALIDPARAM);
  EXPECT_EQ(notify->SetNotificationPositions(1, nullptr), DSERR_INVALIDPARAM);
  // An event closed by its owner stays valid for the buffer that holds it.
  CloseHandle(atStart);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  sink_->Advance(kFrames);
  // The earlier signal was used up, so this one comes from the new lap. It shows that the refused
  // calls left the old positions in place, on a lap that also passes the start, whose handle is
  // closed.
  EXPECT_EQ(WaitForSingleObject(atHalf, 0), WAIT_OBJECT_0);
  CloseHandle(atHalf);
  CloseHandle(atStop);
}

TEST_F(AudioDeviceTest, BuffersWithoutNotifyControlHaveNoNotifyInterface) {
  auto buffer = MakeBuffer(PcmFormat(1, 22050), 4410, DSBCAPS_CTRLVOLUME);
  // Points at itself only to be non-null, so that the null check below proves that the failed call
  // cleared it.
  void* notify = &notify;
  EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
  EXPECT_EQ(notify, nullptr);
  // Each control needs its own flag at creation: only volume was asked for, so pan and frequency
  // are refused.
  EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(buffer->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(buffer->SetVolume(-100), DS_OK);
}

TEST_F(AudioDeviceTest, BadDescriptionsAndFormatsAreRefused) {
  struct TCase {
    const char* what;
    WAVEFORMATEX format;
    DWORD bytes;
    DWORD flags;
    HRESULT expected;
  };
  WAVEFORMATEX adpcm = PcmFormat(1, 22050);
  adpcm.wFormatTag = 2;
  WAVEFORMATEX badAlign = PcmFormat(2, 44100);
  // Two 16-bit channels need 4 bytes a frame, so 2 contradicts the other fields; likewise the byte
  // rate below should be 44100 * 4 = 176400.
  badAlign.nBlockAlign = 2;
  WAVEFORMATEX badRate = PcmFormat(2, 44100);
  badRate.nAvgBytesPerSec = 44100;
  // Each refused row is meant to have one fault. The sizes are whole frames where size is not the
  // point: 600 bytes are 100 frames of 6 bytes for three channels as for 24 bits, while 402 bytes
  // leave half a frame over. The rates 100 and 200000 are themselves allowed.
  const TCase cases[] = {
      {"mono 8-bit", PcmFormat(1, 8000, 8), 800, kVoiceFlags, DS_OK},
      {"lowest rate", PcmFormat(2, 100), 400, kVoiceFlags, DS_OK},
      {"highest rate", PcmFormat(2, 200000), 400, kVoiceFlags, DS_OK},
      {"not PCM", adpcm, 4410, kVoiceFlags, DSERR_BADFORMAT},
      {"three channels", PcmFormat(3, 44100), 600, kVoiceFlags, DSERR_BADFORMAT},
      {"24 bits", PcmFormat(2, 44100, 24), 600, kVoiceFlags, DSERR_BADFORMAT},
      {"rate too low", PcmFormat(2, 99), 400, kVoiceFlags, DSERR_BADFORMAT},
      {"rate too high", PcmFormat(2, 200001), 400, kVoiceFlags, DSERR_BADFORMAT},
      {"block align", badAlign, 400, kVoiceFlags, DSERR_INVALIDPARAM},
      {"bytes per second", badRate, 400, kVoiceFlags, DSERR_INVALIDPARAM},
      {"empty", PcmFormat(2, 44100), 0, kVoiceFlags, DSERR_INVALIDPARAM},
      {"part of a frame", PcmFormat(2, 44100), 402, kVoiceFlags, DSERR_INVALIDPARAM},
      {"too large", PcmFormat(2, 44100), DSBSIZE_MAX + 1, kVoiceFlags, DSERR_INVALIDPARAM},
      {"3D", PcmFormat(1, 44100), 400, DSBCAPS_CTRL3D, DSERR_CONTROLUNAVAIL},
      {"unknown flag", PcmFormat(1, 44100), 400, 0x00100000, DSERR_INVALIDPARAM},
  };
  for (const TCase& test : cases) {
    // The description holds a non-const pointer to the format, so each round works on its own
    // copy.
    WAVEFORMATEX format = test.format;
    DSBUFFERDESC description = BufferDescription(&format, test.bytes, test.flags);
    // Any non-null value will do; a refused creation has to replace it with null.
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&description);
    EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), test.expected) << test.what;
    if (test.expected == DS_OK) {
      ASSERT_NE(buffer, nullptr);
      buffer->Release();
    } else {
      EXPECT_EQ(buffer, nullptr) << test.what;
    }
  }
  WAVEFORMATEX format = PcmFormat(2, 44100);
  IDirectSoundBuffer* buffer = nullptr;
  DSBUFFERDESC description = BufferDescription(&format, 400);
  description.dwSize = 36;  // a 32-bit program's description
  EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_INVALIDPARAM);
  // A secondary buffer cannot do without a format.
  description = BufferDescription(nullptr, 400);
  EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->CreateSoundBuffer(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM);
  description = BufferDescription(&format, 400);
  // The description is valid again here, so the outer object in the last argument is the only
  // reason to refuse.
  EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, device_.get()), DSERR_NOAGGREGATION);
}

TEST_F(AudioDeviceTest, VolumePanFrequencyAndLockRangesAreChecked) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  struct TCase {
    LONG value;
    HRESULT volume;
    HRESULT pan;
  };
  // Volume only attenuates, from -10000 to 0, while pan runs both ways to 10000. The order of the
  // rows matters to the checks after the loop: the last volume accepted is -10000, and the last
  // pan is 1.
  const TCase cases[] = {
      {0, DS_OK, DS_OK},
      {-10000, DS_OK, DS_OK},
      {10000, DSERR_INVALIDPARAM, DS_OK},
      {1, DSERR_INVALIDPARAM, DS_OK},
      {-10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
      {10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(buffer->SetVolume(test.value), test.volume) << test.value;
    EXPECT_EQ(buffer->SetPan(test.value), test.pan) << test.value;
  }
  // A refused value leaves the last accepted one.
  LONG volume = 1, pan = 0;
  EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -10000);
  EXPECT_EQ(buffer->GetPan(&pan), DS_OK);
  EXPECT_EQ(pan, 1);

  EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetFrequency(22050), DS_OK);
  // Undoes the 22050 just set: the buffer goes back to the rate of its format, 44100.
  EXPECT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  DWORD frequency = 0;
  EXPECT_EQ(buffer->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 44100u);

  void* region1 = nullptr;
  DWORD bytes1 = 0;
  // An offset equal to the size, a count of 0, a count above the size and a missing first pointer
  // are each refused. None of these calls leaves a lock behind.
  EXPECT_EQ(buffer->Lock(kBytes, 4, &region1, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 0, &region1, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, kBytes + 4, &region1, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 4, nullptr, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetCurrentPosition(kBytes), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM);
  // A secondary buffer keeps the format it was created with.
  EXPECT_EQ(buffer->SetFormat(nullptr), DSERR_INVALIDCALL);
}

TEST_F(AudioDeviceTest, LostBufferRefusesPlayAndLockUntilRestored) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  Write(buffer.get(), 0, StereoRamp(kFrames));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  LoseBuffer(buffer.get());
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  // The lost flag stands alone: the loss also ended the looping playback, and the sink pulls
  // silence.
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(sink_->Advance(4), std::vector<int16_t>(8, 0));
  EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
  void* region1 = nullptr;
  DWORD bytes1 = 0;
  EXPECT_EQ(buffer->Lock(0, 4, &region1, &bytes1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(buffer->Restore(), DS_OK);
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  // Restore clears the loss but does not start playback again; that takes a new Play.
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The ramp is heard without being written again, so here the samples outlive the loss. Nothing
  // was pulled before it, hence the start at frame 0.
  EXPECT_EQ(sink_->Advance(2), Frames(StereoRamp(kFrames), 0, 2));
}

TEST(DirectSoundCreate, TheFailureHookAndBadArguments) {
  // Non-null on purpose, so that the null check shows the failed call cleared it.
  IDirectSound8* device = reinterpret_cast<IDirectSound8*>(&device);
  SetDirectSoundCreateFails(true);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);
  // The hook stays on until switched off, and the creations below need it off.
  SetDirectSoundCreateFails(false);
  EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
  // A valid identifier that names no device, standing for an unknown one.
  EXPECT_EQ(DirectSoundCreate8(&IID_IDirectSoundNotify, &device, nullptr), DSERR_NODRIVER);
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, 0), DSERR_INVALIDPARAM);
  // Release returns the references left; 0 means that the calls above kept none.
  EXPECT_EQ(device->Release(), 0u);
}

TEST_F(AudioDeviceTest, PrimaryBufferHoldsTheOutputFormat) {
  DSBUFFERDESC description = BufferDescription(nullptr, 0, DSBCAPS_PRIMARYBUFFER);
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
  Owned<IDirectSoundBuffer> owned(primary);
  IDirectSoundBuffer* again = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&description, &again, nullptr), DS_OK);
  // A second request yields the same object with one more reference, which the Release below gives
  // back, leaving the one that `owned` holds.
  EXPECT_EQ(again, primary);
  again->Release();

  WAVEFORMATEX format = PcmFormat(2, 44100);
  EXPECT_EQ(primary->SetFormat(&format), DS_OK);
  WAVEFORMATEX read{};
  DWORD written = 0;
  EXPECT_EQ(primary->GetFormat(&read, sizeof(read), &written), DS_OK);
  // 44100 frames of 4 bytes each.
  EXPECT_EQ(read.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(read.nBlockAlign, 4);
  WAVEFORMATEX bad = PcmFormat(6, 44100);
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
  void* region = nullptr;
  DWORD bytes = 0;
  EXPECT_EQ(primary->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);

  // A primary buffer has no size and no format of its own.
  description.dwBufferBytes = 4096;
  EXPECT_EQ(device_->CreateSoundBuffer(&description, &again, nullptr), DSERR_INVALIDPARAM);
  description = BufferDescription(&format, 0, DSBCAPS_PRIMARYBUFFER);
  // SetFormat accepted this very format above, so it is its place in the description that is
  // refused.
  EXPECT_EQ(device_->CreateSoundBuffer(&description, &again, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(AudioDeviceTest, BufferReleasedAfterTheDeviceTouchesNothingFreed) {
  auto buffer = MakeBuffer(PcmFormat(2, 44100), kBytes);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  sink_->Advance(3);
  // Destroys the device while the buffer is still playing, the reverse of the usual order; the
  // buffer must get by without it from here on.
  device_.reset();
  // The sink was closed with the device: it pulls silence and moves nothing.
  EXPECT_EQ(sink_->Advance(3), std::vector<int16_t>(6, 0));
  // Three frames were played before the device went, 12 bytes, and the later pull adds nothing.
  EXPECT_EQ(Cursors(buffer.get()), std::make_pair(DWORD{12}, DWORD{12}));
  // Lock and Unlock inside Write still have to succeed with the device gone.
  Write(buffer.get(), 0, StereoRamp(4));
  EXPECT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(buffer->Release(), 0u);
  // The reference was given back by hand to check the count, so the smart pointer must let go or
  // it would release the buffer a second time.
  buffer.release();
}

}  // namespace
}  // namespace TS50::audio
