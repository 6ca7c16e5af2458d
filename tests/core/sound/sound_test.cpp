// Sound names, the data-source registry with the Ogg Vorbis builder, sound assets and the manager's
// volumes, over sounds encoded by the test.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/base/settings.h"
#include "core/sound/ogg_data_source.h"
#include "core/sound/sound.h"
#include "core/sound/sound_data_source.h"
#include "core/sound/sound_manager.h"
#include "sys/audio/sound_device.h"
#include "tests/support/file_tree.h"
#include "tests/support/log_capture.h"
#include "tests/support/ogg_writer.h"

namespace TS50 {
namespace {

TEST(SoundNameTest, OptionsFollowTheQuestionMark) {
  struct TCase {
    const char* name;
    const char* file;
    int group;
    bool inMemory;
  };
  // Options are split at ',' or '&' and may come in either order. A group takes the leading
  // number, so "12x" is 12, and an empty value is 0. In the last case "inmemory" stands before the
  // question mark and is therefore part of the path, not an option.
  const TCase cases[] = {
      {"sfx/click", "sfx/click", 0, false},
      {"sfx/click?group=12x", "sfx/click", 12, false},
      {"music/theme.ogg?inmemory,group=1", "music/theme.ogg", 1, true},
      {"music/theme?group=-3&inmemory", "music/theme", -3, true},
      {"inmemory/click?group=", "inmemory/click", 0, false},
  };
  for (const TCase& test : cases) {
    const TSoundName parsed = ParseSoundName(test.name);
    EXPECT_EQ(parsed.file, test.file) << test.name;
    EXPECT_EQ(parsed.group, test.group) << test.name;
    EXPECT_EQ(parsed.inMemory, test.inMemory) << test.name;
  }
}

// Every test gets the same small tree of sound files, good and bad, with the Ogg builder
// registered to open them. The log is captured so that tests can also check what was not said.
class SoundDataTest : public ::testing::Test {
 protected:
  SoundDataTest() {
    RegisterOggDataSource();
    // The damaged and the whole file come from this one encoding, so any difference in what they
    // decode to is due to the damaged page. Twenty seconds span several of the large reads that
    // voices make.
    const std::string music = MakeOggTone(20.0f, 22050, 2);
    // The first page of an Ogg file whose stream is Opus: the page header, one segment, the packet.
    std::string opus = std::string("OggS\0\x02", 6) + std::string(20, '\0') + "\x01\x13" + "OpusHead";
    // These zeros complete the packet: "OpusHead" is 8 bytes and 11 more make the 19 (0x13) that
    // the segment table states.
    opus += std::string(11, '\0');
    // Several entries have an extension that disagrees with their content, to show that the
    // content decides. The binary headers are given with explicit lengths because they contain
    // zero bytes, at which a plain C string would end.
    WriteFileTree(files_.AssetsPath(""), {
                                             {"audio/click.ogg", MakeOggTone(1.0f, 22050, 1)},
                                             {"music.old/theme.ogg", MakeOggTone(2.5f, 22050, 2)},
                                             {"audio/broken.ogg", "not a sound at all"},
                                             {"music/damaged.ogg", DamageMiddlePage(music)},
                                             {"music/whole.ogg", music},
                                             {"audio/tone.wav", MakeWavTone(0.1f, 22050, 1)},
                                             {"audio/wav.ogg", MakeWavTone(0.1f, 22050, 1)},
                                             {"audio/tagged.mp3", std::string("ID3\x04\0\0\0\0\0\0", 10)},
                                             {"audio/frame.mp3", std::string("\xFF\xFB\x90\x00", 4)},
                                             {"audio/lossless.flac", std::string("fLaC\0\0\0\x22", 8)},
                                             {"audio/opus.ogg", opus},
                                             {"audio/cut.ogg", MakeOggTone(1.0f, 22050, 1).substr(0, 100)},
                                             {"audio/empty.ogg", ""},
                                         });
    InitFileSystem();
  }
  // The builder registry and the settings are shared by the whole process, so a builder or a
  // changed setting left here would reach the next test.
  ~SoundDataTest() override {
    TSoundDataSourceBuilder::ClearRegistry();
    ResetSettings();
  }

  // Asks for the stated length in one read and expects all of it, so it only suits sources whose
  // GetTotalBytes is exact. It leaves a streaming source at its end: a later read at position 0
  // has to go back.
  static std::vector<uint8_t> ReadAll(TSoundDataSource& source) {
    std::vector<uint8_t> pcm(static_cast<size_t>(source.GetTotalBytes()));
    EXPECT_EQ(source.Read(pcm.data(), 0, static_cast<uint32_t>(pcm.size())), pcm.size());
    return pcm;
  }

  TLogCapture log_;
  TFileSystemSandbox files_;
};

TEST_F(SoundDataTest, NamesWithoutExtensionFindTheirFile) {
  // A name with its extension and one without lead to the same path, and a file that does not
  // exist gives an empty string rather than the name that was asked for.
  EXPECT_EQ(TSoundDataSourceBuilder::FindSoundFile("audio/click"), "audio/click.ogg");
  EXPECT_EQ(TSoundDataSourceBuilder::FindSoundFile("audio/click.ogg"), "audio/click.ogg");
  EXPECT_EQ(TSoundDataSourceBuilder::FindSoundFile("audio/none"), "");
  // The last '.' lies in a folder name: the extension loop finds the file.
  auto theme = TSoundDataSourceBuilder::CreateDataSource("music.old/theme", true);
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->GetChannels(), 2);
  EXPECT_EQ(theme->GetSampleRate(), 22050);
  // Two bytes a sample, two channels and 2.5 s x 22050 = 55125 frames: 220500 bytes. The length
  // counts decoded PCM, not the size of the file.
  EXPECT_EQ(theme->GetTotalBytes(), 2u * 2u * 55125u);
  EXPECT_FALSE(TSoundDataSourceBuilder::CreateDataSource("audio/none", true));
}

TEST_F(SoundDataTest, ShortSoundsInMemoryAreDecodedOnce) {
  // The second argument asks for streaming. Without it a short sound is decoded into memory, as
  // the 1 s click is, but the 2.5 s theme is still streamed despite the request.
  auto streamed = TSoundDataSourceBuilder::CreateDataSource("audio/click", true);
  auto inMemory = TSoundDataSourceBuilder::CreateDataSource("audio/click", false);
  auto longInMemory = TSoundDataSourceBuilder::CreateDataSource("music.old/theme", false);
  ASSERT_TRUE(streamed && inMemory && longInMemory);
  EXPECT_TRUE(dynamic_cast<TOggDataSource*>(streamed.get()));
  EXPECT_TRUE(dynamic_cast<TMemDataSource*>(inMemory.get()));
  EXPECT_TRUE(dynamic_cast<TOggDataSource*>(longInMemory.get()));
  // With this setting length no longer matters: the theme that was streamed a moment ago now
  // becomes a memory source. It is read when a source is created, so the sources made above keep
  // their kind.
  SetSetting("keepogguncompressed", "1");
  EXPECT_TRUE(dynamic_cast<TMemDataSource*>(TSoundDataSourceBuilder::CreateDataSource("music.old/theme", false).get()));
  // Both kinds deliver the same PCM.
  EXPECT_EQ(ReadAll(*streamed), ReadAll(*inMemory));
}

TEST_F(SoundDataTest, ReadsAtAnyPositionGiveTheSameBytes) {
  auto source = TSoundDataSourceBuilder::CreateDataSource("music.old/theme", true);
  ASSERT_TRUE(source);
  // The reference for all reads below. Taking it first also leaves the decoder at the end, so even
  // the read at position 0 in the loop is a seek backwards.
  const std::vector<uint8_t> whole = ReadAll(*source);
  // In turn, then a rewind, then a jump: each read matches the whole decode at its position.
  for (const uint32_t position : {0u, 4096u, 8192u, 0u, 8192u, 100000u}) {
    std::vector<uint8_t> part(4096);
    ASSERT_EQ(source->Read(part.data(), position, 4096), 4096u) << position;
    EXPECT_EQ(0, std::memcmp(part.data(), whole.data() + position, 4096)) << position;
  }
  uint8_t byte = 0;
  // A read starting exactly at the end is valid and gives 0 bytes; it is how a reader learns that
  // there is no more.
  EXPECT_EQ(source->Read(&byte, static_cast<uint32_t>(whole.size()), 1), 0u);
  // The memory source is filled from a streaming source that stands elsewhere, so it has to read
  // from position 0 and not from where the decoder happens to be.
  TMemDataSource copy(*source);
  EXPECT_EQ(copy.Read(&byte, static_cast<uint32_t>(whole.size()), 1), 0u);
  std::vector<uint8_t> tail(100);
  // Ten bytes are left at this position, so a request for 100 is cut to 10 and the return value
  // tells how much of the buffer is valid.
  EXPECT_EQ(copy.Read(tail.data(), static_cast<uint32_t>(whole.size()) - 10, 100), 10u);
}

// A source whose stated length is far beyond what it delivers, as a file with a forged last granule
// position gives.
class TOverstatedSource : public TSoundDataSource {
 public:
  uint32_t Read(void* destination, uint32_t bytePosition, uint32_t byteCount) override {
    // Has to come before the subtraction below, which is unsigned: from a position past the end it
    // would wrap to a huge count.
    if (bytePosition >= kRealBytes) return 0;
    const uint32_t n = std::min(byteCount, kRealBytes - bytePosition);
    std::memset(destination, 0x5A, n);
    return n;
  }
  // One gigabyte is claimed against 1000 bytes delivered, so a buffer sized and filled by the
  // claim is easy to tell from one that grows with the data.
  uint64_t GetTotalBytes() const override { return uint64_t{1} << 30; }
  int GetSampleRate() const override { return 8000; }
  int GetChannels() const override { return 1; }
  float GetDuration() const override { return 0.1f; }

  static constexpr uint32_t kRealBytes = 1000;
};

// The value is a high-water mark and never falls, so memory filled and freed again between two
// calls still shows in their difference. On Linux it is in kilobytes.
long PeakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(MemDataSourceTest, HoldsWhatDecodesNotWhatTheFileClaims) {
  TOverstatedSource source;
  const long peakBefore = PeakMemoryKilobytes();
  TMemDataSource copy(source);
  // The length is what the reads delivered, not what the source stated, so positions in the copy
  // match real data.
  EXPECT_EQ(copy.GetTotalBytes(), TOverstatedSource::kRealBytes);
  // 64 MB leaves ample room for working buffers and for the test program itself, yet lies far
  // below the claimed 1024 MB.
  EXPECT_LT(PeakMemoryKilobytes() - peakBefore, 64 * 1024) << "the claimed gigabyte was allocated";
  std::vector<uint8_t> tail(16);
  // Starts at byte 996, so only 4 of the 16 bytes exist, and tail[3] is the last real byte of the
  // source.
  EXPECT_EQ(copy.Read(tail.data(), TOverstatedSource::kRealBytes - 4, 16), 4u);
  EXPECT_EQ(tail[3], 0x5A);
}

TEST_F(SoundDataTest, ReadsGoOnPastAHoleInTheStream) {
  // Both ways of reading are tried, since the memory source meets the hole while it is being
  // filled and the streaming one during the reads below.
  for (const bool streaming : {true, false}) {
    auto damaged = TSoundDataSourceBuilder::CreateDataSource("music/damaged", streaming);
    auto whole = TSoundDataSourceBuilder::CreateDataSource("music/whole", streaming);
    ASSERT_TRUE(damaged && whole);
    const std::vector<uint8_t> clean = ReadAll(*whole);
    // Half a voice buffer at a time, as voices read; a short read is the end of the data to them.
    std::vector<uint8_t> pcm(clean.size());
    // The whole sound is 20 s x 22050 x 4 = 1764000 bytes: six full reads and a rest of 191136.
    // The position asked for is the count delivered so far, so the data after the hole simply
    // follows on.
    uint32_t delivered = 0;
    while (delivered < pcm.size()) {
      const uint32_t wanted = std::min<uint32_t>(262144, static_cast<uint32_t>(pcm.size()) - delivered);
      const uint32_t n = damaged->Read(pcm.data() + delivered, delivered, wanted);
      delivered += n;
      // A short read ends the loop, as it would end a voice. If the hole in the middle caused one,
      // the check for nine tenths below would fail.
      if (n < wanted) break;
    }
    // Only the damaged page's own samples are missing, and the sound after it is intact.
    EXPECT_GT(delivered, clean.size() * 9 / 10) << streaming;
    // Something must be missing, or the page was not really damaged and the test would prove
    // nothing.
    EXPECT_LT(delivered, clean.size()) << streaming;
    // Compared from the two ends, because everything after the hole lies earlier in the damaged
    // data than in the clean data. The last 65536 bytes agree only if decoding recovered fully.
    EXPECT_EQ(0, std::memcmp(pcm.data() + delivered - 65536, clean.data() + clean.size() - 65536, 65536)) << streaming;
  }
  // Once per source: one streamed, one in memory.
  EXPECT_EQ(log_.TimesLogged("Warning: damaged OGG data skipped in music/damaged"), 2);
}

TEST_F(SoundDataTest, AReadTheDecoderCannotSeekToGivesNothing) {
  auto source = TSoundDataSourceBuilder::CreateDataSource("music.old/theme", true);
  ASSERT_TRUE(source);
  const std::vector<uint8_t> whole = ReadAll(*source);
  const auto total = static_cast<uint32_t>(whole.size());
  std::vector<uint8_t> part(4096, 0xAB);
  ASSERT_EQ(source->Read(part.data(), 0, 4096), 4096u);
  // The position is 4096 bytes past the end. The buffer still holds the first block from the read
  // before, which shows whether a failed read touches it.
  EXPECT_EQ(source->Read(part.data(), total + 4096, 4096), 0u);
  EXPECT_EQ(part[0], whole[0]);  // nothing written
  // The next read, where the first one ended, seeks again rather than trusting the decoder's place.
  ASSERT_EQ(source->Read(part.data(), 4096, 4096), 4096u);
  EXPECT_EQ(0, std::memcmp(part.data(), whole.data() + 4096, 4096));
}

// Refused quietly: the sound that asked says why, telling a file that is not there from one that is but
// is not Ogg Vorbis, and what it is when its first bytes say.
TEST_F(SoundDataTest, DataThatIsNotOggIsRefused) {
  const std::string notVorbis = "is there but is not an Ogg Vorbis file";
  struct TCase {
    const char* name;
    std::string problem;
  };
  // Each problem is the part of the message that follows the file name. A kind is added only when
  // the first bytes tell it; "broken.ogg" holds plain text and gets the bare sentence.
  const TCase cases[] = {
      {"audio/none", "not found"},
      {"audio/none.wav", "not found"},
      {"audio/broken.ogg", notVorbis},
      {"audio/tone.wav", notVorbis + ": it is a WAV file"},
      {"audio/tone.wav?group=1&inmemory", notVorbis + ": it is a WAV file"},
      // Found with the registered extension.
      {"audio/wav", notVorbis + ": it is a WAV file"},
      {"audio/tagged.mp3", notVorbis + ": it is an MP3 file"},
      {"audio/frame.mp3", notVorbis + ": it is an MP3 file"},
      {"audio/lossless.flac", notVorbis + ": it is a FLAC file"},
      {"audio/opus.ogg", notVorbis + ": it is an Ogg Opus file"},
      {"audio/cut.ogg", "is Ogg Vorbis that does not decode: damaged or cut short"},
      {"audio/empty.ogg", "is there but is empty"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool streaming : {true, false}) {
      // The options are parsed off first, as the source builder takes a file path.
      // SoundFileProblem below is given the whole name, options included, and has to reach the
      // same file.
      EXPECT_FALSE(TSoundDataSourceBuilder::CreateDataSource(ParseSoundName(c.name).file, streaming)) << streaming;
    }
    EXPECT_EQ(SoundFileProblem(c.name).CStr(), c.problem);
  }
  // Neither the refusals nor the questions about them write to the log; reporting is left to the
  // caller.
  EXPECT_EQ(log_.Contents(), "");
}

TEST_F(SoundDataTest, SoundAssetsAreCachedUnderTheirWholeName) {
  TAssetManager assets;
  assets.Update();
  // The name with its options is the key: the same text gives the same object, while GetName
  // returns the file that was found, with its extension and without the options.
  auto sound = TSound::Get("audio/click?group=2&inmemory", true);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetLoadState(), TAssetLoadState::kLoaded);
  EXPECT_EQ(sound->GetName(), "audio/click.ogg");
  EXPECT_EQ(sound->GetGroup(), 2);
  EXPECT_TRUE(sound->IsInMemory());
  EXPECT_NEAR(sound->GetDuration(), 1.0f, 0.01f);
  EXPECT_EQ(TSound::Get("audio/click?group=2&inmemory", false), sound);
  // Other options make another asset.
  EXPECT_NE(TSound::Get("audio/click?group=1", false), sound);
  // A file that can't be found, like an empty name, gives no asset at all. A file that exists but
  // does not decode gives an asset in the failed state, as the next cases show, so callers have to
  // check both.
  EXPECT_FALSE(TSound::Get("audio/none", true));
  EXPECT_FALSE(TSound::Get("", true));

  auto broken = TSound::Get("audio/broken", true);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->GetLoadState(), TAssetLoadState::kFailed);
  // A failed sound can still be asked for its duration and answers zero.
  EXPECT_EQ(broken->GetDuration(), 0.0f);
  EXPECT_TRUE(log_.Mentions("TSound Loader: audio/broken.ogg is there but is not an Ogg Vorbis file"));
  auto wav = TSound::Get("audio/wav", true);
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->GetLoadState(), TAssetLoadState::kFailed);
  EXPECT_TRUE(log_.Mentions("TSound Loader: audio/wav.ogg is there but is not an Ogg Vorbis file: it is a WAV file"));
  // A caller that says why itself (with the script's place) gets the failed sound without the loader's line.
  const size_t said = log_.Texts().size();
  // The other group makes this a new asset name. Under the earlier name the cache would return the
  // sound that already failed, and no load would run that could log anything.
  auto told = TSound::Get("audio/wav?group=3", true, TSound::TFailureReport::kByCaller);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->GetLoadState(), TAssetLoadState::kFailed);
  EXPECT_EQ(log_.Texts().size(), said);

  // Through the asset manager's extension table.
  TSound::RegisterAssetKinds();
  EXPECT_TRUE(AssetCast<TSound>(assets.LoadAsset("audio/click.ogg", true, false)));
  // The extension table is not tied to this asset manager, so both extensions are taken out again
  // for the tests that follow.
  TAssetManager::UnregisterKind("ogg");
  TAssetManager::UnregisterKind("spx");
}

// Headless: the device mixes into the null sink.
class SoundManagerTest : public ::testing::Test {
 protected:
  // Set before a test creates its manager, because the output is chosen when the device is made.
  SoundManagerTest() { SetSetting("headless", "1"); }
  // The simulated device failure is a process-wide switch. It is cleared even when a test stops
  // early, or later tests would find no device.
  ~SoundManagerTest() override {
    audio::SetDirectSoundCreateFails(false);
    ResetSettings();
  }

  TLogCapture log_;
};

TEST_F(SoundManagerTest, GroupVolumesScaleTheMasterVolume) {
  // The manager makes itself the instance when constructed and withdraws when destroyed. The inner
  // scope lets the test see the state on both sides.
  EXPECT_EQ(TSoundManager::GetInstance(), nullptr);
  {
    TSoundManager manager;
    EXPECT_EQ(TSoundManager::GetInstance(), &manager);
    manager.SetMasterVolume(0.8f);
    manager.SetGroupVolume(1, 0.5f);
    // A group's volume is read back already multiplied: 0.5 x 0.8 = 0.4. Group -1 and a group that
    // was never set, such as 7, have a factor of 1 and give the master volume.
    EXPECT_FLOAT_EQ(manager.GetGroupVolume(1), 0.4f);
    EXPECT_FLOAT_EQ(manager.GetGroupVolume(-1), 0.8f);
    EXPECT_FLOAT_EQ(manager.GetGroupVolume(7), 0.8f);
    EXPECT_FLOAT_EQ(manager.GetEffectiveVolume(1), 0.4f);
    EXPECT_FLOAT_EQ(manager.GetEffectiveVolume(-1), 0.8f);
    // The manager then goes out of scope while still suspended, so its shutdown has to work in
    // that state too.
    manager.SuspendAll(true);
    EXPECT_TRUE(manager.IsSuspended());
  }
  EXPECT_EQ(TSoundManager::GetInstance(), nullptr);
}

TEST_F(SoundManagerTest, TheDeviceHasAPrimaryBufferAtTheMixFormat) {
  {
    // The device belongs to this object, although GetDirectSound is static: the pointer is set
    // while the object lives and null once the scope has ended.
    TSoundManagerData data;
    ASSERT_TRUE(data.HasDevice());
    EXPECT_NE(TSoundManagerData::GetDirectSound(), nullptr);
    ASSERT_NE(data.GetPrimaryBuffer(), nullptr);
    audio::WAVEFORMATEX format{};
    ASSERT_EQ(data.GetPrimaryBuffer()->GetFormat(&format, sizeof(format), nullptr), audio::DS_OK);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(TSoundManagerData::GetDirectSound()->SetCooperativeLevel(nullptr, audio::DSSCL_PRIORITY), audio::DS_OK);
  }
  EXPECT_EQ(TSoundManagerData::GetDirectSound(), nullptr);
  EXPECT_NE(log_.Contents().find("Sound output: null"), std::string::npos);
}

TEST_F(SoundManagerTest, AFailedDeviceIsLoggedAndLeavesNoDevice) {
  // Has to be set before the manager is constructed, as that is when the device is created. The
  // constructor still completes, and the program goes on without sound.
  audio::SetDirectSoundCreateFails(true);
  TSoundManager manager;
  EXPECT_FALSE(manager.GetData().HasDevice());
  EXPECT_EQ(TSoundManagerData::GetDirectSound(), nullptr);
  // The text stops before the line number, so the test holds when lines move in the file that logs
  // it.
  EXPECT_NE(log_.Contents().find("DX Error: DSERR_NODRIVER: No sound driver is available (0x88780078), File "
                                 ".\\soundmanagerdata, Line "),
            std::string::npos);
}

}  // namespace
}  // namespace TS50
