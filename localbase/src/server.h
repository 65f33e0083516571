#pragma once
// The listening socket and the HTTP/1.1 connections. Reads and writes are asynchronous,
// each with a deadline, so an idle or trickling client holds no thread. Connections are
// dealt out over lanes, one thread each, which run their reads, writes and handlers (which
// block on libpq); a lane stuck in slow handlers is lent a spare thread, and accepting has
// a thread of its own.
#include "router.h"

#include <chrono>
#include <memory>
#include <string>

namespace lb {

struct ServerLimits {
  int threads = 64;  // lanes: reads, writes, WebSocket I/O and handlers; requests handled at once
  int maxConnections = 4096;
  std::chrono::seconds headerTimeout{10};  // a new connection's first request header
  std::chrono::seconds bodyTimeout{60};    // the body after its header
  std::chrono::seconds idleTimeout{30};    // keep-alive wait for the next request
  std::chrono::seconds writeTimeout{60};   // the answer going out
};

class Server {
 public:
  Server(const Router& router, std::string host, int port, ServerLimits limits);
  ~Server();
  int port() const { return m_port; }
  void run();  // blocks until stop()
  void stop();

  static constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;
  static constexpr std::size_t kMaxTargetBytes = 16 * 1024;  // longer: 414
  static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;  // request line and fields; more: 431

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_port = 0;
};

}  // namespace lb
