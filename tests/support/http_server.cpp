/*
 * Answers HTTP requests on a loopback port with a response the test chooses, and records them for
 * the test to read. The constructor opens the port and starts one thread, which accepts a
 * connection, reads its request, records it and answers before it accepts the next. The test's
 * thread changes the response or the mode and reads the record meanwhile, so these are shared
 * under mutex_. The destructor raises stop_, which the thread's loops look at between waits.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace TS50 {
namespace {

constexpr int kPollMs = 20;
// Only a client that hangs meets it: a request coming slowly on a loaded machine is still read whole.
constexpr int kReadDeadlineMs = 60000;

// The unsigned char matters: tolower is undefined for negative values, which bytes above 127 can
// be as plain char.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string ReasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

TLoopbackHttpServer::TLoopbackHttpServer() {
  // A proxy from the environment must never see the tests' loopback traffic.
  setenv("no_proxy", "127.0.0.1", 1);
  // Clients differ in which spelling they read. Neither is restored when the server ends.
  setenv("NO_PROXY", "127.0.0.1", 1);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname below reads back into `address`.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listenFd_, 8) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started last, because Serve uses listenFd_. After a failure above there is no thread, and the
  // destructor has nothing to join.
  thread_ = std::thread([this] { Serve(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
  stop_ = true;
  // The join comes before the closes, since the thread still uses listenFd_ and adds to heldFds_
  // until it ends.
  if (thread_.joinable()) thread_.join();
  for (int fd : heldFds_) close(fd);
  if (listenFd_ >= 0) close(listenFd_);
}

std::string TLoopbackHttpServer::Host() const { return "127.0.0.1:" + std::to_string(port_); }

// Both change under one lock, so no answer mixes an old status with a new body. A request still
// being read gets the new response.
void TLoopbackHttpServer::SetResponse(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  body_ = body;
}

// Goes before the endless mode when both are set. Turning it off does not answer the connections
// already held.
void TLoopbackHttpServer::SetStalled(bool stalled) {
  std::lock_guard<std::mutex> lock(mutex_);
  stalled_ = stalled;
}

void TLoopbackHttpServer::SetEndlessBody(bool endless) {
  std::lock_guard<std::mutex> lock(mutex_);
  endless_ = endless;
}

std::vector<TRecordedHttpRequest> TLoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TLoopbackHttpServer::Serve() {
  while (!stop_) {
    pollfd waiting{listenFd_, POLLIN, 0};
    if (poll(&waiting, 1, kPollMs) <= 0) continue;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) HandleConnection(fd);
  }
}

void TLoopbackHttpServer::HandleConnection(int fd) {
  // Reads until the headers and the announced body are in, within the deadline.
  std::string received;
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadDeadlineMs);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 60 and a length of 5, the request is
    // whole at 69 bytes. Without a Content-Length it is whole at the blank line.
    if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + contentLength) break;
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, kPollMs) <= 0) continue;
    char buffer[8192];
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count <= 0) break;
    received.append(buffer, static_cast<size_t>(count));
    // Searches all that has come, not just the new bytes, as the blank line may be split between
    // two reads.
    if (headerEnd == std::string::npos && (headerEnd = received.find("\r\n\r\n")) != std::string::npos) {
      const std::string lowered = Lowered(received.substr(0, headerEnd));
      // The leading line break keeps a name that merely ends in content-length from matching; 17
      // below is the length of this text.
      const size_t at = lowered.find("\r\ncontent-length:");
      if (at != std::string::npos) contentLength = std::strtoul(lowered.c_str() + at + 17, nullptr, 10);
    }
  }

  TRecordedHttpRequest request;
  if (headerEnd != std::string::npos) {
    const std::string head = received.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // For "POST /a?b=1 HTTP/1.1" the spaces are at 4 and 11, so the target is the 6 characters
    // from 5.
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.find(' ', space1 + 1);
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // `head` stops before the blank line, so its last header has no line break after it: lineEnd
    // becomes npos there, and the loop ends once that line is handled.
    while (lineEnd != std::string::npos) {
      const size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const size_t valueStart = line.find_first_not_of(' ', colon + 1);
      request.headers[Lowered(line.substr(0, colon))] =
          valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    }
    request.body = received.substr(headerEnd + 4);
  }

  // Locked only after the reading, so a slow client does not hold up the test. Recording before
  // answering means a client that has its response finds its request in Requests(). A request
  // whose headers never ended is recorded with empty fields.
  std::unique_lock<std::mutex> lock(mutex_);
  requests_.push_back(request);
  if (stalled_) {
    heldFds_.push_back(fd);  // answered by nobody; closed when the server ends
    return;
  }
  if (endless_) {
    lock.unlock();  // the test reads the requests while the body streams
    StreamEndlessBody(fd);
    close(fd);
    return;
  }
  const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " " + ReasonFor(status_) +
                             "\r\nContent-Length: " + std::to_string(body_.size()) +
                             "\r\nConnection: close\r\n\r\n" + body_;
  size_t sent = 0;
  while (sent < answer.size()) {
    // send may take only part of the answer. MSG_NOSIGNAL turns a client that hung up into an
    // error here instead of a SIGPIPE that would end the test process.
    const ssize_t count = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
  close(fd);
}

// No length announced: the body ends only when the client hangs up, the
// server stops, or a send cannot go out within the read deadline.
void TLoopbackHttpServer::StreamEndlessBody(int fd) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  if (send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return;
  const std::string block(64 * 1024, 'x');
  while (!stop_) {
    pollfd writable{fd, POLLOUT, 0};
    if (poll(&writable, 1, kReadDeadlineMs) <= 0 || (writable.revents & (POLLERR | POLLHUP)) != 0) return;
    // MSG_DONTWAIT keeps a block larger than the free buffer space from blocking the thread;
    // EAGAIN goes back to poll. A partial send needs no bookkeeping, since every byte is the same.
    if (send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
  }
}

}  // namespace TS50
