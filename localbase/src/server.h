#pragma once
// The listening socket and the HTTP/1.1 sessions. Reading and writing run on the Asio
// threads; request handlers run on a separate worker pool because they block on libpq.
#include "router.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lb {

class Server {
public:
    Server(const Router& router, std::string host, int port, int ioThreads, int workerThreads);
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

} // namespace lb
