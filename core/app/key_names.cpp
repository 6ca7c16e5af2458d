/*
 * Looks a key code up in a table of named keys, then in the function-key range, and otherwise
 * turns the code itself into a character.
 */
#include "core/app/key_names.h"

#include "core/base/system_event.h"

namespace TS50 {
namespace {

struct TKeyName {
  int code;
  const char* name;
};

constexpr TKeyName kKeyNames[] = {
    {kEnter, "Enter"},       {kEscape, "Escape"},       {kTab, "Tab"},
    {kBackspace, "Backspace"}, {kUp, "Up"},             {kDown, "Down"},
    {kLeft, "Left"},         {kRight, "Right"},         {kPaste, "Paste"},
    {kPageUp, "PageUp"},     {kPageDown, "PageDown"},   {kShiftKey, "ShiftKey"},
    {kControlKey, "ControlKey"}, {kAltKey, "AltKey"},   {kDelete, "Delete"},
};

}  // namespace

TString KeyCodeToName(int keyCode) {
  for (const TKeyName& key : kKeyNames) {
    if (key.code == keyCode) return key.name;
  }
  // Relies on kF1 to kF12 being consecutive codes: kF1 + 4 gives "F5".
  if (keyCode >= kF1 && keyCode <= kF12) return TString::Format("F%d", keyCode - kF1 + 1);
  return TString(static_cast<uint32_t>(keyCode));
}

}  // namespace TS50
