// Standard streams that the program cannot open again through /proc: a pipe or terminal of another user,
// as `sudo -u`, `su` or a launcher that drops privileges hands one over, in a process that has no way past
// file permissions.
#pragma once

namespace TS50 {

// Whether the calling process can make them: the test runs as root.
bool CanMakeForeignStreams();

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
