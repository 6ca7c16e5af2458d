// Texture names: a file name, then optionally "?" and options separated by ",". The options are
// tested as plain substrings of the option text (so "noalpha" is told apart from "alpha"); a
// "mask=<file>" option names an image whose red channel becomes the alpha channel and is taken
// out of the option text.
#pragma once

#include "core/base/string.h"

namespace TS50 {

struct TTextureNameOptions {
  TString fileName;    // the name before its first "?"
  TString optionText;  // from the "?" on, without the mask option; empty when nothing is left
  TString maskName;    // the file of "mask=", empty without one
  bool slow = false;   // "slow" or "simple": kept in memory only, exact size, never drawn
  bool noRotate = false;
  bool noAlpha = false;
  bool alpha = false;  // "alpha" without "noalpha"
  bool mipmap = false;
  bool noQueue = false;  // neither queued nor cached: loads on first use
};

TTextureNameOptions ParseTextureName(const TString& name);

}  // namespace TS50
