// Where the game's Lua code running now stands ("scripts/rooms.lua:12"), for the log lines of the code
// below the scripts that serve what that code asked for (a string, a batch, an effect): they cannot see
// the game's script, which installs the source.
#pragma once

#include <functional>

#include "core/base/string.h"

namespace TS50 {

// The place of the Lua code running now; "" when none runs.
using TScriptPlaceSource = std::function<TString()>;
// Replaces the source (an empty function: none).
void SetScriptPlaceSource(TScriptPlaceSource source);

// The text with the place before it ("scripts/rooms.lua:12: text"); the text alone without a source or
// when no Lua code is running.
TString WithScriptPlace(const TString& text);

// While it lives, the place is `place` (when not empty) rather than the running code's: a window made
// from a description is said with the line of its own description, not of the call that made the dialog.
class TScriptPlaceScope {
 public:
  explicit TScriptPlaceScope(const TString& place);
  ~TScriptPlaceScope();
  TScriptPlaceScope(const TScriptPlaceScope&) = delete;
  TScriptPlaceScope& operator=(const TScriptPlaceScope&) = delete;

 private:
  TString previous_;
};

}  // namespace TS50
