/*
 * Fills a cross-sell screen from an XML list of games and opens the links that scripts ask for.
 * Construction binds the Lua functions, Init reads which document to use, and SetupXSell writes
 * the texts and stores the links that LaunchGameLink later picks by number. Init therefore has to
 * run before SetupXSell for the configured document to count, and until SetupXSell has run the
 * stored links are empty. Widgets are looked up by name at each use, so a layout may leave some
 * out.
 */
#include "core/window/xsell_window.h"

#include <tinyxml.h>

#include <cctype>
#include <cmath>

#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/base/xml_document.h"
#include "core/window/text.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

// The initialiser of documentName_ in the header repeats this path; change both together.
constexpr const char* kDefaultDocument = "xsell/xsell.xml";

// The window script's state, when the window manager has a script.
lua_State* ScriptState() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager != nullptr ? manager->GetWindowScript() : nullptr;
  return script != nullptr ? script->GetLuaState() : nullptr;
}

// A missing attribute reads as the empty string.
TString AttributeOf(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value != nullptr ? TString(value) : TString();
}

// Exactly six hexadecimal digits: anything else would be pasted into the markup's quoted attribute.
bool IsRgbColor(const TString& color) {
  // "003cff" passes, while "#003cff" has seven bytes and fails.
  if (color.ByteLength() != 6) return false;
  for (const char* byte = color.CStr(); *byte != '\0'; ++byte) {
    // The cast matters because isxdigit is undefined for negative values, which a plain char above
    // 127 can be.
    if (std::isxdigit(static_cast<unsigned char>(*byte)) == 0) return false;
  }
  return true;
}

}  // namespace

TXSellWindow::TXSellWindow() {
  if (lua_State* L = ScriptState()) BindXSellLua(L, this);
}

TXSellWindow::~TXSellWindow() {
  // When the script is already gone there are no globals left to rebind.
  if (lua_State* L = ScriptState()) UnbindXSellLua(L, this);
}

void TXSellWindow::Init(TWindowStyle& style) {
  TWindow::Init(style);
  documentName_ = style.GetString("config", kDefaultDocument);
  autoExpand_ = style.GetBool("autoexpand", false);
}

TString TXSellWindow::DescriptionMarkup(const TString& description, const TString& linkText, const TString& color,
                                        int game) {
  // Without a link text there is no anchor, and the colour is not used. Otherwise the anchor's id
  // carries the game's number, so game 3 gets "xsellbutton3", the name of the link button of the
  // same pair.
  if (linkText.IsEmpty()) return description;
  const TString shownColor = IsRgbColor(color) ? color : TString(kDefaultLinkColor);
  return description + TString::Format(" <u><font color=\"%s\"><a id='xsellbutton%d'>", shownColor, game) + linkText +
         "</a></font></u>";
}

void TXSellWindow::SetupXSell() {
  TiXmlDocument document;
  int games = 0;
  // A document that fails to load, or has another root element, counts as zero games: all eight
  // pairs are hidden below and the centring still runs.
  const TiXmlElement* root = LoadXmlFile(documentName_, &document) ? document.RootElement() : nullptr;
  if (root != nullptr && TString(root->Value()) == TString("xsell")) {
    bool extraLinksReported = false;
    for (const TiXmlElement* game = root->FirstChildElement("gameinfo"); game != nullptr;
         game = game->NextSiblingElement("gameinfo")) {
      // Counted before use, so the number is 1-based: the first game fills "descrip1" and stores
      // its link in slot 0.
      ++games;
      SetTextOf(TString::Format("descrip%d", games),
                DescriptionMarkup(AttributeOf(*game, "description"), AttributeOf(*game, "linktext"),
                                  AttributeOf(*game, "color"), games));
      // An eighth game still gets its text but has no slot for its link. The flag keeps the
      // warning to one per call, however many games follow.
      if (games <= kGameLinkSlots) {
        gameLinks_[static_cast<size_t>(games - 1)] = AttributeOf(*game, "link");
      } else if (!extraLinksReported) {
        extraLinksReported = true;
        DebugLog(TString::Format("Warning: XSellWindow: %s lists more than %d games; the links of the later ones "
                                 "are ignored",
                                 documentName_, kGameLinkSlots));
      }
    }
    const TiXmlElement* site = root->FirstChildElement("sitelink");
    if (site != nullptr) {
      siteLink_ = AttributeOf(*site, "link");
    } else {
      Hide("gamesite");
    }
    if (const TiXmlElement* centre = root->FirstChildElement("centertext")) {
      SetTextOf("centertext1", AttributeOf(*centre, "text1"));
      SetTextOf("centertext2", AttributeOf(*centre, "text2"));
    }
  }
  // With three games, pairs 4 to 8 are hidden; with eight or more the loop does nothing.
  for (int pair = games + 1; pair <= kGamePairs; ++pair) {
    Hide(TString::Format("descrip%d", pair));
    Hide(TString::Format("xsellbutton%d", pair));
  }
  for (int button = 1; button <= kGameLinkSlots; ++button) CentreOnPosition(TString::Format("xsellbutton%d", button));
  CentreOnPosition("sitelogo");
  CentreOnPosition("quenmarklogo");
  CentreOnPosition("gamesite");
}

void TXSellWindow::LaunchGameLink(double n) {
  // Truncating first makes 7.9 open link 7 and -0.5 open the site, while 8 is refused. The range
  // is checked on the double because casting an out-of-range value to int is undefined.
  const double link = std::trunc(n);
  // NaN fails both comparisons and is refused with the rest.
  if (!(link >= 0.0 && link <= kGameLinkSlots)) {
    DebugLog(TString::Format("Warning: LaunchGameLink: no link %g (0 is the site, 1 to %d the games)", n,
                             kGameLinkSlots));
    return;
  }
  const int index = static_cast<int>(link);
  TShellServices* shell = TShellServices::Get();
  // Link 3 is read from slot 2, since 0 is taken by the site. Without shell services the call does
  // nothing.
  if (shell != nullptr) shell->LaunchURL(index == 0 ? siteLink_ : gameLinks_[static_cast<size_t>(index - 1)]);
}

void TXSellWindow::Hide(const TString& name) {
  if (TWindow* window = FindChildWindow(name, -1)) window->SetFlags(window->GetFlags() & ~kWindowVisible);
}

void TXSellWindow::SetTextOf(const TString& name, const TString& text) {
  if (TText* window = WindowCast<TText>(FindChildWindow(name, -1))) window->SetText(text);
}

void TXSellWindow::CentreOnPosition(const TString& name) {
  TWindow* window = FindChildWindow(name, -1);
  if (window == nullptr) return;
  TRect rect = window->GetScreenRect();
  // With auto-expand both corners are converted to the parent's coordinates, so the position and
  // the size that is halved below are in the same units.
  if (autoExpand_) {
    if (const TWindow* parent = window->GetParent()) {
      const TPoint topLeft = parent->ScreenToWindow(TPoint(rect.left, rect.top));
      const TPoint bottomRight = parent->ScreenToWindow(TPoint(rect.right, rect.bottom));
      rect = TRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
  }
  // A left edge of 100 and a width of 40 move the window to 80, which puts its centre at 100.
  window->MoveTo(rect.left - rect.Width() / 2, rect.top - rect.Height() / 2);
}

}  // namespace TS50
