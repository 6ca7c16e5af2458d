#include "core/sound/sound_errors.h"

#include <string>

#include "core/app/shell_services.h"
#include "core/base/error_text.h"
#include "core/base/log.h"

namespace TS50 {
namespace {

constexpr audio::HRESULT kOutOfVideoMemory = audio::MakeResult(0x8876017C);

// The source file of a failing call as the log names it: ".\\soundinstancedata" for
// core/sound/sound_instance_data.cpp (the base name without its extension and underscores).
std::string SourceLabel(const char* path) {
  std::string name = path;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  std::erase(name, '_');
  return ".\\" + name;
}

}  // namespace

void ReportSoundError(audio::HRESULT result, std::source_location where) {
  if (result == kOutOfVideoMemory) {
    if (TShellServices* shell = TShellServices::Get()) shell->OnOutOfVideoMemory();
  }
  DebugLog(FormatDxError(result, SourceLabel(where.file_name()).c_str(), static_cast<int>(where.line())));
}

}  // namespace TS50
