#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TS50 {

// One request as the loopback server received it. Header names are lower-case.
struct TRecordedHttpRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;
  std::string body;
};

// A tiny HTTP/1.1 server for tests of the HTTP client: it listens on
// 127.0.0.1 at an ephemeral port, serves one connection at a time, records
// each request and answers it with the configured status and body, or, when
// stalled, holds the connection without answering, or, with an endless body,
// streams bytes until the client hangs up. It never contacts another
// host, bounds every wait on a client, and serves until it is destroyed
// (however long the test's own work between requests takes).
class TLoopbackHttpServer {
 public:
  TLoopbackHttpServer();
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  // "127.0.0.1:<port>", the host part of a URL.
  std::string Host() const;
  void SetResponse(int status, const std::string& body);
  void SetStalled(bool stalled);
  void SetEndlessBody(bool endless);
  std::vector<TRecordedHttpRequest> Requests() const;

 private:
  void Serve();
  void HandleConnection(int fd);
  void StreamEndlessBody(int fd);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  bool stalled_ = false;
  bool endless_ = false;
  std::vector<TRecordedHttpRequest> requests_;
  std::vector<int> heldFds_;
  std::thread thread_;
};

}  // namespace TS50
