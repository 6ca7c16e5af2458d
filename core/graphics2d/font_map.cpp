/*
 * Looks fonts up by name and hands out plain pointers to fonts the map keeps owning. A name is
 * tried as a file, then the default file, then the font built into the program, and the outcome is
 * stored under the requested name, so later requests for it read no file. Pointers from FindFont
 * end with FreeInstance.
 */
#include "core/graphics2d/font_map.h"

#include <string>

#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/graphics2d/builtin_font.h"

namespace TS50 {
namespace {

// Fonts are small; a bigger file is not one.
constexpr size_t kMaxFontBytes = size_t(16) << 20;

std::unique_ptr<TFontMap>& Instance() {
  // FreeInstance empties this holder without ending it, so a later GetInstance makes a new map.
  static std::unique_ptr<TFontMap> instance;
  return instance;
}

std::unique_ptr<TVecFont> ReadFont(const TString& name) {
  std::string bytes;
  if (!ReadWholeFile(name, &bytes, kMaxFontBytes)) return nullptr;
  return std::make_unique<TVecFont>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

std::unique_ptr<TVecFont> MakeBuiltinFont() {
  return std::make_unique<TVecFont>(std::vector<uint8_t>(kBuiltinFontMvec, kBuiltinFontMvec + kBuiltinFontMvecSize));
}

TFontMap& TFontMap::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<TFontMap>();
  return *Instance();
}

void TFontMap::FreeInstance() { Instance().reset(); }

TVecFont* TFontMap::FindFont(const TString& name) {
  const auto found = fonts_.find(name);
  if (found != fonts_.end()) return found->second.get();
  std::unique_ptr<TVecFont> font;
  if (name == kDefaultName) {
    font = MakeBuiltinFont();
  } else {
    font = ReadFont(name);
    if (!font) {
      unnoticedStandIns_.insert(name);
      font = ReadFont(kDefaultFile);
    }
    if (!font) font = MakeBuiltinFont();
  }
  if (!font) DebugLog(TString::Format("Font not found: %s", name));
  // Taken before the move below, which leaves font null.
  TVecFont* result = font.get();
  fonts_[name] = std::move(font);
  return result;
}

bool TFontMap::TakeStandInNotice(const TString& name) {
  // The lookup comes first because it is what enters a name in the set. A stored name is not read
  // again, so erase returns 1 once and 0 afterwards.
  FindFont(name);
  return unnoticedStandIns_.erase(name) > 0;
}

}  // namespace TS50
