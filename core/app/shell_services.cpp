#include "core/app/shell_services.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace TS50 {
namespace {

// Read from any thread (platform time), set and cleared on the main thread.
std::atomic<TShellServices*> gServices{nullptr};

}  // namespace

TShellServices* TShellServices::Get() { return gServices.load(); }

void TShellServices::Install(TShellServices* services) { gServices.store(services); }

void TShellServices::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace TS50
