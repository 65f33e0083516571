/*
 * Serves channel subscriptions over WebSocket. The upgrade handler checks the API key, the
 * protocol version and the address's socket count, then hands the socket to a Session, which lives
 * as long as a pending handler holds it. The read loop passes one decoded message at a time to
 * handle, which joins, leaves or re-authorises channels and passes the changes on to the shared
 * Hub. Outgoing frames go through enqueue and a single writer. Bindings are counted per session
 * and per client, so a counted channel has to leave through forget.
 */
#include "realtime_api.h"

#include "feed.h"
#include "hub.h"
#include "json_guard.h"
#include "phoenix.h"
#include "util.h"

#include <malloc.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <iostream>

namespace lb::realtime {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using json = nlohmann::json;
using tcp = asio::ip::tcp;

namespace {

// A socket whose client reads slower than changes arrive is dropped once this much waits
// for it (besides the frame being written), so it never holds the others back or grows
// without bound.
constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;
// What one socket may hold: channels joined at once and postgres_changes bindings per channel.
constexpr std::size_t kMaxChannelsPerSocket = 100;
constexpr std::size_t kMaxBindingsPerChannel = 100;
// Across all channels of one socket: bindings, and values of their `in` filters. Every
// binding is matched against each change of its table; these bound what one socket can
// make every change cost.
constexpr std::size_t kMaxBindingsPerSocket = 200;
constexpr std::size_t kMaxFilterValuesPerSocket = 1000;

// What the sockets of one client hold together: sockets per address, and bindings per
// signed-in user, or per address for channels joined without a user's token (on a server
// reached through loopback every client has the same address).
class AddressUsage {
 public:
  // A true result must be matched by one removeSocket; a false one has counted nothing. The lookup
  // creates a zero entry, so a refusal with a max of 0 erases it again and refused addresses do
  // not pile up. With a max of 2, the third call finds 2 sockets and is refused.
  bool addSocket(const std::string& address, int max) {
    std::lock_guard lock(m_mutex);
    auto& u = m_usage[address];
    if (u.sockets >= max) {
      if (u.sockets == 0 && u.bindings == 0) m_usage.erase(address);
      return false;
    }
    ++u.sockets;
    return true;
  }
  void removeSocket(const std::string& address) {
    std::lock_guard lock(m_mutex);
    auto it = m_usage.find(address);
    if (it == m_usage.end()) return;
    --it->second.sockets;
    if (it->second.sockets <= 0 && it->second.bindings <= 0) m_usage.erase(it);
  }
  // Moves the address's binding count by `delta`; refuses growth past `max`.
  bool adjustBindings(const std::string& address, long delta, long max) {
    std::lock_guard lock(m_mutex);
    auto& u = m_usage[address];
    // Only growth is checked, so callers giving bindings back pass a negative delta and a max of
    // 0. Filling the limit exactly is allowed: 90 held plus 10 with a max of 100 passes, plus 11
    // does not.
    if (delta > 0 && u.bindings + delta > max) return false;
    u.bindings += delta;
    return true;
  }

 private:
  struct Usage {
    int sockets = 0;
    long bindings = 0;
  };
  // Held through the whole of each method, so that checking a limit and counting against it are
  // one step.
  std::mutex m_mutex;
  // Sockets are counted under the bare address, bindings under the prefixed text that usageKeyOf
  // builds.
  std::map<std::string, Usage> m_usage;
};

// Bindings without a filter add nothing; two filters with 3 and 1 values give 4. join adds this
// sum and forget subtracts it again, so the bindings of a counted channel must not change in
// between.
std::size_t filterValues(const Channel& c) {
  std::size_t n = 0;
  for (const auto& b : c.bindings)
    if (b.filter) n += b.filter->values.size();
  return n;
}

// One client's connection. send and expire only post work to the socket's executor; the remaining
// methods use the queue, the channels and the counters without a lock, so they must run in
// handlers of that executor.
class Session : public ChannelSink, public std::enable_shared_from_this<Session> {
 public:
  // The socket is counted in `usage` under `address` already; the session gives it back.
  Session(tcp::socket socket, const Services& services, Hub& hub, AddressUsage& usage, Vsn vsn, std::string apiKey,
          std::shared_ptr<void> hold, std::string address)
      : m_ws(std::move(socket)),
        m_services(services),
        m_hub(hub),
        m_usage(usage),
        m_vsn(vsn),
        m_apiKey(std::move(apiKey)),
        m_hold(std::move(hold)),
        m_address(std::move(address)) {}

  // Runs once no pending handler holds the session. After an earlier shutdown the channel map is
  // already empty, so the bindings are not given back twice; the socket's place in the address
  // count is given back only here.
  ~Session() override {
    m_hub.removeOwner(this);
    releaseChannels();
    m_usage.removeSocket(m_address);
    // A socket that held many bindings leaves large freed blocks: give them back to the
    // system instead of keeping them with the allocator.
    if (m_peakBindings > 20) malloc_trim(0);
  }

  void start(HttpRequest req, beast::flat_buffer buffer) {
    m_buffer = std::move(buffer);
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(30);
    t.idle_timeout = std::chrono::seconds(60);  // clients heartbeat every 25 s
    // Without pings a silent connection hits the idle limit, its read fails and the session shuts
    // down. A client has to miss the heartbeats at 25 s and 50 s before the 60 s are over.
    t.keep_alive_pings = false;
    m_ws.set_option(t);
    // A message above 1 MiB fails the read, which ends the session as well.
    m_ws.read_message_max(1024 * 1024);
    m_ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(beast::http::field::server, "localbase"); }));
    // Shared with the handler so that the request outlives the asynchronous handshake.
    auto request = std::make_shared<HttpRequest>(std::move(req));
    m_ws.async_accept(*request, [self = shared_from_this(), request](beast::error_code ec) {
      if (ec) return;
      self->read();
    });
  }

  Vsn vsn() const override { return m_vsn; }

  // Hands the frame to the socket's executor, where the queue may be touched; the captured pointer
  // keeps the session alive until then.
  void send(std::string frame) override {
    asio::post(m_ws.get_executor(),
               [self = shared_from_this(), f = std::move(frame)]() mutable { self->enqueue(std::move(f)); });
  }

  void expire(const std::string& topic, const json& joinRef) override {
    // The topic may have been left or joined again before this runs. Comparing join refs keeps an
    // expiry meant for join "1" from closing the later join "4".
    asio::post(m_ws.get_executor(), [self = shared_from_this(), topic, joinRef] {
      auto it = self->m_channels.find(topic);
      if (it == self->m_channels.end() || it->second->joinRef != joinRef) return;
      self->closeChannel(topic, "Token has expired");
    });
  }

 private:
  // Keeps one read pending at a time: the next starts only after handle has returned, and none
  // starts once m_closed is set.
  void read() {
    m_ws.async_read(m_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->shutdown();
        return;
      }
      std::string text = beast::buffers_to_string(self->m_buffer.data());
      // The text is a copy, so the buffer can be emptied; otherwise the next message would be
      // appended to this one.
      self->m_buffer.consume(self->m_buffer.size());
      // Decoding and echoing recurse per level of nesting: a message nested past the limit
      // is refused before anything reads it, and the socket closed as misbehaving.
      if (jsonNesting(text) > kMaxJsonDepth) {
        self->shutdown();
        self->m_ws.async_close(websocket::close_reason(websocket::close_code::policy_error, "message nested too deeply"),
                               [self](beast::error_code) {});
        return;
      }
      // Text that does not decode is ignored without an answer, and the socket stays open.
      if (auto m = decodeMessage(text, self->m_vsn)) self->handle(*m);
      if (!self->m_closed) self->read();
    });
  }

  // Detaches the session from the hub, gives its bindings back and makes enqueue discard further
  // frames. It does not close the socket; callers do that where the connection has not failed
  // already. Calling it again is harmless, as no channels are left to release.
  void shutdown() {
    m_closed = true;
    m_hub.removeOwner(this);
    releaseChannels();
  }

  // Gives the bindings of every channel back to the address's count.
  void releaseChannels() {
    for (const auto& [topic, ch] : m_channels) forget(*ch);
    m_channels.clear();
  }

  // Takes a channel off the session's two counters and the client's shared count. The caller must
  // remove the channel from m_channels as well: forgetting it twice would wrap the unsigned
  // counters.
  void forget(const Channel& c) {
    m_bindings -= c.bindings.size();
    m_filterValues -= filterValues(c);
    m_usage.adjustBindings(c.usageKey, -static_cast<long>(c.bindings.size()), 0);
  }

  // Drops the channel of `topic` from this socket and the hub.
  void dropChannel(std::map<std::string, std::shared_ptr<const Channel>>::iterator it) {
    forget(*it->second);
    // The key is still needed here, so the erase, which invalidates the iterator, comes last.
    m_hub.remove(this, it->first);
    m_channels.erase(it);
  }

  void enqueue(std::string frame) {
    if (m_closed) return;
    // The frame being written is still in the queue and in m_queuedBytes, but does not count
    // towards the limit. With 3 MiB being written, 2 MiB waiting and a new 1 MiB frame, 5 - 3 + 1
    // = 3 MiB is within the 4 MiB.
    const std::size_t inFlight = m_writing ? m_queue.front().size() : 0;
    if (m_queuedBytes - inFlight + frame.size() > kMaxQueuedBytes) {
      std::cerr << "localbase: realtime client too slow, disconnected\n";
      shutdown();
      beast::error_code ec;
      // Closing the TCP socket makes the pending read and write finish with an error, so their
      // handlers let go of the session.
      beast::get_lowest_layer(m_ws).socket().close(ec);
      // Give the memory back now rather than when the last write handler lets go.
      if (!m_writing) {
        // Swapping releases the deque's storage, which clear() may keep. While a write is pending
        // its buffer is the front string, so the queue is left for that write's handler to clear.
        std::deque<std::string>().swap(m_queue);
        m_queuedBytes = 0;
      }
      return;
    }
    m_queuedBytes += frame.size();
    m_queue.push_back(std::move(frame));
    if (!m_writing) writeNext();
  }

  // The buffer only points at the front string, so the frame is popped when its write has
  // finished, not before. The handler starts the next frame itself, which keeps writes from
  // overlapping, as Beast requires.
  void writeNext() {
    m_writing = true;
    m_ws.text(true);
    m_ws.async_write(asio::buffer(m_queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->m_queuedBytes -= self->m_queue.front().size();
      self->m_queue.pop_front();
      if (ec) {
        // After a failed write the waiting frames cannot be delivered either, so they are dropped
        // along with their byte count.
        self->m_queue.clear();
        self->m_queuedBytes = 0;
        self->m_writing = false;
        self->shutdown();
        return;
      }
      if (self->m_queue.empty()) self->m_writing = false;
      else self->writeNext();
    });
  }

  void push(const json& joinRef, const json& ref, const std::string& topic, const std::string& event,
            const json& payload) {
    enqueue(encodeMessage({joinRef, ref, topic, event, payload}, m_vsn));
  }

  // Carries the request's own refs back, by which the client pairs the answer with its push.
  void reply(const Message& m, const char* status, const json& response) {
    push(m.joinRef, m.ref, m.topic, "phx_reply", {{"status", status}, {"response", response}});
  }

  // The topic must begin with "realtime:", as substr throws on a shorter one; join lets no other
  // topic in. "realtime:room" gives "room".
  std::string channelName(const std::string& topic) const { return topic.substr(std::string("realtime:").size()); }

  // Checks an access token; on failure gives the reason in the form clients show.
  std::optional<json> claimsOf(const std::string& token, std::string& reason) const {
    auto r = m_services.jwt.verify(token);
    if (r.ok()) {
      json c = r.claims;
      // Callers read the role as a string without checking, so a valid token lacking one gets
      // "anon".
      if (!c.contains("role") || !c["role"].is_string()) c["role"] = "anon";
      return c;
    }
    if (r.status == Jwt::Status::Expired) {
      // With an exp of 1000 and a clock of 1075 the message says 75 seconds; without a numeric exp
      // the clock is subtracted from itself.
      long long ago = unixNow() - (r.claims.contains("exp") && r.claims["exp"].is_number()
                                       ? static_cast<long long>(r.claims["exp"].get<double>())
                                       : unixNow());
      reason = "InvalidJWTToken: Token has expired " + std::to_string(ago) + " seconds ago";
    } else if (r.status == Jwt::Status::BadSignature) {
      reason = "InvalidJWTToken: Invalid token signature";
    } else {
      reason = "InvalidJWTToken: The token is malformed";
    }
    return std::nullopt;
  }

  // A user's channels count together wherever they come from; others by address.
  std::string usageKeyOf(const json& claims) const {
    // The prefixes keep a user id that reads like an address from sharing that address's count. A
    // signed-in token without a usable sub is counted by address.
    if (claims.value("role", "") == "authenticated" && claims.contains("sub") && claims["sub"].is_string() &&
        !claims["sub"].get_ref<const std::string&>().empty())
      return "user " + claims["sub"].get<std::string>();
    return "address " + m_address;
  }

  // 0 stands for no expiry, which checkExpiry skips. A fractional exp is cut to whole seconds.
  static long long expiryOf(const json& claims) {
    return claims.contains("exp") && claims["exp"].is_number() ? static_cast<long long>(claims["exp"].get<double>())
                                                               : 0;
  }

  // Tells the client why and then that the channel is closed. The join ref is copied first because
  // dropping the channel may free it. `topic` must not refer to the map's own key: that is
  // destroyed by the drop, and both frames still need the text.
  void closeChannel(const std::string& topic, const std::string& message) {
    auto it = m_channels.find(topic);
    if (it == m_channels.end()) return;
    json joinRef = it->second->joinRef;
    dropChannel(it);
    push(joinRef, nullptr, topic, "system",
         {{"extension", "system"}, {"status", "error"}, {"message", message}, {"channel", channelName(topic)}});
    push(joinRef, joinRef, topic, "phx_close", json::object());
  }

  void checkExpiry() {
    const long long now = unixNow();
    // Topics are collected first because closeChannel erases from the map being walked. A channel
    // whose exp equals the current second still stands.
    std::vector<std::string> expired;
    for (const auto& [topic, ch] : m_channels)
      if (ch->exp != 0 && ch->exp < now) expired.push_back(topic);
    for (const auto& t : expired) closeChannel(t, "Token has expired");
  }

  // Routes one decoded message. The "phoenix" topic belongs to the connection rather than to a
  // channel, and a join has no channel yet, so both are handled before the lookup; the other
  // events need a joined topic.
  void handle(const Message& m) {
    if (m.topic == "phoenix") {
      if (m.event == "heartbeat") {
        reply(m, "ok", json::object());
        checkExpiry();
      }
      return;
    }
    if (m.event == "phx_join") return join(m);
    auto it = m_channels.find(m.topic);
    if (it == m_channels.end()) {
      // Leaving a topic that is not joined gets no answer, while other events on it get an error.
      if (m.event != "phx_leave") reply(m, "error", {{"reason", "unmatched topic"}});
      return;
    }
    if (m.event == "phx_leave") {
      // Copied before the drop, since the close frame names the join it ends and the channel may
      // be gone by then.
      json joinRef = it->second->joinRef;
      dropChannel(it);
      reply(m, "ok", json::object());
      push(joinRef, joinRef, m.topic, "phx_close", json::object());
      return;
    }
    if (m.event == "access_token") {
      // A missing or non-string token becomes empty text and takes the same check; a failed check
      // closes the channel.
      std::string token =
          m.payload.is_object() && m.payload.contains("access_token") && m.payload["access_token"].is_string()
              ? m.payload["access_token"].get<std::string>()
              : std::string();
      std::string reason;
      auto claims = claimsOf(token, reason);
      if (!claims) {
        closeChannel(m.topic, reason);
        return;
      }
      // The hub holds the same channel as const, so a new token goes into a copy that replaces it.
      // Bindings and usageKey stay as they were: forget must give the bindings back under the key
      // they were counted by.
      auto updated = std::make_shared<Channel>(*it->second);
      updated->claims = *claims;
      updated->role = (*claims)["role"].get<std::string>();
      updated->exp = expiryOf(*claims);
      it->second = updated;
      m_hub.put(updated);
      return;
    }
    // Broadcast and presence are not offered; a push that asks for an answer gets one.
    if (!m.ref.is_null()) reply(m, "ok", json::object());
  }

  // Validates the whole request before any binding is counted, then replies, and only then makes
  // the channel known to the hub. An earlier join of the topic is dropped before the limits are
  // checked, so a rejoin refused by one of them leaves the topic unjoined.
  void join(const Message& m) {
    if (m.topic.rfind("realtime:", 0) != 0) {
      reply(m, "error", {{"reason", "unmatched topic"}});
      return;
    }
    // A payload that is not an object counts as empty: the join then uses the connection's API key
    // and has no bindings.
    const json& p = m.payload.is_object() ? m.payload : json::object();
    std::string token = m_apiKey;
    if (p.contains("access_token") && p["access_token"].is_string()) token = p["access_token"].get<std::string>();
    std::string reason;
    auto claims = claimsOf(token, reason);
    if (!claims) {
      reply(m, "error", {{"reason", reason}});
      return;
    }
    // Joining a topic again on the same socket replaces the earlier join.
    if (auto old = m_channels.find(m.topic); old != m_channels.end()) dropChannel(old);
    // With 100 channels open, joining one of them again counts 99 here and passes; a new topic is
    // refused.
    if (m_channels.size() >= kMaxChannelsPerSocket) {
      reply(m, "error", {{"reason", "Too many channels"}});
      return;
    }

    // A missing or wrongly typed config leaves this empty, and the join succeeds without bindings.
    json requested = json::array();
    if (p.contains("config") && p["config"].is_object() && p["config"].contains("postgres_changes") &&
        p["config"]["postgres_changes"].is_array())
      requested = p["config"]["postgres_changes"];
    if (requested.size() > kMaxBindingsPerChannel) {
      reply(m, "error", {{"reason", "Too many postgres_changes bindings"}});
      return;
    }

    auto channel = std::make_shared<Channel>();
    // The session owns its channels, so a strong pointer back would form a cycle and its
    // destructor would not run.
    channel->sink = weak_from_this();
    channel->owner = this;
    channel->topic = m.topic;
    // Without a join ref, the ref of the join message itself identifies this join.
    channel->joinRef = m.joinRef.is_null() ? m.ref : m.joinRef;
    channel->claims = *claims;
    channel->role = (*claims)["role"].get<std::string>();
    channel->exp = expiryOf(*claims);
    channel->usageKey = usageKeyOf(*claims);

    json echoed = json::array();
    std::string filterError;
    for (const auto& b : requested) {
      if (!b.is_object()) {
        reply(m, "error", {{"reason", "Error parsing `postgres_changes` params"}});
        return;
      }
      // A missing or non-string field silently takes its default.
      auto text = [&](const char* k, const char* dflt) {
        return b.contains(k) && b[k].is_string() ? b[k].get<std::string>() : std::string(dflt);
      };
      Binding binding;
      binding.event = text("event", "*");
      binding.schema = text("schema", "public");
      binding.table = text("table", "*");
      std::string filter = text("filter", "");
      // Lets "insert" match "INSERT". The cast is needed because toupper is undefined for negative
      // char values.
      for (auto& ch : binding.event) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (binding.event != "*" && binding.event != "INSERT" && binding.event != "UPDATE" && binding.event != "DELETE") {
        reply(m, "error", {{"reason", "Error parsing `postgres_changes` params: unknown event " + binding.event}});
        return;
      }
      if (!filter.empty()) {
        try {
          binding.filter = Filter::parse(filter);
        } catch (const std::invalid_argument& e) {
          // Remembered rather than answered at once, so that the remaining bindings are still
          // checked and given ids. If several filters fail, the last message is the one reported.
          filterError = "Error parsing `filter` params: " + std::string(e.what());
        }
      }
      binding.id = bindingId(binding.event, binding.schema, binding.table, filter);
      // The client gets its own entry back with the id added; the id is computed from the
      // upper-cased event and the filled-in defaults.
      json e = b;
      e["id"] = binding.id;
      echoed.push_back(e);
      channel->bindings.push_back(std::move(binding));
    }

    // Both session totals are tested before either moves. With 150 bindings held, a join of 50
    // fits the limit of 200 and one of 51 is refused.
    const std::size_t values = filterValues(*channel);
    if (m_bindings + channel->bindings.size() > kMaxBindingsPerSocket ||
        m_filterValues + values > kMaxFilterValuesPerSocket) {
      reply(m, "error", {{"reason", "Too many postgres_changes bindings on this connection"}});
      return;
    }
    // The last step that can refuse, and it counts as it checks; placed earlier, each later
    // refusal would have to give the bindings back.
    if (!m_usage.adjustBindings(channel->usageKey, static_cast<long>(channel->bindings.size()),
                                m_services.config.bindingsPerAddress)) {
      reply(m, "error", {{"reason", "Too many postgres_changes bindings from this client"}});
      return;
    }
    m_bindings += channel->bindings.size();
    m_filterValues += values;
    m_peakBindings = std::max(m_peakBindings, m_bindings);

    // Queued before the hub learns of the channel, so the client has the binding ids ahead of any
    // change that carries them.
    reply(m, "ok", {{"postgres_changes", echoed}});
    if (!filterError.empty()) {
      // The join stands but delivers nothing, as a hosted project reports it.
      push(channel->joinRef, nullptr, m.topic, "system",
           {{"extension", "postgres_changes"},
            {"status", "error"},
            {"message", filterError},
            {"channel", channelName(m.topic)}});
      // The counts are given back while the bindings can still be counted. Clearing them
      // afterwards makes a later forget subtract zero.
      m_usage.adjustBindings(channel->usageKey, -static_cast<long>(channel->bindings.size()), 0);
      m_bindings -= channel->bindings.size();
      m_filterValues -= values;
      channel->bindings.clear();
    }
    m_channels[m.topic] = channel;
    m_hub.put(channel);
    // A join that asked for no bindings gets the reply alone.
    if (!echoed.empty() && filterError.empty())
      push(channel->joinRef, nullptr, m.topic, "system",
           {{"extension", "postgres_changes"},
            {"status", "ok"},
            {"message", "Subscribed to PostgreSQL"},
            {"channel", channelName(m.topic)}});
  }

  websocket::stream<beast::tcp_stream> m_ws;
  beast::flat_buffer m_buffer;
  const Services& m_services;
  Hub& m_hub;
  AddressUsage& m_usage;
  Vsn m_vsn;
  std::string m_apiKey;
  std::shared_ptr<void> m_hold;  // the place in the server's connection count
  std::string m_address;
  // The first two are totals over m_channels. The peak never goes down and is read by the
  // destructor.
  std::size_t m_bindings = 0, m_filterValues = 0, m_peakBindings = 0;
  // Keyed by topic, one join per topic.
  std::map<std::string, std::shared_ptr<const Channel>> m_channels;
  // While m_writing is set, the front is the frame being written and must stay in place.
  std::deque<std::string> m_queue;
  // Includes the front frame until its write has finished.
  std::size_t m_queuedBytes = 0;
  bool m_writing = false;
  // Set by shutdown and not cleared again.
  bool m_closed = false;
};

// Refuses an upgrade with a plain HTTP answer.
void refuse(tcp::socket socket, unsigned status, const json& body) {
  // The stream and the response are held by the write handler, since nothing else keeps them alive
  // after this returns.
  auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
  auto res = std::make_shared<beast::http::response<beast::http::string_body>>();
  res->version(11);
  res->result(status);
  res->set(beast::http::field::content_type, "application/json");
  res->keep_alive(false);
  res->body() = body.dump();
  res->prepare_payload();
  // Bounds how long a client that does not read can keep the refused socket open.
  stream->expires_after(std::chrono::seconds(10));
  beast::http::async_write(*stream, *res, [stream, res](beast::error_code, std::size_t) {
    beast::error_code ec;
    stream->socket().shutdown(tcp::socket::shutdown_both, ec);
  });
}

// Members are destroyed in reverse order, so the feed goes before the hub it was given.
struct Realtime {
  Hub hub;
  AddressUsage usage;
  std::unique_ptr<Feed> feed;
};

}  // namespace

void registerRealtimeRoutes(Router& router, Services& services) {
  static Realtime realtime;  // lives as long as the process, like the sockets that use it
  // A failed installation is only logged: the feed still starts and the route is still registered.
  try {
    installChangeTriggers(services.adminPool, services.config.restUser);
  } catch (const std::exception& e) {
    std::cerr << "localbase: " << e.what() << "\n";
  }
  realtime.feed = std::make_unique<Feed>(services, realtime.hub);
  realtime.feed->start();

  // Captures `services` by reference, so it must outlive the router's use of this handler.
  router.addUpgrade("/realtime/v1/websocket", [&services](tcp::socket socket, HttpRequest req,
                                                          beast::flat_buffer buffer, std::shared_ptr<void> hold,
                                                          const std::string& address) {
    std::string_view target(req.target().data(), req.target().size());
    std::size_t q = target.find('?');
    auto params = parseQuery(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
    std::string key, vsn = "1.0.0";
    for (const auto& [k, v] : params) {
      // The first non-empty apikey parameter wins, but the last vsn does. The header is consulted
      // only when no parameter gave a key.
      if (k == "apikey" && key.empty()) key = v;
      else if (k == "vsn") vsn = v;
    }
    if (key.empty()) {
      auto it = req.find("apikey");
      if (it != req.end()) key = std::string(it->value());
    }
    if (key.empty())
      return refuse(
          std::move(socket), 401,
          {{"message", "No API key found in request"}, {"hint", "No `apikey` request header or url param was found."}});
    auto v = services.jwt.verify(key);
    std::string role = v.ok() && v.claims.contains("role") && v.claims["role"].is_string()
                           ? v.claims["role"].get<std::string>()
                           : std::string();
    // Tested before the role, which is empty for every token that fails verification; an expired
    // key would otherwise be reported as invalid.
    if (v.status == Jwt::Status::Expired) return refuse(std::move(socket), 403, {{"message", "JWT expired"}});
    if (role != "anon" && role != "service_role")
      return refuse(
          std::move(socket), 401,
          {{"message", "Invalid API key"}, {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
    if (vsn != "1.0.0" && vsn != "2.0.0")
      return refuse(std::move(socket), 400, {{"message", "Unsupported vsn " + vsn}});
    // Comes after the other refusals because from here on only the Session's destructor gives the
    // place back.
    if (!realtime.usage.addSocket(address, services.config.socketsPerAddress))
      return refuse(std::move(socket), 503,
                    {{"code", "PGRST503"},
                     {"message", "Too many connections"},
                     {"details", "This address holds as many realtime sockets as it may."},
                     {"hint", nullptr}});
    auto session = std::make_shared<Session>(std::move(socket), services, realtime.hub, realtime.usage,
                                             vsn == "2.0.0" ? Vsn::V2 : Vsn::V1, key, std::move(hold), address);
    session->start(std::move(req), std::move(buffer));
  });
}

}  // namespace lb::realtime
