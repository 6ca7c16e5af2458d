// A call handed to a script whose coroutine waits, whose answer the caller still wants: a play-field
// handler that says whether it handled a press. Main thread only.
#pragma once

namespace TS50 {

class TScript;

// Offers the function on top of the script's innermost stack to TScript::InjectFunction (or, when that
// declines, calls it at once in protected mode) and learns whether it ran to its end meanwhile: it did
// when the script ran it at once and it did not wait. True then, with its first result pushed on the
// innermost stack; false, with nothing pushed, when it waits, was queued or failed.
bool InjectCall(TScript& script);

}  // namespace TS50
