// The cross-sell window: a screen of game descriptions and link buttons filled from its document, the
// links it opens, and its two Lua functions, also once the window is gone.
#include <gtest/gtest.h>

#include <string>

#include "core/base/file_index.h"
#include "core/window/text.h"
#include "core/window/xsell_window.h"
#include "tests/core/window/window_test_fixture.h"
#include "tests/support/file_tree.h"
#include "tests/support/shell_services_double.h"
#include "tests/support/xsell_writer.h"

namespace TS50 {
namespace {

using Names = std::vector<std::string>;

// Link button n is 40 x 20 at (100, 30 n); the logos are 30 x 10, 50 x 50 and 60 x 21 (odd: halves
// truncate). The document is written to "xsell/xsell.xml" of a temporary assets folder; addresses are
// recorded by the shell instead of opened.
class XSellWindowTest : public WindowTest {
 protected:
  XSellWindowTest() {
    InitFileSystem();
    dialog_ = new TRecordingModal("dialog");
    manager_.PushModal(dialog_);
  }

  void Document(const TXSellDocumentSpec& spec) { WriteDocument(WriteXSellDocument(spec)); }
  void WriteDocument(const std::string& text, const std::string& path = "xsell/xsell.xml") {
    ASSERT_TRUE(WriteFileTree(files_.AssetsPath(""), {{path, text}}));
    files_.ResetFileLayer();
    InitFileSystem();
  }
  // The log lines that mention the text.
  int LogLines(const std::string& text) const {
    int count = 0;
    for (const std::string& line : log_.Texts()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  // A cross-sell window at `at` in the dialog with `pairs` description and button pairs and the logos.
  TXSellWindow* MakeScreen(const std::string& description = "{}", int pairs = TXSellWindow::kGamePairs,
                           TPoint at = TPoint(0, 0)) {
    auto* screen = new TXSellWindow;
    dialog_->AddChild(screen, true);
    auto table = Lua(description);
    TWindowStyle style(table.get());
    screen->Init(style);
    screen->MoveTo(at.x, at.y);
    screen->SetSize(700, 500);
    for (int i = 1; i <= pairs; ++i) {
      AddText(screen, "descrip" + std::to_string(i));
      Add(screen, TString::Format("xsellbutton%d", i).CStr(), TRect(100, 30 * i, 140, 30 * i + 20));
    }
    Add(screen, "sitelogo", TRect(300, 300, 330, 310));
    Add(screen, "quenmarklogo", TRect(400, 300, 450, 350));
    Add(screen, "gamesite", TRect(500, 300, 560, 321));
    return screen;
  }

  // A text window with room for a line.
  void AddText(TWindow* parent, const std::string& name) {
    auto* text = new TText;
    parent->AddChild(text, true);
    auto table = Lua("{ w = 200, h = 20, name = '" + name + "' }");
    TWindowStyle style(table.get());
    text->Init(style);
  }

  TWindow* Find(const std::string& name) { return dialog_->FindChildWindow(name.c_str(), -1); }
  std::string TextOf(const std::string& name) {
    auto* text = WindowCast<TText>(Find(name));
    return text != nullptr ? text->GetText().CStr() : "<none>";
  }
  bool IsShown(const std::string& name) { return (Find(name)->GetFlags() & kWindowVisible) != 0; }
  TPoint PositionOf(const std::string& name) {
    const TRect& rect = Find(name)->GetRect();
    return TPoint(rect.left, rect.top);
  }
  static std::string Numbered(const char* prefix, int i) { return prefix + std::to_string(i); }

  TFileSystemSandbox files_;
  TShellServicesDouble shell_{&manager_};
  TRecordingModal* dialog_;
};

TEST_F(XSellWindowTest, ThreeGamesShowThreePairsAndTheLinkButtonsAreCentredOnTheirPositions) {
  TXSellDocumentSpec spec;
  for (int i = 1; i <= 3; ++i)
    spec.games.push_back(XSellGame("Game " + std::to_string(i), "", "", "http://example.com/" + std::to_string(i)));
  spec.siteLink = "http://example.com/";
  Document(spec);
  MakeScreen();
  RunLua("SetupXSell()");
  for (int i = 1; i <= TXSellWindow::kGamePairs; ++i) {
    const bool listed = i <= 3;
    EXPECT_EQ(IsShown(Numbered("descrip", i)), listed) << i;
    EXPECT_EQ(IsShown(Numbered("xsellbutton", i)), listed) << i;
    EXPECT_EQ(TextOf(Numbered("descrip", i)), listed ? "Game " + std::to_string(i) : "") << i;
  }
  EXPECT_TRUE(IsShown("gamesite"));
  struct Move {
    std::string name;
    TPoint once;
    TPoint twice;
  };
  // Buttons 1 to 7 and the logos move by half their size (truncated) on every call; button 8 stays.
  const Move moves[] = {
      {"xsellbutton1", TPoint(80, 20), TPoint(60, 10)},     {"xsellbutton7", TPoint(80, 200), TPoint(60, 190)},
      {"xsellbutton8", TPoint(100, 240), TPoint(100, 240)}, {"sitelogo", TPoint(285, 295), TPoint(270, 290)},
      {"quenmarklogo", TPoint(375, 275), TPoint(350, 250)}, {"gamesite", TPoint(470, 290), TPoint(440, 280)},
  };
  for (const Move& move : moves) EXPECT_EQ(PositionOf(move.name), move.once) << move.name;
  RunLua("SetupXSell()");
  for (const Move& move : moves) EXPECT_EQ(PositionOf(move.name), move.twice) << move.name;
}

TEST_F(XSellWindowTest, ALinkTextAddsLinkMarkupInTheGamesColour) {
  struct Case {
    TXmlAttributes game;
    std::string shown;
  };
  const std::string link = "<a id='xsellbutton1'>Play</a></font></u>";
  const Case cases[] = {
      {XSellGame("A puzzle game.", "Play", "ff0000", ""), "A puzzle game. <u><font color=\"ff0000\">" + link},
      {XSellGame("Short.", "Play", "f00", ""), "Short. <u><font color=\"003cff\">" + link},
      // Six characters that are no colour, a quote among them, would break the markup.
      {XSellGame("Bad.", "Play", "\"><b>x", ""), "Bad. <u><font color=\"003cff\">" + link},
      {XSellGame("Bad.", "Play", "ggggg0", ""), "Bad. <u><font color=\"003cff\">" + link},
      {{{"description", "No colour."}, {"linktext", "Play"}}, "No colour. <u><font color=\"003cff\">" + link},
      {XSellGame("Just text.", "", "ff0000", ""), "Just text."},
      {{{"linktext", "Play"}, {"color", "00FF00"}}, " <u><font color=\"00FF00\">" + link},
  };
  for (const Case& c : cases) {
    TXSellDocumentSpec spec;
    spec.games = {c.game};
    Document(spec);
    TXSellWindow* screen = MakeScreen("{}", 1);
    screen->SetupXSell();
    EXPECT_EQ(TextOf("descrip1"), c.shown);
    dialog_->RemoveChild(screen);
    manager_.SafeDestroyWindow(screen);
    manager_.DestroyPendingWindows();
  }
}

TEST_F(XSellWindowTest, LinksOpenByNumberAndTheSiteLinkMayBeMissing) {
  TXSellDocumentSpec spec;
  spec.games = {XSellGame("One", "", "", "http://example.com/one"), XSellGame("Two", "", "", "mailto:two@example.com")};
  spec.centerText = {"Top line", "Bottom line"};
  Document(spec);
  AddText(MakeScreen(), "centertext1");
  RunLua("SetupXSell()");
  EXPECT_FALSE(IsShown("gamesite"));
  EXPECT_EQ(TextOf("centertext1"), "Top line");
  // 2.9 truncates to 2; link 3 was never given; 0 is the missing site link, opened empty all the same.
  RunLua("LaunchGameLink(1) LaunchGameLink(2.9) LaunchGameLink(3) LaunchGameLink(0)");
  EXPECT_EQ(shell_.launchedUrls, (Names{"http://example.com/one", "mailto:two@example.com", "", ""}));
}

TEST_F(XSellWindowTest, GamesPastTheSeventhAreShownWithoutLinks) {
  TXSellDocumentSpec spec;
  for (int i = 1; i <= 10; ++i)
    spec.games.push_back(XSellGame("Game " + std::to_string(i), "Get", "", "http://example.com/" + std::to_string(i)));
  spec.siteLink = "http://example.com/";
  Document(spec);
  MakeScreen("{}", 9);
  RunLua("SetupXSell()");
  for (int i = 1; i <= 9; ++i) EXPECT_TRUE(IsShown(Numbered("descrip", i))) << i;
  EXPECT_EQ(TextOf("descrip9").rfind("Game 9 <u>", 0), 0u);
  EXPECT_EQ(LogLines("lists more than 7 games"), 1);
  struct Case {
    const char* call;
    const char* opened;  // null: nothing
  };
  const Case cases[] = {
      {"LaunchGameLink(7)", "http://example.com/7"}, {"LaunchGameLink(7.5)", "http://example.com/7"},
      {"LaunchGameLink(-0.5)", "http://example.com/"}, {"LaunchGameLink(8)", nullptr},
      {"LaunchGameLink(-1)", nullptr},                 {"LaunchGameLink(0/0)", nullptr},
      {"LaunchGameLink(1e300)", nullptr},
  };
  for (const Case& c : cases) {
    shell_.launchedUrls.clear();
    RunLua(c.call);
    EXPECT_EQ(shell_.launchedUrls, c.opened != nullptr ? Names{c.opened} : Names{}) << c.call;
  }
  EXPECT_EQ(LogLines("LaunchGameLink: no link"), 4);
}

TEST_F(XSellWindowTest, WithoutAUsableDocumentEveryPairIsHiddenAndTheButtonsStillMove) {
  const char* documents[] = {nullptr, "<xsell><gameinfo description='x'", "<other><gameinfo description='x'/></other>"};
  for (const char* document : documents) {
    if (document != nullptr) WriteDocument(document);
    TXSellWindow* screen = MakeScreen("{}");
    screen->SetupXSell();
    for (int i = 1; i <= TXSellWindow::kGamePairs; ++i) {
      EXPECT_FALSE(IsShown(Numbered("descrip", i))) << (document ? document : "none") << " " << i;
      EXPECT_FALSE(IsShown(Numbered("xsellbutton", i)));
    }
    EXPECT_EQ(PositionOf("xsellbutton1"), TPoint(80, 20));
    // Nothing says there is no site link, so its window stays.
    EXPECT_TRUE(IsShown("gamesite"));
    dialog_->RemoveChild(screen);
    manager_.SafeDestroyWindow(screen);
    manager_.DestroyPendingWindows();
  }
}

TEST_F(XSellWindowTest, TheDescriptionNamesTheDocumentAndHowPositionsAreRead) {
  TXSellDocumentSpec spec;
  spec.games = {XSellGame("Elsewhere", "", "", "")};
  WriteDocument(WriteXSellDocument(spec), "other/games.xml");
  struct Case {
    const char* description;
    TPoint button;
  };
  // Without autoexpand the button's screen rectangle is taken as its position, so a screen away from
  // the origin shifts it; with autoexpand it moves by half its size only.
  const Case cases[] = {
      {"{ config = 'other/games.xml' }", TPoint(130, 70)},
      {"{ config = 'other/games.xml', autoexpand = true }", TPoint(80, 20)},
  };
  for (const Case& c : cases) {
    TXSellWindow* screen = MakeScreen(c.description, 1, TPoint(50, 50));
    EXPECT_EQ(screen->GetDocumentName(), TString("other/games.xml"));
    screen->SetupXSell();
    EXPECT_EQ(TextOf("descrip1"), "Elsewhere") << c.description;
    EXPECT_EQ(PositionOf("xsellbutton1"), c.button) << c.description;
    dialog_->RemoveChild(screen);
    manager_.SafeDestroyWindow(screen);
    manager_.DestroyPendingWindows();
  }
  // Scripts make the screen by type.
  RunLua("GenericCreate { typename = 'XSellWindow', name = 'fromlua', config = 'other/games.xml' } PopWindow()");
  auto* made = WindowCast<TXSellWindow>(Find("fromlua"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetDocumentName(), TString("other/games.xml"));
  EXPECT_FALSE(made->IsAutoExpand());
}

TEST_F(XSellWindowTest, TheFunctionsOutliveTheirWindowAndFollowTheNewestOne) {
  TXSellDocumentSpec spec;
  spec.siteLink = "http://example.com/first";
  Document(spec);
  TXSellWindow* first = MakeScreen();
  RunLua("SetupXSell()");
  TXSellWindow* second = MakeScreen();
  // The newest window answers; the older one's end leaves its binding alone.
  dialog_->RemoveChild(first);
  manager_.SafeDestroyWindow(first);
  manager_.DestroyPendingWindows();
  RunLua("LaunchGameLink(0)");
  EXPECT_EQ(shell_.launchedUrls, Names{""});
  RunLua("SetupXSell() LaunchGameLink(0)");
  EXPECT_EQ(shell_.launchedUrls, (Names{"", "http://example.com/first"}));
  // Once the last one is gone, both do nothing (the sanitizers watch).
  dialog_->RemoveChild(second);
  manager_.SafeDestroyWindow(second);
  manager_.DestroyPendingWindows();
  RunLua("SetupXSell() LaunchGameLink(0) LaunchGameLink(3)");
  EXPECT_EQ(shell_.launchedUrls.size(), 2u);
  EXPECT_EQ(LuaString("type(SetupXSell) .. type(LaunchGameLink)"), "functionfunction");
}

}  // namespace
}  // namespace TS50
