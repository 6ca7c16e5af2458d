/*
 * Runs one movie at a time over the game's picture by driving the movie player and the platform.
 * Start hides the cursor, makes the player's windows, then checks the version and loads the file
 * through Open; if a step fails, it takes the windows down again and restores the cursor. Stop
 * undoes a start, and the destructor calls it too. The flags for control, blocker and input record
 * what is in place, so that only that is undone. Later calls to the player pass through
 * ControlExists first.
 */
#include "platform/flash_host.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/app/http_client.h"
#include "core/app/string_table.h"
#include "core/base/log.h"
#include "core/base/vectorlist.h"
#include "core/base/settings.h"
#include "core/base/wide_string.h"
#include "core/render/renderer.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "platform/platform.h"

namespace TS50 {
namespace {

constexpr int kRequiredMajorVersion = 4;
constexpr int kRequiredMajorVersionToTranslate = 6;
constexpr char kFlashPrefix[] = "FLASH_";

bool IsDxBroken() { return GetSettingBool("dxbroken"); }

// The error_code form of exists does not throw on a failed lookup: such a path counts as missing,
// as does an empty one.
bool PathExists(const TString& path) {
  std::error_code error;
  return path.NotEmpty() && std::filesystem::exists(path.CStr(), error);
}

// The movie's context menu would offer the player's own settings: right buttons never reach it.
bool IsRightButton(const winfw::Message& message) {
  return message.message == winfw::WM_RBUTTONDOWN || message.message == winfw::WM_RBUTTONUP;
}

// What the blocker passes on to the game: keys, characters, the pointer and the left button.
bool IsGameInput(winfw::UINT message) {
  switch (message) {
    case winfw::WM_KEYDOWN:
    case winfw::WM_KEYUP:
    case winfw::WM_CHAR:
    case winfw::WM_MOUSEMOVE:
    case winfw::WM_LBUTTONDOWN:
    case winfw::WM_LBUTTONUP:
    case winfw::WM_MOUSELEAVE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The cursor state is recorded here as well as in Start, because Stop restores it even when Start
// never ran.
TFlashHost::TFlashHost(const TString& movie, TWinPlatform& platform, TMoviePlayer& player)
    : movie_(movie), platform_(platform), player_(player), cursorShownBefore_(platform.IsCursorShown()) {}

TFlashHost::~TFlashHost() { Stop(); }

bool TFlashHost::Start(bool loop, bool translate, bool allowInput) {
  if (!player_.IsInstalled()) return false;
  if (allowInput) platform_.GetFramework().ReleaseCapture();
  if (IsDxBroken()) return false;
  cursorShownBefore_ = platform_.IsCursorShown();
  platform_.ShowCursor(false);

  const TPoint offset = platform_.GetLetterboxOffset();
  movieWidth_ = platform_.GetGameWidth();
  movieHeight_ = platform_.GetGameHeight();
  // The movie covers the game's area without the letterbox borders: offset (80, 0) and a 640x480
  // game give the rectangle 80, 0, 720, 480.
  const TRect area(offset.x, offset.y, offset.x + movieWidth_, offset.y + movieHeight_);
  int requiredVersion = translate ? kRequiredMajorVersionToTranslate : kRequiredMajorVersion;
  // The setting can only raise the requirement: when translating, 5 still leaves 6, while 8 makes
  // it 8.
  requiredVersion = std::max(requiredVersion, GetSettingInt("flashmajorversion", 0, 0, std::numeric_limits<int>::max()));

  if (!allowInput) {
    TWinPlatform& platform = platform_;
    player_.CreateBlocker(area, [&platform](const winfw::Message& message) {
      if (!IsGameInput(message.message)) return false;
      winfw::Message forwarded = message;
      // The message arrived for the blocker's window, so the copy is readdressed to the game's
      // window before the platform handles it.
      forwarded.window = platform.GetFramework().GetHWND();
      bool handled = false;
      platform.HandleWindowMessage(forwarded, &handled);
      return handled;
    });
    hasBlocker_ = true;
  }
  hasControl_ = player_.CreateControl(area);
  // The order matters: without a control the version reads 0 and fails the check, and no property
  // is put to a player that is too old.
  const bool started = hasControl_ && PlayerMajorVersion() >= requiredVersion && Open(loop, translate);
  if (started) {
    platform_.SetDialogBoxMode(true);
    if (allowInput) {
      movieTakesInput_ = true;
      if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SetInputBlocked(true);
      player_.SetControlInputFilter(&IsRightButton);
    }
  } else {
    // Dialog-box mode and the input block are set only after success, so windows and cursor are
    // all there is to undo here.
    DestroyWindows();
    platform_.ShowCursor(cursorShownBefore_);
  }
  if (IsDxBroken()) {
    Stop();
    return false;
  }
  return started;
}

bool TFlashHost::Open(bool loop, bool translate) {
  TString path = GetFullPath("assets/" + movie_);
  if (!PathExists(path)) path = GetFullPath(movie_);
  if (!PathExists(path)) return false;
  // The variables and the loop flag go in before "Movie", so they are already set when the player
  // is given the file.
  if (translate && !PutProperty("FlashVars", BuildFlashVars())) return false;
  return PutProperty("Loop", loop) && PutProperty("Movie", path);
}

TString TFlashHost::BuildFlashVars() const {
  TString vars;
  const TStringTable* table = platform_.GetStringTable();
  if (table == nullptr) return vars;
  TQmVectorList<TString> labels;
  table->CollectFlashVars(labels);
  const TString none;
  for (const TString& label : labels) {
    const TString value = UrlEscape(table->GetString5(label, none, none, none, none, none));
    if (vars.NotEmpty()) vars += "&";
    // The array's size counts the terminating zero, hence the minus one: six characters are cut.
    // Labels FLASH_PLAY with "Go" and QUIT with "End" give "PLAY=Go&QUIT=End".
    vars += label.StartsWith(kFlashPrefix) ? label.Substring(static_cast<int>(sizeof(kFlashPrefix) - 1)) : label;
    vars += "=" + value;
  }
  return vars;
}

void TFlashHost::Stop() {
  TWindowManager* manager = TWindowManager::GetInstance();
  // The manager, its root screen and the renderer may each be absent; the steps that need them are
  // then skipped, while windows and cursor are still dealt with.
  if (manager != nullptr) platform_.SetDialogBoxMode(false);
  DestroyWindows();
  TRenderer* renderer = TRenderer::FindInstance();
  TScreen* root = manager != nullptr ? manager->GetRootWindow() : nullptr;
  // The player's window leaves its last picture behind until the game draws again.
  if (root != nullptr && renderer != nullptr && renderer->BeginDraw()) {
    renderer->FillRect(root->GetRect(), root->GetBackgroundColor());
    renderer->EndDraw(true);
  }
  // Lifts the block only if this host set it, so a movie that left input to the game does not
  // touch it.
  if (movieTakesInput_) {
    if (manager != nullptr) manager->SetInputBlocked(false);
    movieTakesInput_ = false;
  }
  platform_.ShowCursor(cursorShownBefore_);
}

// Clearing the flags makes a repeated call do nothing. Focus is handed back to the game's window
// only when a blocker had been made.
void TFlashHost::DestroyWindows() {
  if (hasControl_) player_.DestroyControl();
  hasControl_ = false;
  if (hasBlocker_) {
    player_.DestroyBlocker();
    platform_.GetFramework().SetFocus();
  }
  hasBlocker_ = false;
}

bool TFlashHost::IsPlaying() const {
  if (!ControlExists()) return false;
  TMovieValue playing;
  if (!player_.GetProperty("Playing", &playing)) return false;
  ApplyFullScreenSize();
  // The player may report the state as a bool or as a number; a value of another type counts as
  // not playing.
  if (const bool* flag = std::get_if<bool>(&playing)) return *flag;
  if (const int* number = std::get_if<int>(&playing)) return *number != 0;
  return false;
}

// A full-screen window smaller than the movie would crop it.
void TFlashHost::ApplyFullScreenSize() const {
  if (movieWidth_ <= 0 || movieHeight_ <= 0) return;
  if (!platform_.IsFullscreen() || platform_.IsHosted() || !platform_.IsActive()) return;
  winfw::Framework& framework = platform_.GetFramework();
  const video::RECT client = framework.GetClientRect();
  const int clientWidth = static_cast<int>(client.right - client.left);
  const int clientHeight = static_cast<int>(client.bottom - client.top);
  // Both sides must be large enough: a 640x480 movie in a 1024x400 client area still resizes it,
  // to 640x480.
  if (clientWidth >= movieWidth_ && clientHeight >= movieHeight_) return;
  DebugLog(TString::Format("TFlashHost::IsPlaying: Resizing platform hwnd to %dx%d from %dx%d", movieWidth_,
                           movieHeight_, clientWidth, clientHeight));
  framework.MoveWindow(static_cast<int>(client.left), static_cast<int>(client.top),
                       static_cast<winfw::UINT>(movieWidth_), static_cast<winfw::UINT>(movieHeight_));
}

TString TFlashHost::GetVariable(const TString& name, const TString& defaultValue) const {
  TMovieValue result;
  if (!CallMethod("GetVariable", {name}, &result)) return defaultValue;
  const TString* text = std::get_if<TString>(&result);
  // A variable that really holds the text "undefined" cannot be told from a missing one, and also
  // yields the default.
  return text == nullptr || *text == "undefined" ? defaultValue : *text;
}

void TFlashHost::SetVariable(const TString& name, const TString& value) {
  TMovieValue ignored;
  CallMethod("SetVariable", {name, value}, &ignored);
}

bool TFlashHost::ControlExists() const { return hasControl_ && player_.ControlExists(); }

int TFlashHost::PlayerMajorVersion() const { return ControlExists() ? player_.GetMajorVersion() : 0; }

bool TFlashHost::PutProperty(const TString& name, const TMovieValue& value) {
  return ControlExists() && player_.PutProperty(name, value);
}

bool TFlashHost::CallMethod(const TString& name, const std::vector<TString>& arguments, TMovieValue* result) const {
  return ControlExists() && player_.CallMethod(name, arguments, result);
}

// The host keeps references to the platform and its player, so it must be destroyed before they
// are.
std::unique_ptr<TMovieHost> CreateFlashHost(const TString& movie) {
  TWinPlatform* platform = TWinPlatform::GetInstance();
  if (platform == nullptr) return nullptr;
  return std::make_unique<TFlashHost>(movie, *platform, platform->GetMoviePlayer());
}

}  // namespace TS50
