// The movie host: plays one movie file of the assets over the game window through the movie player
// (platform/movie_player.h), for the window script, which owns at most one host. While a movie plays
// the game's device cursor is hidden, the device runs in dialog-box mode so that the player's window
// shows over the swap chain, and input goes either to the movie (the window manager then blocks the
// game's mouse buttons) or, through the player's blocker window, to the game. Main thread only.
#pragma once

#include <memory>

#include "core/base/string.h"
#include "core/window/movie_host.h"
#include "platform/movie_player.h"

namespace TS50 {

class TWinPlatform;

class TFlashHost final : public TMovieHost {
 public:
  // The player must outlive the host.
  TFlashHost(const TString& movie, TWinPlatform& platform, TMoviePlayer& player);
  // Stops the movie.
  ~TFlashHost() override;
  TFlashHost(const TFlashHost&) = delete;
  TFlashHost& operator=(const TFlashHost&) = delete;

  // False, leaving no window behind, without a player, under the setting "dxbroken", with a player
  // older than the required major version (4; 6 to translate; "flashmajorversion" may raise it), a
  // missing movie file or a property the player refuses. A movie that started while "dxbroken" became
  // set is stopped again.
  bool Start(bool loop, bool translate, bool allowInput) override;
  // Puts back what Start changed (windows, dialog-box mode, the input block, the cursor) and repaints
  // the root screen; safe to call again.
  void Stop() override;
  // The player's "Playing"; in full screen it first makes the window as large as the movie.
  bool IsPlaying() const override;
  // The movie's variable; the default when the call fails or the movie does not define it.
  TString GetVariable(const TString& name, const TString& defaultValue) const override;
  void SetVariable(const TString& name, const TString& value) override;

  // The movie variables of the string table's Flash labels: "name=value" pairs joined by "&", values
  // URL-escaped, "FLASH_" labels without their prefix.
  TString BuildFlashVars() const;

 private:
  // Loads the movie ("assets/" + name, else the name itself) into the control.
  bool Open(bool loop, bool translate);
  void DestroyWindows();
  void ApplyFullScreenSize() const;
  // The player calls, each refused once the control's window is gone.
  bool ControlExists() const;
  int PlayerMajorVersion() const;
  bool PutProperty(const TString& name, const TMovieValue& value);
  bool CallMethod(const TString& name, const std::vector<TString>& arguments, TMovieValue* result) const;

  TString movie_;
  TWinPlatform& platform_;
  TMoviePlayer& player_;
  bool hasControl_ = false;
  bool hasBlocker_ = false;
  bool cursorShownBefore_;
  bool movieTakesInput_ = false;
  int movieWidth_ = 0;
  int movieHeight_ = 0;
};

// The window script's host factory over the platform's player; null without a platform.
std::unique_ptr<TMovieHost> CreateFlashHost(const TString& movie);

}  // namespace TS50
