// The cross-sell window: a screen advertising other games. Its Lua description holds the widgets (text
// windows "descrip1".."descrip8", link buttons "xsellbutton1".."xsellbutton8", "centertext1",
// "centertext2", "gamesite", "sitelogo", "quenmarklogo"; any may be missing), and the window fills them
// from an XML document listing the games, then opens a game's page in the browser on request. The Lua
// functions "SetupXSell" and "LaunchGameLink" drive the window made last. The window manager registers
// the window type "XSellWindow" when it binds the window script. Main thread only.
//
// The document (default "xsell/xsell.xml"), root element "xsell": "gameinfo" elements in order, with
// the attributes "description", "linktext", "color" (RRGGBB) and "link"; the first "sitelink" (its
// "link"); the first "centertext" ("text1", "text2").
#pragma once

#include <array>

#include "core/window/window.h"

struct lua_State;

namespace TS50 {

class TXSellWindow : public TWindow {
 public:
  TS50_CREATABLE_WINDOW_KIND(TXSellWindow, TWindow)

  // Games with a link slot; later games are shown without a link.
  static constexpr int kGameLinkSlots = 7;
  // Description and link-button pairs a layout holds; those past the document's games are hidden.
  static constexpr int kGamePairs = 8;
  // The link colour used when the document's is not six hexadecimal digits.
  static constexpr const char* kDefaultLinkColor = "003cff";

  // Binds "SetupXSell" and "LaunchGameLink" of the window script to this window.
  TXSellWindow();
  // Rebinds those of the two functions still bound to this window to functions that do nothing.
  ~TXSellWindow() override;

  // The base keys, then "config" (the document's name) and "autoexpand".
  void Init(TWindowStyle& style) override;

  // Fills the widgets from the document, hides the pairs it has no game for, hides "gamesite" without
  // a site link, and moves the link buttons 1 to 7 and the logos so that their stated position becomes
  // their centre (each call moves them again).
  void SetupXSell();
  // Opens link n (truncated): 0 the site, 1 to 7 the games, in the browser. Any other n opens nothing
  // (logged).
  void LaunchGameLink(double n);

  const TString& GetDocumentName() const { return documentName_; }
  bool IsAutoExpand() const { return autoExpand_; }

 private:
  // The markup of a game's description: the text, and the link to its button when it has a link text.
  static TString DescriptionMarkup(const TString& description, const TString& linkText, const TString& color,
                                   int game);
  // Hides the window of that name below this one, when there is one.
  void Hide(const TString& name);
  // Sets the text of the text window of that name below this one, when there is one.
  void SetTextOf(const TString& name, const TString& text);
  // Moves the window of that name by half its size up and left (its stated position becomes its centre).
  void CentreOnPosition(const TString& name);

  std::array<TString, kGameLinkSlots> gameLinks_;
  TString siteLink_;
  TString documentName_ = "xsell/xsell.xml";
  bool autoExpand_ = false;
};

// Binds the Lua globals "SetupXSell" and "LaunchGameLink" to the window.
void BindXSellLua(lua_State* L, TXSellWindow* window);
// Rebinds each of the two globals that is still bound to the window to a function that does nothing.
void UnbindXSellLua(lua_State* L, const TXSellWindow* window);

}  // namespace TS50
