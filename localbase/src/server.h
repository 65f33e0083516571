#pragma once
// The listening socket and the HTTP/1.1 connections. Each connection is served by its own
// thread with blocking reads and writes (handlers block on libpq anyway); the Asio threads
// accept connections and run the asynchronous work of upgraded WebSocket connections.
#include "router.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lb {

class Server {
 public:
  Server(const Router& router, std::string host, int port, int threads);
  ~Server();
  int port() const { return m_port; }
  void run();  // blocks until stop()
  void stop();

  static constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_port = 0;
};

}  // namespace lb
