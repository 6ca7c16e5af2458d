/*
 * Chooses a builder by file extension, finds the file behind a name given without one, and
 * explains why a sound could not be loaded. Building and searching share one static registry, so
 * the builders must be registered before either is used. SoundFileProblem is meant for use after a
 * failed load: it opens the file again and judges it by its first 64 bytes at most.
 */
#include "core/sound/sound_data_source.h"

#include <cstring>
#include <map>

#include "core/base/file.h"
#include "core/sound/sound.h"

namespace TS50 {
namespace {

// Filled at start-up, before any sound loads, and only read afterwards.
std::map<TString, TSoundDataSourceBuilder*>& Registry() {
  static std::map<TString, TSoundDataSourceBuilder*> registry;
  return registry;
}

bool StartsWith(const uint8_t* bytes, size_t count, size_t at, const char* text) {
  const size_t length = std::strlen(text);
  // The length test comes first, so memcmp stays inside the bytes read; a text cut off by the end
  // counts as no match.
  return at + length <= count && std::memcmp(bytes + at, text, length) == 0;
}

// What the first bytes of a file that is not Ogg Vorbis show it to be; null when nothing known.
const char* OtherSoundKind(const uint8_t* bytes, size_t count) {
  if (StartsWith(bytes, count, 0, "RIFF") && StartsWith(bytes, count, 8, "WAVE")) return "a WAV file";
  // An MP3 file without an ID3 tag begins with a frame header, whose first eleven bits are set:
  // for 0xFF 0xFB, 0xFB & 0xE0 is 0xE0, a match.
  if (StartsWith(bytes, count, 0, "ID3") || (count >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)) {
    return "an MP3 file";
  }
  if (StartsWith(bytes, count, 0, "fLaC")) return "a FLAC file";
  return nullptr;
}

}  // namespace

TString SoundFileProblem(const TString& name) {
  const TString file = TSoundDataSourceBuilder::FindSoundFile(ParseSoundName(name).file);
  TFile* opened = file.IsEmpty() ? nullptr : FileOpen(file, kFileRead);
  if (opened == nullptr) return "not found";
  uint8_t bytes[64] = {};
  const size_t count = FileRead(opened, bytes, sizeof bytes);
  FileClose(opened);
  if (count == 0) return "is there but is empty";
  if (StartsWith(bytes, count, 0, "OggS")) {
    // The first page's first packet follows its segment table, whose length is the page's 27th byte.
    const size_t packet = count > 26 ? 27u + bytes[26] : count;
    // With one segment, byte 26 is 1 and the packet starts at 28. A page too short to have that
    // byte puts the packet at count, where no codec name can match.
    if (StartsWith(bytes, count, packet, "\x01vorbis")) {
      // Nothing is decoded here; the verdict rests on the load having failed although the header
      // is right.
      return "is Ogg Vorbis that does not decode: damaged or cut short";
    }
    const char* codec = StartsWith(bytes, count, packet, "OpusHead")   ? "an Ogg Opus file"
                        : StartsWith(bytes, count, packet, "Speex   ") ? "an Ogg Speex file"
                                                                       : "an Ogg file of another kind";
    return TString("is there but is not an Ogg Vorbis file: it is ") + codec;
  }
  const char* kind = OtherSoundKind(bytes, count);
  return kind != nullptr ? TString("is there but is not an Ogg Vorbis file: it is ") + kind
                         : TString("is there but is not an Ogg Vorbis file");
}

void TSoundDataSourceBuilder::RegisterBuilder(const TString& extension, TSoundDataSourceBuilder* builder) {
  Registry()[extension] = builder;
}

void TSoundDataSourceBuilder::ClearRegistry() { Registry().clear(); }

std::shared_ptr<TSoundDataSource> TSoundDataSourceBuilder::CreateDataSource(const TString& name, bool streaming) {
  // The last dot counts: "theme.v2" has the extension "v2", and unless that is registered the loop
  // below tries "theme.v2.ogg" and the like.
  const int dot = name.Find(static_cast<uint32_t>('.'), kReverse);
  if (dot >= 0) {
    const auto own = Registry().find(name.Substring(dot + 1));
    if (own != Registry().end()) return own->second->Build(name, streaming);
  }
  for (const auto& [extension, builder] : Registry()) {
    // The builder gets the name without the extension that matched, so it has to add it again
    // itself, as TOggDataSource::Open does.
    if (FileExists(name + "." + extension)) return builder->Build(name, streaming);
  }
  return nullptr;
}

TString TSoundDataSourceBuilder::FindSoundFile(const TString& name) {
  if (FileExists(name)) return name;
  for (const auto& entry : Registry()) {
    const TString candidate = name + "." + entry.first;
    if (FileExists(candidate)) return candidate;
  }
  return TString();
}

}  // namespace TS50
