#pragma once

#include <cstddef>
#include <memory>

#include "core/base/string.h"

namespace TS50 {

// Percent-escapes the characters that may not stand raw in a form value or a
// URL query (space as "%20", never "+"). Letters, digits, "-._~!*'()",
// control characters and non-ASCII bytes are copied unchanged.
TString UrlEscape(const TString& text);

// A small HTTP client: one request at a time, each on a detached thread of its
// own, with connect and total time-outs; the caller polls GetStatus. A request
// outlives its TSimpleHttp: abandoning it (the next Begin or Send, or
// destruction) lets its thread stop early and free it.
//
// The owner is one thread; the request thread shares only the status and the
// abandoned flag with it (both atomic) and the results it publishes with the
// status.
class TSimpleHttp {
 public:
  enum TStatus {
    kRunning = 0,
    // The whole response was read and its HTTP status was 2xx; the output
    // file, when one was named, has been replaced by the response.
    kFinished = 1,
    // No connection, a time-out, a transfer error, an answer longer than the
    // limit or a non-2xx answer; an output file is left as it was.
    kFailed = 2,
    // The output file could not be opened for writing; nothing was requested.
    kCannotWriteOutput = 3,
  };
  // Send flag: keep the answer out of any cache. Nothing caches answers here,
  // so the flag is accepted and has no effect.
  static constexpr int kNoCacheWrite = 1;
  static constexpr int kDefaultConnectTimeoutMs = 10000;
  static constexpr int kDefaultTotalTimeoutMs = 30000;
  // What a request keeps of an answer, in memory or in its output file: far
  // above any answer the game reads, far below what a hostile server can send.
  static constexpr size_t kDefaultMaxAnswerBytes = size_t{1} << 20;

  TSimpleHttp();
  virtual ~TSimpleHttp();
  TSimpleHttp(const TSimpleHttp&) = delete;
  TSimpleHttp& operator=(const TSimpleHttp&) = delete;

  // Starts a new request description and abandons any previous request. An
  // empty outputFile keeps the answer in memory; otherwise it is a virtual
  // file name that receives the answer only once it arrived whole.
  void Begin(const TString& url, bool isPost, const TString& outputFile);
  // A form field: "name=" + UrlEscape(value), joined by "&" in the body of a
  // POST, or appended to the URL of a GET after "?" (first) or "&". The name
  // is taken as it is.
  void AddField(const TString& name, const TString& value);
  // Abandons any previous request and starts this one.
  void Send(int flags);
  // The request's status; kFailed when nothing was sent.
  int GetStatus() const;

  // Time-outs of the requests sent from now on, in milliseconds.
  void SetTimeouts(int connectMs, int totalMs);
  // The longest answer the requests sent from now on accept: one byte more
  // ends the transfer and fails the request.
  void SetMaxAnswerBytes(size_t bytes) { maxAnswerBytes_ = bytes; }

  const TString& GetUrl() const { return url_; }
  const TString& GetBody() const { return body_; }
  // Once the status is no longer kRunning: the HTTP status code of the answer
  // (0 when none arrived) and, without an output file, the answer's text.
  int GetResponseCode() const;
  TString GetResponse() const;

 private:
  struct TRequest;

  void Abandon();

  TString url_;
  TString outputFile_;
  TString body_;
  bool firstField_ = true;
  bool isPost_ = false;
  int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
  int totalTimeoutMs_ = kDefaultTotalTimeoutMs;
  size_t maxAnswerBytes_ = kDefaultMaxAnswerBytes;
  std::shared_ptr<TRequest> request_;
};

}  // namespace TS50
