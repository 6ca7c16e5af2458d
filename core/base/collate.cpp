/*
 * Orders UTF-8 texts with an optional collation library, or by bytes when there is none. The first
 * comparison runs the library search through a once flag and publishes the function found in an
 * atomic pointer, which later comparisons only read. The handler must outlive that pointer, as the
 * function lives in the library it holds open.
 */
#include "core/base/collate.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "sys/os/regular_file.h"

namespace TS50 {

namespace {

std::once_flag gCollateSearched;
std::atomic<TCollateFunction> gCollateFunction{nullptr};

// The folder of the running executable, with its trailing '/'; "" when unknown.
std::string ExecutableFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path silently, so a result that fills the buffer counts as unknown.
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  // Without a '/', rfind gives npos, and npos + 1 wraps to 0, so the folder is empty.
  return path.substr(0, path.rfind('/') + 1);
}

int Sign(int value) { return (value > 0) - (value < 0); }

int AsciiFold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int CompareBytes(const char* a, const char* b, bool ignoreCase) {
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a);
    int cb = static_cast<unsigned char>(*b);
    if (ignoreCase) {
      ca = AsciiFold(static_cast<unsigned char>(ca));
      cb = AsciiFold(static_cast<unsigned char>(cb));
    }
    // Bytes compare unsigned, so non-ASCII text sorts after ASCII. The ending NUL is the lowest
    // value, which puts "ab" before "abc".
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void SearchCollateLibrary() {
  // Never released: the library stays loaded until the process ends.
  static TDllCollateHandler* handler = LoadCollateHandler();
  if (handler != nullptr) gCollateFunction.store(handler->Function(), std::memory_order_release);
}

}  // namespace

TDllCollateHandler::TDllCollateHandler(TDllCollateHandler&& other) noexcept
    : module_(other.module_), collate_(other.collate_) {
  // The source gives up the module, or both destructors would close it.
  other.module_ = nullptr;
  other.collate_ = nullptr;
}

TDllCollateHandler::~TDllCollateHandler() {
  if (module_ != nullptr) dlclose(module_);
}

TDllCollateHandler* LoadCollateHandler() {
  const std::string folder = ExecutableFolder();
  if (folder.empty()) return nullptr;
  void* module = OpenLibrary((folder + "qmlocale.so").c_str(), nullptr);
  if (module == nullptr) module = OpenLibrary((folder + "assets/qmlocale.so").c_str(), nullptr);
  if (module == nullptr) return nullptr;
  auto collate = reinterpret_cast<TCollateFunction>(dlsym(module, "qmCollate"));
  if (collate == nullptr) {
    // No handler owns the module yet, so it has to be closed here.
    dlclose(module);
    return nullptr;
  }
  return new TDllCollateHandler(module, collate);
}

int CompareUtf8(const char* a, const char* b, bool ignoreCase) {
  // Threads arriving during the search wait for it, so none falls back to bytes too early.
  std::call_once(gCollateSearched, SearchCollateLibrary);
  if (const TCollateFunction collate = gCollateFunction.load(std::memory_order_acquire)) {
    return Sign(collate(a, b));
  }
  return CompareBytes(a, b, ignoreCase);
}

void SetCollateFunctionForTesting(TCollateFunction collate) {
  // Uses up the once flag with an empty function, so a later comparison cannot start the search
  // and overwrite `collate`.
  std::call_once(gCollateSearched, [] {});
  gCollateFunction.store(collate, std::memory_order_release);
}

}  // namespace TS50
