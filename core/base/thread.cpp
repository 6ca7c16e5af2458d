#include "core/base/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include "core/base/log.h"
#include "core/base/thread_index.h"

namespace TS50 {

namespace {

constexpr int kNiceStep = 5;
constexpr int kNiceIdle = 19;
constexpr int kNiceHighest = -20;

int CurrentThreadNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return errno == 0 ? nice : 0;
}

// Priorities as nice values relative to normal; raising may be refused.
int NiceValueForPriority(int priority, int normalNice) {
  switch (priority) {
    case TThread::kPriorityAboveNormal: return std::max(normalNice - kNiceStep, kNiceHighest);
    case TThread::kPriorityBelowNormal: return std::min(normalNice + kNiceStep, kNiceIdle);
    case TThread::kPriorityIdle: return kNiceIdle;
    default: return normalNice;
  }
}

}  // namespace

TThread::~TThread() { StopAndWait(); }

bool TThread::Start(int priority) {
  // Replacing a running std::thread would end the process.
  if (running_.load()) {
    DebugLog("TThread::Start refused: the thread is still running");
    return false;
  }
  if (thread_.joinable()) thread_.join();  // an earlier run that has ended
  running_.store(true);
  try {
    thread_ = std::thread(&TThread::Entry, this, priority, CurrentThreadNice());
  } catch (const std::system_error& error) {
    running_.store(false);
    DebugLog(TString::Format("TThread::Start failed: %s", error.what()));
    return false;
  }
  return true;
}

void TThread::Entry(int priority, int normalNice) {
  workerId_.store(std::this_thread::get_id());
  AssignThreadIndex();
  const int nice = NiceValueForPriority(priority, normalNice);
  if (nice != normalNice) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
  // An escaping exception would end the whole process.
  try {
    Run(stopRequested_);
  } catch (const std::exception& error) {
    DebugLog(TString::Format("TThread: the thread body ended with an exception: %s", error.what()));
  } catch (...) {
    DebugLog("TThread: the thread body ended with an exception");
  }
  // Cleared so that a later thread reusing this id is not taken for the worker.
  workerId_.store(std::thread::id());
  running_.store(false);
}

void TThread::Stop() { stopRequested_.store(true); }

bool TThread::IsStopRequested() const { return stopRequested_.load(); }

bool TThread::IsRunning() const { return running_.load(); }

void TThread::StopAndWait() {
  // The worker may not see thread_ yet (Start assigns it after the launch).
  if (workerId_.load() == std::this_thread::get_id()) {
    Stop();
    return;
  }
  if (!thread_.joinable()) return;
  Stop();
  thread_.join();
  stopRequested_.store(false);
}

}  // namespace TS50
