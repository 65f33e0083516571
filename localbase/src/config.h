#pragma once
// Settings read once from the environment at start-up.
#include <string>
#include <vector>

namespace lb {

struct Config {
  std::string host = "127.0.0.1";
  int port = 0;                            // LOCALBASE_PORT; 0 = any free port (see portFile)
  std::string portFile;                    // LOCALBASE_PORT_FILE: the bound port is written here
  std::string db;                          // LOCALBASE_DB: privileged connection (auth, catalogue)
  std::string restUser = "authenticator";  // LOCALBASE_REST_USER: login of API requests
  std::string jwtSecret;                   // LOCALBASE_JWT_SECRET
  int jwtExpiry = 3600;                    // LOCALBASE_JWT_EXPIRY (seconds)
  std::string publicUrl;                   // LOCALBASE_PUBLIC_URL; default http://host:port
  std::string siteUrl;                     // LOCALBASE_SITE_URL: where mail links lead by default
  std::vector<std::string> redirectUrls;   // LOCALBASE_REDIRECT_URLS: further allowed redirect_to roots (commas)
  std::string storageDir;                  // LOCALBASE_STORAGE_DIR
  std::string outboxDir;                   // LOCALBASE_OUTBOX_DIR
  bool emailConfirm = true;                // LOCALBASE_EMAIL_CONFIRM: sign-up needs the mailed link
  bool disableSignup = false;              // LOCALBASE_DISABLE_SIGNUP
  int poolSize = 32;                       // LOCALBASE_POOL_SIZE (per pool; connections open on demand)
  int poolShare = 8;                       // LOCALBASE_POOL_SHARE: REST connections one user may hold (0: any; default a quarter of the pool)
  int poolTimeout = 10;                    // LOCALBASE_POOL_TIMEOUT: seconds a request waits for a database connection
  int poolGroupShare = 8;  // LOCALBASE_POOL_GROUP_SHARE: REST connections the members of one group (workspace) may hold
                           // together (0: any)
  std::string poolGroups = "private.pool_groups";  // LOCALBASE_POOL_GROUPS: function (uuid) -> SETOF text naming a
                                                   // user's groups; absent: none
  int threads = 64;                        // LOCALBASE_THREADS: serve connections; requests handled at once
  int maxConnections = 4096;               // LOCALBASE_MAX_CONNECTIONS: open HTTP and WebSocket connections; more get 503
  int socketsPerAddress = 256;             // LOCALBASE_SOCKETS_PER_ADDRESS: WebSockets one client address may hold
  int bindingsPerAddress = 2000;           // LOCALBASE_BINDINGS_PER_ADDRESS: realtime bindings of one client (user, else address)
  int headerTimeout = 10;                  // LOCALBASE_HEADER_TIMEOUT: seconds for a new connection's header
  int bodyTimeout = 60;                    // LOCALBASE_BODY_TIMEOUT: seconds for a request body
  int idleTimeout = 30;                    // LOCALBASE_IDLE_TIMEOUT: seconds a kept-alive connection may idle
  std::string txEnd = "commit";            // LOCALBASE_DB_TX_END: commit | commit-allow-override | rollback | rollback-allow-override
  std::vector<std::string> dbSchemas{"public"};  // LOCALBASE_DB_SCHEMAS: exposed schemas (commas); the first is the default
  bool dbAggregates = false;               // LOCALBASE_DB_AGGREGATES_ENABLED: sum(), avg(), min(), max(), count() in select
  bool dbPlan = false;                     // LOCALBASE_DB_PLAN_ENABLED: the application/vnd.pgrst.plan media type
  int maxRows = 1000;                      // LOCALBASE_MAX_ROWS
  int refreshReuseInterval = 10;           // LOCALBASE_REFRESH_REUSE_INTERVAL (seconds)
  int mailResendInterval = 60;             // LOCALBASE_MAIL_RESEND_INTERVAL (seconds)
  int signinMaxFailures = 10;              // LOCALBASE_SIGNIN_MAX_FAILURES: free failures per e-mail and address
  int signinFailureWindow = 300;           // LOCALBASE_SIGNIN_FAILURE_WINDOW: seconds a failure counts
  int signupsPerAddress = 30;              // LOCALBASE_SIGNUPS_PER_ADDRESS: sign-ups per address per window
  int signupWindow = 300;                  // LOCALBASE_SIGNUP_WINDOW: seconds
  int bcryptCost = 10;                     // LOCALBASE_BCRYPT_COST

  static Config fromEnvironment();  // throws std::runtime_error on a missing/invalid value
};

}  // namespace lb
