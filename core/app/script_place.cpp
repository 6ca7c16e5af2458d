#include "core/app/script_place.h"

#include <utility>

namespace TS50 {
namespace {

// Main thread only, as the scripts are.
TScriptPlaceSource& Source() {
  static TScriptPlaceSource source;
  return source;
}

// The place a TScriptPlaceScope gives; "" outside one.
TString& ScopedPlace() {
  static TString place;
  return place;
}

}  // namespace

void SetScriptPlaceSource(TScriptPlaceSource source) { Source() = std::move(source); }

TString WithScriptPlace(const TString& text) {
  const TString place = ScopedPlace().NotEmpty() ? ScopedPlace() : Source() ? Source()() : TString();
  return place.IsEmpty() ? text : place + ": " + text;
}

TScriptPlaceScope::TScriptPlaceScope(const TString& place) : previous_(ScopedPlace()) {
  if (place.NotEmpty()) ScopedPlace() = place;
}

TScriptPlaceScope::~TScriptPlaceScope() { ScopedPlace() = previous_; }

}  // namespace TS50
