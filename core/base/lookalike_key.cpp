/*
 * Finds the known key that a misspelt one probably stands for, by taking the edit distance to each
 * known key in turn and keeping the nearest that is close enough.
 */
#include "core/base/lookalike_key.h"

#include <algorithm>
#include <vector>

namespace TS50 {

int KeyEditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  const size_t m = b.size();
  // Three rows of the distance table: two rows back, the last and the one being filled.
  std::vector<int> before(m + 1), last(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) last[j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      const int replace = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + replace});
      // Two swapped neighbours cost one edit on top of the distance two rows back: "ab" to "ba"
      // gives 1, where replacements alone give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return last[m];
}

std::string LookalikeKey(const std::string& key, const std::set<std::string>& known) {
  if (known.count(key) != 0) return std::string();
  std::string closest;
  int closestDistance = 3;
  for (const std::string& candidate : known) {
    const int distance = KeyEditDistance(key, candidate);
    // A known key of 6 letters allows two edits, one of 5 only one, one of 2 none; on a tie the
    // first in set order stays.
    if (distance < closestDistance && distance * 3 <= static_cast<int>(candidate.size())) {
      closest = candidate;
      closestDistance = distance;
    }
  }
  return closest;
}

}  // namespace TS50
