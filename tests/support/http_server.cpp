/*
 * Accepts connections on one thread and answers each on a thread of its own, one request per
 * connection. The constructor learns the port before it starts the accept thread, so url() holds
 * from then on. The polls and pauses check stopping_ in short steps, so they end soon after the
 * destructor sets it. The mutex guards the two request lists, which tests read while clients are
 * being answered.
 */
#include "support/http_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace ambrel::test {

int UnusedLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `address` is still zero, which asks the system to pick a free one; getsockname
  // then tells which.
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

HttpServer::HttpServer(std::function<HttpReply(const std::string&)> handler) : handler_(std::move(handler)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the listener at once.
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  // The accept thread is joined first: it alone adds to clients_, so the list can't grow during
  // the loop below.
  thread_.join();
  for (auto& t : clients_) t.join();
  close(listener_);
}

std::vector<std::string> HttpServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> HttpServer::requestHeaders() {
  std::lock_guard lock(mutex_);
  return requestHeaders_;
}

void HttpServer::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long a stop goes unnoticed when no client connects.
    if (poll(&p, 1, 50) <= 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) clients_.emplace_back([this, client] { answer(client); });
  }
}

void HttpServer::answer(int client) {
  std::string request;
  char buf[4096];
  // The headers may come in several reads, so they are gathered until the blank line that ends
  // them. A body is not waited for.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{client, POLLIN, 0};
    if (stopping_ || poll(&p, 1, 50) < 0) break;
    if (!(p.revents & POLLIN)) continue;
    const ssize_t n = read(client, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  const auto space = request.find(' ');
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 are taken:
  // "/a?b=1".
  const std::string target = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(target);
    const std::size_t lineEnd = request.find("\r\n");
    const std::size_t headEnd = request.find("\r\n\r\n");
    // A request cut short still adds an empty entry, which keeps both lists in step by index.
    requestHeaders_.push_back(lineEnd == std::string::npos || headEnd == std::string::npos
                                  ? std::string()
                                  : request.substr(lineEnd + 2, headEnd - lineEnd - 2));
  }
  // Called without the lock, so the handler may itself call requests(). Clients connected together
  // can run it at the same time.
  const HttpReply reply = handler_(target);
  auto wait = [&](int ms) {
    // Sleeps in whole 10 ms steps: 25 ms takes three of them, 30 ms or slightly more.
    for (int waited = 0; waited < ms && !stopping_; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  if (reply.neverAnswer) {
    while (!stopping_) wait(50);
    close(client);
    return;
  }
  wait(reply.delayMs);
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                     std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
  if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  auto send = [&](std::string_view bytes) {
    // One call may take only part of the bytes, so the rest is offered again.
    while (!bytes.empty()) {
      // A client that gave up (a page too large) must not end the test program with SIGPIPE.
      const ssize_t n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  if (send(head)) {
    if (reply.trickleMs > 0) {
      for (char c : reply.body) {
        if (stopping_ || !send(std::string_view(&c, 1))) break;
        wait(reply.trickleMs);
      }
    } else {
      send(reply.body);
    }
  }
  close(client);
}

}  // namespace ambrel::test
