#pragma once

#include <set>

#include "core/base/string.h"

namespace TS50 {

// Asset names: a file name, then optionally "<" + a contained object's name +
// ">", then optionally "?" + options separated by ",". Options are kept in a
// canonical (sorted, duplicate-free) order, so equal option sets give equal
// names and hit the same cache entry.

// The name before its first '?' (the whole name without one).
TString StripAssetOptions(const TString& name);

// Inserts the parts after the first '?', split at ',' and '?', into `options`.
// Empty parts carry no option and are skipped.
void ParseAssetOptions(const TString& name, std::set<TString>& options);

// "" for an empty set, else '?' and the options in set order joined by ','.
TString JoinAssetOptions(const std::set<TString>& options);

// The name with its options united with / stripped of the comma-separated
// `options`, in canonical order: adding "" to x.png?b,a gives x.png?a,b.
TString AddAssetOptions(const TString& name, const TString& options);
TString RemoveAssetOptions(const TString& name, const TString& options);

// A requested name taken apart: "scene.p3d<door>?slow" gives the file
// "scene.p3d", the child "door" and the options "?slow".
struct TAssetNameParts {
  TString file;
  TString child;    // the text between the angle brackets; empty without them
  TString options;  // from the first '?' on, the '?' included; empty without
  bool hasChild = false;
};
TAssetNameParts SplitAssetName(const TString& name);

// The name with its "<child>" part removed, options kept.
TString RemoveAssetChild(const TString& name);

// Character index of the '.' that starts the extension of the name's last
// path component, -1 when that component has none. A '.' in a folder name is
// never taken for an extension.
int FindAssetExtensionDot(const TString& name);

// The extension without its '.', "" when there is none.
TString GetAssetExtension(const TString& name);

}  // namespace TS50
