// The fonts in use, by name: each is parsed on first use and kept until the map is freed at shut-down.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/base/string.h"
#include "core/graphics2d/vec_font.h"

namespace TS50 {

class TFontMap {
 public:
  // The name that always gives a copy of the built-in font.
  static constexpr const char* kDefaultName = "__DEFAULT";
  // The font file tried when a named font cannot be read.
  static constexpr const char* kDefaultFile = "fonts/default.mvec";

  // The process-wide map, made on first use.
  static TFontMap& GetInstance();
  // Deletes every font of the process-wide map (shut-down).
  static void FreeInstance();

  // The font under name: read from the file of that name, else from "fonts/default.mvec", else the
  // built-in font; stored under name either way. Null only when no font object results.
  TVecFont* FindFont(const TString& name);
  // FindFont, then whether the font under name stands in for a file that could not be read: true the
  // first time it is asked of that name, so the maker hears of a misspelt font once.
  bool TakeStandInNotice(const TString& name);

 private:
  std::unordered_map<TString, std::unique_ptr<TVecFont>> fonts_;
  // The names whose file could not be read, until their notice is taken.
  std::unordered_set<TString> unnoticedStandIns_;
};

// A new copy of the built-in font.
std::unique_ptr<TVecFont> MakeBuiltinFont();

}  // namespace TS50
