// Names that look like a known name misspelt: a key of a window description, an element of settings.xml.
// A name far from all the known ones is taken for the maker's own and left alone.
#pragma once

#include <set>
#include <string>

namespace TS50 {

// The edit distance of two keys: letters inserted, deleted, replaced, or two neighbours swapped.
int KeyEditDistance(const std::string& a, const std::string& b);

// The known key the key looks like a misspelling of: within two edits, and not more than one edit for
// every three letters of the known key (so that short keys are not found in every short word); "" when
// none, or when the key is itself known.
std::string LookalikeKey(const std::string& key, const std::set<std::string>& known);

}  // namespace TS50
