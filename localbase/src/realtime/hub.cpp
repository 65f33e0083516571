/*
 * Keeps the joined channels by owner and topic, beside an index from table name to channel keys,
 * and finds the bindings a change hits. A change first narrows the channels through candidates(),
 * by table alone; matchingIds() then settles event, schema and filter. Both maps change together
 * under one mutex, so a key found in the index has its channel.
 */
#include "hub.h"

namespace lb::realtime {

std::vector<long long> matchingIds(const std::vector<Binding>& bindings, const Change& change) {
  std::vector<long long> ids;
  const nlohmann::json& row = change.type == "DELETE" ? change.old : change.record;
  for (const auto& b : bindings) {
    if (b.event != "*" && b.event != change.type) continue;
    if (b.schema != "*" && b.schema != change.schema) continue;
    if (b.table != "*" && b.table != change.table) continue;
    // Last, as it reads the row; a filter never matches a row that is not an object.
    if (b.filter && !b.filter->matches(row)) continue;
    ids.push_back(b.id);
  }
  return ids;
}

long long bindingId(const std::string& event, const std::string& schema, const std::string& table,
                    const std::string& filter) {
  // FNV-1a over the fields, kept within the integers a JavaScript number holds exactly.
  unsigned long long h = 1469598103934665603ULL;
  for (const std::string* s : {&event, &schema, &table, &filter}) {
    for (unsigned char c : *s) {
      h ^= c;
      h *= 1099511628211ULL;
    }
    // Ends each field with a byte UTF-8 never contains, so "ab","c" and "a","bc" feed the hash
    // differently.
    h ^= 0xff;
    h *= 1099511628211ULL;
  }
  return static_cast<long long>(h % 100000000ULL);
}

// The caller holds m_mutex. Two bindings on one table are fine: the second finds the key already
// gone.
void Hub::unindex(const Key& key, const Channel& channel) {
  for (const auto& b : channel.bindings) {
    auto it = m_byTable.find(b.table);
    if (it == m_byTable.end()) continue;
    it->second.erase(key);
    if (it->second.empty()) m_byTable.erase(it);
  }
}

void Hub::put(std::shared_ptr<const Channel> channel) {
  std::lock_guard lock(m_mutex);
  Key key{channel->owner, channel->topic};
  auto it = m_channels.find(key);
  // Before the new bindings are indexed, or a table named by both old and new would lose its key.
  if (it != m_channels.end()) unindex(key, *it->second);
  for (const auto& b : channel->bindings) m_byTable[b.table].insert(key);
  m_channels[key] = std::move(channel);
}

void Hub::remove(const void* owner, const std::string& topic) {
  std::lock_guard lock(m_mutex);
  auto it = m_channels.find({owner, topic});
  if (it == m_channels.end()) return;
  unindex(it->first, *it->second);
  m_channels.erase(it);
}

void Hub::removeOwner(const void* owner) {
  std::lock_guard lock(m_mutex);
  // Keys sort by owner, then topic, and the empty topic sorts first, so this starts at the owner's
  // first channel.
  for (auto it = m_channels.lower_bound({owner, std::string()}); it != m_channels.end() && it->first.first == owner;) {
    unindex(it->first, *it->second);
    it = m_channels.erase(it);
  }
}

std::vector<std::shared_ptr<const Channel>> Hub::snapshot() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::shared_ptr<const Channel>> out;
  out.reserve(m_channels.size());
  for (const auto& [k, c] : m_channels) out.push_back(c);
  return out;
}

std::vector<std::shared_ptr<const Channel>> Hub::candidates(const std::string& table) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::shared_ptr<const Channel>> out;
  const std::set<Key>* exact = nullptr;
  if (auto it = m_byTable.find(table); it != m_byTable.end()) exact = &it->second;
  if (auto any = m_byTable.find("*"); any != m_byTable.end() && table != "*") {
    // Channels also indexed under the exact table are left to the loop below, so each is returned
    // once.
    for (const Key& k : any->second)
      if (!exact || !exact->count(k)) out.push_back(m_channels.at(k));
  }
  if (exact)
    for (const Key& k : *exact) out.push_back(m_channels.at(k));
  return out;
}

std::size_t Hub::size() const {
  std::lock_guard lock(m_mutex);
  return m_channels.size();
}

}  // namespace lb::realtime
