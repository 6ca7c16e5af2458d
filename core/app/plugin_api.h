#pragma once

// What a game-state plug-in module is: a shared object in the game's assets
// folder, named with ".qmmod" in its name, that exports the two C functions
// declared below. A module is built on its own against this header alone.

namespace TS50 {

// The handler object a module hands out. The SDK forwards every game-state
// write, read and query to it; see TGameStateHandler for the meaning of each.
class TGameStatePlugin {
 public:
  virtual ~TGameStatePlugin() = default;
  virtual bool OnSetState(const char* key, const char* value) = 0;
  // The answer must stay valid until the object's next call.
  virtual const char* FilterGetState(const char* key, const char* value) = 0;
  virtual bool QueryRestartMode() = 0;
  virtual bool QueryJumpToMenu() = 0;
  virtual bool QueryMuteGame() = 0;
  virtual bool QueryPaused() = 0;
};

}  // namespace TS50

extern "C" {
// A new handler object, or null to refuse loading.
TS50::TGameStatePlugin* CreateHandler();
// Destroys an object CreateHandler returned.
void DestroyHandler(TS50::TGameStatePlugin* handler);
}

namespace TS50 {

using TCreateHandlerFunction = decltype(&CreateHandler);
using TDestroyHandlerFunction = decltype(&DestroyHandler);
inline constexpr char kCreateHandlerExport[] = "CreateHandler";
inline constexpr char kDestroyHandlerExport[] = "DestroyHandler";

}  // namespace TS50
