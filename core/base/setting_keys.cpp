/*
 * Supplies the fixed set of setting names that SetGivenSetting compares a given key with, to tell
 * a likely misspelling from a key of the maker's own.
 */
#include "core/base/setting_keys.h"

namespace TS50 {

const std::set<std::string>& ReadSettingKeys() {
  // Built on the first call, which the language makes thread-safe, and shared by reference
  // afterwards. The set sorts its names, so the grouping is for readers. Listing a name stores no
  // setting.
  static const std::set<std::string> keys = {
      // The game's identity, which the game sets where nothing given does.
      "publisher", "gamename", "version", "vsync", "encryptionkey", "qmgamehandle",
      // Read where they act.
      "activex", "alwaysallowwindowed", "animreadoldscript", "audiosink", "autoslow", "brokenindexedverts",
      "cheatcode", "cheatmode", "collectdxspecs", "collectspecs", "computerid", "current_sprite_count",
      "debugtextcalibration", "disablealphatest", "dumpdxspecs", "dxbroken", "encryption", "exepath",
      "firstframefile", "fixdrawsprite", "flashmajorversion", "foreglance", "getspecs", "headless",
      "headlessquitafterms", "httpconnecttimeout", "httptimeout", "installkey", "internalname",
      "keepogguncompressed", "lpsonescript", "maxrasterthreads", "memorymax", "needshaders", "noflipcenter",
      "nojit", "nooshotkey", "portalname", "postmetrics", "postmetricsid", "postsettingsparam", "presentpath",
      "programdir", "shutdown", "site", "softwaretextureculling", "specs", "startupdir", "stopdxspecs",
      "stringtest", "viewportscale", "virtualvram", "vsyncwinmode", "warnondeadsound", "windowtitle",
      "workingdir",
  };
  return keys;
}

}  // namespace TS50
