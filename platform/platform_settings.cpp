// The platform object: the setting hook, activation and the sound hold.
#include <limits>

#include "core/base/error_text.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/render/d3d9/renderer_impl.h"
#include "core/render/renderer.h"
#include "platform/platform.h"

namespace TS50 {

// Keys match by exact comparison, and an unmatched key has no effect here. The two resource-stats
// keys and the dump key do nothing while no renderer exists.
void TWinPlatform::OnSettingChanged(const TString& key, const TString& value) {
  TRenderer* renderer = TRenderer::FindInstance();
  if (key == "memorymax") {
    const int cap = SettingValueToInt(key, value, 0, 0, std::numeric_limits<int>::max(), TOutOfRange::kSaturate);
    // The cap travels as text through the log folder call: a value of 64 arrives as the prefix
    // followed by "=64".
    SetDebugLogFolder(TString::Format("%s=%d", kDebugLogMemoryCapPrefix, cap).CStr());
  } else if (key == "viewportscale") {
    viewportScale_ = value.ToFloat();
  } else if (key == "collectspecs") {
    WriteSystemDescription(value);
  } else if (key == "getspecs") {
    // This stores a setting from inside the setting hook; "specs" matches no branch above or
    // below, so a nested call would end at once.
    SetSetting("specs", CollectSystemSpecs());
  } else if (key == "collectdxspecs") {
    if (renderer != nullptr) renderer->GetBackEnd().EnableResourceStats(true);
  } else if (key == "stopdxspecs") {
    if (renderer != nullptr) renderer->GetBackEnd().EnableResourceStats(false);
  } else if (key == "dumpdxspecs") {
    if (renderer != nullptr) renderer->GetBackEnd().DumpResourceStats();
  }
}

void TWinPlatform::TakeSettingsStoredBefore() {
  // Only the keys that carry a lasting value are replayed. The others are commands, and replaying
  // them would repeat their action.
  for (const char* key : {"memorymax", "viewportscale"}) {
    TString value;
    if (LookupSetting(key, &value)) OnSettingChanged(key, value);
  }
}

winfw::PresentPath TWinPlatform::ReadPresentPath() {
  const TString value = GetSetting("presentpath", "auto");
  if (value == TString("surface")) return winfw::PresentPath::kSurface;
  if (value == TString("renderer")) return winfw::PresentPath::kRenderer;
  if (value != TString("auto")) {
    DebugLog(TString::Format("The setting \"presentpath\" is \"%s\", not auto, surface or renderer: auto is used",
                             value.CStr()));
  }
  return winfw::PresentPath::kAuto;
}

void TWinPlatform::SetActive(bool active) {
  // Without a shell the call returns before active_ changes, so a later call with the same value
  // still takes effect.
  if (links_.shell == nullptr || active == active_) return;
  PostEvent(kEventActivate, active ? 1 : 0, -1, kCurrentCursorPosition, true);
  active_ = active;
  UpdateSoundSuspend();
}

void TWinPlatform::SetHold(bool hold) {
  if (hold == hold_) return;
  hold_ = hold;
  UpdateSoundSuspend();
}

void TWinPlatform::UpdateSoundSuspend() {
  // Inactivity and the hold are separate reasons for silence: clearing one leaves the sound
  // suspended while the other stands.
  if (links_.sound != nullptr) links_.sound->SuspendAll(!active_ || hold_);
}

void HoldIfActive() {
  TWinPlatform* platform = TWinPlatform::GetInstance();
  if (platform != nullptr && platform->GetLinks().shell != nullptr && platform->IsActive()) platform->SetHold(true);
}

void RequestShutdown() { SetSetting("shutdown", "1"); }

void ReportPlatformDxError(video::HRESULT result, int line) {
  if (result == video::D3DERR_OUTOFVIDEOMEMORY) {
    TWinPlatform* platform = TWinPlatform::GetInstance();
    if (platform != nullptr && platform->GetLinks().shell != nullptr) platform->GetLinks().shell->OnOutOfVideoMemory();
  }
  // Every result is logged, whether or not the shell was told.
  DebugLog(FormatDxError(result, ".\\platformdata", line));
}

}  // namespace TS50
