/*
 * Searches a lower-cased copy of each log line for a fixed list of words, as plain substrings, and
 * returns the matching lines unchanged in log order.
 */
#include "tests/support/log_complaints.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace TS50 {

std::vector<std::string> LogComplaints(const std::string& log) {
  std::vector<std::string> complaints;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"error", "warning", "not found", "fail", "cannot", "could not", "missing", "ignored"}) {
      if (lower.find(word) != std::string::npos) {
        complaints.push_back(line);
        // A line with several of the words is listed once.
        break;
      }
    }
  }
  return complaints;
}

}  // namespace TS50
