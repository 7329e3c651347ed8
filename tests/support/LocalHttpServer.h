#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pc::test {

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests of web
// requests and the promotion feed: each path answers as a test tells it to (a fixed body, a status,
// a redirect, or a handler that writes whatever it likes, slowly or cut short).
// One thread accepts, one thread serves each connection; every answer closes its
// connection. Destroying the server stops the handlers and joins every thread.
class LocalHttpServer {
 public:
  // Writes the answer on `socket`; `stopping` turns true when the server shuts down.
  using Handler = std::function<void(int socket, const std::atomic<bool>& stopping)>;

  LocalHttpServer() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mListen < 0) throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListen, 64) != 0)
      throw std::runtime_error("bind or listen failed");
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mAcceptThread = std::thread([this] { AcceptLoop(); });
  }

  ~LocalHttpServer() {
    mStopping = true;
    mAcceptThread.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      connections.swap(mConnections);
    }
    for (std::thread& t : connections) t.join();
    ::close(mListen);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return mPort; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mPort) + path;
  }

  void Route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRoutes[path] = std::move(handler);
  }
  void Serve(const std::string& path, int status, const std::string& contentType, const std::string& body) {
    Route(path, [=](int socket, const std::atomic<bool>&) {
      SendAll(socket, Head(status, contentType, body.size()) + body);
    });
  }
  void Redirect(const std::string& path, const std::string& location) {
    Route(path, [=](int socket, const std::atomic<bool>&) {
      SendAll(socket, "HTTP/1.1 302 Found\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
  }

  // A body of `length` declared bytes, sent one byte every `interval`.
  static Handler Trickle(size_t length, std::chrono::milliseconds interval) {
    return [=](int socket, const std::atomic<bool>& stopping) {
      if (!SendAll(socket, Head(200, "text/plain", length))) return;
      for (size_t i = 0; i < length && !stopping; ++i) {
        std::this_thread::sleep_for(interval);
        if (!SendAll(socket, "x")) return;
      }
    };
  }

  // `total` bytes in blocks, with or without a declared length; ends when the client hangs up.
  static Handler Flood(size_t total, bool declareLength) {
    return [=](int socket, const std::atomic<bool>& stopping) {
      std::string head = declareLength ? Head(200, "application/octet-stream", total)
                                       : "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                         "Connection: close\r\n\r\n";
      if (!SendAll(socket, head)) return;
      const std::string block(64 * 1024, 'z');
      for (size_t sent = 0; sent < total && !stopping; sent += block.size())
        if (!SendAll(socket, block)) return;
    };
  }

  // How many requests asked for `path`.
  int Hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mHits.find(path);
    return it == mHits.end() ? 0 : it->second;
  }

  static std::string Head(int status, const std::string& contentType, size_t contentLength) {
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(contentLength) + "\r\nConnection: close\r\n\r\n";
  }
  // False once the client has gone.
  static bool SendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  static const char* Reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 404:
        return "Not Found";
      case 500:
        return "Internal Server Error";
      default:
        return "Status";
    }
  }

  void AcceptLoop() {
    while (!mStopping) {
      pollfd wait{mListen, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      int socket = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket < 0) continue;
      std::lock_guard<std::mutex> lock(mMutex);
      mConnections.emplace_back([this, socket] { ServeConnection(socket); });
    }
  }

  void ServeConnection(int socket) {
    timeval limit{2, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    if (size_t space = request.find(' '); space != std::string::npos) {
      size_t end = request.find(' ', space + 1);
      if (end != std::string::npos) path = request.substr(space + 1, end - space - 1);
    }
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      ++mHits[path];
      // Hits count the whole target; a route without a query also answers it with one.
      if (auto it = mRoutes.find(path); it != mRoutes.end())
        handler = it->second;
      else if (auto bare = mRoutes.find(path.substr(0, path.find('?'))); bare != mRoutes.end())
        handler = bare->second;
    }
    if (handler)
      handler(socket, mStopping);
    else
      SendAll(socket, Head(404, "text/plain", 9) + "not found");
    ::shutdown(socket, SHUT_WR);
    ::close(socket);
  }

  int mListen = -1;
  int mPort = 0;
  std::atomic<bool> mStopping{false};
  mutable std::mutex mMutex;
  std::map<std::string, Handler> mRoutes;
  std::map<std::string, int> mHits;
  std::vector<std::thread> mConnections;
  std::thread mAcceptThread;
};

}  // namespace pc::test
