/*
 * Splits a texture name into file and options, and finds the image file a name stands for.
 * ParseTextureName cuts at the first question mark and removes the mask option before it tests for
 * the other words, so a mask file called "alpha.png" switches no alpha on. FindFile cuts at the
 * same place, probes the disk and puts the options back unchanged behind the name it found.
 */
#include "core/render/texture_names.h"

#include "core/base/file.h"
#include "core/render/texture.h"

namespace TS50 {

namespace {

// Probed in this order for a name given without its extension.
constexpr const char* kImageExtensions[] = {".pvr", ".jpg", ".png", ".jp2"};

bool HasImageExtension(const TString& fileName) {
  for (const char* extension : kImageExtensions) {
    const TString suffix(extension);
    // The length test comes first, so a name shorter than the suffix is never cut from its end.
    if (fileName.Length() >= suffix.Length() && fileName.Substring(-suffix.Length()) == suffix) return true;
  }
  return false;
}

bool Contains(const TString& text, const char* option) { return text.Find(option) >= 0; }

// Takes "mask=<file>" and one separator next to it out of the option text; the file name.
TString TakeMaskOption(TString* optionText) {
  const int start = optionText->Find("mask=");
  if (start < 0) return TString();
  const int nameStart = start + 5;
  // The mask name ends at a comma, at a further question mark or at the end of the text.
  int end = optionText->FindFirstOf(",?", nameStart);
  if (end < 0) end = optionText->Length();
  const TString maskName = optionText->Substring(nameStart, end - nameStart);
  // One comma goes with the option, preferably the one after it: "?mask=a.png,slow" and
  // "?slow,mask=a.png" both become "?slow". A lone "?" left over is cleared further down.
  int eraseStart = start;
  int eraseEnd = end;
  if (eraseEnd < optionText->Length() && optionText->CharAt(eraseEnd) == ',') {
    ++eraseEnd;
  } else if (eraseStart > 1 && optionText->CharAt(eraseStart - 1) == ',') {
    --eraseStart;
  }
  optionText->Erase(eraseStart, eraseEnd - eraseStart);
  if (*optionText == "?") *optionText = TString();
  return maskName;
}

}  // namespace

TTextureNameOptions ParseTextureName(const TString& name) {
  TTextureNameOptions options;
  const int question = name.Find('?');
  if (question < 0) {
    options.fileName = name;
    return options;
  }
  options.fileName = name.Substring(0, question);
  options.optionText = name.Substring(question);
  options.maskName = TakeMaskOption(&options.optionText);
  const TString& text = options.optionText;
  options.slow = Contains(text, "slow") || Contains(text, "simple");
  options.noRotate = Contains(text, "norotate");
  options.noAlpha = Contains(text, "noalpha");
  options.alpha = !options.noAlpha && Contains(text, "alpha");
  options.mipmap = Contains(text, "mipmap");
  options.noQueue = Contains(text, "noqueue");
  return options;
}

TString TTexture::FindFile(const TString& name) {
  const int question = name.Find('?');
  const TString base = question >= 0 ? name.Substring(0, question) : name;
  const TString optionText = question >= 0 ? name.Substring(question) : TString();
  if (base.IsEmpty()) return TString();
  // An existing file with a foreign extension is refused outright; no image extension is tried
  // behind it.
  if (FileExists(base)) return HasImageExtension(base) ? name : TString();
  for (const char* extension : kImageExtensions) {
    const TString candidate = base + extension;
    // With only rock.png on disk, "rock?slow" misses .pvr and .jpg and comes back as
    // "rock.png?slow".
    if (FileExists(candidate)) return candidate + optionText;
  }
  return TString();
}

}  // namespace TS50
