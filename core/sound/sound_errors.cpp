#include "core/sound/sound_errors.h"

#include "core/app/shell_services.h"
#include "core/base/error_text.h"
#include "core/base/log.h"

namespace TS50 {
namespace {

constexpr audio::HRESULT kOutOfVideoMemory = audio::MakeResult(0x8876017C);

}  // namespace

void ReportSoundError(audio::HRESULT result, std::source_location where) {
  if (result == kOutOfVideoMemory) {
    if (TShellServices* shell = TShellServices::Get()) shell->OnOutOfVideoMemory();
  }
  DebugLog(FormatDxError(result, ".\\soundmanagerdata", static_cast<int>(where.line())));
}

}  // namespace TS50
