/*
 * Runs HTTP requests on detached threads while the owner polls for the outcome. Begin resets the
 * request text, AddField extends the URL or the form body, and Send copies everything into a
 * TRequest that owner and thread hold jointly. The thread performs the transfer with curl, into
 * memory or a temporary file, and stores the status last. Until that status leaves kRunning, the
 * getters give no response code or text.
 */
#include "core/app/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/base/file.h"
#include "core/base/file_index.h"
#include "core/base/log.h"

namespace TS50 {
namespace {

constexpr char kUserAgent[] = "qmlib";
// The percent sign is in the set, so a literal one becomes "%25" and cannot be mistaken for the
// start of an escape.
constexpr char kEscapedCharacters[] = " \"#$%&+,/:;<=>?@[\\]^`{|}";

void InitCurlOnce() {
  // Begin and Send both come through here; call_once keeps curl's global setup to a single run
  // even when several threads arrive together.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each request writes to a name of its own, so an abandoned request still
// running never shares a file with its successor.
TString TemporaryNameFor(const TString& outputFile) {
  // Atomic because request threads draw numbers concurrently; "a.txt" might become "a.txt.part1",
  // then "a.txt.part2" for the next request.
  static std::atomic<int> serial{0};
  return TString::Printf("%s.part%d", outputFile.CStr(), ++serial);
}

}  // namespace

TString UrlEscape(const TString& text) {
  // Built in a growing buffer: a string appended to byte by byte is copied whole each time, which made a
  // long metrics post take seconds (minutes under a loaded machine) before it was sent.
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(static_cast<size_t>(text.ByteLength()));
  for (const char* p = text.CStr(); *p != '\0'; ++p) {
    if (std::strchr(kEscapedCharacters, *p) != nullptr) {
      const auto byte = static_cast<unsigned char>(*p);
      escaped += '%';
      // High half first, then low half: '&' is 0x26 and becomes "%26".
      escaped += kHexDigits[byte >> 4];
      escaped += kHexDigits[byte & 0xF];
    } else {
      escaped += *p;
    }
  }
  return TString(escaped.data(), static_cast<int>(escaped.size()));
}

// Shared by the owner and the request thread. The owner sets `abandoned`; the
// thread writes everything else and publishes it by storing `status` last.
struct TSimpleHttp::TRequest {
  TString url;
  TString outputFile;
  std::string body;
  bool isPost = false;
  int connectTimeoutMs = 0;
  int totalTimeoutMs = 0;
  size_t maxAnswerBytes = 0;

  std::atomic<bool> abandoned{false};
  std::atomic<int> status{kRunning};
  int responseCode = 0;
  std::string response;
  TFile* file = nullptr;
  size_t receivedBytes = 0;
  bool writeFailed = false;
  bool tooLong = false;

  void Run();
  int Perform();
  bool PublishOutput(const TString& temporaryName);

  static size_t OnData(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
};

// Called by curl for each piece of the answer. Any return value other than the offered size aborts
// the transfer, and the flags set here let Perform tell the reasons apart.
size_t TSimpleHttp::TRequest::OnData(char* data, size_t size, size_t count, void* self) {
  TRequest& request = *static_cast<TRequest*>(self);
  const size_t bytes = size * count;
  if (request.abandoned) return 0;  // a short count makes the transfer stop
  // Subtracting avoids overflow in a sum, and receivedBytes never exceeds the limit. With a limit
  // of 100 and 60 received, 40 more bytes pass but 41 are refused.
  if (bytes > request.maxAnswerBytes - request.receivedBytes) {
    request.tooLong = true;
    return 0;
  }
  request.receivedBytes += bytes;
  if (request.file != nullptr) {
    if (FileWrite(request.file, data, static_cast<unsigned>(bytes)) != bytes) {
      request.writeFailed = true;
      return 0;
    }
  } else {
    request.response.append(data, bytes);
  }
  return bytes;
}

// curl also calls this while no data arrives, so an abandoned request ends during a stall as well;
// a nonzero result aborts the transfer.
int TSimpleHttp::TRequest::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TRequest*>(self)->abandoned ? 1 : 0;
}

// Carries out one blocking transfer and reduces its outcome to kFinished or kFailed. Run opens and
// closes the output file around it.
int TSimpleHttp::TRequest::Perform() {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return kFailed;
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.CStr());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for timeouts, which would affect the whole process when requests
  // run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TRequest::OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TRequest::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  if (isPost) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // The whole form goes at once, without waiting for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // curl does not copy this data; body belongs to the request and stays unchanged until the
    // transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  }

  const CURLcode result = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  responseCode = static_cast<int>(code);
  curl_easy_cleanup(curl);
  // The header list must outlive the transfer, so it is freed only now; for a GET it is null,
  // which curl accepts.
  curl_slist_free_all(headers);

  // These flags are tested before the curl result, because a callback that stops the transfer
  // shows up there only as a general error. An abandoned request fails without logging.
  if (abandoned) return kFailed;
  if (writeFailed) {
    DebugLog(TString::Format("HTTP answer could not be written to '%s'", outputFile));
    return kFailed;
  }
  if (tooLong) {
    // Nothing of a refused answer is kept.
    std::string().swap(response);
    DebugLog(TString::Format("HTTP answer from '%s' is longer than %d bytes; request failed", url, maxAnswerBytes));
    return kFailed;
  }
  if (result != CURLE_OK) {
    const char* format = isPost ? "Error creating connection (POST) %d" : "Error creating connection (InternetOpenUrl) %d";
    DebugLog(TString::Format(format, static_cast<int>(result)) + ": " + curl_easy_strerror(result));
    return kFailed;
  }
  // A completed transfer can still carry an error page, so only 200 to 299 counts as success.
  if (responseCode < 200 || responseCode > 299) {
    DebugLog(TString::Format("HTTP request to '%s' answered with status %d", url, responseCode));
    return kFailed;
  }
  return kFinished;
}

// Replaces the output file by the completed temporary one.
bool TSimpleHttp::TRequest::PublishOutput(const TString& temporaryName) {
  const TFileLocation from = ResolveLocation(temporaryName, false);
  const TFileLocation to = ResolveLocation(outputFile, false);
  // Both names must resolve to plain disk files, since rename works on real paths. It replaces an
  // existing target in one step, so the previous file remains until the new one is complete.
  if (from.kind != TFileLocation::kDiskFile || to.kind != TFileLocation::kDiskFile ||
      std::rename(from.path.CStr(), to.path.CStr()) != 0) {
    DebugLog(TString::Format("HTTP answer could not be moved to '%s'", outputFile));
    return false;
  }
  RememberLocation(to);
  return true;
}

// Thread body. Without an output file the answer collects in memory; otherwise it goes to a
// temporary file that takes the final name only on success.
void TSimpleHttp::TRequest::Run() {
  int result = kFailed;
  if (outputFile.IsEmpty()) {
    result = Perform();
  } else {
    const TString temporaryName = TemporaryNameFor(outputFile);
    file = FileOpen(temporaryName, kFileWrite);
    if (file == nullptr) {
      DebugLog(TString::Format("HTTP answer file '%s' cannot be opened for writing", outputFile));
      result = kCannotWriteOutput;
    } else {
      result = Perform();
      // Closed before the rename, so buffered data is written out before the file appears under
      // its final name.
      FileClose(file);
      file = nullptr;
      if (result == kFinished && !PublishOutput(temporaryName)) result = kCannotWriteOutput;
      // Covers a failed transfer and a failed move alike, so a partial temporary file is not left
      // behind.
      if (result != kFinished) {
        const TFileLocation temporary = ResolveLocation(temporaryName, false);
        if (temporary.kind == TFileLocation::kDiskFile) std::remove(temporary.path.CStr());
      }
    }
  }
  // The release store pairs with the acquire load in GetStatus: an owner that sees a final status
  // also sees the response and code written before it.
  status.store(result, std::memory_order_release);
}

TSimpleHttp::TSimpleHttp() = default;

TSimpleHttp::~TSimpleHttp() { Abandon(); }

// Does not wait for the thread. The thread holds its own reference, so the request stays alive
// until Run returns, while the owner at once has no request and GetStatus gives kFailed.
void TSimpleHttp::Abandon() {
  if (request_) request_->abandoned = true;
  request_.reset();
}

void TSimpleHttp::Begin(const TString& url, bool isPost, const TString& outputFile) {
  InitCurlOnce();
  Abandon();
  url_ = url;
  isPost_ = isPost;
  outputFile_ = outputFile;
  body_ = TString();
  firstField_ = true;
}

// For a GET, adding a = "1" and b = "x y" to "u" yields "u?a=1&b=x%20y"; for a POST the body
// becomes "a=1&b=x%20y". Only the value is escaped.
void TSimpleHttp::AddField(const TString& name, const TString& value) {
  TString& target = isPost_ ? body_ : url_;
  if (isPost_) {
    if (!firstField_) target += "&";
  } else {
    target += firstField_ ? "?" : "&";
  }
  target += name;
  target += "=";
  target += UrlEscape(value);
  firstField_ = false;
}

// Works on copies of the settings, so later calls to AddField or SetTimeouts do not reach a
// running request. Sending again without Begin repeats the same fields and abandons the earlier
// request.
void TSimpleHttp::Send(int /*flags*/) {
  InitCurlOnce();
  Abandon();
  auto request = std::make_shared<TRequest>();
  request->url = url_;
  request->outputFile = outputFile_;
  request->body.assign(body_.CStr(), static_cast<size_t>(body_.ByteLength()));
  request->isPost = isPost_;
  request->connectTimeoutMs = connectTimeoutMs_;
  request->totalTimeoutMs = totalTimeoutMs_;
  request->maxAnswerBytes = maxAnswerBytes_;
  request_ = request;
  try {
    // The lambda captures the shared pointer by value, which keeps the request alive even if this
    // object is destroyed first.
    std::thread([request] { request->Run(); }).detach();
  } catch (const std::system_error& error) {
    DebugLog(TString::Format("HTTP request thread could not start: %s", error.what()));
    // No thread will ever set the status in this case, and a polling owner would otherwise see
    // kRunning forever.
    request->status = kFailed;
  }
}

int TSimpleHttp::GetStatus() const {
  return request_ ? request_->status.load(std::memory_order_acquire) : static_cast<int>(kFailed);
}

void TSimpleHttp::SetTimeouts(int connectMs, int totalMs) {
  connectTimeoutMs_ = connectMs;
  totalTimeoutMs_ = totalMs;
}

int TSimpleHttp::GetResponseCode() const {
  // The status is read first, because responseCode is a plain int that the thread may still be
  // writing. Zero also results when no HTTP answer came.
  return GetStatus() != kRunning && request_ ? request_->responseCode : 0;
}

TString TSimpleHttp::GetResponse() const {
  // Empty too for an answer sent to a file, since OnData then bypasses the response buffer.
  if (GetStatus() == kRunning || !request_) return TString();
  return TString(request_->response.data(), static_cast<int>(request_->response.size()));
}

}  // namespace TS50
