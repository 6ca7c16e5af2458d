/*
 * Lets a cursor picture supplied as a file take precedence over the compiled-in PNG bytes.
 */
#include "core/app/system_cursor.h"

#include "core/base/file.h"
#include "core/base/file_index.h"

namespace TS50 {

void EnsureSystemCursorImage() {
  if (!FileExists(kSystemCursorName)) RegisterMemoryFile(kSystemCursorName, kSystemCursorPng, kSystemCursorPngSize);
}

}  // namespace TS50
