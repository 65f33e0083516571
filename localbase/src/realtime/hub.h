#pragma once
// Who listens to what: the joined channels of every socket with their postgres_changes
// bindings, and the matching of one change against them.
#include "filter.h"
#include "phoenix.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lb::realtime {

struct Binding {
  long long id = 0;
  std::string event;   // "*", "INSERT", "UPDATE" or "DELETE"
  std::string schema;  // "*" = any
  std::string table;   // "*" = any
  std::optional<Filter> filter;
};

// A change as the database trigger reports it (old is the whole old row).
struct Change {
  std::string schema, table, type, commitTimestamp;
  std::vector<std::string> key;  // replica-identity columns
  nlohmann::json record, old;
  // Columns nested past what the server walks were left out of record/old: the change as
  // the database sent it, for the checks that need the whole row.
  bool cut = false;
  std::string rawPayload;
};

// The ids of `bindings` that `change` matches (filters apply to the new row, or to the
// old one for a deletion).
std::vector<long long> matchingIds(const std::vector<Binding>& bindings, const Change& change);

// A stable id of a binding for the join reply.
long long bindingId(const std::string& event, const std::string& schema, const std::string& table,
                    const std::string& filter);

class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual Vsn vsn() const = 0;
  virtual void send(std::string frame) = 0;                                          // thread-safe, never blocks
  virtual void expire(const std::string& topic, const nlohmann::json& joinRef) = 0;  // thread-safe
};

struct Channel {
  std::weak_ptr<ChannelSink> sink;
  const void* owner = nullptr;  // the socket
  std::string topic;
  nlohmann::json joinRef;
  std::vector<Binding> bindings;
  nlohmann::json claims;
  std::string role;
  long long exp = 0;  // 0 = the token does not expire
  std::string usageKey;  // whose share of bindings this channel's bindings count in
};

// Channels are indexed by the tables their bindings name, so a change is matched only
// against the bindings of its table (and those of every table, "*"): what one socket binds
// on other tables costs the subscribers of this one nothing.
class Hub {
 public:
  void put(std::shared_ptr<const Channel> channel);
  void remove(const void* owner, const std::string& topic);
  void removeOwner(const void* owner);
  std::vector<std::shared_ptr<const Channel>> snapshot() const;
  // The channels with a binding on `table` or on every table.
  std::vector<std::shared_ptr<const Channel>> candidates(const std::string& table) const;
  std::size_t size() const;

 private:
  using Key = std::pair<const void*, std::string>;
  void unindex(const Key& key, const Channel& channel);
  mutable std::mutex m_mutex;
  std::map<Key, std::shared_ptr<const Channel>> m_channels;
  std::map<std::string, std::set<Key>> m_byTable;
};

}  // namespace lb::realtime
