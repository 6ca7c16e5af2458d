#pragma once

#include <cstdint>

#include "core/app/game_state.h"

namespace TS50 {

// The window of the web page that hosts the game: where the bridge's messages
// go and what it asks of the game window while the host pauses it. No page can
// host the game on this platform, so nothing installs a real one; without a
// host, messages are dropped and the cursor calls skipped.
class TPortalHost {
 public:
  virtual ~TPortalHost() = default;
  // One WM_USER message to the hosting window.
  virtual void PostUserMessage(uint32_t wParam, uint32_t lParam) = 0;
  // Releases the mouse capture when the game window holds it.
  virtual void ReleaseMouseCapture() = 0;
  virtual void ShowDeviceCursor(bool show) = 0;
  virtual void ShowSystemArrowCursor() = 0;
  // Applies the application's current cursor image again.
  virtual void RestoreApplicationCursor() = 0;
};
void SetPortalHost(TPortalHost* host);

// The command line the portal-player mode ("-pq=") is read from; start-up
// sets it before it builds the handler chain.
void SetPortalCommandLine(const TString& commandLine);

// The bridge between the game-state store and a portal's hosting page: game
// states become text messages to the host, the host's codes become pending
// restarts, menu jumps, pauses and silence. All portal handlers share one
// process-wide portal state.
class TMsnZylomHandler : public TGameStateHandler {
 public:
  bool OnSetState(const char* key, const char* value) override;
  const char* FilterGetState(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool QueryPaused() override;

 private:
  bool aolMode_ = false;
  TString answer_;  // the last FilterGetState answer of this handler's own
};

// Each makes sure the store exists, sets its portal's mode and appends a
// bridge to the chain. MSN mode also creates the portal clock.
void AddMsnHandler();
void AddZylomHandler();
void AddAolHandler();

// Milliseconds the host has held the game paused (MSN or Zylom mode; else 0).
// The platform time subtracts it. Any thread may call it.
int PortalGetPausedTotal();

// Posts a text to the host as WM_USER messages of 8 bytes each (the text and
// its terminating NUL, zero-padded); in MSN mode `pauseAfter` then starts the
// host pause. In portal-player mode nothing is posted: the call only marks a
// game in progress.
void PortalSend(const char* text, bool pauseAfter);

// Back to the start-of-process portal state, without host or command line (tests).
void ResetPortalState();

}  // namespace TS50
