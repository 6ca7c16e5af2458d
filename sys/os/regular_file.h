#pragma once

#include <sys/types.h>

#include <string>

namespace TS50 {

// What a file of this mode (stat's st_mode) is, for a message: "a regular file", "a folder", "a named pipe",
// "a character device" and the like.
const char* FileKindName(mode_t mode);

// Opens a file as open(2) does with `flags` (close-on-exec added) and `mode` for a file it makes, but only
// a regular file: the open itself never waits (on a named pipe without a writer, on a device), and a
// folder, pipe, device or socket is closed again untouched. Returns the descriptor, which blocks as usual;
// or -1 with *refusal (when not null) the reason: the system's ("Permission denied", "Is a directory") or
// "Not a regular file but a named pipe" and the like. errno is then the open's, EISDIR for a folder or
// EINVAL for the other kinds.
int OpenRegularFile(const char* path, int flags, mode_t mode, std::string* refusal);

// Loads a dynamic library (RTLD_NOW | RTLD_LOCAL) that is a regular file: the loader itself would wait on a
// named pipe for good. Null when it does not load, with *error (when not null) the refusal or the loader's
// own words.
void* OpenLibrary(const char* path, std::string* error);

}  // namespace TS50
