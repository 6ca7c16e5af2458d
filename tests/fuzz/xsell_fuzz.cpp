// A cross-sell document read by a cross-sell screen with nine description and link-button pairs and
// the logo windows: the screen is filled (twice), every link from -1 to 8 is asked for, and the screen
// is destroyed, so that its Lua functions are left doing nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/app/lua_wrappers.h"
#include "core/base/file_index.h"
#include "core/base/log.h"
#include "core/window/screen.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"
#include "core/window/xsell_window.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/shell_services_double.h"

using namespace TS50;

namespace {

constexpr int kPairs = 9;

// A window manager with its script and a root screen, made once and kept for the process.
class TXSellFuzz {
 public:
  TXSellFuzz() {
    ResetDebugLog();
    manager_.SetScript(script_);
    manager_.SetRootWindow(root_);
    root_->SetSize(800, 600);
  }

  void Run(const uint8_t* data, size_t size) {
    RegisterMemoryFile("xsell/xsell.xml", data, unsigned(size));
    auto* screen = new TXSellWindow;
    root_->AddChild(screen, true);
    Initialise(screen, "{ autoexpand = " + std::string(size % 2 == 0 ? "true" : "false") + " }");
    for (int i = 1; i <= kPairs; ++i) {
      auto* text = new TText;
      screen->AddChild(text, true);
      Initialise(text, "{ w = 100, h = 20, name = 'descrip" + std::to_string(i) + "' }");
      auto* button = new TWindow;
      button->SetName(TString::Format("xsellbutton%d", i));
      button->SetSize(i, 2 * i + 1);
      screen->AddChild(button, true);
    }
    for (const char* name : {"centertext1", "gamesite", "sitelogo", "quenmarklogo"}) {
      auto* window = new TText;
      screen->AddChild(window, true);
      Initialise(window, std::string("{ w = 100, h = 20, name = '") + name + "' }");
    }
    screen->SetupXSell();
    screen->SetupXSell();
    for (int link = -1; link <= kPairs - 1; ++link) screen->LaunchGameLink(link);
    root_->RemoveChild(screen);
    manager_.SafeDestroyWindow(screen);
    manager_.DestroyPendingWindows();
    shell_.launchedUrls.clear();
    RegisterMemoryFile("xsell/xsell.xml", nullptr, 0);
  }

 private:
  void Initialise(TWindow* window, const std::string& description) {
    lua_State* L = script_->GetLuaState();
    if (luaL_dostring(L, ("return " + description).c_str()) != 0) std::abort();
    TLuaObjectWrapper table(L);
    TWindowStyle style(&table);
    window->Init(style);
  }

  // The main task list of the shell owns the script.
  TWindowManager manager_;
  TShellServicesDouble shell_{&manager_};
  TWindowScript* script_ = new TWindowScript;
  TScreen* root_ = new TScreen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TXSellFuzz* const fuzz = new TXSellFuzz;
  fuzz->Run(data, size);
  return 0;
}
