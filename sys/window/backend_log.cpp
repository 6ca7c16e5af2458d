/*
 * Passes each log line to one process-wide sink, held in an atomic; a null sink drops it.
 */
#include "sys/window/backend_log.h"

#include <atomic>

namespace TS50::winfw {
namespace {

std::atomic<BackendLogSink> gSink{nullptr};

}  // namespace

void SetBackendLogSink(BackendLogSink sink) { gSink.store(sink); }

void BackendLog(const char* line) {
  if (BackendLogSink sink = gSink.load()) sink(line);
}

}  // namespace TS50::winfw
