#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the online catalogues: it answers every
// request with what the test's handler returns, and remembers the requests.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ambrel::test {

struct HttpReply {
  int status = 200;
  std::string body;
  std::string location;      // a redirect's target
  int delayMs = 0;           // before the answer
  bool neverAnswer = false;  // accept and say nothing until the server stops
  int trickleMs = 0;         // the body a byte at a time, this long apart
  std::vector<std::pair<std::string, std::string>> headers;  // more header lines ("Retry-After", "2")
};

// A loopback port nobody listens on (it was free a moment ago).
int UnusedLoopbackPort();

class HttpServer {
 public:
  explicit HttpServer(std::function<HttpReply(const std::string& target)> handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request targets (path and query) so far.
  std::vector<std::string> requests();
  // The header lines of the requests so far, as they came (without the request line).
  std::vector<std::string> requestHeaders();

 private:
  void serve();
  void answer(int client);

  std::function<HttpReply(const std::string&)> handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_, requestHeaders_;
  std::vector<std::thread> clients_;
  std::thread thread_;
};

}  // namespace ambrel::test
