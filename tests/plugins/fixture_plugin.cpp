// A game-state plug-in module for the tests. Built three times: complete, and
// once without each of its two exports. It remembers the last write it saw,
// claims keys beginning "plugin.", and answers each query from a flag set by
// writing "1" or "0" to "plugin.<query>".
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app/plugin_api.h"

namespace {

class TFixturePlugin : public TS50::TGameStatePlugin {
 public:
  bool OnSetState(const char* key, const char* value) override {
    last_ = std::string(key) + "=" + value;
    const bool on = std::atoi(value) != 0;
    if (std::strcmp(key, "plugin.restart") == 0) restart_ = on;
    if (std::strcmp(key, "plugin.menu") == 0) menu_ = on;
    if (std::strcmp(key, "plugin.mute") == 0) mute_ = on;
    if (std::strcmp(key, "plugin.paused") == 0) paused_ = on;
    return std::strncmp(key, "plugin.", 7) == 0;
  }
  const char* FilterGetState(const char* key, const char* value) override {
    return std::strcmp(key, "plugin.last") == 0 ? last_.c_str() : value;
  }
  bool QueryRestartMode() override { return restart_; }
  bool QueryJumpToMenu() override { return menu_; }
  bool QueryMuteGame() override { return mute_; }
  bool QueryPaused() override { return paused_; }

 private:
  std::string last_;
  bool restart_ = false;
  bool menu_ = false;
  bool mute_ = false;
  bool paused_ = false;
};

}  // namespace

#ifndef FIXTURE_PLUGIN_no_create
TS50::TGameStatePlugin* CreateHandler() {
  if (std::getenv("FIXTURE_PLUGIN_REFUSE") != nullptr) return nullptr;
  return new TFixturePlugin();
}
#endif

#ifndef FIXTURE_PLUGIN_no_destroy
void DestroyHandler(TS50::TGameStatePlugin* handler) { delete handler; }
#endif
