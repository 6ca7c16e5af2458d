// Event objects in the shape of the Windows calls that voices make: auto-reset or manual-reset, signalled
// by the mixer when the play cursor passes a notification position, waited on by any thread.
#pragma once

#include <memory>

#include "sys/audio/dsound_types.h"

namespace TS50::audio {

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// A new event; the security attributes and the name are not supported and must be null.
// Null on failure.
HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 when the event is signalled within the time (an auto-reset event is then reset),
// WAIT_TIMEOUT otherwise, WAIT_FAILED for a null handle.
DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds);
// Ends the handle. Objects that took the event (notification positions) keep it alive until they drop it.
BOOL CloseHandle(HANDLE event);

// The event behind a handle, for holders that may outlive the handle.
class EventState;
std::shared_ptr<EventState> ShareEvent(HANDLE event);
void SignalEvent(EventState& event);

}  // namespace TS50::audio
