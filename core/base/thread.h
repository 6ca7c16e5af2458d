#pragma once

#include <atomic>
#include <thread>

namespace TS50 {

// Worker-thread base. A subclass supplies Run, the thread body, which polls the
// stop flag it is given and returns once the flag is set.
//
// Destruction: ~TThread stops and waits for the thread, but by then the
// subclass part of the object is already gone. A subclass whose Run uses its
// own members, or whose Stop does extra work, must call StopAndWait first
// thing in its own destructor.
class TThread {
 public:
  // Start priorities; any other value leaves the normal priority.
  static constexpr int kPriorityAboveNormal = 1;
  static constexpr int kPriorityBelowNormal = -1;
  static constexpr int kPriorityIdle = -2;

  TThread() = default;
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts a new thread running Run. The new thread takes the next thread
  // index and its priority as a nice value relative to the starting thread's
  // (a refused change is ignored). Refused and logged while a thread started
  // earlier is still running; false then.
  bool Start(int priority = 0);

  // Asks the thread to stop. Subclasses may extend it (for instance to wake a
  // waiting thread) and must call the base.
  virtual void Stop();

  bool IsStopRequested() const;
  // True from Start until Run has returned.
  bool IsRunning() const;

  // Stop, wait for the thread to end, then clear the stop flag so that the
  // object may be started again. Returns at once when no thread was started.
  // Called from the thread itself it only asks for the stop.
  void StopAndWait();

 protected:
  virtual void Run(const std::atomic<bool>& stopRequested) = 0;

 private:
  void Entry(int priority, int normalNice);

  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> workerId_{};
};

}  // namespace TS50
