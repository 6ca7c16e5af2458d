/*
 * Connects the game with a portal host in MSN, Zylom or AOL mode. Host codes arrive as writes of
 * the key "windowmessage" and change the shared state; game events leave as text calls that
 * PortalSend cuts into small messages. Jumps to the menu and restarts wait as pending flags until
 * the game collects them through the Query methods. Pausing, muting and game progress feed one
 * silence rule, which must run again after any of them changes. The handlers share a single
 * TPortalState, so two of them act on the same session.
 */
#include "core/app/portal_bridge.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

#include "core/app/clock.h"
#include "sys/os/clock.h"

namespace TS50 {
namespace {

constexpr int kScoreBroadcastIntervalMs = 5000;
constexpr int kChunkBytes = 8;
constexpr char kCommercialIntervalSwitch[] = "-com_interval";

// The portal state every bridge shares. The mode flags and the paused total
// are read by the platform timer from any thread.
std::atomic<bool> gMsnMode{false};
std::atomic<bool> gZylomMode{false};
std::atomic<int> gPausedTotalMs{0};

// The defaults are the state of a fresh start, and ResetPortalState returns to them by assigning a
// new object.
struct TPortalState {
  bool readyAnnounced = false;
  bool jumpToMenuPending = false;
  bool restartPending = false;
  bool atMenu = true;
  bool hostMute = false;
  bool gameMute = false;
  // The result of the silence rule, not a reason for it: true while the master volume is held at
  // 0.
  bool portalMuted = false;
  float savedMasterVolume = 0;
  // Independent of gamePaused: either one stops the clock, and it runs on only when both are
  // clear.
  bool hostPaused = false;
  bool gameInProgress = false;
  bool gamePaused = false;
  bool scoreSubmitted = false;
  int breakpointCount = 0;
  int pauseStartTick = 0;
  std::optional<int> lastScoreBroadcastTick;  // none: the next score broadcasts
  int level = 0;
  int sublevel = 0;
  // Negative means no interval was given, and IsRestartAllowed then refuses.
  int commercialIntervalSeconds = -1;
  std::shared_ptr<TClock> clock;
  TString commandLine;
  TPortalHost* host = nullptr;
};

TPortalState& State() {
  static TPortalState state;
  return state;
}

bool IsPortalActive() { return gMsnMode || gZylomMode; }
bool IsMsnOnly() { return gMsnMode && !gZylomMode; }
// Looks at the text given to SetPortalCommandLine, not at the "cmdline" game state.
bool IsPlayerMode() { return State().commandLine.Find("-pq=") >= 0; }

TClock& PortalClock() {
  TPortalState& state = State();
  if (!state.clock) state.clock = TClock::Create();
  return *state.clock;
}

int ClockSeconds() { return PortalClock().GetTime() / 1000; }

TString GetGameState(const char* key) {
  TGameState* store = TGameState::Get();
  return store != nullptr ? store->GetState(key) : TString();
}

// Acts only when silence begins or ends. If the host mutes at volume 0.8, 0.8 is saved; a pause
// that follows must not save again, or the stored volume would become 0. The volume returns once
// the last reason is gone.
void ApplySilenceRule() {
  TPortalState& state = State();
  const bool silent = state.hostMute || state.gamePaused || state.hostPaused || state.gameMute ||
                      (IsMsnOnly() && !state.gameInProgress);
  TMasterVolumeControl* volume = GetMasterVolumeControl();
  if (silent && !state.portalMuted) {
    state.portalMuted = true;
    if (volume != nullptr) {
      state.savedMasterVolume = volume->GetMasterVolume();
      volume->SetMasterVolume(0);
    }
  } else if (!silent && state.portalMuted) {
    if (volume != nullptr) volume->SetMasterVolume(state.savedMasterVolume);
    state.portalMuted = false;
    state.savedMasterVolume = 0;
  }
}

void HostPause() {
  TPortalState& state = State();
  // A repeated pause is ignored, so pauseStartTick keeps the start of the first one.
  if (state.hostPaused) return;
  state.hostPaused = true;
  state.pauseStartTick = GetMonotonicMs();
  if (state.gamePaused) return;
  PortalClock().Pause();
  if (state.host != nullptr) {
    state.host->ShowDeviceCursor(false);
    state.host->ShowSystemArrowCursor();
  }
}

void HostResume() {
  TPortalState& state = State();
  if (!state.hostPaused) return;
  state.hostPaused = false;
  // Counted even when the game's own pause goes on: paused at tick 1000 and resumed at 4500 adds
  // 3500.
  gPausedTotalMs += TimeDiff(GetMonotonicMs(), state.pauseStartTick);
  state.pauseStartTick = 0;
  // The clock stays stopped here until GamePause(false) starts it.
  if (state.gamePaused) return;
  PortalClock().Start();
  if (state.host != nullptr) {
    state.host->RestoreApplicationCursor();
    state.host->ShowDeviceCursor(true);
  }
}

void Send(const TString& text, bool pauseAfter) { PortalSend(text.CStr(), pauseAfter); }

void GamePause(bool paused) {
  TPortalState& state = State();
  if (paused == state.gamePaused) return;
  state.gamePaused = paused;
  // During a host pause the clock already stands still, so only the flag changes; HostResume reads
  // it later.
  if (!state.hostPaused) {
    if (paused) {
      PortalClock().Pause();
    } else {
      PortalClock().Start();
    }
    if (gZylomMode) Send(paused ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", false);
  }
  ApplySilenceRule();
}

void HandleHostCode(int code) {
  TPortalState& state = State();
  switch (code) {
    case 1:
      state.jumpToMenuPending = true;
      break;
    case 2:
      state.hostMute = true;
      break;
    case 3:
      state.hostMute = false;
      break;
    case 4:
      if (IsPlayerMode() && state.host != nullptr) state.host->ReleaseMouseCapture();
      HostPause();
      break;
    case 5:
    case 6:
    case 9:
    case 10:
      HostResume();
      break;
    case 7:
      state.gameInProgress = true;
      state.lastScoreBroadcastTick.reset();
      // Cleared before HostResume, which would otherwise return early and leave the clock stopped.
      state.gamePaused = false;
      HostResume();
      PortalClock().Stop();
      PortalClock().Start();
      state.breakpointCount = 0;
      // From the menu the code only marks the menu as left. A second code 7 without a jump to the
      // menu in between finds atMenu false and asks for a restart.
      if (state.atMenu) {
        state.atMenu = false;
      } else {
        state.restartPending = true;
      }
      break;
    case 8:
      state.restartPending = true;
      break;
    default:
      break;
  }
  ApplySilenceRule();
}

void SubmitScore(int score) {
  TPortalState& state = State();
  // Zylom takes precedence when both modes are on, and its message alone carries level and
  // sublevel.
  if (gZylomMode) {
    Send(TString::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
                         "<sublevel>%d</sublevel></game>\")",
                         score, ClockSeconds(), state.level, state.sublevel),
         false);
    // Needed before "restartbutton" may send "Restart"; it stays set until ResetPortalState.
    state.scoreSubmitted = true;
  } else if (gMsnMode) {
    Send(TString::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")", score,
                         ClockSeconds()),
         false);
  }
}

void EndGame() {
  // Cleared before the send, because PortalSend ends with the silence rule, which mutes an
  // MSN-only session that has no game in progress.
  State().gameInProgress = false;
  Send("GameEnd(\"<gamedata></gamedata>\")", true);
}

void BroadcastScore(int score) {
  TPortalState& state = State();
  if (!state.gameInProgress) return;
  const int now = GetMonotonicMs();
  // After a broadcast at tick 10000, a score at 14999 is dropped, not queued, and one at 15000
  // goes out.
  if (state.lastScoreBroadcastTick && TimeDiff(now, *state.lastScoreBroadcastTick) < kScoreBroadcastIntervalMs) {
    return;
  }
  state.lastScoreBroadcastTick = now;
  Send(TString::Format("ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")", score,
                       ClockSeconds()),
       false);
}

void BroadcastLoad(int percent) {
  // Load progress matters to MSN mode only, and stops once "sessionready" has been announced.
  if (!gMsnMode || State().readyAnnounced) return;
  Send(TString::Format("LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")",
                       std::clamp(percent, 0, 100)),
       true);
}

bool IsRestartAllowed() {
  const int interval = State().commercialIntervalSeconds;
  // Strictly less: with an interval of 30, restarting is refused at 30 seconds and allowed at 31.
  return interval >= 0 && interval < ClockSeconds();
}

void AddPortalHandler() {
  TGameState::Get();
  TGameState::AddHandler(new TMsnZylomHandler());
}

}  // namespace

// The pointer is kept and never deleted here, so the host must outlive its use or be replaced by
// null.
void SetPortalHost(TPortalHost* host) { State().host = host; }
void SetPortalCommandLine(const TString& commandLine) { State().commandLine = commandLine; }

// True consumes the key, false lets it go on. "windowmessage", "loadbroadcast" and "sessionready"
// are consumed even without an active mode, "mute" only with one.
bool TMsnZylomHandler::OnSetState(const char* key, const char* value) {
  TPortalState& state = State();
  const TString name(key);
  const TString text(value);
  const bool active = IsPortalActive();
  if (name == "windowmessage") {
    if (active) HandleHostCode(text.ToInt());
    return true;
  }
  if (name == "loadbroadcast") {
    BroadcastLoad(100);
    return true;
  }
  if (name == "sessionready") {
    if (active && !state.readyAnnounced) {
      state.readyAnnounced = true;
      Send("SessionReady(\"<data></data>\")", true);
    }
    return true;
  }
  if (name == "cmdline") {
    if (gZylomMode) {
      const int at = text.Find(kCommercialIntervalSwitch);
      // sizeof counts the closing NUL, so 1 is taken off: the number is read from 13 characters
      // after the switch begins.
      state.commercialIntervalSeconds =
          at >= 0 ? text.ToInt(at + static_cast<int>(sizeof(kCommercialIntervalSwitch)) - 1) : -1;
    } else if (text.Find("-aol") >= 0) {
      aolMode_ = true;
    }
    return false;
  }
  if (name == "level") {
    state.level = text.ToInt();
    // The new half comes from this write and the other from the store, so the pair sent with a
    // score stays current. This runs in every mode.
    state.sublevel = GetGameState("sublevel").ToInt();
    return false;
  }
  if (name == "sublevel") {
    state.level = GetGameState("level").ToInt();
    state.sublevel = text.ToInt();
    return false;
  }
  // Outside MSN and Zylom mode nothing below has an effect; "mute" then goes
  // on to the store, so that the game's own mute still silences the sound.
  if (!active) return false;
  if (name == "pause") {
    GamePause(text.ToInt() != 0);
  } else if (name == "mute") {
    state.gameMute = text.ToInt() != 0;
    ApplySilenceRule();
    return true;
  } else if (name == "breaknow") {
    // Host code 7 sets the count to 0, so the first break of each game started that way is number
    // 1.
    ++state.breakpointCount;
    Send(TString::Format("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", state.breakpointCount), true);
  } else if (name == "score") {
    BroadcastScore(text.ToInt());
  } else if (name == "gamemode") {
    Send(TString::Format("GameReady(\"<data><mode>%s</mode></data>\")", text), true);
  } else if (name == "gameover") {
    // The score goes out before EndGame, whose message pauses an MSN-only session.
    SubmitScore(GetGameState("score").ToInt());
    EndGame();
  } else if (name == "restartbutton") {
    if (gZylomMode && IsRestartAllowed() && state.scoreSubmitted) Send("Restart", false);
  }
  return false;
}

const char* TMsnZylomHandler::FilterGetState(const char* key, const char* value) {
  const TString name(key);
  if (name == "systemmode") {
    // The last matching portal wins.
    const char* answer = value;
    if (gZylomMode) answer = "zylom";
    if (gMsnMode) answer = "msn";
    if (aolMode_) answer = "aol";
    return answer;
  }
  if (name == "restartbutton") {
    // Held in a member because the returned pointer must outlive this call; the next read of this
    // key overwrites it.
    answer_ = TString::Printf("%d", IsRestartAllowed() ? 1 : 0);
    return answer_.CStr();
  }
  return value;
}

bool TMsnZylomHandler::QueryRestartMode() {
  TPortalState& state = State();
  if (!IsPortalActive() || !state.restartPending) return false;
  // Clearing the flag makes each request count once: the next query answers false until the host
  // asks again.
  state.restartPending = false;
  state.gameInProgress = true;
  ApplySilenceRule();
  return true;
}

bool TMsnZylomHandler::QueryJumpToMenu() {
  TPortalState& state = State();
  if (!IsPortalActive() || !state.jumpToMenuPending) return false;
  state.jumpToMenuPending = false;
  // Makes the next host code 7 a start from the menu instead of a restart.
  state.atMenu = true;
  state.gameInProgress = false;
  ApplySilenceRule();
  return true;
}

bool TMsnZylomHandler::QueryMuteGame() { return State().portalMuted; }

// Reports the host's pause alone; a pause the game set itself is not echoed back.
bool TMsnZylomHandler::QueryPaused() { return IsPortalActive() && State().hostPaused; }

void AddMsnHandler() {
  gMsnMode = true;
  PortalClock();
  AddPortalHandler();
}

void AddZylomHandler() {
  gZylomMode = true;
  AddPortalHandler();
}

// Sets no mode flag: "systemmode" answers "aol" only after a "cmdline" write containing "-aol".
void AddAolHandler() { AddPortalHandler(); }

// A pause still running is not included; HostResume adds it when it ends.
int PortalGetPausedTotal() { return IsPortalActive() ? gPausedTotalMs.load() : 0; }

void PortalSend(const char* text, bool pauseAfter) {
  TPortalState& state = State();
  // In player mode nothing is sent and no pause follows; any message just marks a game as in
  // progress.
  if (IsPlayerMode()) {
    state.gameInProgress = true;
    return;
  }
  if (state.host != nullptr && text != nullptr) {
    const size_t length = std::strlen(text) + 1;  // the NUL travels too
    // "Restart" with its NUL fills exactly one 8-byte message; a 9-character text needs two, the
    // second padded with six zero bytes.
    for (size_t offset = 0; offset < length; offset += kChunkBytes) {
      uint8_t chunk[kChunkBytes] = {};
      std::memcpy(chunk, text + offset, std::min<size_t>(kChunkBytes, length - offset));
      // Builds the word with the lowest byte first on any processor: "Rest" becomes 0x74736552.
      const auto word = [&chunk](int first) {
        return static_cast<uint32_t>(chunk[first]) | static_cast<uint32_t>(chunk[first + 1]) << 8 |
               static_cast<uint32_t>(chunk[first + 2]) << 16 | static_cast<uint32_t>(chunk[first + 3]) << 24;
      };
      state.host->PostUserMessage(word(0), word(4));
    }
  }
  // The session then waits for a resuming host code (5, 6, 7, 9 or 10).
  if (IsMsnOnly() && pauseAfter) HostPause();
  ApplySilenceRule();
}

void ResetPortalState() {
  gMsnMode = false;
  gZylomMode = false;
  gPausedTotalMs = 0;
  // Also drops the host pointer, the command line and the clock, so the first two must be set
  // again; handlers already added are not removed.
  State() = TPortalState();
}

}  // namespace TS50
