#include "launch/app_shell.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "core/app/computer_id.h"
#include "core/app/game_state.h"
#include "core/app/metrics.h"
#include "core/app/metrics_post.h"
#include "core/app/script_code.h"
#include "core/app/string_table.h"
#include "core/app/system_cursor.h"
#include "core/app/vector_text_seam.h"
#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/base/guid.h"
#include "core/base/loader_thread.h"
#include "core/base/log.h"
#include "core/base/scene_record.h"
#include "core/base/settings.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/vector_text_install.h"
#include "core/model3d/container_file.h"
#include "core/model3d/effect_record_creators.h"
#include "core/model3d/silhouette_buffers.h"
#include "core/render/renderer.h"
#include "core/render/surface_texture.h"
#include "core/render/texture.h"
#include "core/sound/sound.h"
#include "core/sound/sound_data_source.h"
#include "core/sound/sound_manager.h"
#include "core/window/failure_notice.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "launch/app_shell_links.h"
#include "platform/platform.h"
#include "sys/os/termination.h"

namespace TS50 {
namespace {

// Read from any thread (settings hook, platform time), set and cleared on the main thread.
std::atomic<TAppShell*> gShell{nullptr};

constexpr int kSeedGuids = 3;

// A default: settings.xml's value or the command line's, stored before the shell, stays.
void DefaultIntSetting(const char* key, int value) {
  if (!LookupSetting(key, nullptr)) SetSetting(key, TString::Format("%d", value));
}

// Three new GUIDs, as twelve 32-bit words, reseed the platform's generator.
void ReseedPlatformRandom(TWinPlatform& platform) {
  uint32_t key[kSeedGuids * 4];
  for (int i = 0; i < kSeedGuids; ++i) {
    TGuid guid;
    CreateGuid(guid);
    std::memcpy(&key[i * 4], guid.words, sizeof(guid.words));
  }
  platform.GetRandom().SeedByArray(key, kSeedGuids * 4);
}

// The game-state store and the portal bridge silence and restore the game through this; it reaches the
// sound manager only while that exists.
class TSoundMasterVolume : public TMasterVolumeControl {
 public:
  float GetMasterVolume() override {
    TSoundManager* manager = TSoundManager::GetInstance();
    return manager != nullptr ? manager->GetGroupVolume(-1) : 1.0f;
  }
  void SetMasterVolume(float volume) override {
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->SetMasterVolume(volume);
  }
};

TSoundMasterVolume gSoundMasterVolume;

// Finishes the loader thread's work: stopped and waited for, and its finished loads let go of here. Loads
// asked for afterwards (by what shut-down takes away) are not served: a waiting one returns at once.
void StopLoader() {
  TLoader* loader = TLoader::GetInstance();
  if (loader == nullptr) return;
  loader->StopAndWait();
  loader->Stop();
  loader->ReleaseFinished();
}

}  // namespace

void MakeGuid(unsigned char guid[16]) {
  TGuid made;
  CreateGuid(made);
  std::memcpy(guid, made.words, sizeof(made.words));
}

TAppShell::TAppShell(std::unique_ptr<TWinPlatform> platform, const TStartOptions& startOptions)
    : links_(std::make_unique<TShellPlatformLinks>(*this)) {
  EvaluateCheatMode();
  gShell = this;
  DefaultIntSetting("memorymax", kMemoryMax);
  DefaultIntSetting("virtualvram", kVirtualVram);
  if (startOptions.hasDownloadUrl) SetSetting("downloadurl", startOptions.downloadUrl);
  if (startOptions.stringTest) SetSetting("stringtest", "1");

  platform_ = std::move(platform);
  TShellServices::Install(this);
  windowManager_ = std::make_unique<TWindowManager>();
  links_->Install(*platform_);
  InstallVectorText([] {
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
  });
  SetSettingHook([](const TString& key, const TString& value) {
    TAppShell* shell = gShell.load();
    if (shell != nullptr && shell->platform_) shell->platform_->OnSettingChanged(key, value);
  });
  platform_->TakeSettingsStoredBefore();

  ReseedPlatformRandom(*platform_);
  auto* script = new TWindowScript();
  windowManager_->SetScript(script);
  TGameState::AttachScript(script);
  SetSetting("computerid", MakeComputerId());
  SetVirtualFolderRoots(platform_->GetUserFolder(), platform_->GetCommonFolder(), platform_->GetDesktopFolder());
  const bool foreglance = GetSettingBool("foreglance");
  if (foreglance) SetExclusionListFile("foreglance.txt");
  if (foreglance || PostSettings(false)) TGameState::AddHandler(new TForeglanceHandler());

  InitFileSystem();
  EnsureSystemCursorImage();
  if (platform_->GetStringTable()->LoadStartupTables()) windowManager_->SetScriptStringsFlag(true);

  SetSetting("buildtag", platform_->GetInternalName());
  DebugLog(TString::Format("%s, version %s.", platform_->GetGameName(), platform_->GetVersion()));
  SetSetting("gamename", platform_->GetGameName());
  SetSetting("version", platform_->GetVersion());

  InstallProtobufLogHandler();
  RegisterOggDataSource();
  SetMasterVolumeControl(&gSoundMasterVolume);
  RegisterTextureKinds();
  TAnimatedTexture::RegisterAssetKinds();
  TSound::RegisterAssetKinds();
  TContainerFile::RegisterAssetKinds();
  Register3dEffectRecordCreators();
  RegisterScriptCodeKind();
  platform_->GetAssetManager()->Update();
  if (GetSettingBool("noflipcenter")) TTexture::SetNoFlipCenter();
}

TAppShell::~TAppShell() {
  // The loader thread reads what the rest takes away (the platform's links to the texture back end, the
  // renderer, the asset manager): it ends first.
  StopLoader();
  FreeSilhouetteBuffers();
  links_->RemoveWindowSystem(*platform_);
  windowManager_.reset();
  // The window script goes with the main task list.
  TGameState::AttachScript(nullptr);
  platform_->GetTaskList().Clear();
  DestroyVectorTextRasteriser();
  TRenderer::DestroyInstance();
  delete TSoundManager::GetInstance();
  SetMasterVolumeControl(nullptr);

  // From here on the shell reads as gone; what the string table's and the asset manager's teardown
  // reaches must do without it.
  gShell = nullptr;
  TShellServices::Install(nullptr);
  platform_->DeleteStringTable();
  platform_->DeleteAssetManager();
  links_->RemoveAll(*platform_);
  FreeFontMap();
  platform_.reset();

  if (PostSettings(true)) PostMetrics();
  ResetSettings();
  ClearAssetIndex();
}

TAppShell* TAppShell::Get() { return gShell.load(); }

int TAppShell::GetTimer() const { return platform_->GetTime(); }

void TAppShell::PostQuit(int code) { platform_->GetFramework().PostQuitMessage(code); }

void TAppShell::FailRun(const TString& reason) {
  if (std::exchange(runFailed_, true)) return;
  // Nobody could read a notice without a window, nor in a game asked to end: the run ends at once.
  if (GetSettingBool("headless") || windowManager_->GetRootWindow() == nullptr ||
      PollTermination() != TTerminationStage::kNone) {
    DebugLog("The main script ended with an error: the game cannot go on");
    PostQuit(kExitFailedStart);
    return;
  }
  DebugLog("The main script ended with an error: the game cannot go on; the error is shown until the window "
           "is closed");
  ShowFailureNotice(*windowManager_, reason);
  platform_->EndOnCloseRequest(kExitFailedStart);
}

void TAppShell::SetDisplayMode(int width, int height, bool fullScreen, bool letterbox, int multisample) {
  TRenderer* renderer = TRenderer::GetInstance();
  // Loads that finish during the change are queued again.
  TLoader* loader = TLoader::GetInstance();
  if (loader != nullptr) loader->BeginAbortAndRequeue();
  if (windowManager_->GetRootWindow() == nullptr) {
    auto* screen = new TScreen();
    windowManager_->SetRootWindow(screen);
    screen->SetSize(width, height);
  }
  platform_->CreateDisplay(width, height, fullScreen, letterbox, multisample);
  if (loader != nullptr) loader->EndAbortAndRequeue();
  renderer->SetOption("initcache", "1");
  renderer->SetOption("width", TString::Format("%d", width));
  renderer->SetOption("height", TString::Format("%d", height));
  renderer->PopClipRect();
  renderer->PushClipRect(TRect(0, 0, width, height));
  EnsureVectorTextRasteriser();
}

void TAppShell::GetDisplayMode(int* width, int* height, bool* fullScreen, bool* letterbox, int* multisample) const {
  platform_->GetDisplayMode(width, height, fullScreen, letterbox, multisample);
}

bool TAppShell::SetFullscreen(bool fullScreen) { return platform_->SetFullscreen(fullScreen); }

bool TAppShell::IsFullscreen() const { return platform_->IsFullscreen(); }

bool TAppShell::SetLetterbox(bool on) { return platform_->SetLetterbox(on); }

bool TAppShell::IsLetterbox() const { return platform_->IsLetterbox(); }

bool TAppShell::IsWindowedAllowed() const {
  return GetSettingBool("alwaysallowwindowed") || platform_->IsWindowedAllowed();
}

void TAppShell::LaunchURL(const TString& url) { platform_->LaunchURL(url); }

TString TAppShell::GetClipboardText() { return platform_->GetClipboardText(); }

bool TAppShell::SetClipboardText(const TString& text) { return platform_->SetClipboardText(text); }

TRandom& TAppShell::GetRandom() { return platform_->GetRandom(); }

void TAppShell::ShowCursor(bool show) { platform_->ShowCursor(show); }

void TAppShell::SetCursor(std::shared_ptr<TTexture> texture, int hotX, int hotY) {
  if (texture && texture->GetLoadState() == TAssetLoadState::kNotLoaded) texture->LoadNow();
  platform_->SetCursor(std::move(texture), hotX, hotY);
}

bool TAppShell::IsDeviceOk() const { return platform_->IsDeviceOk(); }

void TAppShell::SetDialogBoxMode(bool on) { platform_->SetDialogBoxMode(on); }

int TAppShell::GetMouseMode() const { return platform_->GetMouseMode(); }

TAssetManager* TAppShell::GetAssetManager() const { return platform_->GetAssetManager(); }

TStringTable* TAppShell::GetStringTable() const { return platform_->GetStringTable(); }

TTaskList* TAppShell::GetTaskList() const { return &platform_->GetTaskList(); }

void TAppShell::AdoptTask(TTask* task) { platform_->GetTaskList().Add(task); }

bool TAppShell::RemoveTask(TTask* task) { return platform_->GetTaskList().Remove(task); }

bool TAppShell::InitSound() {
  if (TSoundManager* manager = TSoundManager::GetInstance()) manager->Init();
  return true;
}

}  // namespace TS50
