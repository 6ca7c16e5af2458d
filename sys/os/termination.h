#pragma once

namespace TS50 {

// SIGINT and SIGTERM become a request that the window back ends turn into a close message, so an
// interrupted game shuts down in order and commits what it has saved.
void InstallTerminationHandler();

// True once after each signal received (and after RequestTermination).
bool TakeTerminationRequest();

// Raises the request as a signal would (tests).
void RequestTermination();

}  // namespace TS50
