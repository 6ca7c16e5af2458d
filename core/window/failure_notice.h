// What a person sees when the game cannot go on: the reason in white on black over the whole screen, on
// a modal layer of its own above everything the game showed, so that input no longer reaches the game.
#pragma once

#include "core/base/string.h"

namespace TS50 {

class TWindowManager;

// Shows the first line of `reason` (the error, with its file and line); the rest (a traceback) is the
// log's. Nothing without a root window.
void ShowFailureNotice(TWindowManager& manager, const TString& reason);

}  // namespace TS50
