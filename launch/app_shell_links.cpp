/*
 * Adapts the shell, window manager, sound manager, vector text and device textures to the link
 * interfaces through which the platform object calls upward. One heap block owned by
 * TShellPlatformLinks holds the adapters, and Install hands the platform plain pointers into it.
 * Those pointers own nothing, so they have to be taken back before the block is destroyed.
 */
#include "launch/app_shell_links.h"

#include "core/app/vector_text_seam.h"
#include "core/render/d3d9/dx_texture_data.h"
#include "core/sound/sound_manager.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "launch/app_shell.h"
#include "platform/platform.h"

namespace TS50 {
namespace {

class TShellLinkImpl : public TShellLink {
 public:
  explicit TShellLinkImpl(TAppShell& shell) : shell_(shell) {}
  void SetDisplayMode(int width, int height, bool fullScreen, bool letterbox, int multisample) override {
    shell_.SetDisplayMode(width, height, fullScreen, letterbox, multisample);
  }
  bool IsWindowedAllowed() override { return shell_.IsWindowedAllowed(); }
  bool SetFullscreen(bool fullScreen) override { return shell_.SetFullscreen(fullScreen); }
  void OnOutOfVideoMemory() override { shell_.OnOutOfVideoMemory(); }

 private:
  TAppShell& shell_;
};

class TWindowSystemLinkImpl : public TWindowSystemLink {
 public:
  explicit TWindowSystemLinkImpl(TAppShell& shell) : shell_(shell) {}
  bool IsInputBlocked() override {
    // Looked up on each call rather than kept, so a call made while there is no manager answers
    // "not blocked" instead of following a stale pointer.
    TWindowManager* manager = shell_.GetWindowManager();
    return manager != nullptr && manager->IsInputBlocked();
  }
  void StopMovieIfPlaying() override {
    TWindowManager* manager = shell_.GetWindowManager();
    if (manager != nullptr && manager->GetWindowScript() != nullptr) manager->GetWindowScript()->StopMovieIfPlaying();
  }
  TRect GetRootWindowRect() override {
    TWindowManager* manager = shell_.GetWindowManager();
    // Without a manager or a root window the answer is a default-constructed TRect.
    return manager != nullptr && manager->GetRootWindow() != nullptr ? manager->GetRootWindow()->GetRect() : TRect();
  }

 private:
  TAppShell& shell_;
};

// Sound is reached through its singleton, which exists from right after the shell to shut-down.
class TSoundLinkImpl : public TSoundLink {
 public:
  void SuspendAll(bool suspend) override {
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->SuspendAll(suspend);
  }
  void FrameTick() override {
    if (TSoundManager* manager = TSoundManager::GetInstance()) manager->ProcessNotifications();
  }
  bool HasDevice() override {
    TSoundManager* manager = TSoundManager::GetInstance();
    return manager != nullptr && manager->GetData().HasDevice();
  }
  // Only called when HasDevice answers true.
  video::HRESULT SetCooperativeLevel(video::HWND window, int level) override {
    // The device comes from static data, not from the manager HasDevice asks, so it is tested
    // again here; none gives E_FAIL.
    audio::IDirectSound8* device = TSoundManagerData::GetDirectSound();
    return device != nullptr ? device->SetCooperativeLevel(window, static_cast<audio::DWORD>(level)) : video::E_FAIL;
  }
  // The namespace is needed: the bare name would find this method and recurse without end.
  void CloseAllSoundObjects() override { TS50::CloseAllSoundObjects(); }
};

class TTextLinkImpl : public TTextLink {
 public:
  void CalibrateText() override { CalibrateVectorText(); }
};

}  // namespace

struct TShellPlatformLinks::TLinks {
  // In the initialisers "shell" is the parameter, so windowSystem gets the TAppShell and not the
  // adapter member of that name.
  explicit TLinks(TAppShell& shell) : shell(shell), windowSystem(shell) {}
  TShellLinkImpl shell;
  TWindowSystemLinkImpl windowSystem;
  TSoundLinkImpl sound;
  TTextLinkImpl text;
  TDxTextureLink textures;
};

// The adapters only store the reference here and call nothing on the shell.
TShellPlatformLinks::TShellPlatformLinks(TAppShell& shell) : links_(std::make_unique<TLinks>(shell)) {}

// Defined where TLinks is complete, which unique_ptr needs to delete it.
TShellPlatformLinks::~TShellPlatformLinks() = default;

void TShellPlatformLinks::Install(TWinPlatform& platform) {
  // Edits a local copy, which takes effect at SetLinks; links not named here keep their values.
  TPlatformLinks links = platform.GetLinks();
  links.shell = &links_->shell;
  links.windowSystem = &links_->windowSystem;
  links.sound = &links_->sound;
  links.text = &links_->text;
  links.textures = &links_->textures;
  platform.SetLinks(links);
}

// The other four links go on working after this.
void TShellPlatformLinks::RemoveWindowSystem(TWinPlatform& platform) {
  TPlatformLinks links = platform.GetLinks();
  links.windowSystem = nullptr;
  platform.SetLinks(links);
}

// Clears the five links Install sets; windowSystem may be null already, which does no harm.
void TShellPlatformLinks::RemoveAll(TWinPlatform& platform) {
  TPlatformLinks links = platform.GetLinks();
  links.shell = nullptr;
  links.windowSystem = nullptr;
  links.sound = nullptr;
  links.text = nullptr;
  links.textures = nullptr;
  platform.SetLinks(links);
}

}  // namespace TS50
