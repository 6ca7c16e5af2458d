/*
 * Sends the newest part of the metrics file to a web server and decides, from settings and a
 * stored XML document, whether that is allowed. PostSettings gives the decision, after refreshing
 * the document if asked. PostMetrics does not check it, so a caller must ask first. Both run their
 * request on a local TSimpleHttp and hold the calling thread until it ends. Settings, document and
 * date are read anew on each call.
 */
#include "core/app/metrics_post.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/app/http_client.h"
#include "core/app/metrics.h"
#include "core/base/file.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/settings.h"
#include "core/base/xml_document.h"

namespace TS50 {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

TString MetricsSite() { return GetSetting("site", kDefaultMetricsSite); }

// Posting blocks shut-down, so a stalled server must not hold it for long.
void ApplyTimeouts(TSimpleHttp& http) {
  constexpr int kLongest = std::numeric_limits<int>::max();
  const int connectMs = GetSettingInt("httpconnecttimeout", 0, 0, kLongest, TOutOfRange::kSaturate);
  const int totalMs = GetSettingInt("httptimeout", 0, 0, kLongest, TOutOfRange::kSaturate);
  // A missing setting yields 0, which picks the client's default, so setting 0 does not switch a
  // timeout off.
  http.SetTimeouts(connectMs > 0 ? connectMs : TSimpleHttp::kDefaultConnectTimeoutMs,
                   totalMs > 0 ? totalMs : TSimpleHttp::kDefaultTotalTimeoutMs);
}

void SendAndWait(TSimpleHttp& http) {
  http.Send(TSimpleHttp::kNoCacheWrite);
  while (http.GetStatus() == TSimpleHttp::kRunning) std::this_thread::sleep_for(kPollInterval);
}

// The tail of the metrics file: one byte more than a post carries, so that
// NewestWholeLines can tell whether its window starts at a line start.
std::string ReadMetricsTail() {
  std::string bytes;
  TFile file;
  if (!file.Open(kMetricsFile, kFileRead)) return bytes;
  const long size = file.GetSize();
  // For a file of 100000 bytes this wants 65537 and seeks to 34463; a shorter file is read whole.
  const long wanted = std::min<long>(size, kMaxPostedMetricsBytes + 1);
  file.Seek(size - wanted, kSeekStart);
  bytes.resize(static_cast<size_t>(wanted));
  // Cuts the buffer to what was really read, so a short read leaves no zero bytes at the end of
  // the text.
  bytes.resize(file.Read(bytes.data(), static_cast<unsigned>(wanted)));
  return bytes;
}

}  // namespace

int GetLocalDateNumber() {
  const std::tm local = GetMetricsLocalTime();
  // 5 March 2024 (tm_year 124, tm_mon 2) gives 20240305. Such numbers sort like the dates, so a
  // plain < compares them.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

bool IsPostingDisabledUntil(int until, int today) { return until < 0 || (until > 0 && today < until); }

bool IsMetricsPostingDisabled(int today) {
  std::string bytes;
  if (!FileExists(kPostSettingsFile) || !ReadWholeFile(kPostSettingsFile, &bytes, kMaxWholeFileBytes)) return false;
  TiXmlDocument document;
  if (!ParseXmlDocument(bytes.data(), bytes.size(), &document, kPostSettingsFile)) {
    DebugLog(TString::Format("'%s' does not parse: posting is allowed", kPostSettingsFile));
    return false;
  }
  const TiXmlElement* element = document.FirstChildElement("disablepostmetrics");
  int until = 0;
  // TinyXML leaves the variable untouched when the attribute is missing or not a number, so it
  // stays 0 and posting is allowed.
  if (element != nullptr) element->QueryIntAttribute("until", &until);
  return IsPostingDisabledUntil(until, today);
}

bool IsMetricsPostingDisabled() { return IsMetricsPostingDisabled(GetLocalDateNumber()); }

bool PostSettings(bool send) {
  if (!GetSettingBool("postmetrics")) return false;
  // Checked before the fetch: while the stored document turns posting off, no request goes out.
  if (IsMetricsPostingDisabled()) return false;
  if (!send) return true;
  // Only the default is escaped here; the setting is used as it stands and must bring its own "?".
  const TString param =
      GetSetting("postsettingsparam", TString::Format("?game=%s", UrlEscape(GetSetting("gamename", ""))));
  TSimpleHttp http;
  ApplyTimeouts(http);
  http.Begin(TString::Format("http://%s/servlet/postSettings%s", MetricsSite(), param), false, kPostSettingsFile);
  SendAndWait(http);
  return !IsMetricsPostingDisabled();
}

TString NewestWholeLines(const char* text, int byteCount, int maxBytes) {
  if (byteCount <= maxBytes) return TString(text, byteCount);
  int start = byteCount - maxBytes;
  // With "ab\ncd\n" and 3 bytes allowed, start is 3 and follows a newline, so "cd\n" is kept. With
  // 4 allowed, start falls on the first newline and moves past it, giving "cd\n" again.
  if (text[start - 1] != '\n') {
    while (start < byteCount && text[start] != '\n') ++start;
    if (start == byteCount) return TString();
    ++start;
  }
  return TString(text + start, byteCount - start);
}

void PostMetrics() {
  const std::string tail = ReadMetricsTail();
  const TString data = NewestWholeLines(tail.data(), static_cast<int>(tail.size()), kMaxPostedMetricsBytes);
  if (data.IsEmpty()) return;

  TString guid = GetSetting("postmetricsid", "");
  if (guid.IsEmpty()) guid = GetSetting("computerid", "");
  // The log call below picks these by index, so a change of order must be made there too.
  const TString fields[][2] = {
      {"game", GetSetting("qmgamehandle", "")},
      {"game_version", GetSetting("version", "")},
      {"game_variant", "windows"},
      {"portalname", GetSetting("portalname", "")},
      {"guid", guid},
  };
  TSimpleHttp http;
  ApplyTimeouts(http);
  http.Begin(TString::Format("http://%s/servlet/exitStats", MetricsSite()), true, TString());
  for (const auto& [name, value] : fields) http.AddField(name, value);
  http.AddField("game_data", data);
  DebugLog(TString::Format(
      "PostMetrics{ game = '%s', game_version = '%s', game_variant = '%s', portalname = '%s', guid = '%s' }",
      fields[0][1], fields[1][1], fields[2][1], fields[3][1], fields[4][1]));
  SendAndWait(http);
}

}  // namespace TS50
