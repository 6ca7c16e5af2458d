/*
 * Opens a shared object from the assets tree and relays game-state calls to the object it creates.
 * Load checks the name, finds the file, opens it, looks up both exports and then creates the
 * object. A failed step logs its reason and returns without undoing the earlier ones; the
 * destructor does the cleaning up.
 */
#include "core/app/plugin_module.h"

#include <dlfcn.h>

#include <string>

#include "core/base/file_index.h"
#include "core/base/log.h"
#include "sys/os/regular_file.h"

namespace TS50 {
namespace {

void LogRefusal(const TString& fileName, const char* reason) {
  DebugLog(TString::Format("Plug-in module '%s' not loaded: %s", fileName, reason));
}

}  // namespace

TDllGameState::~TDllGameState() {
  // The object goes first, because its code lies in the module that dlclose may unmap.
  if (plugin_ != nullptr && destroy_ != nullptr) destroy_(plugin_);
  if (module_ != nullptr) dlclose(module_);
}

bool TDllGameState::Load(const TString& fileName) {
  // Tests the module, not the object, so a load that failed after opening also blocks another try.
  if (module_ != nullptr) {
    LogRefusal(fileName, "this handler already holds a module");
    return false;
  }
  // Every prefixed name (data folders, real paths) has a colon; index names
  // of the assets tree never do.
  if (fileName.Find(':') >= 0) {
    LogRefusal(fileName, "only the assets folder may hold plug-ins");
    return false;
  }
  const TFileLocation location = ResolveLocation(fileName, true);
  if (location.kind != TFileLocation::kDiskFile) {
    LogRefusal(fileName, location.IsNowhere() ? "no such file" : "not a loose file");
    return false;
  }
  // A path without a folder would send the loader to its search path.
  const TString path = location.path.Find('/') >= 0 ? location.path : "./" + location.path;
  std::string error;
  module_ = OpenLibrary(path.CStr(), &error);
  if (module_ == nullptr) {
    LogRefusal(fileName, error.c_str());
    return false;
  }
  create_ = reinterpret_cast<TCreateHandlerFunction>(dlsym(module_, kCreateHandlerExport));
  destroy_ = reinterpret_cast<TDestroyHandlerFunction>(dlsym(module_, kDestroyHandlerExport));
  // Both exports are checked before create_ runs, so no object can exist without a function to
  // destroy it.
  if (create_ == nullptr || destroy_ == nullptr) {
    LogRefusal(fileName, "an export is missing");
    return false;
  }
  plugin_ = create_();
  if (plugin_ == nullptr) {
    LogRefusal(fileName, "its CreateHandler refused");
    return false;
  }
  return true;
}

bool TDllGameState::OnSetState(const char* key, const char* value) {
  return plugin_ != nullptr && plugin_->OnSetState(key, value);
}

const char* TDllGameState::FilterGetState(const char* key, const char* value) {
  // The plug-in's own pointer is passed on uncopied, so it lasts only until the next call to the
  // plug-in.
  return plugin_ != nullptr ? plugin_->FilterGetState(key, value) : value;
}

bool TDllGameState::QueryRestartMode() { return plugin_ != nullptr && plugin_->QueryRestartMode(); }
bool TDllGameState::QueryJumpToMenu() { return plugin_ != nullptr && plugin_->QueryJumpToMenu(); }
bool TDllGameState::QueryMuteGame() { return plugin_ != nullptr && plugin_->QueryMuteGame(); }
bool TDllGameState::QueryPaused() { return plugin_ != nullptr && plugin_->QueryPaused(); }

}  // namespace TS50
