#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <optional>

#include <QCoroTask>

#include "services/account/auth_session.h"
#include "services/backend/app_error.h"

namespace supabase {
class Client;
}

namespace brivanta {

enum class SupportTicketType { bug, feature, feedback, support, contact };

namespace support {
QString typeName(SupportTicketType type);
QString typeLabel(SupportTicketType type);
QString typeEmoji(SupportTicketType type);
// `support` for any name that is none of the five.
SupportTicketType typeFromName(const QString& name);
const QList<SupportTicketType>& allTypes();
// A service-desk issue key such as "SUP-12"; anything else never reaches a desk path.
bool isValidIssueKey(const QString& key);
}  // namespace support

// The support desk settings the client needs: the desk and request type ids sent with new
// tickets. The desk's address and credentials live with the backend function, never here.
struct JiraConfig {
  QString cloudUrl;    // BRIVANTA_SUPPORT_DESK_URL, shown only; empty by default
  QString projectKey;  // BRIVANTA_SUPPORT_PROJECT_KEY
  QString serviceDeskId = QStringLiteral("1");
  QString requestTypeIdBug = QStringLiteral("15");
  QString requestTypeIdFeature = QStringLiteral("50");
  QString requestTypeIdFeedback = QStringLiteral("51");
  QString requestTypeIdSupport = QStringLiteral("2");
  QString requestTypeIdContact = QStringLiteral("14");

  static JiraConfig fromBuild();
  // The desk id and every request type id are set.
  bool isConfigured() const;
  QJsonObject toJson() const;
};

struct SupportTicket {
  QString key;
  QString summary;
  QString status;  // the desk's status name, "Aberto" when none was obtained
  QDateTime createdAt;
  SupportTicketType type = SupportTicketType::support;
};

struct TicketsResult {
  QList<SupportTicket> tickets;  // newest first
  std::optional<QString> warning;
};

struct AppDiagnostics {
  QString appVersion;
  QString platform;
  QString userEmail;
  QString workspaceId;
  QDateTime timestamp;  // local time of the submission

  QString format() const;
  // The installed version and this machine's operating system.
  static QString currentVersion();
  static QString currentPlatform();
};

// The support desk's refusal, worded for the user: an AppError like any other service failure.
class JiraException : public AppError {
 public:
  explicit JiraException(QString message) : AppError(Kind::Backend, std::move(message)) {}
};

struct JiraResponse {
  int status = 0;
  QString body;
};

// Files support tickets through the backend function `jira-proxy` and lists the signed-in
// user's tickets from `support_ticket_refs`, asking the desk only for their status. A
// reference that cannot be stored at creation waits in a local queue, kept per user, and is
// stored at that user's next listing.
class JiraService {
 public:
  static constexpr auto kPendingKey = "jira_pending_refs";
  static constexpr int kMaxStatusReads = 6;
  static constexpr int kSummaryLimit = 255;
  static constexpr int kDescriptionLimit = 32000;

  // `settingsFile` empty: the application's preference store.
  explicit JiraService(supabase::Client* client, QString settingsFile = QString(),
                       JiraConfig config = JiraConfig::fromBuild());

  const JiraConfig& config() const { return m_config; }
  // The signed-in user (id and e-mail), absent when signed out.
  std::optional<AuthUser> signedInUser() const;

  // The new ticket's key (empty when the desk created it without answering one). Made once per
  // `createKey` (the user action's, kept across its retries; a fresh one when empty): the proxy
  // answers a key it has seen with the ticket it made, and an answer lost on the way back is
  // asked for again with the same key.
  QCoro::Task<QString> createTicket(SupportTicketType type, QString summary, QString description,
                                    AppDiagnostics diagnostics, std::optional<QString> workspaceId,
                                    QString createKey = {});
  QCoro::Task<TicketsResult> getMyTickets();

  // Always throws JiraException "Jira <status>: <message>".
  [[noreturn]] static void throwFromResponse(const JiraResponse& response);
  QString requestTypeIdFor(SupportTicketType type) const;

  // `clientKey`, when given, names the create for the proxy (see createTicket).
  QCoro::Task<JiraResponse> forward(QString method, QString path, std::optional<QJsonObject> jsonBody,
                                    QString clientKey = {});
  QCoro::Task<void> registerTicketRef(QString issueKey, SupportTicketType type, QString summary,
                                       std::optional<QString> workspaceId);
  // Throws AppError when the store cannot be read or written.
  void enqueuePendingRef(const QString& issueKey, SupportTicketType type, const QString& summary,
                          const std::optional<QString>& workspaceId);
  QCoro::Task<void> flushPendingRefs();
  struct TicketRef {
    QString issueKey;
    SupportTicketType type = SupportTicketType::support;
    QString summary;
    QDateTime createdAt;
  };
  QCoro::Task<QList<TicketRef>> loadTicketRefs();
  QCoro::Task<QMap<QString, QString>> fetchStatusMap(QStringList keys);

  // The stored queue, oldest first (for tests and diagnostics).
  QJsonArray pendingRefs() const;

 private:
  QString signedInUserId() const;
  void writePending(const QJsonArray& entries) const;

  supabase::Client* m_client;
  QString m_settingsFile;
  JiraConfig m_config;
};

}  // namespace brivanta
