#include "server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <iostream>

namespace lb {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, const Router& router)
        : m_stream(std::move(socket)), m_router(router)
    {
        beast::error_code ec;
        auto ep = m_stream.socket().remote_endpoint(ec);
        if (!ec)
            m_remote = ep.address().to_string();
    }

    void start()
    {
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    void read()
    {
        m_parser.emplace();
        m_parser->body_limit(Server::kMaxBodyBytes);
        m_parser->header_limit(64 * 1024);
        m_stream.expires_after(std::chrono::seconds(120));
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec)
    {
        if (ec == http::error::body_limit) {
            Response r = Response::json(413, {{"code", "PGRST413"},
                                              {"message", "Payload Too Large"},
                                              {"details", "The request body is larger than 10 MB."},
                                              {"hint", nullptr}});
            write(std::move(r), false, false);
            return;
        }
        if (ec) {
            beast::error_code ignored;
            m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        HttpRequest req = m_parser->release();
        if (beast::websocket::is_upgrade(req)) {
            std::string_view target(req.target().data(), req.target().size());
            std::string_view path = target.substr(0, target.find('?'));
            if (const UpgradeHandler* h = m_router.findUpgrade(path)) {
                m_stream.expires_never();
                (*h)(m_stream.release_socket(), std::move(req), std::move(m_buffer));
                return;
            }
        }
        // Handlers run right here on the session's strand: the I/O threads are many and may
        // block on the database; a hand-off to another pool would only add two wake-ups.
        Response r = m_router.dispatch(req, m_remote);
        write(std::move(r), req.keep_alive(), req.method() == http::verb::head);
    }

    void write(Response r, bool keepAlive, bool head)
    {
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(11);
        res->result(r.status);
        for (auto& [k, v] : r.headers)
            res->insert(k, v);
        res->keep_alive(keepAlive);
        if (head) {
            res->content_length(r.body.size());
        } else {
            res->body() = std::move(r.body);
            res->prepare_payload();
        }
        if (head) {
            auto sr = std::make_shared<http::response_serializer<http::string_body>>(*res);
            http::async_write_header(m_stream, *sr,
                                     [self = shared_from_this(), res, sr, keepAlive](beast::error_code ec, std::size_t) {
                                         self->afterWrite(ec, keepAlive);
                                     });
            return;
        }
        http::async_write(m_stream, *res, [self = shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
            self->afterWrite(ec, keepAlive);
        });
    }

    void afterWrite(beast::error_code ec, bool keepAlive)
    {
        if (ec || !keepAlive) {
            beast::error_code ignored;
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        read();
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    const Router& m_router;
    std::string m_remote;
};

} // namespace

struct Server::Impl {
    const Router& router;
    asio::io_context ioc;
    tcp::acceptor acceptor;
    int ioThreads;
    std::vector<std::thread> threads;

    Impl(const Router& r, int io)
        : router(r), ioc(io), acceptor(ioc), ioThreads(io)
    {
    }

    void accept()
    {
        acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<HttpSession>(std::move(socket), router)->start();
            }
            if (acceptor.is_open())
                accept();
        });
    }
};

Server::Server(const Router& router, std::string host, int port, int threads)
    : m_impl(std::make_unique<Impl>(router, threads))
{
    tcp::endpoint ep(asio::ip::make_address(host), static_cast<unsigned short>(port));
    m_impl->acceptor.open(ep.protocol());
    m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    m_impl->acceptor.bind(ep);
    m_impl->acceptor.listen(asio::socket_base::max_listen_connections);
    m_port = m_impl->acceptor.local_endpoint().port();
}

Server::~Server()
{
    stop();
    for (auto& t : m_impl->threads)
        if (t.joinable())
            t.join();
}

void Server::run()
{
    asio::signal_set signals(m_impl->ioc, SIGINT, SIGTERM);
    signals.async_wait([this](const beast::error_code&, int) { stop(); });
    m_impl->accept();
    for (int i = 1; i < m_impl->ioThreads; ++i)
        m_impl->threads.emplace_back([this] { m_impl->ioc.run(); });
    m_impl->ioc.run();
}

void Server::stop()
{
    asio::post(m_impl->ioc, [this] {
        beast::error_code ec;
        m_impl->acceptor.close(ec);
        m_impl->ioc.stop();
    });
}

} // namespace lb
