// Process entry of the game.
#include <google/protobuf/stubs/common.h>

#include <vector>

#include "core/base/settings.h"
#include "game/game_callbacks.h"
#include "launch/app_shell.h"
#include "launch/command_line.h"
#include "platform/platform.h"
#include "sys/os/standard_streams.h"
#include "sys/os/termination.h"

namespace TS50 {
// The executable's file version.
extern const TExecutableVersion kExecutableVersion = {1, 0, 0, 0};
}  // namespace TS50

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard descriptor would be taken by the lock or the log.
  if (!TS50::PrepareStandardStreams()) return TS50::kExitFailedStart;
  TS50::InstallTerminationHandler();
  // Without its assets folder or its settings the game would run under the executable's identity: another
  // game's data folder, lock and profiles. Nothing is written before this (each says why).
  if (!TS50::LoadSettingsFile()) return TS50::kExitFailedStart;
  TS50::GameSetupSettings();
  const std::vector<TS50::TString> arguments(argv + 1, argv + argc);
  const TS50::TString commandLine = TS50::JoinCommandLine(arguments);
  const int exitCode = TS50::RunApplication(commandLine.CStr(), TS50::qmInit, TS50::GameHandleEvent, TS50::GameDraw,
                                            TS50::GameUpdate, TS50::GameShutdown, false);
  // Once per process, after everything that may hold scene-file records has gone: the library cannot be
  // used again afterwards, so RunApplication, which tests run more than once, leaves it to the entry.
  google::protobuf::ShutdownProtobufLibrary();
  return exitCode;
}
