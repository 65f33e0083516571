#pragma once
// The change feed: installs the trigger machinery (localbase/sql/realtime.sql, built into
// the server), listens on "localbase_realtime" and hands each change to the channels whose bindings match and
// whose token may see the row under row-level security.
#include "hub.h"
#include "pg_pool.h"
#include "router.h"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

namespace lb::realtime {

// Applies realtime.sql through a privileged connection (idempotent; serialised by an
// advisory lock when several servers start on one database), and lets `restUser` (the API
// login, whose connection checks visibility) call the visibility check.
void installChangeTriggers(PgPool& adminPool, const std::string& restUser);

class Feed {
 public:
  Feed(const Services& services, Hub& hub);
  ~Feed();
  // Starts listening and returns once the first LISTEN is in place (or after `wait`, when the
  // database does not take it: the listener keeps trying). A server that answered before would
  // acknowledge subscriptions whose first changes nobody hears.
  void start(std::chrono::milliseconds wait = std::chrono::seconds(30));

  // Decodes one notification payload (fetching parked ones) and delivers it.
  void deliver(const std::string& payload);

 private:
  void run();
  void dispatch(const Change& change);
  // The SELECT that decides a row's visibility for each role on one table (none: the role
  // sees nothing of it), and the fingerprint of the policies it was read from.
  struct Conditions {
    std::string fingerprint;
    std::map<std::string, std::optional<std::string>> selectOfRole;
  };
  std::vector<bool> visibleTo(const Change& change, const std::vector<const nlohmann::json*>& claims);
  Conditions readConditions(const Change& change, const std::vector<std::string>& roles);
  const nlohmann::json& columnsOf(const Change& change);

  std::string m_listenInfo;
  Hub& m_hub;
  PgConnection m_admin;
  PgConnection m_rest;
  std::unordered_map<std::string, nlohmann::json> m_columns;
  std::unordered_map<std::string, Conditions> m_conditions;  // by table
  // Row checks whose conditions were replaced: the next batch lets their prepared
  // statements go.
  std::vector<std::string> m_staleChecks;
  std::atomic<bool> m_stop{false};
  std::promise<void> m_listening;
  bool m_listeningSignalled = false;  // on the listener's thread only
  std::thread m_thread;
};

}  // namespace lb::realtime
