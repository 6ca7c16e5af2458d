// The window-description library over the window script: dialog files describing windows and styles,
// the message wait and its deadline, running dialogs and splash screens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/lua_wrappers.h"
#include "core/base/asset_manager.h"
#include "core/base/file_index.h"
#include "core/graphics2d/text_graphic.h"
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/layered_window.h"
#include "core/window/message.h"
#include "core/window/text.h"
#include "tests/core/render/render_test_support.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/file_tree.h"
#include "tests/support/image_writer.h"
#include "tests/support/shell_services_double.h"

namespace TS50 {
namespace {

// Dialog files in a temporary assets folder, read by the library's ReadFile; the script's time is the
// test clock, which starts at 1000.
class WindowLibraryRunTest : public WindowTest {
 protected:
  // Replaces the global DebugOut with a recorder, so that a test can read what the library
  // reported, in call order, from gDebugOut[1] on.
  WindowLibraryRunTest() {
    RunLua("gDebugOut = {} function DebugOut(text) gDebugOut[#gDebugOut + 1] = text end");
  }

  // Writes the files first, then resets the file layer and initialises it again, so that a test
  // can call this repeatedly with new contents. ASSERT_TRUE needs a void function and leaves just
  // this helper: when writing fails, the calling test still runs on.
  void Files(const std::map<std::string, std::string>& files) {
    ASSERT_TRUE(WriteFileTree(files_.AssetsPath(""), files));
    files_.ResetFileLayer();
    InitFileSystem();
  }

  // A wrapped Lua function of that body.
  std::unique_ptr<TLuaFunction> Function(const std::string& body) {
    // The loaded chunk is only a wrapper: calling it with no arguments and one result leaves the
    // inner function on top of the stack, and the TLuaFunction is made from the state at that
    // moment. Nothing may be pushed between the two.
    lua_State* L = script_.GetOwnLuaState();
    luaL_loadstring(L, ("return function() " + body + " end").c_str());
    lua_call(L, 0, 1);
    return std::make_unique<TLuaFunction>(L);
  }
  // Searches below whatever modal is on top at the time of the call, so the same name can be found
  // before a dialog closes and give null afterwards.
  TWindow* Find(const char* name) { return manager_.GetTopModal()->FindChildWindow(name, -1); }
  // Delivers the queued messages, then those of the windows destroyed meanwhile (a closed modal's).
  void Deliver() {
    manager_.ProcessMessages();
    manager_.DestroyPendingWindows();
    manager_.ProcessMessages();
  }

  // Advances the clock in steps, a pass of the script after each.
  void Run(int ms, int step = 16) {
    // The last step is shortened so that the clock advances by exactly ms: Run(50) makes steps of
    // 16, 16, 16 and 2, with four passes. Deadlines in the tests are worked out from these sums.
    for (int done = 0; done < ms; done += step) {
      clock_.Advance(std::min(step, ms - done));
      Pass();
    }
  }

  // Both members are built after the WindowTest base and destroyed before it, so the manager that
  // shell_ points to outlives it.
  TFileSystemSandbox files_;
  TClockShell shell_{&manager_};
};

// Builds one dialog with every kind of nesting entry and checks the resulting window tree. The
// three button descriptions are Lua globals, so the group marks written into them can be read
// after the dialog is built.
TEST_F(WindowLibraryRunTest, ADialogFileGivesItsTreeNamesLayersAndGroups) {
  Files({{"dialog.lua", R"lua(
    one, two, three = { name = "one" }, { name = "two" }, { name = "three" }
    MakeDialog {
      name = "outer",
      Window { name = "panel", w = 100, h = 50,
        Window { name = "a", w = 10, h = 10 },
        Group { Window { name = "grouped", w = 5, h = 5 } },
      },
      Button(one),
      BeginGroup(),
      Button(two),
      Button(three),
      Button { name = "layered", SelectLayer(1), Window { name = "onlayer1" } },
      Window { name = "grown", Window { x = 5, y = 5, w = 30, h = 20 }, FitToChildren() },
      Window { name = "fitted", fit = true, Window { x = 0, y = 0, w = 40, h = 30 } },
    }
  )lua"}});
  // The modal has to be pushed first, because MakeDialog in the file fills the top modal. The name
  // in the description, "outer", then replaces the "dialog" given to PushModal.
  RunLua("id = PushModal('dialog') ReadFile('dialog.lua')");
  TModalWindow* top = manager_.GetTopModal();
  EXPECT_EQ(top->GetName(), TString("outer"));
  // ChildNames lists the newest child first, so the order is that of the description reversed.
  EXPECT_EQ(ChildNames(top), (std::vector<std::string>{"fitted", "grown", "layered", "three", "two", "one", "panel"}));
  // Group makes no window of its own: "grouped" is a direct child of the panel, beside "a".
  EXPECT_EQ(ChildNames(Find("panel")), (std::vector<std::string>{"grouped", "a"}));
  // BeginGroup marks the next window's description only.
  EXPECT_EQ(LuaString("one.beginGroup .. two.beginGroup .. three.beginGroup"), "010");
  auto* layered = WindowCast<TLayeredWindow>(Find("layered"));
  ASSERT_NE(layered, nullptr);
  // SelectLayer(1) comes before the child in the description, so "onlayer1" goes to layer 1 and is
  // the one window there.
  EXPECT_EQ(layered->GetLayer(1).Size(), 1);
  // Fitting reaches to the child's far edge and keeps its offset: 5 + 30 = 35 wide and 5 + 20 = 25
  // high. FitToChildren stands after the child because entries run in order.
  EXPECT_EQ(Find("grown")->GetRect().Width(), 35);
  EXPECT_EQ(Find("grown")->GetRect().Height(), 25);
  // PostCreate ran after the children existed: "fit" found one to fit.
  EXPECT_EQ(Find("fitted")->GetRect(), TRect(0, 0, 40, 30));
  // The pending mark was used up by button "two", so nothing made later starts a group by
  // accident.
  EXPECT_EQ(Global("gBeginGroup"), "0");
}

// Entries are functions that MakeDialog runs in order, so a style entry affects the windows after
// it and ends with the description it stands in. The font size each text ended up with shows which
// style was current when it was made.
TEST_F(WindowLibraryRunTest, StylesReachWindowsAndEndWithTheirDescription) {
  Files({{"styled.lua", R"lua(
    big = { font = { '__DEFAULT', 30 } }
    bigger = { font = { '__DEFAULT', 40 } }
    MakeDialog {
      SetStyle(big),
      Text { name = "t30", w = 50, h = 40, label = "#x" },
      Window { name = "inner",
        AppendStyle(bigger),
        Text { name = "t40", w = 50, h = 40, label = "#x" },
        -- Appended again: refused, and lookups still end.
        AppendStyle(bigger),
        Text { name = "again", w = 50, h = 40, label = "#x" },
        PopStyle(),
        Text { name = "popped", w = 50, h = 40, label = "#x" },
        ModifyStyle({ flags = kHAlignRight }),
      },
      Text { name = "after", w = 50, h = 40, label = "#x" },
    }
    styleAfter = gCurrentDefaultStyle
  )lua"}});
  // The default style is noted before the dialog and again at the end of the file, to show that
  // MakeDialog put it back.
  RunLua("before = gCurrentDefaultStyle PushModal('styled') ReadFile('styled.lua')");
  struct Case {
    const char* name;
    int size;
  };
  // "again" still has 40 because the second append was refused. One PopStyle then leads from
  // bigger to its parent big, so "popped" has 30; had the append been accepted, bigger would have
  // become its own parent.
  for (const Case& c : {Case{"t30", 30}, Case{"t40", 40}, Case{"again", 40}, Case{"popped", 30}, Case{"after", 30}}) {
    auto* text = WindowCast<TText>(Find(c.name));
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(text->GetGraphic()->GetLines().at(0)->runs.at(0).size, c.size) << c.name;
  }
  // What is put back is which table is current, not what is in it. ModifyStyle ran after PopStyle,
  // when big was current, so it wrote the flags into big itself, and the 2 is still there after
  // the dialog.
  EXPECT_EQ(LuaString("tostring(styleAfter == before) .. ' ' .. tostring(bigger.parent == big) .. ' ' .. "
                      "tostring(big.parent) .. ' ' .. tostring(big.flags)"),
            "true true nil 2");
  EXPECT_EQ(LuaString("gDebugOut[1]"), "AppendStyle: the style is already in the current style chain; not appended");
  // AppendStyle stores a parent key in the style table; that key must not turn up in the log as a
  // mistake of the description.
  EXPECT_FALSE(log_.Mentions("parent"));
}

// Mistakes in dialog files are reported with the file, the line, the window and the key, and the dialog
// runs on without what was wrong.
TEST_F(WindowLibraryRunTest, BrokenDescriptionsSayWhereAndTheDialogGoesOn) {
  const std::string kOops = "a string (\"oops\") where a window or another entry (a function) is wanted; it is left out";
  const std::string kNoPictures = "key 'graphics': the button has no pictures";
  // An empty reports list is a check too: that description must give no report at all.
  struct TCase {
    const char* description;           // line 3 of the dialog file
    std::vector<std::string> reports;  // in order
  } const cases[] = {
      {R"(Window { name = "inner", w = 10, h = 10, "oops" })", {"Window 'inner', key '[1]': " + kOops}},
      {R"(Button { name = "ok", close = "yes", graphics = { "button.jpg" } })",
       {"Button 'ok', key 'close': a string (\"yes\") where a boolean is wanted; false is used"}},
      {R"(Window { name = "box", w = "abc" })",
       {"Window 'box', key 'w': a string (\"abc\") where a number is wanted; 0 is used"}},
      {R"(Text { name = "title", w = 100, h = 20, font = "Arial" })",
       {"Text 'title', key 'font': a string (\"Arial\") where a table is wanted; it is ignored"}},
      {R"(Button { name = "b", graphics = "pic.png" })",
       {"Button 'b', key 'graphics': a string (\"pic.png\") where a table is wanted; it is ignored"}},
      {R"(Button { command = "go", graphics = { "button.jpg" } })",
       {"Button (no name), key 'command': a string (\"go\") where a function is wanted; it is ignored"}},
      // A missing image is reported once, however often it is asked for.
      {R"(Bitmap { name = "pic", image = "missing.png" }, Bitmap { image = "missing.png" })",
       {"Bitmap 'pic', key 'image': no image file for 'missing.png'"}},
      {R"(Button { name = "g", graphics = { "gone.png" } })",
       {"Button 'g', key 'graphics[1]': no image file for 'gone.png'", "Button 'g', " + kNoPictures}},
      {R"(Slider { name = "s", w = 20, h = 100, sliderimage = "knob.png" })",
       {"Slider 's', key 'sliderimage': no image file for 'knob.png'"}},
      // So is a missing sound.
      {R"(Button { name = "n", graphics = { "button.jpg" }, sound = "nosuch.ogg", rolloversound = "noroll.ogg" },)"
       R"( Button { graphics = { "button.jpg" }, sound = "nosuch.ogg" })",
       {"Button 'n', key 'sound': no sound file for 'nosuch.ogg'",
        "Button 'n', key 'rolloversound': no sound file for 'noroll.ogg'"}},
      // A misspelt key costs the button its pictures, and both are said.
      {R"(Button { name = "p", grapics = { "button.jpg" } })",
       {"Button 'p', " + kNoPictures,
        "Button 'p', key 'grapics': 'grapics' is not a Button key: did you mean 'graphics'?"}},
      {R"(Text { name = "hint", w = 100, h = 20, lable = "#Hint" })",
       {"Text 'hint', key 'lable': 'lable' is not a Text key: did you mean 'label'?"}},
      // A window without a size hides what it holds.
      {R"(Window { name = "empty", Text { name = "inside", w = 100, h = 20 } })",
       {"Window 'empty', key 'w': the window is 0 x 0, so its children are not seen: give it w and h"}},
      // Descriptions may carry keys of their own.
      {R"(Window { name = "m", widht = 5, w = 10, h = 10, myScore = 3 })", {}},
  };
  // The cases share one fixture, so the log, the Lua globals and the root window carry over from
  // one to the next. Each round therefore marks its place in the log, clears its result and closes
  // its dialog.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.description);
    Files({{"broken.lua", std::string("-- a dialog with a mistake\nMakeDialog {\n  ") + c.description + ",\n}\n"},
           {"button.jpg", EncodeJpeg(2, 2, 3, std::vector<uint8_t>(12, 200), 90)}});
    const size_t linesBefore = log_.Texts().size();
    // Without this, the "went on" of the previous case would satisfy the check below.
    RunLua("after = nil");
    // DoModal waits for the dialog to close, so RunMain comes back with the dialog still open and
    // after still nil.
    RunMain("DoModal('broken.lua') after = 'went on'");
    TModalWindow* dialog = manager_.GetTopModal();
    // If no dialog had opened, the close message below would go to the root window.
    ASSERT_NE(dialog, root_);
    manager_.PostMessage(new TMessage(kCloseWindow, dialog->GetId()));
    Deliver();
    EXPECT_EQ(Global("after"), "went on");
    const std::vector<std::string> lines = log_.Texts();
    std::vector<std::string> reports;
    for (size_t i = linesBefore; i < lines.size(); ++i) {
      // rfind with position 0 tries the start of the line alone, so this is a prefix test; other
      // log lines are passed over.
      if (lines[i].rfind("Description error", 0) == 0) reports.push_back(lines[i]);
    }
    std::vector<std::string> expected;
    for (const std::string& report : c.reports) expected.push_back("Description error: broken.lua:3: " + report);
    // Compares the whole list, so an additional, repeated or reordered report fails as well. The
    // two bitmaps with the same missing image, for instance, must give a single line.
    EXPECT_EQ(reports, expected);
  }
}

// A description that fails part way leaves the parent stack and the default style as they were before
// it, so that what comes next is not made inside the half-made window.
TEST_F(WindowLibraryRunTest, AFailedDescriptionPutsTheParentsAndTheStyleBack) {
  // The file changes the default style before it fails, so its run covers putting back the style
  // as well as the parents. The second run calls MakeDialog directly, without ReadFile around it.
  Files({{"bad.lua", "SetDefaultStyle({ font = { '__DEFAULT', 30 } })\n"
                     "MakeDialog { Window { name = 'panel', Window { name = 'inside' }, function() error('broken') end } }\n"}});
  const char* const runs[] = {
      "pcall(ReadFile, 'bad.lua')",
      "pcall(MakeDialog, { Window { name = 'panel', Window { name = 'inside' }, function() error('broken') end } })",
  };
  for (const char* run : runs) {
    SCOPED_TRACE(run);
    // SetWindowName names the window on top of the parent stack. If the failure had left the stack
    // inside "panel", the panel would be renamed and the modal would still be called "dialog".
    RunLua(std::string("PushModal('dialog') style = gCurrentDefaultStyle ok, message = ") + run +
           " ok = tostring(ok) SetWindowName('renamed') same = tostring(gCurrentDefaultStyle == style)");
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_NE(Global("message").find("broken"), std::string::npos) << Global("message");
    EXPECT_EQ(manager_.GetTopModal()->GetName(), TString("renamed"));
    // Windows made before the error stay in the dialog; it is the parent stack and the style that
    // are put back.
    EXPECT_NE(Find("panel"), nullptr);
    EXPECT_NE(Find("inside"), nullptr);
    EXPECT_EQ(Global("same"), "true");
    EXPECT_EQ(script_.GetParentDepth(), 1u);
    // Pops the layer by the name it was just given, so that the next run starts from the root
    // again.
    RunLua("DoPopModal('renamed')");
    manager_.DestroyPendingWindows();
  }
}

// In the game a command reaches the waiting script every frame; the wait still ends on time.
TEST_F(WindowLibraryRunTest, APauseEndsOnTimeWhileCommandsKeepComing) {
  // The clock starts at 1000, so the pause is due at 1200. Twelve steps of 16 reach 1192, where it
  // must still hold, and the last 8 end it exactly on time. A wait that counted its 200 ms afresh
  // after each command would end later.
  RunMain("Pause(200) ended = GetTimer()");
  for (int i = 0; i < 12; ++i) {
    clock_.Advance(16);
    script_.DoLuaString("ran = (ran or 0) + 1");
    Pass();
  }
  EXPECT_EQ(Global("ended"), "nil");
  clock_.Advance(8);
  Pass();
  EXPECT_EQ(Global("ended"), "1200");
  EXPECT_EQ(Global("ran"), "12");
}

TEST_F(WindowLibraryRunTest, DoModalReturnsTheClosingButtonsName) {
  Files({{"confirm.lua", "MakeDialog { Button { name = 'ok' }, Button { name = 'cancel' } }"}});
  // after is read once DoModal has returned: the button's name comes back as the result, and
  // gReturnValue is left nil for the next dialog.
  RunMain("result = DoModal('confirm.lua') after = tostring(gReturnValue)");
  ASSERT_NE(Find("ok"), nullptr);
  auto* ok = WindowCast<TButton>(Find("ok"));
  // The description gives no close key, so the flag that makes the press close the dialog is set
  // here.
  ok->SetFlags(ok->GetFlags() | kButtonClose);
  ok->Press();
  Deliver();
  EXPECT_EQ(Global("result"), "ok");
  EXPECT_EQ(Global("after"), "nil");
  EXPECT_EQ(manager_.GetTopModal(), root_);
}

// The Escape whose key press opens a pause is not the one that closes it: the key's character and its
// release belong to the layer that was on top when it was pressed. The next Escape closes it.
TEST_F(WindowLibraryRunTest, TheKeyThatOpensADialogDoesNotReachIt) {
  Files({{"pause.lua", "MakeDialog { Button { name = 'resume', w = 10, h = 10, cancel = true, close = true } }"}});
  // In Lua, '\27' is a decimal escape for character 27, Escape. The loop tests m first because a
  // wait may end without a message.
  RunMain("while true do local m = WaitForMessage()"
          "  if m and m.type == kPressAnyKey and m.name == 'raw:\\27' then"
          "    opened = (opened or 0) + 1 DoModal('pause.lua') resumed = 'yes' end end");
  Pass();
  // One stroke is three events with the same key code: key down, character and key up. The queue
  // is delivered after the last of them.
  const auto escape = [this] {
    for (const int type : {kEventKeyDown, kEventChar, kEventKeyUp}) {
      TSystemEvent key;
      key.type = type;
      key.code = kEscape;
      manager_.HandleEvent(key);
    }
    Deliver();
  };
  escape();
  EXPECT_EQ(Global("opened"), "1");
  ASSERT_NE(Find("resume"), nullptr);
  // The dialog is still open after the stroke that opened it; DoModal has not returned.
  EXPECT_EQ(Global("resumed"), "nil");
  escape();
  EXPECT_EQ(Global("resumed"), "yes");
  EXPECT_EQ(manager_.GetTopModal(), root_);
  // The closing Escape is used up by the dialog. Had it gone on to the loop as well, a second
  // pause would have opened and this would be 2.
  EXPECT_EQ(Global("opened"), "1");
}

// The dialog file runs inside ReadFile's guard; a nested dialog waits there.
TEST_F(WindowLibraryRunTest, ADialogFileMayWaitForADialogOfItsOwn) {
  // The nested DoModal stands at file level, so ReadFile of outer.lua has not returned while the
  // inner dialog waits. The script must be able to yield through both.
  Files({{"outer.lua", "MakeDialog { Window { name = 'outerpanel', w = 10, h = 10 } }\n"
                       "inner = DoModal('inner.lua')\n"},
         {"inner.lua", "MakeDialog { Button { name = 'yes' } }"}});
  RunMain("result = DoModal('outer.lua')");
  auto* yes = WindowCast<TButton>(Find("yes"));
  ASSERT_NE(yes, nullptr);
  yes->SetFlags(yes->GetFlags() | kButtonClose);
  yes->Press();
  Deliver();
  EXPECT_EQ(Global("inner"), "yes");
  // The inner layer is gone, so Find now searches the outer dialog, which must have survived.
  ASSERT_NE(Find("outerpanel"), nullptr);
  manager_.PostMessage(new TMessage(kCloseWindow, manager_.GetTopModal()->GetId()));
  Deliver();
  EXPECT_EQ(manager_.GetTopModal(), root_);
  // The parent stack is back at its base depth after two files that overlapped.
  EXPECT_EQ(script_.GetParentDepth(), 1u);
}

TEST_F(WindowLibraryRunTest, DisplayDialogWithoutAFileDoesNothing) {
  // select('#', ...) counts the returned values, which tells returning nothing (0) from returning
  // nil (1). An empty file name and a missing one are both tried.
  RunLua("result = select('#', DisplayDialog({ '' })) .. ' ' .. select('#', DisplayDialog({}))");
  EXPECT_EQ(Global("result"), "0 0");
  // The count 2 shows that each of the two calls made its report.
  EXPECT_EQ(LuaString("#gDebugOut .. ' ' .. gDebugOut[1]"), "2 DisplayDialog called with empty script; aborting");
  EXPECT_EQ(manager_.GetTopModal(), root_);
}

TEST_F(WindowLibraryRunTest, DoMainWindowReturnsWhenItsLayerIsPopped) {
  Files({{"main.lua", "MakeDialog { Window { name = 'menu', w = 10, h = 10 } }"},
         {"other.lua", "MakeDialog { Window { name = 'swapped', w = 10, h = 10 } }"}});
  // done is set after DoMainWindow returns, so it stays nil for as long as the main window is
  // waiting.
  RunMain("DoMainWindow('main.lua') done = GetWindowDepth()");
  ASSERT_NE(Find("menu"), nullptr);
  // Messages come and go; the main window stays.
  script_.OnMessage(new TMessage(kButtonPress, "menu"), nullptr);
  EXPECT_EQ(LuaString("gLastMessage.name"), "menu");
  Run(50);
  EXPECT_EQ(Global("done"), "nil");

  RunLua("SwapToModal('other.lua')");
  // The windows that were swapped out are destroyed here, so that the list below shows the new
  // content alone.
  manager_.DestroyPendingWindows();
  EXPECT_EQ(ChildNames(manager_.GetTopModal()), std::vector<std::string>{"swapped"});

  manager_.DoPopModal(manager_.GetTopModal()->GetId());
  Run(16);
  // Depth 1 is the root layer alone: the popped layer had already gone when DoMainWindow returned.
  EXPECT_EQ(Global("done"), "1");
}

TEST_F(WindowLibraryRunTest, MessagesComeNewestFirstAndClosesAreRemembered) {
  // The three messages are queued before the main script starts, so its waits find them there
  // without a pass of the clock.
  for (const char* name : {"m1", "m2", "m3"}) script_.OnMessage(new TMessage(kGeneric, name), nullptr);
  RunMain("order = WaitForMessage().name .. WaitForMessage().name .. WaitForMessage().name "
          "WaitForCloseMessage('A') gotA = 1 WaitForCloseMessage('B') gotB = 1");
  EXPECT_EQ(Global("order"), "m3m2m1");
  // B closes while the script is waiting for A. The close is kept in gClosedWindows, so the later
  // wait for B can end although its message has already passed.
  script_.OnMessage(new TMessage(kModalClosed, "B"), nullptr);
  script_.OnMessage(new TMessage(kButtonPress, "other"), nullptr);
  EXPECT_EQ(Global("gotA"), "nil");
  script_.OnMessage(new TMessage(kModalClosed, "A"), nullptr);
  EXPECT_EQ(Global("gotA"), "1");
  // The wait for B ends on its first wake, the next pass.
  Pass();
  EXPECT_EQ(Global("gotB"), "1");
  // The wait removes the entry it used; otherwise a later wait for another window named B would
  // end at once.
  EXPECT_EQ(LuaString("tostring(gClosedWindows.B)"), "nil");
}

TEST_F(WindowLibraryRunTest, CommandsRunInsideTheWait) {
  RunMain("m = WaitForMessage() got = m.name");
  // inside becomes "true" if coroutine.running() gives a coroutine, which shows that the command
  // ran on a script thread. Its return value is looked for in gYieldResult.
  const auto command = Function("inside = tostring(coroutine.running() ~= nil) return 'done'");
  manager_.OnScriptMessage(new TMessage(kCommandOnly, "LuaAction:b"), command.get());
  // The command's message is dropped: the wait goes on.
  EXPECT_EQ(Global("got"), "nil");
  EXPECT_EQ(Global("inside"), "true");
  EXPECT_EQ(Global("gYieldResult"), "done");
  script_.OnMessage(new TMessage(kGeneric, "next"), nullptr);
  EXPECT_EQ(Global("got"), "next");
}

// However a command reaches the wait - a button's command, a call injected into it, the command queue -
// its failure is logged with its traceback and the main script goes on waiting.
TEST_F(WindowLibraryRunTest, ACommandThatFailsIsLoggedAndTheWaitGoesOn) {
  RunMain("while true do local m = WaitForMessage() if m then got = m.name end end");
  const auto command = Function("error('button broke')");
  // First way in: a command delivered with no message at all.
  manager_.OnScriptMessage(nullptr, command.get());
  // Second way in: the chunk is pushed on the script's current state and RunFunction runs it from
  // there.
  luaL_loadstring(script_.GetLuaState(), "error('injection broke')");
  script_.RunFunction(0, 0);
  // Third way in: queueing does not run the function. The message "first" wakes the wait, which
  // then works through the queue.
  RunLua("gCommandQueue[1] = function() error('queued broke') end");
  script_.OnMessage(new TMessage(kGeneric, "first"), nullptr);
  for (const char* failure : {"button broke", "injection broke", "queued broke"}) {
    EXPECT_TRUE(log_.EntryMentions(failure, "stack traceback:")) << failure;
  }
  // A command that failed leaves no result behind.
  EXPECT_EQ(Global("gYieldResult"), "nil");
  // The main script must still be suspended in its wait, or the next message would have nothing to
  // resume.
  ASSERT_TRUE(script_.IsYielded());
  script_.OnMessage(new TMessage(kGeneric, "second"), nullptr);
  EXPECT_EQ(Global("got"), "second");
}

TEST_F(WindowLibraryRunTest, APauseEndsOnAKeyOnlyWhenAsked) {
  // The first pause starts at 1000 and the key ends it at 1100. The second starts there and is due
  // at 1600; the key at 1200 does not end it, but its message is kept, and WaitForMessage(0) picks
  // it up afterwards without waiting.
  RunMain("Pause(500, true) aborted = GetTimer() "
          "Pause(500) held = GetTimer() .. ' ' .. WaitForMessage(0).name");
  Run(100);
  script_.OnMessage(new TMessage(kPressAnyKey, "key:A"), nullptr);
  EXPECT_EQ(Global("aborted"), "1100");
  Run(100);
  script_.OnMessage(new TMessage(kPressAnyKey, "key:B"), nullptr);
  EXPECT_EQ(Global("held"), "nil");
  Run(400);
  EXPECT_EQ(Global("held"), "1600 key:B");
}

TEST_F(WindowLibraryRunTest, FlushMessagesDropsEverything) {
  script_.OnMessage(new TMessage(kGeneric, "queued"), nullptr);
  // This command sets the value to 1 directly, while the function queued next would set it to 2.
  // Finding 1 at the end shows that the flush dropped the queued function without running it.
  script_.DoLuaString("flushedCommand = 1");
  RunLua("gCommandQueue[#gCommandQueue + 1] = function() flushedCommand = 2 end");
  RunMain("FlushMessages() m = WaitForMessage(0) got = tostring(m)");
  script_.OnMessage(new TMessage(kGeneric, "during"), nullptr);
  Run(16);
  Run(16);
  EXPECT_EQ(Global("got"), "nil");
  EXPECT_EQ(LuaString("tostring(flushedCommand)"), "1");
}

// Without a movie host StartMovie answers false, and says why.
TEST_F(WindowLibraryRunTest, ASplashWithoutMovieOrImageEndsAtOnce) {
  // The clock is not advanced in this test, so depth can be set only if DisplaySplash returned
  // without waiting for its 1000 ms.
  RunMain("DisplaySplash('intro.swf', nil, 1000) depth = GetWindowDepth()");
  EXPECT_EQ(Global("depth"), "1");
  EXPECT_EQ(manager_.GetTopModal(), root_);
  EXPECT_TRUE(log_.Mentions("StartMovie: no movie player is present: intro.swf does not play"));
}

class WindowLibrarySplashTest : public WindowLibraryRunTest {
 protected:
  // Registers a texture under the picture's name, so that the splash finds it as an asset and no
  // image file is needed.
  WindowLibrarySplashTest() {
    texture_ = TTestTexture::Make(nullptr, 40, 30, 40, 30, 0);
    assets_.RegisterAsset("splash.png", texture_, false);
  }

  // Members are destroyed in reverse order, so the render host outlives the asset manager and the
  // texture.
  TTestRenderHost host_;
  TAssetManager assets_;
  std::shared_ptr<TTexture> texture_;
};

TEST_F(WindowLibrarySplashTest, AnImageSplashLastsItsTimeOrUntilAKey) {
  // The first round lets the time run out, the second ends the splash with a key.
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key);
    RunMain("DisplaySplash(nil, 'splash.png', 300) ended = GetTimer()");
    ASSERT_NE(Find("splashimage"), nullptr);
    EXPECT_NE(WindowCast<TImage>(Find("splashimage"))->GetTexture(), nullptr);
    if (key) {
      Run(160);
      script_.OnMessage(new TMessage(kPressAnyKey, "key:A"), nullptr);
    } else {
      // 18 steps of 16 reach 1288, short of the end at 1300. Two more steps reach 1304, the first
      // pass at or after it.
      Run(288);
      EXPECT_EQ(Global("ended"), "nil");
      Run(32);
    }
    EXPECT_NE(Global("ended"), "nil");
    EXPECT_EQ(manager_.GetTopModal(), root_);
    // The log says what the splash does, in words that read as no error.
    const std::string said = LuaString("table.concat(gDebugOut, '|')");
    EXPECT_NE(said.find("DisplaySplash: no movie player is present; the picture splash.png is shown for 300 ms"),
              std::string::npos)
        << said;
    // The line about the time being over must appear when it ran out and must be absent when a key
    // ended the splash.
    EXPECT_EQ(said.find("DisplaySplash: the picture's time is over") != std::string::npos, !key) << said;
    EXPECT_EQ(said.find("xResult"), std::string::npos) << said;
    EXPECT_EQ(said.find("timeout!"), std::string::npos) << said;
    manager_.DestroyPendingWindows();
    // Both are cleared for the next round: an old value in ended would pass its check, and the old
    // "time is over" line would fail the round with the key.
    RunLua("ended = nil gDebugOut = {}");
    // Sets the clock back to its starting value, so that both rounds have the same times.
    clock_.Set(1000);
  }
}

}  // namespace
}  // namespace TS50
