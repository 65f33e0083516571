#include "server.h"

#include "api_error.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/sendfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lb {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// Holds a connection's place in the server's count and in its lane's for as long as it
// lives (an HTTP session, then the WebSocket it may become).
struct Slot {
  std::atomic<int>& n;
  std::atomic<int>& onLane;
  Slot(std::atomic<int>& c, std::atomic<int>& lane) : n(c), onLane(lane) {
    ++n;
    ++onLane;
  }
  Slot(const Slot&) = delete;
  ~Slot() {
    --n;
    --onLane;
  }
};

bool headerValueSafe(std::string_view v);
bool framedByChunked(const HttpRequest& request);

class HttpSession;

// Who holds the open HTTP connections: a signed-in user by the token of the connection's
// last request, anybody else by address. At the cap a new connection takes the place of an
// idle one of the biggest holder, so one client (on loopback every client has the same
// address) cannot keep all the others out.
class Holders {
 public:
  using Entry = std::list<std::weak_ptr<HttpSession>>::iterator;
  Entry add(const std::string& key, std::weak_ptr<HttpSession> s) {
    std::lock_guard lock(m_mutex);
    auto& list = m_byKey[key];
    list.push_front(std::move(s));
    return list.begin();
  }
  void remove(const std::string& key, Entry e) {
    std::lock_guard lock(m_mutex);
    auto it = m_byKey.find(key);
    if (it == m_byKey.end()) return;
    it->second.erase(e);
    if (it->second.empty()) m_byKey.erase(it);
  }
  // Closes an idle connection of the biggest holder that has one; false when none is idle.
  bool evictOne();

 private:
  std::mutex m_mutex;
  std::unordered_map<std::string, std::list<std::weak_ptr<HttpSession>>> m_byKey;
};

// One thread per lane serves the lane's connections and runs their handlers inline: a
// request costs one wake-up, no hand-over to another thread and back. A handler may block
// on the database; when every thread of a lane has been inside a handler for a while with
// none finishing, a spare thread joins the lane until one comes back, so the lane's other
// connections go on being served while a slow statement holds up only its own request.
struct Lane {
  asio::io_context ioc;  // locking on: a spare thread may run it beside the lane's own
  std::atomic<int> running{0};
  std::atomic<int> inHandler{0};
  std::atomic<unsigned> finished{0};  // handlers done: a stream of short ones is progress
  std::atomic<int> connections{0};    // served by this lane, WebSockets included
};

// Handlers running over all lanes. The lane watcher parks while there are none, so an idle
// server does not wake at all; the first handler to start wakes it.
class HandlerCount {
 public:
  void started() {
    ++m_started;
    if (++m_running == 1 && m_parked.load()) {
      std::lock_guard lock(m_mutex);
      m_wake.notify_one();
    }
  }
  void ended() { --m_running; }
  // Until a handler runs or `stopping` is set (and notify() called); true when it waited.
  // Called by one thread once per tick: it parks only after a whole tick in which no
  // handler started, since parking between one request and the next would cost a wake-up
  // per request under steady traffic.
  bool waitForWork(const std::atomic<bool>& stopping) {
    const unsigned started = m_started.load();
    const bool quiet = started == m_seenStarted;
    m_seenStarted = started;
    if (!quiet) return false;
    std::unique_lock lock(m_mutex);
    if (m_running > 0 || stopping) return false;
    m_parked = true;
    m_wake.wait(lock, [&] { return m_running > 0 || stopping; });
    m_parked = false;
    m_seenStarted = m_started.load();
    return true;
  }
  void notify() {
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
  }

 private:
  std::atomic<int> m_running{0};
  std::atomic<unsigned> m_started{0};  // handlers started so far
  unsigned m_seenStarted = 0;          // m_started at the waiter's last look
  std::atomic<bool> m_parked{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
};

struct Shared {
  const Router& router;
  ServerLimits limits;
  std::atomic<int> open{0};
  Holders holders;
  HandlerCount handlers;
  Shared(const Router& r, ServerLimits l) : router(r), limits(l) {}
};

// Time-outs by one deadline per connection and a timer that is only re-armed when it goes
// off: moving the deadline is a store, where a timer per read and write (as tcp_stream's)
// costs a timerfd system call on most requests.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  using TimePoint = std::chrono::steady_clock::time_point;

 public:
  HttpSession(tcp::socket socket, Shared& shared, Lane& lane)
      : m_lane(lane),
        m_stream(std::move(socket)),
        m_timer(m_stream.get_executor()),
        m_shared(shared),
        m_slot(std::make_shared<Slot>(shared.open, lane.connections)) {
    beast::error_code ec;
    auto ep = m_stream.remote_endpoint(ec);
    if (!ec) m_remote = ep.address().to_string();
    // Room for large bodies up front: a flat_buffer that starts small reads an upload in
    // thousands of tiny reads.
    m_buffer.reserve(64 * 1024);
  }

  ~HttpSession() {
    if (m_registered) m_shared.holders.remove(m_holder, m_entry);
  }

  void start() {
    m_holder = "address " + m_remote;
    m_entry = m_shared.holders.add(m_holder, weak_from_this());
    m_registered = true;
    asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->readHeader(); });
  }

  // Takes the connection for eviction when it waits for a request (a first one or the
  // next), so nothing is lost by closing it; one eviction takes it once.
  bool claimIdle() { return m_idle.exchange(false); }

  void closeIfIdle() {
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
      if (self->m_waiting) self->close();
    });
  }

 private:
  void expiresAfter(std::chrono::steady_clock::duration d) {
    m_deadline = std::chrono::steady_clock::now() + d;
    // The timer goes off before the new deadline: it re-arms itself then.
    if (m_timerArmed && m_timer.expiry() <= m_deadline) return;
    armTimer();
  }

  void expiresNever() { m_deadline = TimePoint::max(); }

  void armTimer() {
    m_timerArmed = true;
    m_timer.expires_at(m_deadline);
    m_timer.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (!self || ec == asio::error::operation_aborted) return;
      self->m_timerArmed = false;
      if (self->m_deadline == TimePoint::max()) return;
      if (std::chrono::steady_clock::now() < self->m_deadline) return self->armTimer();
      // Closing cancels the pending read or write, whose handler then ends the connection.
      beast::error_code cec;
      self->m_stream.close(cec);
    });
  }

  void readHeader() {
    m_parser.emplace();
    m_parser->body_limit(Server::kMaxBodyBytes);
    m_parser->header_limit(Server::kMaxHeaderBytes);
    // A fresh connection has until the header time-out to send its request; a kept-alive
    // one may wait idle for the next.
    expiresAfter(m_first ? m_shared.limits.headerTimeout : m_shared.limits.idleTimeout);
    // Bytes of a request already read (pipelined) mean it is not idle. A fresh connection was
    // idle from its accept (see m_idle), and may have been claimed since: that claim stands.
    m_waiting = m_buffer.size() == 0;
    if (!m_first) m_idle = m_waiting;
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    m_waiting = false;
    m_idle = false;
    if (ec == http::error::header_limit) {
      // The parser takes the request line first: no target yet means the line alone ran over.
      const std::size_t target = m_parser->get().target().size();
      if (target == 0 || target > Server::kMaxTargetBytes) return answerAndClose(uriTooLong());
      return answerAndClose(headerTooLarge());
    }
    // A declared Content-Length over the limit is known from the header alone.
    if (ec == http::error::body_limit) return answerAndClose(payloadTooLarge());
    // Framing fields that contradict each other (two Transfer-Encodings, one with a length).
    if (ec == http::error::bad_transfer_encoding || ec == http::error::bad_content_length)
      return answerAndClose(badFraming());
    if (ec) return close();
    if (m_parser->get().target().size() > Server::kMaxTargetBytes) return answerAndClose(uriTooLong());
    // The parser's own limit applies per read; the whole header is held to it here.
    std::size_t headerBytes = m_parser->get().target().size();
    for (const auto& f : m_parser->get()) headerBytes += f.name_string().size() + f.value().size() + 4;
    if (headerBytes > Server::kMaxHeaderBytes) return answerAndClose(headerTooLarge());
    // Without chunked as the last coding the body's end is unknown: reading on would take
    // the body for the next request (a smuggled one).
    if (!framedByChunked(m_parser->get())) return answerAndClose(badFraming());
    if (m_parser->is_done()) return onRequest();
    expiresAfter(m_shared.limits.bodyTimeout);
    // Clients that ask before sending a large body wait for this (curl waits 1 s).
    if (beast::iequals(m_parser->get()[http::field::expect], "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(m_stream, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code wec, std::size_t) {
                          if (wec) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    // A route that takes the body as it arrives (an upload to disk) gets it piece by piece.
    if ((m_sink = m_shared.router.bodySink(m_parser->get()))) {
      m_streamParser.emplace(std::move(*m_parser));
      m_parser.reset();
      m_streamParser->body_limit(Server::kMaxBodyBytes);
      // Not zeroed: every byte is written by a read before it is used.
      if (!m_chunk) m_chunk.reset(new char[kChunkBytes]);
      return readStreamed();
    }
    http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) return self->answerAndClose(payloadTooLarge());
      if (ec) return self->close();
      self->onRequest();
    });
  }

  void readStreamed() {
    auto& body = m_streamParser->get().body();
    body.data = m_chunk.get();
    body.size = kChunkBytes;
    http::async_read_some(m_stream, m_buffer, *m_streamParser,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec == http::error::need_buffer) ec = {};
                            if (ec == http::error::body_limit) return self->answerAndClose(payloadTooLarge());
                            if (ec) return self->close();
                            const std::size_t got = kChunkBytes - self->m_streamParser->get().body().size;
                            if (got) self->m_sink->write(self->m_chunk.get(), got);
                            if (!self->m_streamParser->is_done()) return self->readStreamed();
                            self->m_sink->finish();
                            self->onRequest();
                          });
  }

  static Response payloadTooLarge() {
    return apiErrorResponse(ApiError::PayloadTooLarge, "Payload Too Large", "The request body is larger than 10 MB.");
  }

  static Response headerTooLarge() {
    return apiErrorResponse(ApiError::HeaderTooLarge, "Request Header Fields Too Large",
                            "The request header is larger than 64 KB.");
  }

  static Response badFraming() {
    return Response::json(400, {{"message", "Bad Request"},
                                {"details", "The request's length is unclear: Transfer-Encoding must end with chunked, "
                                            "once, and without Content-Length."}});
  }

  static Response uriTooLong() {
    return apiErrorResponse(ApiError::UriTooLong, "URI Too Long", "The request target is longer than 16 KB.");
  }

  void onRequest() {
    if (m_streamParser) {
      m_request = {};
      m_request.base() = std::move(m_streamParser->release().base());
      m_streamParser.reset();
    } else {
      m_request = m_parser->release();
      m_parser.reset();
    }
    expiresNever();
    if (beast::websocket::is_upgrade(m_request)) {
      std::string_view target(m_request.target().data(), m_request.target().size());
      if (const UpgradeHandler* h = m_shared.router.findUpgrade(target.substr(0, target.find('?')))) {
        // The WebSocket session owns the connection from here, with time-outs of its own,
        // and its place in the connection count: a socket is a connection as long as it lives.
        m_timer.cancel();
        m_shared.holders.remove(m_holder, m_entry);
        m_registered = false;
        (*h)(std::move(m_stream), std::move(m_request), std::move(m_buffer), m_slot, m_remote);
        return;
      }
    }
    // The handler runs on this thread, which may block on the database: the other threads
    // serve the other connections meanwhile.
    std::string client;
    ++m_lane.inHandler;
    m_shared.handlers.started();
    Response r = m_shared.router.dispatch(m_request, m_remote, &client, std::move(m_sink));
    m_shared.handlers.ended();
    --m_lane.inHandler;
    ++m_lane.finished;
    if (!client.empty() && client != m_holder) holdFor(client);
    if (r.notBefore > std::chrono::steady_clock::now()) {
      // A timer of its own: the deadline timer keeps watching the write that follows.
      auto delay = std::make_shared<asio::steady_timer>(m_stream.get_executor(), r.notBefore);
      delay->async_wait([self = shared_from_this(), delay, r = std::move(r)](beast::error_code) mutable {
        self->write(std::move(r), self->m_request.keep_alive());
      });
      return;
    }
    write(std::move(r), m_request.keep_alive());
  }

  void answerAndClose(Response r) { write(std::move(r), false); }

  void holdFor(const std::string& key) {
    m_shared.holders.remove(m_holder, m_entry);
    m_holder = key;
    m_entry = m_shared.holders.add(m_holder, weak_from_this());
  }

  void write(Response r, bool keepAlive) {
    const bool head = m_request.method() == http::verb::head;
    m_response.emplace();
    m_response->version(11);
    m_response->result(r.status);
    // Last line against header injection: a value with a control character is dropped.
    for (auto& [k, v] : r.headers)
      if (headerValueSafe(v)) m_response->insert(k, v);
    m_response->keep_alive(keepAlive);
    expiresAfter(m_shared.limits.writeTimeout);
    auto done = [self = shared_from_this(), keepAlive, unread = m_parser.has_value() || m_streamParser.has_value()](
                    beast::error_code ec, std::size_t) {
      self->m_serializer.reset();
      self->m_response.reset();
      if (!ec && unread) return self->lingerAndClose();
      if (ec || !keepAlive) return self->close();
      self->m_first = false;
      self->m_request = {};
      self->readHeader();
    };
    if (head || r.file) {
      m_response->content_length(r.file ? r.file->length : r.body.size());
      m_serializer.emplace(*m_response);
      if (head || r.file->length == 0) return http::async_write_header(m_stream, *m_serializer, std::move(done));
      // A file body follows its header in pieces, straight from the file to the socket.
      m_file = std::move(r.file);
      m_fileSent = 0;
      m_afterFile = std::move(done);
      http::async_write_header(m_stream, *m_serializer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return self->fileSent(ec);
        beast::error_code nec;
        self->m_stream.native_non_blocking(true, nec);
        if (nec) return self->fileSent(nec);
        self->sendFile();
      });
    } else {
      m_response->body() = std::move(r.body);
      m_response->prepare_payload();
      http::async_write(m_stream, *m_response, std::move(done));
    }
  }

  // Sends what the socket takes of the file body, then waits until it takes more; a file
  // that ends early (cut meanwhile) leaves the answer short, so the connection closes.
  void sendFile() {
    while (m_fileSent < m_file->length) {
      off_t at = static_cast<off_t>(m_file->offset + m_fileSent);
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_file->length - m_fileSent, 1 << 20));
      const ssize_t n = ::sendfile(m_stream.native_handle(), m_file->fd, &at, want);
      if (n > 0) {
        m_fileSent += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        expiresAfter(m_shared.limits.writeTimeout);
        m_stream.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
          if (ec) return self->fileSent(ec);
          self->sendFile();
        });
        return;
      }
      return fileSent(asio::error::broken_pipe);
    }
    fileSent({});
  }

  void fileSent(beast::error_code ec) {
    m_file.reset();
    auto done = std::move(m_afterFile);
    m_afterFile = nullptr;
    done(ec, 0);
  }

  void close() {
    beast::error_code ec;
    m_stream.shutdown(tcp::socket::shutdown_send, ec);
    m_stream.close(ec);
    m_timer.cancel();
  }

  // After an answer to a request that is not read whole (431, 413): closing at once would
  // reset the connection and could destroy the answer before the client reads it. Send
  // the end, then drain what the client still sends, for a short while.
  void lingerAndClose() {
    beast::error_code ec;
    m_stream.shutdown(tcp::socket::shutdown_send, ec);
    expiresAfter(std::chrono::seconds(2));
    m_stream.async_read_some(asio::buffer(m_drain), [self = shared_from_this()](beast::error_code rec, std::size_t) {
      if (rec) return self->close();
      self->lingerAndClose();
    });
  }

  Lane& m_lane;
  tcp::socket m_stream;
  asio::steady_timer m_timer;
  TimePoint m_deadline = TimePoint::max();
  bool m_timerArmed = false;
  Shared& m_shared;
  std::shared_ptr<Slot> m_slot;
  std::string m_remote;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  // A streamed body: its parser, the route's sink and the buffer each piece is read into.
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  std::optional<http::request_parser<http::buffer_body>> m_streamParser;
  std::shared_ptr<BodySink> m_sink;
  std::unique_ptr<char[]> m_chunk;
  HttpRequest m_request;
  std::optional<http::response<http::string_body>> m_response;
  std::optional<http::response_serializer<http::string_body>> m_serializer;
  // A file body being sent, how much of it went, and what runs when it is all out.
  std::shared_ptr<FileBody> m_file;
  std::uint64_t m_fileSent = 0;
  std::function<void(beast::error_code, std::size_t)> m_afterFile;
  bool m_first = true;
  char m_drain[4096];
  // Waiting and not yet claimed (read by the acceptor). A fresh connection is idle from its
  // accept, before its thread first reads: under load the next accept may come first.
  std::atomic<bool> m_idle{true};
  bool m_waiting = false;            // waiting for a request header (this connection's thread)
  std::string m_holder;
  Holders::Entry m_entry;
  bool m_registered = false;
};

bool Holders::evictOne() {
  // Every session locked here is let go only after the mutex: the reference taken may be the
  // last one (its lane dropping it meanwhile), and a session's destructor takes the mutex to
  // leave its list, which under the lock would deadlock the acceptor and then every lane.
  std::vector<std::shared_ptr<HttpSession>> looked;
  std::shared_ptr<HttpSession> chosen;
  {
    std::lock_guard lock(m_mutex);
    std::vector<const std::list<std::weak_ptr<HttpSession>>*> lists;
    for (const auto& [key, list] : m_byKey) lists.push_back(&list);
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() > b->size(); });
    for (const auto* list : lists) {
      // The oldest connection first: the list grows at its front.
      for (auto it = list->rbegin(); it != list->rend(); ++it) {
        std::shared_ptr<HttpSession> s = it->lock();
        if (!s) continue;
        const bool idle = s->claimIdle();
        looked.push_back(std::move(s));
        if (idle) {
          chosen = looked.back();
          break;
        }
      }
      if (chosen) break;
    }
  }
  if (!chosen) return false;
  chosen->closeIfIdle();
  return true;
}

// True when the request has no Transfer-Encoding, or its codings (over every field) end
// with chunked.
bool framedByChunked(const HttpRequest& request) {
  auto range = request.equal_range(http::field::transfer_encoding);
  if (range.first == range.second) return true;
  std::string_view last;
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view v(it->value().data(), it->value().size());
    while (!v.empty()) {
      const std::size_t comma = v.find(',');
      std::string_view coding = v.substr(0, comma);
      coding = coding.substr(0, coding.find(';'));  // parameters
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (!coding.empty()) last = coding;
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  return beast::iequals(beast::string_view(last.data(), last.size()), "chunked");
}

bool headerValueSafe(std::string_view v) {
  for (unsigned char ch : v)
    if ((ch < 0x20 && ch != '\t') || ch == 0x7f) return false;
  return true;
}

// Over the connection limit: a plain 503 rather than a silent close.
void refuseBusy(tcp::socket socket) {
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  static const std::string kBusy = [] {
    const std::string body = apiErrorBody(ApiError::TooManyConnections, "Too many connections",
                                          "The server is at its connection limit; try again shortly.")
                                 .dump();
    return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\nRetry-After: 1\r\n"
           "Connection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  stream->expires_after(std::chrono::seconds(5));
  asio::async_write(*stream, asio::buffer(kBusy), [stream](beast::error_code, std::size_t) {
    beast::error_code ec;
    stream->socket().shutdown(tcp::socket::shutdown_send, ec);
    stream->close();
  });
}

}  // namespace

struct Server::Impl {
  std::vector<std::unique_ptr<Lane>> lanes;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // Accepting has a thread of its own: a new connection never waits behind a handler that
  // blocks on the database, nor for a spare to reach a stuck lane.
  asio::io_context acceptContext{1};
  tcp::acceptor acceptor;
  Shared shared;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::mutex spareMutex;
  std::condition_variable spareWake;
  std::deque<Lane*> needHelp;
  int busySpares = 0;                     // woken and not yet parked again
  std::vector<std::thread> spareThreads;  // joined after the watcher, which starts them
  std::size_t next = 0;
  static constexpr std::chrono::milliseconds kWatchTick{5};
  static constexpr std::chrono::milliseconds kStall{50};

  static std::vector<std::unique_ptr<Lane>> makeLanes(int n) {
    std::vector<std::unique_ptr<Lane>> out;
    for (int i = 0; i < std::max(1, n); ++i) out.push_back(std::make_unique<Lane>());
    return out;
  }

  Impl(const Router& r, ServerLimits limits)
      : lanes(makeLanes(limits.threads)), acceptor(acceptContext), shared(r, limits) {
    for (auto& l : lanes) guards.push_back(asio::make_work_guard(l->ioc));
  }

  void accept() {
    Lane& lane = *lanes[next++ % lanes.size()];
    // A strand per connection: its steps stay one at a time when a spare thread joins the lane.
    acceptor.async_accept(asio::make_strand(lane.ioc), [this, &lane](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        // Accepts come one at a time, so the count cannot pass the limit between test and use
        // (but for connections an eviction is still closing).
        if (shared.open >= shared.limits.maxConnections && !shared.holders.evictOne()) refuseBusy(std::move(socket));
        else std::make_shared<HttpSession>(std::move(socket), shared, lane)->start();
      } else if (ec == asio::error::no_descriptors) {
        // Out of file descriptors: pause instead of spinning on the failing accept.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (acceptor.is_open()) accept();
    });
  }

  static void runLane(Lane& lane) {
    ++lane.running;
    lane.ioc.run();
    --lane.running;
  }

  // Runs `lane` beside its blocked threads until one of them is free again.
  void helpLane(Lane& lane) {
    ++lane.running;
    while (!stopping && !lane.ioc.stopped()) {
      lane.ioc.run_one_for(std::chrono::milliseconds(10));
      if (lane.running - lane.inHandler >= 2) break;  // another thread of the lane is free
    }
    --lane.running;
  }

  // A spare thread waits parked until a lane needs it, helps, and parks again: starting
  // and ending a thread each time would cost more than the help is worth under load.
  void spareLoop() {
    std::unique_lock lock(spareMutex);
    for (;;) {
      spareWake.wait(lock, [this] { return stopping || !needHelp.empty(); });
      if (stopping) return;
      Lane* lane = needHelp.front();
      needHelp.pop_front();
      lock.unlock();
      helpLane(*lane);
      lock.lock();
      --busySpares;
    }
  }

  // From the watcher: a parked spare is woken, else one more is started (as many spares
  // at once as the server has threads).
  void sendSpare(Lane& lane) {
    std::unique_lock lock(spareMutex);
    if (stopping || busySpares >= shared.limits.threads) return;
    ++busySpares;
    needHelp.push_back(&lane);
    if (static_cast<int>(spareThreads.size()) < busySpares) spareThreads.emplace_back([this] { spareLoop(); });
    lock.unlock();
    spareWake.notify_one();
  }

  // Every few milliseconds while handlers run: a lane whose threads have all sat in handlers
  // for a while with none finishing, while other connections of the lane wait, gets a spare
  // thread. "A while" is well above a normal request's time: a lane whose thread is simply
  // waiting on a database round trip gains nothing from a second thread, and sharing the
  // lane with one costs every request on it. With no handler running it sleeps until one starts.
  void watchLanes() {
    using Clock = std::chrono::steady_clock;
    std::vector<unsigned> seen(lanes.size());
    std::vector<Clock::time_point> progress(lanes.size(), Clock::now());
    while (!stopping) {
      // After a pause every lane starts its stall time afresh.
      if (shared.handlers.waitForWork(stopping)) std::fill(progress.begin(), progress.end(), Clock::now());
      std::this_thread::sleep_for(kWatchTick);
      const auto now = Clock::now();
      for (std::size_t i = 0; i < lanes.size(); ++i) {
        Lane& lane = *lanes[i];
        const unsigned finished = lane.finished;
        // Only a lane with connections besides those its handlers hold has anybody waiting.
        const bool busy = lane.running > 0 && lane.inHandler >= lane.running && lane.connections > lane.inHandler;
        if (!busy || finished != seen[i]) {
          seen[i] = finished;
          progress[i] = now;
          continue;
        }
        if (now - progress[i] < kStall) continue;
        progress[i] = now;  // the spare gets a full stall time to take over before another
        sendSpare(lane);
      }
    }
  }

  void stopSpares() {
    {
      std::lock_guard lock(spareMutex);
      stopping = true;
    }
    spareWake.notify_all();
    shared.handlers.notify();
  }
};

Server::Server(const Router& router, std::string host, int port, ServerLimits limits)
    : m_impl(std::make_unique<Impl>(router, limits)) {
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
  // The watcher has ended, so no spare starts any more.
  for (auto& t : m_impl->spareThreads) t.join();
}

void Server::run() {
  asio::signal_set signals(m_impl->acceptContext, SIGINT, SIGTERM);
  signals.async_wait([this](const beast::error_code&, int) { stop(); });
  m_impl->accept();
  for (auto& lane : m_impl->lanes) m_impl->threads.emplace_back([l = lane.get()] { Impl::runLane(*l); });
  m_impl->threads.emplace_back([this] { m_impl->watchLanes(); });
  m_impl->acceptContext.run();
}

void Server::stop() {
  // Set here too: the watcher and the spares must end even when the lanes have stopped already.
  m_impl->stopSpares();
  asio::post(m_impl->acceptContext, [this] {
    beast::error_code ec;
    m_impl->acceptor.close(ec);
    for (auto& l : m_impl->lanes) l->ioc.stop();
    m_impl->acceptContext.stop();
  });
}

}  // namespace lb
