// The window script's creation of windows from descriptions and its window functions, through Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app/clock.h"
#include "core/base/asset_manager.h"
#include "core/graphics2d/asset_loader.h"
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/message.h"
#include "core/window/movie_host.h"
#include "tests/core/render/render_test_support.h"
#include "tests/core/window/window_test_fixture.h"

namespace TS50 {
namespace {

class TPanelWindow : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TPanelWindow, TWindow)
};

class TRefusedWindow : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TRefusedWindow, TWindow)
  bool OnAddedToParent() override { return false; }
};

// What the window-description library does with a description, reduced to the calls the script layer
// serves: create the window, then the children (each a function), then PostCreate and PopWindow.
constexpr char kDescriptionLibrary[] = R"lua(
function Creating(typeName, description) end
function __pack(...) return { n = select('#', ...), ... } end
function DoWindow(description)
  GenericCreate(description)
  for _, child in ipairs(description) do child() end
  PostCreate(description)
  PopWindow()
end
)lua";

class WindowFunctionsTest : public WindowTest {
 protected:
  WindowFunctionsTest() { RunLua(kDescriptionLibrary); }

  // The values of a Lua expression list, as text joined with "|".
  std::string Eval(const std::string& expressions) {
    RunLua("local r = __pack(" + expressions +
           ") local parts = {} for i = 1, r.n do parts[i] = tostring(r[i]) end joined = table.concat(parts, '|')");
    return Global("joined");
  }

  template <typename Window>
  static Window* AddNamed(TWindow* parent, const char* name) {
    auto* window = new Window;
    window->SetName(name);
    parent->AddChild(window, true);
    return window;
  }

  TModalWindow* PushDialog() {
    RunLua("dialogId = PushModal('dlg')");
    return manager_.GetTopModal();
  }
};

TEST_F(WindowFunctionsTest, DescriptionsCreateWindowsInsideTheCurrentParent) {
  RunLua("Window{ name = 'panel', w = 200, h = 100, Window{ name = 'inner', w = 20, h = 10 } }()");
  TWindow* panel = root_->FindChildWindow("panel", 1);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetWidth(), 200);
  EXPECT_EQ(ChildNames(panel), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(panel->GetFlags() & (kWindowInitPending | kWindowPostInitPending), 0u);
  // The size of the window created last.
  EXPECT_EQ(Eval("gDialogWidth, gDialogHeight"), "20|10");
  EXPECT_EQ(script_.GetParentDepth(), 1u);
  EXPECT_EQ(script_.GetCurrentParent(), root_);

  // A type registered again keeps the last class.
  script_.RegisterWindowType("Panel", TWindow::ClassId());
  script_.RegisterWindowType("Panel", TPanelWindow::ClassId());
  RunLua("Panel{ name = 'typed' }()");
  EXPECT_STREQ(root_->FindChildWindow("typed", 1)->GetClassName(), "TPanelWindow");
}

// A window the parent refuses and a type that is not registered both leave a plain window in their
// place, which takes the description's name and children; the current parent stays as it was.
TEST_F(WindowFunctionsTest, APlainWindowStandsInForARefusedOrUnknownType) {
  script_.RegisterWindowType("Refused", TRefusedWindow::ClassId());
  const TString rootName = root_->GetName();
  struct TCase {
    const char* description;
    const char* logged;
  };
  const TCase cases[] = {
      {"Refused{ name = 'stand-in', Window{ name = 'kid' } }()", nullptr},
      {"DoWindow{ typename = 'Nope', name = 'stand-in', Window{ name = 'kid' } }", "'Nope' is not registered"},
      {"DoWindow{ name = 'stand-in', Window{ name = 'kid' } }", "'' is not registered"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.description);
    RunLua(test.description);
    TWindow* standIn = root_->FindChildWindow("stand-in", 1);
    ASSERT_NE(standIn, nullptr);
    EXPECT_STREQ(standIn->GetClassName(), "TWindow");
    EXPECT_EQ(ChildNames(standIn), (std::vector<std::string>{"kid"}));
    EXPECT_EQ(root_->GetName(), rootName);
    EXPECT_EQ(script_.GetParentDepth(), 1u);
    if (test.logged != nullptr) {
      EXPECT_TRUE(log_.Mentions(test.logged));
    }
    root_->RemoveChild(standIn);
    manager_.SafeDestroyWindow(standIn);
    manager_.DestroyPendingWindows();
  }
  EXPECT_TRUE(root_->GetChildren().IsEmpty());
}

TEST_F(WindowFunctionsTest, LookupsInTheTopModalAndUpTheModalChain) {
  auto* under = Add(root_, "under", TRect(0, 0, 10, 10));
  TModalWindow* dialog = PushDialog();
  auto* box = Add(dialog, "box", TRect(0, 0, 100, 50));
  struct TCase {
    const char* call;
    const char* expected;
  };
  const TCase cases[] = {
      {"GetLabel('nosuch')", "nosuch_is_not_found"},
      {"GetLabel('box')", "box_is_not_a_TText_window_or_TButton"},
      {"SetWindowVisible('under', false)", "true"},
      {"SetWindowVisible('nosuch', true)", "false"},
      {"GetWindowDepth()", "2"},
      {"TagHotKey('@o', 'Options')", "<u>O</u>ptions"},
      {"TagHotKey('@T', 'Options')", "Op<u>t</u>ions"},
      {"TagHotKey('@x', 'Options')", "Options"},
      {"TagHotKey('', 'Options')", "Options"},
      {"StripKeyFromLabel('&Options')", "Options|@O"},
      {"StripKeyFromLabel('Save')", "Save|"},
      {"StripKeyFromLabel('Sa&ve')", "Save|@v"},
      {"StripKeyFromLabel('Save&')", "Save|@"},
      {"StripKeyFromLabel('&\xC3\xA9t\xC3\xA9')", "\xC3\xA9t\xC3\xA9|"},
      {"StripKeyFromLabel()", "|"},
      {"_GetString('#Hello', 'a')", "Hello"},
      {"_GetString('NO_SUCH_LABEL')", "#####"},
  };
  for (const TCase& test : cases) EXPECT_EQ(Eval(test.call), test.expected) << test.call;
  EXPECT_EQ(under->GetFlags() & kWindowVisible, 0u);

  // Layout coordinates: 80000 centres, 160000 counts from the parent's far edge.
  RunLua("SetPosition('box', 80000, 160000 - 50)");
  EXPECT_EQ(box->GetRect(), TRect(350, 550, 450, 600));
  RunLua("SetPosition('box', 80000 + 10, 80000)");
  EXPECT_EQ(box->GetRect(), TRect(360, 275, 460, 325));
  RunLua("SetPosition('box', 5, 6) SetPosition('nosuch', 1, 1)");
  EXPECT_EQ(box->GetRect(), TRect(5, 6, 105, 56));
}

TEST_F(WindowFunctionsTest, ButtonsAndPicturesByName) {
  TTestRenderHost host;
  TRenderHost::Install(&host);
  TAssetManager assets;
  const auto texture = TTestTexture::Make(nullptr, 20, 10, 20, 10, 0);
  assets.RegisterAsset("logo.png", texture, false);

  TModalWindow* dialog = PushDialog();
  // In front of the dialog in the root's list: a search from the root finds it before the dialog's.
  auto* below = AddNamed<TButton>(root_, "opt");
  below->SetKind(TButton::kToggle);
  auto* button = AddNamed<TButton>(dialog, "opt");
  button->SetKind(TButton::kToggle);
  auto* logo = AddNamed<TImage>(dialog, "logo");
  Add(dialog, "plain");
  struct TCase {
    const char* call;
    const char* expected;
  };
  const TCase cases[] = {
      {"GetButtonToggleState('opt'), GetButtonToggleState('logo'), GetButtonToggleState('nosuch')",
       "false|false|false"},
      // Every level of the chain changes, the layer below included.
      {"SetButtonToggleState('opt', true), GetButtonToggleState('opt')", "nil|true"},
      {"ImageLoaded('logo'), ImageLoaded('plain'), ImageLoaded('opt')", "false|false|false"},
      {"_SetBitmap('logo', 'logo.png', 2), ImageLoaded('logo')", "nil|true"},
      {"_SetBitmap('plain', 'logo.png', 1), _SetBitmap('logo', 'missing.png', 1), ImageLoaded('logo')",
       "nil|nil|false"},
      {"GetLabel('logo'), GetLabel('opt')", "logo_is_not_a_TText_window_or_TButton|"},
  };
  for (const TCase& test : cases) EXPECT_EQ(Eval(test.call), test.expected) << test.call;
  EXPECT_TRUE(below->GetToggleState());
  EXPECT_TRUE(button->GetToggleState());

  RunLua("_SetBitmap('logo', 'logo.png', 2)");
  EXPECT_EQ(logo->GetTexture(), texture);
  EXPECT_EQ(logo->GetWidth(), 40);

  // A hidden button loses its rollover look.
  button->SetState(TButton::kLookRollover);
  RunLua("SetWindowVisible('opt', false)");
  EXPECT_EQ(button->GetState(), TButton::kLookNormal);

  // Hot keys of the top modal; an empty key registers nothing.
  RunLua("_RegisterHotkey('@o', 'opt') _RegisterHotkey('', 'plain')");
  EXPECT_EQ(dialog->GetHotKeys().size(), 1u);

  // A layered current parent selects its layer.
  script_.PushParent(button);
  RunLua("DoSelectLayer(2) PopWindow() DoSelectLayer(1)");
  EXPECT_EQ(button->GetCurrentLayer(), 2);

  // A Lua command: pressing the button hands "LuaAction:<name>" and the function to the script.
  RunLua("SetCommand('opt', function() return 'commanded' end) SetCommand('logo', function() end) SetCommand('opt')");
  button->Press();
  EXPECT_EQ(Eval("gMessageQueue[1].name, gMessageQueue[1].type, gCommandQueue[1]()"), "LuaAction:opt|8|commanded");
  TRenderHost::Install(nullptr);
}

TEST_F(WindowFunctionsTest, AButtonPressResumesTheWaitingScript) {
  TModalWindow* dialog = PushDialog();
  auto* ok = AddNamed<TButton>(dialog, "ok");
  auto* run = AddNamed<TButton>(dialog, "run");
  RunLua("SetCommand('run', function() return 'ran' end)");
  RunMain("local m = HandleGetMessage() first = m.name .. '/' .. m.type "
          "local m2, c = HandleGetMessage() second = m2.name .. '/' .. c()");
  ok->Press();
  manager_.ProcessMessages();
  EXPECT_EQ(Global("first"), "ok/3");
  run->Press();
  manager_.ProcessMessages();
  EXPECT_EQ(Global("second"), "LuaAction:run/ran");
  // The press message of "run" comes after its command, when the script has ended: it is queued.
  EXPECT_EQ(Eval("#gMessageQueue, gMessageQueue[1].name"), "1|run");
}

TEST_F(WindowFunctionsTest, ModalLayersAndTheParentStack) {
  EXPECT_EQ(Eval("GetWindowDepth()"), "1");
  const std::string first = Eval("PushModal('first')");
  EXPECT_EQ(first.size(), 8u);
  EXPECT_EQ(first, manager_.GetTopModal()->GetId().CStr());
  EXPECT_EQ(manager_.GetTopModal()->GetName(), "first");
  EXPECT_EQ(Eval("PushModal('second') and GetWindowDepth()"), "3");
  RunLua("DoPopModal('" + first + "')");
  EXPECT_EQ(Eval("GetWindowDepth()"), "1");

  // PopWindow never takes the last entry.
  RunLua("PopWindow() PopWindow()");
  EXPECT_EQ(script_.GetParentDepth(), 1u);
  EXPECT_EQ(script_.GetCurrentParent(), root_);

  // On the current parent.
  auto* kid = Add(root_, "kid", TRect(0, 0, 50, 70));
  RunLua("SetWindowName('renamed') RealSetFocus('kid') DoFitToChildren()");
  EXPECT_EQ(root_->GetName(), "renamed");
  EXPECT_EQ(manager_.GetFocus(), kid);
  RunLua("RealSetFocus('nosuch')");
  EXPECT_EQ(manager_.GetFocus(), nullptr);

  // A close message names the dialog that is the current parent.
  TModalWindow* dialog = PushDialog();
  RunLua("closing = CreateCloseMessage()");
  EXPECT_EQ(Eval("closing.type, closing.name == '" + std::string(dialog->GetId().CStr()) + "'"), "1|true");

  // ClearModalChildren empties the top modal and resets its rectangle.
  Add(dialog, "doomed", TRect(0, 0, 10, 10));
  dialog->MoveTo(5, 5);
  RunLua("ClearModalChildren()");
  EXPECT_TRUE(dialog->GetChildren().IsEmpty());
  EXPECT_EQ(dialog->GetRect(), TRect(0, 0, 0, 0));
  manager_.DestroyPendingWindows();
}

TEST_F(WindowFunctionsTest, BatchLoadersLiveUnderTheirKeysUntilUnloaded) {
  RunLua("_Load('batch.lua', 'Menu')");
  TAssetLoader* loader = script_.FindLoader("batch.lua", "Menu");
  ASSERT_NE(loader, nullptr);
  RunLua("_Load('batch.lua', 'Menu') LoaderReset() _Unload('batch.lua', 'Other') _Unload('nosuch', 'Menu')");
  EXPECT_EQ(script_.FindLoader("batch.lua", "Menu"), loader);
  RunLua("_Load('batch.lua', 'Other')");
  EXPECT_NE(script_.FindLoader("batch.lua", "Other"), loader);
  RunLua("_Unload('batch.lua', 'Menu')");
  EXPECT_EQ(script_.FindLoader("batch.lua", "Menu"), nullptr);
  EXPECT_NE(script_.FindLoader("batch.lua", "Other"), nullptr);
}

// ---- closing dialogs ----

// The slip of a main script whose dialog its own button closed: one close more. It would close the root
// screen, and the game would go on drawing and hearing nothing.
TEST_F(WindowFunctionsTest, ACloseOneTooManyIsRefusedWithItsPlaceAndTheRootScreenStays) {
  RunMain("local id = PushModal('dlg')\n"
          "WaitForCloseMessage(id)\n"
          "CloseWindow('ok')\n"
          "after = 'went on'");
  TModalWindow* dialog = manager_.GetTopModal();
  ASSERT_NE(dialog, root_);
  // What the dialog's close button posts; the dialog goes, and its going resumes the script.
  manager_.PostMessage(new TMessage(kCloseWindow, dialog->GetId()));
  for (int frame = 0; frame < 3; ++frame) {
    manager_.ProcessMessages();
    manager_.DestroyPendingWindows();
  }
  EXPECT_EQ(Global("after"), "went on");
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_EQ(Eval("GetWindowDepth()"), "1");
  EXPECT_EQ(script_.GetCurrentParent(), root_);
  // Nothing was posted, and the value is not kept for the next dialog to return.
  EXPECT_EQ(manager_.GetQueuedMessageCount(), 0u);
  EXPECT_EQ(Global("gReturnValue"), "nil");
  EXPECT_TRUE(log_.Mentions(":3: CloseWindow: no dialog is open above the root screen, which never closes; "
                            "nothing is closed"))
      << log_.Contents();
  // Nor can it be closed by a close message of its own making, or by DoPopModal with its name or id.
  RunLua("CloseWindow() PostMessage(CreateNamedMessage(kCloseWindow, '" + std::string(root_->GetId().CStr()) +
         "')) DoPopModal('_screen_')");
  manager_.ProcessMessages();
  manager_.DestroyPendingWindows();
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_TRUE(log_.Mentions("A close message names the root screen"));
  EXPECT_TRUE(log_.Mentions("DoPopModal: '_screen_' is the root screen, which never closes; nothing is closed"));
}

// A dialog closed by its script, and another opened at once: the close waiting for delivery closes the
// first only.
TEST_F(WindowFunctionsTest, APendingCloseClosesOnlyTheLayerItWasPostedFor) {
  RunLua("a = PushModal('a') CloseWindow('ok') b = PushModal('b')");
  TModalWindow* b = manager_.GetTopModal();
  manager_.ProcessMessages();
  manager_.DestroyPendingWindows();
  EXPECT_EQ(manager_.GetTopModal(), b);
  EXPECT_EQ(b->GetParent(), root_);
  EXPECT_EQ(Eval("GetWindowDepth()"), "2");
  EXPECT_EQ(manager_.GetFocus(), b);
  EXPECT_EQ(script_.GetCurrentParent(), b);
  // The layer below stays covered; the dialog on top runs.
  EXPECT_TRUE(root_->GetClock()->IsPaused());
  EXPECT_FALSE(b->GetClock()->IsPaused());
  // The first one's going was told: a script waiting for it goes on.
  RunMain("WaitForCloseMessage(a) waited = 'a closed'");
  manager_.ProcessMessages();
  EXPECT_EQ(Global("waited"), "a closed");
  // The second closes as usual, and the root screen runs again.
  RunLua("CloseWindow()");
  manager_.ProcessMessages();
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_FALSE(root_->GetClock()->IsPaused());
  manager_.DestroyPendingWindows();
}

// A close in the description of a window of the dialog runs with that window as the current parent (a
// panel, or a window inside one): it closes the dialog that holds it.
TEST_F(WindowFunctionsTest, ACloseFromInsideAWindowOfTheDialogClosesThatDialog) {
  RunMain("local id = PushModal('dlg')\n"
          "Window{ name = 'panel', w = 20, h = 20,\n"
          "  Window{ name = 'inner', w = 10, h = 10, function() CloseWindow('empty') end } }()\n"
          "WaitForCloseMessage(id)\n"
          "result = gReturnValue");
  for (int frame = 0; frame < 3; ++frame) {
    manager_.ProcessMessages();
    manager_.DestroyPendingWindows();
  }
  EXPECT_EQ(Global("result"), "empty");
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_EQ(script_.GetCurrentParent(), root_);
}

// Closes and destroys that would close nothing, or break the modal stack, are refused: the log line names
// the call the script made and its place, nothing is posted and no value is kept.
TEST_F(WindowFunctionsTest, RefusedClosesAndDestroysNameTheCallAndTheScriptsPlace) {
  struct Case {
    const char* name;
    const char* code;  // the main script's second line
    const char* logged;
  };
  const Case cases[] = {
      {"CloseWindow at the root screen", "CloseWindow('ok')",
       ":2: CloseWindow: no dialog is open above the root screen, which never closes; nothing is closed"},
      {"CreateCloseMessage at the root screen", "made = CreateCloseMessage()",
       ":2: CreateCloseMessage: no dialog is open above the root screen, which never closes; nothing is closed"},
      {"a close in a window taken out of its dialog",
       "PushModal('dlg') "
       "Window{ name = 'box', w = 10, h = 10, function() DestroyWindow('box') CloseWindow('ok') end }()",
       ":2: CloseWindow: the current parent 'box' is in no open dialog; nothing is closed"},
      {"DestroyWindow of the dialog itself", "PushModal('dlg') DestroyWindow('dlg')",
       ":2: DestroyWindow: 'dlg' is or holds a modal layer; DoPopModal closes it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunMain(std::string("\n") + c.code);
    EXPECT_TRUE(log_.Mentions(c.logged)) << log_.Contents();
    EXPECT_EQ(manager_.GetQueuedMessageCount(), 0u);
    EXPECT_EQ(Global("gReturnValue"), "nil");
    EXPECT_EQ(Global("made"), "nil");
    // Whatever a case left is cleared, so that it cannot pass for the next one's.
    while (manager_.GetTopModal() != root_) manager_.PopModal();
    manager_.DestroyPendingWindows();
    manager_.ProcessMessages();
    RunLua("gReturnValue = nil made = nil");
  }
}

// ---- messages posted from Lua ----

TEST_F(WindowFunctionsTest, OnlyMessageUserdataArePosted) {
  PushDialog();
  lua_newuserdata(script_.GetLuaState(), sizeof(void*));
  lua_setglobal(script_.GetLuaState(), "otherUserdata");
  const char* notMessages[] = {"nil", "{}", "io and io.stdout", "otherUserdata", "'text'", "12"};
  for (const char* value : notMessages) {
    RunLua(std::string("PostMessage(") + value + ") PostMessageToParent(" + value + ")");
    EXPECT_EQ(manager_.GetQueuedMessageCount(), 0u) << value;
  }
  EXPECT_TRUE(log_.Mentions("PostMessage: the value is not a message; nothing is posted"));
  EXPECT_TRUE(log_.Mentions("PostMessageToParent: the value is not a message; nothing is posted"));
  // A message whose userdata was emptied by its collector holds nothing either.
  lua_getfield(script_.GetLuaState(), LUA_REGISTRYINDEX, "qmMessageMetatable");
  lua_setglobal(script_.GetLuaState(), "messageMT");
  RunLua("local m = CreateNamedMessage(1000, 'x') messageMT.__gc(m) PostMessage(m)");
  EXPECT_EQ(manager_.GetQueuedMessageCount(), 0u);

  auto* handler = Add(manager_.GetTopModal(), "handler");
  handler->handles = {"message"};
  manager_.SetFocus(handler);
  RunLua("PostMessage(CreateNamedMessage(1000, 'plain')) PostMessageToParent(CreateNamedMessage(1001, 'up'))");
  EXPECT_EQ(manager_.GetQueuedMessageCount(), 2u);
  WindowEvents().clear();
  manager_.ProcessMessages();
  // Without a target the focus takes it; PostMessageToParent aims at the top modal's parent, the root
  // screen, which leaves it to the script.
  EXPECT_EQ(WindowEvents(), (std::vector<std::string>{"handler:message plain"}));
  EXPECT_EQ(Eval("#gMessageQueue, gMessageQueue[1].name, gMessageQueue[1].type"), "1|up|1001");
}

// ---- nesting ----

int DeepestLevel(const TWindow* window) {
  int deepest = window->GetNestingLevel();
  for (const TWindow* child : window->GetChildren()) deepest = std::max(deepest, DeepestLevel(child));
  return deepest;
}

// A script nesting window in window without end, by windows it leaves open or by dialogs it opens inside
// each other, is refused at the limit with a logged line and goes on.
TEST_F(WindowFunctionsTest, WindowsNestNoDeeperThanTheLimit) {
  struct TCase {
    const char* what;
    const char* nest;  // one level more
    const char* refusal;
  };
  const TCase cases[] = {
      {"windows left open", "GenericCreate({typename = 'Window'})", "CreateWindow: windows nest at most 256 deep"},
      {"dialogs inside dialogs", "PushModal('inner')", "PushModal: windows nest at most 256 deep"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunLua("finished = 'no' for i = 1, " + std::to_string(kMaxWindowNesting + 8) + " do " + c.nest +
           " end finished = 'yes'");
    EXPECT_EQ(Global("finished"), "yes");
    EXPECT_EQ(DeepestLevel(root_), kMaxWindowNesting);
    EXPECT_TRUE(log_.Mentions(c.refusal));
  }
  manager_.DestroyPendingWindows();
}

// ---- without a top modal or a current parent ----

TEST_F(WindowFunctionsTest, WithoutATopModalOrCurrentParentNothingIsCreatedOrChanged) {
  manager_.PopModal();
  manager_.DestroyPendingWindows();
  ASSERT_EQ(manager_.GetTopModal(), nullptr);
  ASSERT_EQ(script_.GetCurrentParent(), nullptr);
  const size_t queued = manager_.GetQueuedMessageCount();
  RunLua("Window{ name = 'orphan', Window{ name = 'kid' } }() SetWindowName('x') PostCreate({}) "
         "RealSetFocus('x') DestroyWindow('x') DoFitToChildren() ClearModalChildren() "
         "PostMessageToParent(CreateNamedMessage(1, 'x')) FillRect({0, 0, 1, 1}, {1, 1, 1, 1}) "
         "SetPosition('x', 1, 1) SetWindowVisible('x', true)");
  EXPECT_EQ(Eval("GetLabel('x'), GetWindowDepth(), CreateCloseMessage()"), "|0");
  EXPECT_EQ(script_.GetParentDepth(), 1u);
  EXPECT_EQ(manager_.GetQueuedMessageCount(), queued);
  for (const char* logged : {"CreateWindow: no current parent", "SetWindowName: no current parent",
                             "ClearModalChildren: no top modal", "PostMessageToParent: no top modal",
                             "FillRect: no root window"}) {
    EXPECT_TRUE(log_.Mentions(logged)) << logged;
  }
}

// ---- DestroyWindow ----

TEST_F(WindowFunctionsTest, DestroyWindowRefusesModalLayers) {
  TModalWindow* dialog = PushDialog();
  RunLua("DestroyWindow('dlg')");
  EXPECT_EQ(manager_.GetTopModal(), dialog);
  EXPECT_EQ(dialog->GetParent(), root_);
  EXPECT_TRUE(log_.Mentions("DestroyWindow: 'dlg' is or holds a modal layer"));
  // Found from the layer below.
  script_.ResetParentStack(root_);
  RunLua("DestroyWindow('dlg')");
  EXPECT_EQ(dialog->GetParent(), root_);
}

// The script destroys the window it is filling, waits until it is gone, then goes on describing children:
// they are refused, and PopWindow stays in step with the parent stack.
TEST_F(WindowFunctionsTest, DestroyingTheCurrentParentLeavesTheStackInStep) {
  RunMain("Window{ name = 'box', Window{ name = 'before' }, "
          "  function() DestroyWindow('box') HandleGetMessage(nil) end, "
          "  Window{ name = 'after' } }() "
          "depth = 'done'");
  EXPECT_EQ(script_.GetParentDepth(), 2u);
  EXPECT_EQ(root_->FindChildWindow("box", 1), nullptr);
  manager_.DestroyPendingWindows();
  EXPECT_EQ(script_.GetCurrentParent(), nullptr);
  Pass();
  EXPECT_EQ(Global("depth"), "done");
  EXPECT_EQ(script_.GetParentDepth(), 1u);
  EXPECT_EQ(script_.GetCurrentParent(), root_);
  EXPECT_TRUE(root_->GetChildren().IsEmpty());
  EXPECT_TRUE(log_.Mentions("CreateWindow: no current parent"));
}

// ---- the movie host ----

std::vector<std::string>& MovieEvents() {
  static std::vector<std::string> events;
  return events;
}

class TFakeMovieHost : public TMovieHost {
 public:
  explicit TFakeMovieHost(const TString& movie) : movie_(movie.CStr()) {}
  ~TFakeMovieHost() override { MovieEvents().push_back(movie_ + ":deleted"); }
  bool Start(bool loop, bool translate, bool allowInput) override {
    MovieEvents().push_back(movie_ + ":start " + std::to_string(loop) + std::to_string(translate) +
                            std::to_string(allowInput));
    playing_ = movie_ != "broken";
    return playing_;
  }
  void Stop() override {
    MovieEvents().push_back(movie_ + ":stop");
    playing_ = false;
  }
  bool IsPlaying() const override { return playing_; }
  TString GetVariable(const TString& name, const TString& defaultValue) const override {
    return name == variable_ ? value_ : defaultValue;
  }
  void SetVariable(const TString& name, const TString& value) override {
    variable_ = name;
    value_ = value;
  }

 private:
  std::string movie_;
  bool playing_ = false;
  TString variable_;
  TString value_;
};

std::unique_ptr<TMovieHost> MakeFakeMovieHost(const TString& movie) {
  return std::make_unique<TFakeMovieHost>(movie);
}

class WindowMovieTest : public WindowFunctionsTest {
 protected:
  WindowMovieTest() { MovieEvents().clear(); }
  ~WindowMovieTest() override { SetMovieHostFactory(nullptr); }
};

TEST_F(WindowMovieTest, WithoutAHostFactoryEveryMovieCallAnswersItsDefault) {
  EXPECT_EQ(Eval("_StartMovie('intro', false, true), IsMovieReady(), _IsMoviePlaying(), "
                 "_GetMovieVariable('v', 'd'), _SetMovieVariable('v', '1')"),
            "false|false|false|d|false");
  RunLua("StopMovie()");
  script_.StopMovieIfPlaying();
  EXPECT_EQ(Eval("IsMovieReady()"), "false");
}

TEST_F(WindowMovieTest, MovieCallsGoThroughTheHost) {
  SetMovieHostFactory(&MakeFakeMovieHost);
  EXPECT_EQ(Eval("_StartMovie('', true, true), IsMovieReady()"), "false|false");
  EXPECT_EQ(Eval("_StartMovie('intro', true, false), IsMovieReady(), _IsMoviePlaying(), "
                 "_SetMovieVariable('v', '1'), _GetMovieVariable('v', 'd'), _GetMovieVariable('w', 'd')"),
            "true|true|true|true|1|d");
  // A second start stops and deletes the first host.
  EXPECT_EQ(Eval("_StartMovie('next', false, true)"), "true");
  EXPECT_EQ(MovieEvents(), (std::vector<std::string>{"intro:start 010", "intro:stop", "intro:deleted",
                                                     "next:start 001"}));
  // The close path stops it and leaves the Lua stack as it was.
  lua_State* L = script_.GetLuaState();
  const int top = lua_gettop(L);
  script_.StopMovieIfPlaying();
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(Eval("IsMovieReady(), _GetMovieVariable('v', 'd'), _SetMovieVariable('v', '2')"), "false|d|false");
  // A host that cannot start is deleted without a stop.
  MovieEvents().clear();
  EXPECT_EQ(Eval("_StartMovie('broken', false, false), IsMovieReady()"), "false|false");
  EXPECT_EQ(MovieEvents(), (std::vector<std::string>{"broken:start 000", "broken:deleted"}));
  MovieEvents().clear();
  {
    TWindowScript other;
    lua_State* O = other.GetLuaState();
    luaL_dostring(O, "started = _StartMovie('own', false, false)");
    EXPECT_EQ(MovieEvents(), (std::vector<std::string>{"own:start 000"}));
  }
  // The script's destructor stops its movie.
  EXPECT_EQ(MovieEvents(), (std::vector<std::string>{"own:start 000", "own:stop", "own:deleted"}));
}

}  // namespace
}  // namespace TS50
