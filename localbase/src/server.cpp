#include "server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <atomic>
#include <iostream>
#include <system_error>

namespace lb {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// One thread per HTTP connection, reading and answering with blocking calls: a request
// costs no hand-over between threads (the kernel wakes this thread when bytes arrive), and
// handlers may block on the database without holding up anybody else.
void serveConnection(tcp::socket socket, const Router& router, std::atomic<int>& open) {
  struct Count {
    std::atomic<int>& n;
    ~Count() { --n; }
  } count{open};
  beast::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  const std::string remote = ec ? std::string() : ep.address().to_string();
  beast::flat_buffer buffer;
  // Room for large bodies up front: a flat_buffer that starts small reads an upload in
  // thousands of tiny reads.
  buffer.reserve(64 * 1024);
  auto send = [&](Response r, bool keepAlive, bool head) {
    http::response<http::string_body> res;
    res.version(11);
    res.result(r.status);
    for (auto& [k, v] : r.headers) res.insert(k, v);
    res.keep_alive(keepAlive);
    beast::error_code wec;
    if (head) {
      res.content_length(r.body.size());
      http::response_serializer<http::string_body> sr(res);
      http::write_header(socket, sr, wec);
    } else {
      res.body() = std::move(r.body);
      res.prepare_payload();
      http::write(socket, res, wec);
    }
    return !wec;
  };
  while (true) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(Server::kMaxBodyBytes);
    parser.header_limit(64 * 1024);
    http::read_header(socket, buffer, parser, ec);
    if (!ec && !parser.is_done()) {
      // Clients that ask before sending a large body wait for this (curl waits 1 s).
      const auto expect = parser.get()[http::field::expect];
      if (beast::iequals(expect, "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::write(socket, asio::buffer(kContinue.data(), kContinue.size()), ec);
      }
      if (!ec) http::read(socket, buffer, parser, ec);
    }
    if (ec == http::error::body_limit) {
      send(Response::json(413, {{"code", "PGRST413"},
                                {"message", "Payload Too Large"},
                                {"details", "The request body is larger than 10 MB."},
                                {"hint", nullptr}}),
           false, false);
      break;
    }
    if (ec) break;
    HttpRequest req = parser.release();
    if (beast::websocket::is_upgrade(req)) {
      std::string_view target(req.target().data(), req.target().size());
      std::string_view path = target.substr(0, target.find('?'));
      if (const UpgradeHandler* h = router.findUpgrade(path)) {
        (*h)(std::move(socket), std::move(req), std::move(buffer));
        return;
      }
    }
    const bool keepAlive = req.keep_alive();
    const bool head = req.method() == http::verb::head;
    if (!send(router.dispatch(req, remote), keepAlive, head) || !keepAlive) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

}  // namespace

struct Server::Impl {
  const Router& router;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  int ioThreads;
  std::vector<std::thread> threads;

  Impl(const Router& r, int io) : router(r), ioc(io), acceptor(ioc), ioThreads(io) {}

  std::atomic<int> open{0};
  static constexpr int kMaxConnections = 1024;

  void accept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (!ec && open < kMaxConnections) {
        socket.set_option(tcp::no_delay(true), ec);
        ++open;
        try {
          std::thread(serveConnection, std::move(socket), std::cref(router), std::ref(open)).detach();
        } catch (const std::system_error&) {
          --open;  // no thread to spare: the socket closes
        }
      }
      if (acceptor.is_open()) accept();
    });
  }
};

Server::Server(const Router& router, std::string host, int port, int threads)
    : m_impl(std::make_unique<Impl>(router, threads)) {
  tcp::endpoint ep(asio::ip::make_address(host), static_cast<unsigned short>(port));
  m_impl->acceptor.open(ep.protocol());
  m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
  m_impl->acceptor.bind(ep);
  m_impl->acceptor.listen(asio::socket_base::max_listen_connections);
  m_port = m_impl->acceptor.local_endpoint().port();
}

Server::~Server() {
  stop();
  for (auto& t : m_impl->threads)
    if (t.joinable()) t.join();
}

void Server::run() {
  asio::signal_set signals(m_impl->ioc, SIGINT, SIGTERM);
  signals.async_wait([this](const beast::error_code&, int) { stop(); });
  m_impl->accept();
  for (int i = 1; i < m_impl->ioThreads; ++i) m_impl->threads.emplace_back([this] { m_impl->ioc.run(); });
  m_impl->ioc.run();
}

void Server::stop() {
  asio::post(m_impl->ioc, [this] {
    beast::error_code ec;
    m_impl->acceptor.close(ec);
    m_impl->ioc.stop();
  });
}

}  // namespace lb
