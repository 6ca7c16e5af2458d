// Reporting of failed calls to the sound device.
#pragma once

#include <source_location>

#include "sys/audio/dsound_types.h"

namespace TS50 {

// "DX Error: ..." with the source file and line of the failing call; running out
// of video memory, the common rule of every device call, also tells the application.
void ReportSoundError(audio::HRESULT result, std::source_location where = std::source_location::current());

// True when result succeeded; otherwise reports it and answers false.
inline bool CheckSoundCall(audio::HRESULT result, std::source_location where = std::source_location::current()) {
  if (audio::SUCCEEDED(result)) return true;
  ReportSoundError(result, where);
  return false;
}

}  // namespace TS50
