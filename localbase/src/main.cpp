// localbase: a local server speaking the hosted backend's protocols over PostgreSQL.
#include "auth/auth_api.h"
#include "config.h"
#include "functions/functions_api.h"
#include "jwt.h"
#include "pg_pool.h"
#include "realtime/realtime_api.h"
#include "rest/rest_api.h"
#include "rest/schema_cache.h"
#include "router.h"
#include "server.h"
#include "storage/storage_api.h"
#include "util.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define LOCALBASE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define LOCALBASE_LEAK_CHECK 1
#endif
#endif
#if LOCALBASE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// Reloads the schema cache whenever the catalogue changes (the event trigger of
// auth_server.sql notifies "localbase_schema"). A database that goes away (restart, crash)
// must never end the process: every failure is logged and retried with a growing pause.
void watchCatalogue(std::string conninfo, lb::rest::SchemaCacheHolder* cache) {
  static const std::atomic<bool> never{false};
  lb::listenLoop(
      conninfo, "localbase_schema", std::chrono::seconds(5), never,
      // Whatever changed while the connection was down.
      [cache](PGconn*) { cache->reload(); },
      [cache](PGconn*, const std::vector<std::string>& payloads) {
        if (!payloads.empty()) cache->reload();
      });
}
}  // namespace

// `localbase keys`: prints the anon and service keys for LOCALBASE_JWT_SECRET.
int printKeys() {
  const char* secret = std::getenv("LOCALBASE_JWT_SECRET");
  if (!secret || std::strlen(secret) < 32) {
    std::cerr << "localbase: LOCALBASE_JWT_SECRET must be set and at least 32 characters long\n";
    return 1;
  }
  lb::Jwt jwt(secret);
  const long long now = lb::unixNow();
  const long long tenYears = 10LL * 365 * 24 * 3600;
  for (const char* role : {"anon", "service_role"}) {
    nlohmann::json claims = {
        {"iss", "supabase"}, {"ref", "localbase"}, {"role", role}, {"iat", now}, {"exp", now + tenYears}};
    std::cout << (std::string(role) == "anon" ? "LOCALBASE_ANON_KEY=" : "LOCALBASE_SERVICE_ROLE_KEY=")
              << jwt.sign(claims) << "\n";
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "keys") return printKeys();
  if (argc > 1) {
    std::cerr << "usage: localbase [keys]\n";
    return 2;
  }
  try {
    lb::Config config = lb::Config::fromEnvironment();
    lb::Jwt jwt(config.jwtSecret);
    lb::PgPool adminPool(config.db, config.poolSize);
    // API requests log in as the role that may only switch to the API roles.
    std::string restInfo = config.db;
    if (restInfo.rfind("postgres://", 0) == 0 || restInfo.rfind("postgresql://", 0) == 0)
      restInfo += (restInfo.find('?') == std::string::npos ? "?user=" : "&user=") + config.restUser;
    else restInfo += " user=" + config.restUser;
    lb::PgPool restPool(restInfo, config.poolSize, std::chrono::seconds(config.poolTimeout), config.poolShare,
                        config.poolGroupShare);

    // Fail early when the database is not there or the API login is missing.
    {
      auto c = adminPool.acquire();
      auto r = restPool.acquire();
    }
    lb::rest::SchemaCacheHolder cache(adminPool, config.dbSchemas);
    cache.reload();

    lb::Router router(jwt);
    lb::Services services{config, adminPool, restPool, jwt};
    lb::rest::registerRestRoutes(router, services, cache);
    lb::auth::registerAuthRoutes(router, services);
    lb::storage::registerStorageRoutes(router, services);
    lb::realtime::registerRealtimeRoutes(router, services);
    lb::functions::registerFunctionRoutes(router, services);

    // Idle connections cost a descriptor each, not a thread: allow as many as the system does.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }
    lb::ServerLimits limits;
    limits.threads = config.threads;
    limits.maxConnections = config.maxConnections;
    limits.headerTimeout = std::chrono::seconds(config.headerTimeout);
    limits.bodyTimeout = std::chrono::seconds(config.bodyTimeout);
    limits.idleTimeout = std::chrono::seconds(config.idleTimeout);
    auto server = std::make_unique<lb::Server>(router, config.host, config.port, limits);
    if (config.publicUrl.empty()) config.publicUrl = "http://" + config.host + ":" + std::to_string(server->port());
    if (!config.portFile.empty()) {
      std::string tmp = config.portFile + ".tmp";
      std::ofstream(tmp) << server->port() << "\n";
      std::rename(tmp.c_str(), config.portFile.c_str());
    }
    std::thread(watchCatalogue, config.db, &cache).detach();

    std::signal(SIGPIPE, SIG_IGN);
    std::cerr << "localbase: listening on " << config.publicUrl << "\n";
    server->run();
    // The lanes end once their handlers have answered. The catalogue watcher and realtime's
    // threads never end: the process leaves without tearing down the pools and routes they
    // use, after the leak check a sanitizer build would otherwise run at exit.
    server.reset();
    std::cerr.flush();
#if LOCALBASE_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::quick_exit(0);
  } catch (const std::exception& e) {
    std::cerr << "localbase: " << e.what() << "\n";
    return 1;
  }
}
