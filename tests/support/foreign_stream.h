// Standard streams that the program cannot open again through /proc: a pipe or terminal of another user,
// as `sudo -u`, `su` or a launcher that drops privileges hands one over, in a process that has no way past
// file permissions.
#pragma once

#include <sys/types.h>

#include <string>

namespace TS50 {

// Whether the calling process can make them: the test runs as root.
bool CanMakeForeignStreams();

// A stream that any process can be handed and cannot open again: a pseudo-terminal's master side (opening
// its path makes a new terminal), so that a writer thread serves it. ends[1] is the master, to hand over;
// ends[0] its terminal, which reads what is written as it was written (raw: no line editing, no echo).
// Both close on exec. False when it cannot be made.
bool MakeTerminalMasterStream(int ends[2]);

// Everything such a terminal (ends[0]) reads until the process `child` that writes to its master side has
// ended and all it wrote has come through: the terminal hands it over in its own time, so a mark written
// to the master (ends[1], kept open by the caller) after the child's end is read up to. A minute at most,
// a guard against a process that never ends (killed then). *status is the child's wait status.
std::string ReadTerminalUntilEnded(const int ends[2], pid_t child, int* status);

// A pipe that belongs to the user nobody (ends[0] reads, ends[1] writes; both close on exec). False when it
// cannot be made.
bool MakePipeOfAnotherUser(int ends[2]);

// Takes the calling thread's way past file permissions (CAP_DAC_OVERRIDE) out of its effective set, as a
// program run as another user has none. False when it cannot.
bool DropPermissionOverrideHere();

// The words that run a program without that way (before its own words on a command line).
inline constexpr const char* kWithoutPermissionOverride[] = {"setpriv", "--inh-caps=-dac_override",
                                                             "--bounding-set=-dac_override"};

}  // namespace TS50
