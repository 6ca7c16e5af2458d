// The lines of a debug log that tell of something amiss, for tests that want a run's log clean.
#pragma once

#include <string>
#include <vector>

namespace TS50 {

// Every line naming an error, a warning, a failure or something missing, not found or ignored (any case).
std::vector<std::string> LogComplaints(const std::string& log);

}  // namespace TS50
