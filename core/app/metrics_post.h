#pragma once

#include "core/base/string.h"

namespace TS50 {

// Posting the metrics file to the metrics server (the setting "site") at
// shut-down, when the player ("postmetrics") and the server allow it. The
// server's word is the document "user:postsettings.xml", refreshed before
// each post: a top-level element "disablepostmetrics" whose attribute "until"
// turns posting off (below 0: for good; a date YYYYMMDD: until that day).

// The project runs no metrics server of its own: posting needs "site" set.
inline constexpr char kDefaultMetricsSite[] = "metrics.invalid";
inline constexpr char kPostSettingsFile[] = "user:postsettings.xml";
inline constexpr char kMetricsFile[] = "user:metrics.txt";
// The most of the metrics file one post carries: its newest whole lines.
constexpr int kMaxPostedMetricsBytes = 65536;

// Today's local date as year * 10000 + month * 100 + day.
int GetLocalDateNumber();
// The rule: posting is off when `until` < 0, or > 0 and `today` < `until`.
bool IsPostingDisabledUntil(int until, int today);
// The rule applied to "user:postsettings.xml"; false without the file, or
// when it does not parse.
bool IsMetricsPostingDisabled(int today);
bool IsMetricsPostingDisabled();

// Whether metrics may be posted. With `send`, the settings document is first
// fetched again from the server (the old one stays unless a whole 2xx answer
// arrives). Blocks until the request ends.
bool PostSettings(bool send);
// Posts the newest whole lines of "user:metrics.txt" (at most
// kMaxPostedMetricsBytes) with the game's identity, and waits for the answer.
// Nothing is sent without a file or lines.
void PostMetrics();

// The newest whole lines of `text` that fit in `maxBytes` ("" when not even
// the last line does).
TString NewestWholeLines(const char* text, int byteCount, int maxBytes);

}  // namespace TS50
