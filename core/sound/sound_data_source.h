// Decoded sound data and the builders that make it, chosen by file extension through one process-wide
// registry. Every source delivers signed 16-bit little-endian PCM, channels interleaved, by byte position.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/string.h"

namespace TS50 {

class TSoundDataSource {
 public:
  virtual ~TSoundDataSource() = default;
  // Copies up to `byteCount` PCM bytes starting at `bytePosition`; fewer only at the end of the data.
  virtual uint32_t Read(void* destination, uint32_t bytePosition, uint32_t byteCount) = 0;
  virtual uint64_t GetTotalBytes() const = 0;
  virtual int GetSampleRate() const = 0;
  virtual int GetChannels() const = 0;
  virtual float GetDuration() const = 0;
};

// Builders are static objects that live for the whole process; the registry keeps plain pointers.
class TSoundDataSourceBuilder {
 public:
  virtual ~TSoundDataSourceBuilder() = default;
  // A source for the file, streamed from it or held in memory; null on failure.
  virtual std::shared_ptr<TSoundDataSource> Build(const TString& name, bool streaming) = 0;

  // registry[extension] = builder (the extension without its dot; case-sensitive). A second
  // registration of an extension replaces the first.
  static void RegisterBuilder(const TString& extension, TSoundDataSourceBuilder* builder);
  // Empties the registry (tests).
  static void ClearRegistry();
  // The builder of the name's own extension when one is registered, whatever it gives; otherwise the
  // builder of the first registered extension (in key order) whose name + "." + extension exists, given
  // the name unchanged. Null without a candidate.
  static std::shared_ptr<TSoundDataSource> CreateDataSource(const TString& name, bool streaming);
  // The name itself when it exists, else the first name + "." + extension that exists, else "".
  static TString FindSoundFile(const TString& name);
};

// Why the sound gives no sound, to follow its name in a log line: "not found" when neither the file part of
// the name (before any "?") nor it with a registered extension exists; otherwise that the file is there
// but is empty, or is not an Ogg Vorbis file (with what its first bytes show it is: "it is a WAV file"),
// or is Ogg Vorbis that does not decode.
TString SoundFileProblem(const TString& name);

// Registers the Ogg Vorbis builder under "ogg"; the application shell calls it once at start-up.
void RegisterOggDataSource();

}  // namespace TS50
