/*
 * Takes asset names apart and puts them together again purely as text. Option changes pass through
 * a std::set, whose ordering and uniqueness produce the canonical form, and are then joined back
 * onto the bare name. Option lists are split by byte offset on a view, while the other functions
 * use TString's own indices, so positions from one must not be used in the other.
 */
#include "core/base/asset_names.h"

#include <string_view>

namespace TS50 {

namespace {

// Splits at ',' and '?' and inserts the non-empty parts. The separators are
// ASCII, so splitting the UTF-8 bytes never cuts a character.
void InsertOptionList(std::string_view list, std::set<TString>& options) {
  size_t begin = 0;
  // With "a,,b" the parts are [0,1), the empty [2,2), which is skipped, and [3,4). The last pass
  // sets begin to size + 1, which ends the loop.
  while (begin <= list.size()) {
    size_t end = list.find_first_of(",?", begin);
    if (end == std::string_view::npos) end = list.size();
    if (end > begin) options.insert(TString(list.data() + begin, static_cast<int>(end - begin)));
    begin = end + 1;
  }
}

// The options of `name` (after its first '?'), as a view into its bytes.
std::string_view OptionText(const TString& name) {
  // The view points into the buffer of `name`, so it may be used only while that string lives
  // unchanged.
  const std::string_view text(name.CStr(), static_cast<size_t>(name.ByteLength()));
  const size_t mark = text.find('?');
  return mark == std::string_view::npos ? std::string_view() : text.substr(mark + 1);
}

TString ChangeOptions(const TString& name, const TString& changes, bool add) {
  std::set<TString> options;
  ParseAssetOptions(name, options);
  std::set<TString> changed;
  // The changes are a bare list without a leading '?'; one that is there only yields an empty
  // part, which is skipped.
  InsertOptionList(std::string_view(changes.CStr(), static_cast<size_t>(changes.ByteLength())), changed);
  for (const TString& option : changed) {
    if (add) {
      options.insert(option);
    } else {
      // Erasing an option the name lacks does nothing.
      options.erase(option);
    }
  }
  return StripAssetOptions(name) + JoinAssetOptions(options);
}

}  // namespace

TString StripAssetOptions(const TString& name) {
  const int mark = name.Find(uint32_t{'?'});
  return mark < 0 ? name : name.Substring(0, mark);
}

void ParseAssetOptions(const TString& name, std::set<TString>& options) {
  InsertOptionList(OptionText(name), options);
}

TString JoinAssetOptions(const std::set<TString>& options) {
  TString joined;
  for (const TString& option : options) {
    // `joined` is empty only before the first option, so '?' is written once and ',' before each
    // later one.
    joined += joined.IsEmpty() ? "?" : ",";
    joined += option;
  }
  return joined;
}

TString AddAssetOptions(const TString& name, const TString& options) {
  return ChangeOptions(name, options, true);
}

TString RemoveAssetOptions(const TString& name, const TString& options) {
  return ChangeOptions(name, options, false);
}

TAssetNameParts SplitAssetName(const TString& name) {
  TAssetNameParts parts;
  TString rest = name;
  const int optionMark = name.Find(uint32_t{'?'});
  // Options come off first, so a '<' or '>' inside them is never read as a child part.
  if (optionMark >= 0) {
    parts.options = name.Substring(optionMark);
    rest = name.Substring(0, optionMark);
  }
  const int childMark = rest.Find(uint32_t{'<'});
  if (childMark >= 0) {
    parts.hasChild = true;
    const int childEnd = rest.Find(uint32_t{'>'}, kNoFlags, childMark + 1);
    // For "scene.p3d<door>" the marks are 9 and 14, giving a length of 14 - 9 - 1 = 4.
    parts.child = rest.Substring(childMark + 1, childEnd < 0 ? -1 : childEnd - childMark - 1);
    rest = rest.Substring(0, childMark);
  }
  parts.file = rest;
  return parts;
}

TString RemoveAssetChild(const TString& name) {
  const TAssetNameParts parts = SplitAssetName(name);
  // Tests hasChild, not the child text, so empty brackets are removed too.
  return parts.hasChild ? parts.file + parts.options : name;
}

int FindAssetExtensionDot(const TString& name) {
  const int dot = name.Find(uint32_t{'.'}, kReverse);
  if (dot < 0) return -1;
  const int slash = name.Find(uint32_t{'/'}, kReverse);
  const int backslash = name.Find(uint32_t{'\\'}, kReverse);
  // A missing separator gives -1, which any dot exceeds. In "dir.v2/file" the dot at 3 lies before
  // the slash at 6, so there is no extension.
  return dot > slash && dot > backslash ? dot : -1;
}

TString GetAssetExtension(const TString& name) {
  const int dot = FindAssetExtensionDot(name);
  return dot < 0 ? TString() : name.Substring(dot + 1);
}

}  // namespace TS50
