// Where the window back ends send their log lines. sys/ sits below the SDK's debug log, so the log
// installs itself here when the program starts; until then lines are dropped.
#pragma once

namespace TS50::winfw {

using BackendLogSink = void (*)(const char* line);

// Null drops the lines.
void SetBackendLogSink(BackendLogSink sink);
void BackendLog(const char* line);

}  // namespace TS50::winfw
