/*
 * Creates support tickets through the backend's "jira-proxy" function, keeps a reference to each
 * per user, and lists them with their current status. A new ticket's reference goes to the
 * support_ticket_refs table, or to a queue in the local preferences when that write fails. Listing
 * first moves the queue into the table, then reads the table, then asks the desk for each status.
 * Desk calls pass through one method that needs a signed-in session and hands back the status code
 * unjudged, so its callers decide what counts as success.
 */
#include "services/workflows/jira_service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>

#include <memory>
#include <vector>
#include <stdexcept>

#include <QCoroTimer>

#include <chrono>

#include "services/account/auth_session_internal.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_key.h"
#include "services/update_checker.h"
#include "supabase/auth.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"
#include "supabase/functions.h"
#include "supabase/query.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace support {

namespace {

// Each type's name on the wire, label and emoji, in the order the screen lists the types.
struct TypeTexts {
  SupportTicketType type;
  const char16_t* name;
  const char16_t* label;
  const char16_t* emoji;
};

// The names are stored in the table and in the local queue, so after a rename old entries read
// back as support. The support row must stay: textsOf falls back to it by calling itself and would
// not end without it.
constexpr TypeTexts kTypes[] = {
    {SupportTicketType::bug, u"bug", u"Bug / Problema", u"\U0001F41B"},
    {SupportTicketType::feature, u"feature", u"Sugestão de funcionalidade", u"\U0001F4A1"},
    {SupportTicketType::feedback, u"feedback", u"Feedback geral", u"\U0001F4AC"},
    {SupportTicketType::support, u"support", u"Suporte técnico", u"\U0001F6E0\uFE0F"},
    {SupportTicketType::contact, u"contact", u"Fale conosco", u"\U0001F4EC"},
};

// A value outside the enumeration reads as support, the catch-all type.
const TypeTexts& textsOf(SupportTicketType type) {
  for (const TypeTexts& t : kTypes)
    if (t.type == type) return t;
  return textsOf(SupportTicketType::support);
}

}  // namespace

QString typeName(SupportTicketType type) { return QString::fromUtf16(textsOf(type).name); }

QString typeLabel(SupportTicketType type) { return QString::fromUtf16(textsOf(type).label); }

QString typeEmoji(SupportTicketType type) { return QString::fromUtf16(textsOf(type).emoji); }

const QList<SupportTicketType>& allTypes() {
  // Built once, on the first call, in the order of the table.
  static const QList<SupportTicketType> all = [] {
    QList<SupportTicketType> types;
    for (const TypeTexts& t : kTypes) types.append(t.type);
    return types;
  }();
  return all;
}

SupportTicketType typeFromName(const QString& name) {
  // The comparison is exact: "bug" is found, while "Bug" and an empty text read as support.
  for (SupportTicketType t : allTypes())
    if (typeName(t) == name) return t;
  return SupportTicketType::support;
}

bool isValidIssueKey(const QString& key) {
  // Anchored whole: "$" alone would also accept a trailing line feed.
  static const QRegularExpression re(QRegularExpression::anchoredPattern(u"[A-Z][A-Z0-9_]*-[0-9]+"_s));
  return re.match(key).hasMatch();
}

}  // namespace support

// --- configuration and diagnostics ------------------------------------------------------

JiraConfig JiraConfig::fromBuild() {
  JiraConfig c;
  // Both values are read from the process environment at the time of the call; an unset variable
  // gives an empty text.
  c.cloudUrl = QString::fromUtf8(qgetenv("BRIVANTA_SUPPORT_DESK_URL"));
  c.projectKey = QString::fromUtf8(qgetenv("BRIVANTA_SUPPORT_PROJECT_KEY"));
  return c;
}

bool JiraConfig::isConfigured() const {
  // Only the six ids count here, and one made of blanks is as good as missing. The address and the
  // project key do not affect the answer.
  for (const QString* v : {&serviceDeskId, &requestTypeIdBug, &requestTypeIdFeature, &requestTypeIdFeedback,
                           &requestTypeIdSupport, &requestTypeIdContact})
    if (v->trimmed().isEmpty()) return false;
  return true;
}

QJsonObject JiraConfig::toJson() const {
  return {{u"cloudUrl"_s, cloudUrl},
          {u"projectKey"_s, projectKey},
          {u"serviceDeskId"_s, serviceDeskId},
          {u"requestTypeIdBug"_s, requestTypeIdBug},
          {u"requestTypeIdFeature"_s, requestTypeIdFeature},
          {u"requestTypeIdFeedback"_s, requestTypeIdFeedback},
          {u"requestTypeIdSupport"_s, requestTypeIdSupport},
          {u"requestTypeIdContact"_s, requestTypeIdContact}};
}

QString AppDiagnostics::format() const {
  QString stamp = timestamp.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
  // The closing rule has 26 dashes, the width of the heading line.
  return QStringList{u"--- Diagnóstico do App ---"_s,
                     u"Versão: "_s + appVersion,
                     u"Plataforma: "_s + platform,
                     u"Usuário: "_s + userEmail,
                     u"Workspace: "_s + workspaceId,
                     u"Data/Hora: "_s + stamp,
                     QString(26, u'-')}
      .join(u'\n');
}

QString AppDiagnostics::currentVersion() {
  return UpdateChecker::installedVersionText(QCoreApplication::applicationVersion());
}

QString AppDiagnostics::currentPlatform() {
#if defined(Q_OS_WIN)
  return u"Windows"_s;
#elif defined(Q_OS_MACOS)
  return u"macOS"_s;
#elif defined(Q_OS_LINUX)
  return u"Linux"_s;
#else
  return QSysInfo::productType();
#endif
}

// --- the service ------------------------------------------------------------------------

namespace {

std::unique_ptr<QSettings> openStore(const QString& file) {
  // An empty name opens the application's default store, which is found by the organization and
  // application names set on QCoreApplication.
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QString text(const std::exception& e) {
  // These two types carry a message of their own; for the others what() is read as UTF-8.
  if (const auto* j = dynamic_cast<const JiraException*>(&e)) return j->message();
  if (const auto* b = dynamic_cast<const supabase::BackendError*>(&e)) return b->toString();
  return QString::fromUtf8(e.what());
}

}  // namespace

JiraService::JiraService(supabase::Client* client, QString settingsFile, JiraConfig config)
    : m_client(client), m_settingsFile(std::move(settingsFile)), m_config(std::move(config)) {}

std::optional<AuthUser> JiraService::signedInUser() const {
  if (!m_client) return std::nullopt;
  const auto user = m_client->auth().user();
  if (!user) return std::nullopt;
  return toAuthUser(*user);
}

QString JiraService::signedInUserId() const {
  // No client and no user look the same to callers: an empty id. The flush and the list then do
  // nothing, while registerTicketRef throws.
  if (!m_client) return {};
  const auto user = m_client->auth().user();
  return user ? user->id : QString();
}

QString JiraService::requestTypeIdFor(SupportTicketType type) const {
  // Without a default label the compiler can warn about a new type. Support and values outside the
  // enumeration share the last return.
  switch (type) {
    case SupportTicketType::bug: return m_config.requestTypeIdBug;
    case SupportTicketType::feature: return m_config.requestTypeIdFeature;
    case SupportTicketType::feedback: return m_config.requestTypeIdFeedback;
    case SupportTicketType::contact: return m_config.requestTypeIdContact;
    case SupportTicketType::support: break;
  }
  return m_config.requestTypeIdSupport;
}

QCoro::Task<JiraResponse> JiraService::forward(QString method, QString path, std::optional<QJsonObject> jsonBody,
                                               QString clientKey) {
  // The session is read anew for each call, so a token renewed between two tries is picked up.
  const std::optional<supabase::Session> session = m_client ? m_client->auth().session() : std::nullopt;
  if (!session || session->accessToken.isEmpty())
    throw JiraException(u"Você precisa estar logado para usar o suporte."_s);
  // The method and path meant for the desk travel inside the body of the call to the proxy. A GET
  // without payload carries no "body" entry, and "clientKey" is present only when a ticket is
  // being created.
  QJsonObject request{{u"method"_s, method}, {u"path"_s, path}};
  if (jsonBody) request.insert(u"body"_s, *jsonBody);
  if (!clientKey.isEmpty()) request.insert(u"clientKey"_s, clientKey);
  // The token goes in the header only; nothing here logs the request.
  const QHash<QByteArray, QByteArray> headers{{"Authorization", "Bearer " + session->accessToken.toUtf8()}};
  const QJsonValue body(request);
  auto invocation = m_client->functions().invokeRaw(u"jira-proxy"_s, body, headers);
  const supabase::FunctionResponse reply = co_await backend::call(std::move(invocation));
  auto decoder = QStringDecoder(QStringDecoder::Utf8);
  QString decoded = decoder.decode(reply.body);
  if (decoder.hasError()) throw JiraException(u"Sessão inválida ou expirada. Faça login novamente."_s);
  // A 400 or a 500 is returned like a 200; createTicket compares with 201, fetchStatusMap with
  // 200.
  co_return JiraResponse{reply.status, decoded};
}

// Always throws, and createTicket relies on that to stop. A 400 with
// {"errorMessages":["A"],"errors":{"summary":"B"}} becomes "Jira 400: A, B".
void JiraService::throwFromResponse(const JiraResponse& response) {
  QString message;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(response.body.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    message = response.body;
  } else {
    const QJsonObject o = doc.object();
    QStringList parts;
    // Turns false when one of the two fields is present but of another type. The whole body is
    // then shown instead of half a message; a field that is absent or null is fine.
    bool shaped = true;
    const QJsonValue list = o.value(u"errorMessages"_s);
    if (list.isArray()) {
      for (const QJsonValue& v : list.toArray()) parts << v.toVariant().toString();
    } else if (!list.isUndefined() && !list.isNull()) {
      shaped = false;
    }
    const QJsonValue errors = o.value(u"errors"_s);
    if (errors.isObject()) {
      for (const QJsonValue& v : errors.toObject()) parts << v.toVariant().toString();
    } else if (!errors.isUndefined() && !errors.isNull()) {
      shaped = false;
    }
    message = parts.join(u", "_s);
    // The plain "message" field is used only when the two lists gave no text.
    if (message.isEmpty()) message = o.value(u"message"_s).toString();
    if (!shaped) message = response.body;
  }
  throw JiraException(u"Jira %1: %2"_s.arg(response.status).arg(message));
}

QCoro::Task<QString> JiraService::createTicket(SupportTicketType type, QString summary, QString description,
                                               AppDiagnostics diagnostics, std::optional<QString> workspaceId,
                                               QString createKey) {
  // Looked up before anything is sent, so a type without an id fails with no ticket made.
  const QString requestTypeId = requestTypeIdFor(type);
  if (requestTypeId.isEmpty())
    throw JiraException(u"Request Type ID para \"%1\" não configurado. Acesse Configurações → Jira para configurar."_s.arg(
        support::typeLabel(type)));
  const QString fullDescription = description + u"\n\n"_s + diagnostics.format();
  const QJsonObject body{{u"serviceDeskId"_s, m_config.serviceDeskId},
                         {u"requestTypeId"_s, requestTypeId},
                         {u"requestFieldValues"_s,
                          QJsonObject{{u"summary"_s, summary}, {u"description"_s, fullDescription}}}};
  // Chosen once, ahead of the loop, so that the three tries share it. A caller that passes its own
  // key can repeat the whole call under the same one.
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  JiraResponse response;
  try {
    const QString method = u"POST"_s;
    const QString path = u"/rest/servicedeskapi/request"_s;
    const std::optional<QJsonObject> payload = body;
    // An answer lost on the way back: sent again with the same key after short pauses, which
    // the proxy answers with the ticket the first one made, if it did.
    bool answered = false;
    // Set once a try may have reached the desk. If the first try times out and the second finds
    // the backend unreachable, the loop still goes on, because the first may have made the ticket.
    bool maybeSent = false;
    // Three tries at most, with 400 ms before the second and 1600 ms before the third: 2 seconds
    // of pauses in all.
    for (const int waitMs : {0, 400, 1600}) {
      if (waitMs > 0) {
        const std::chrono::milliseconds pause(waitMs);
        co_await QCoro::sleepFor(pause);
      }
      try {
        response = co_await forward(method, path, payload, createKey);
        // A reply of any status ends the loop; only an exception leads to another try.
        answered = true;
        break;
      } catch (const JiraException&) {
        // A missing session or an unreadable answer is final and not tried again.
        throw;
      } catch (const AppError& e) {
        // Refused before anything was sent, the first time: nothing was made.
        if (!maybeSent && e.backendCode() == u"unreachable"_s) throw;
        maybeSent = true;
      }
    }
    // Thrown as a JiraException so that the handler below passes it on without a prefix.
    if (!answered) throw JiraException(backend::CreateUnconfirmed().message());
  } catch (const JiraException&) {
    throw;
  } catch (const std::exception& e) {
    // Other errors, an unreachable backend among them, are turned into JiraException here, with
    // their text behind the prefix.
    throw JiraException(u"Erro ao criar ticket: "_s + text(e));
  }
  if (response.status != 201) throwFromResponse(response);
  // The ticket exists at the desk from here on: a reply without a readable key is still a
  // success (an error would invite a duplicate), with an empty key.
  QString key;
  const QJsonDocument doc = QJsonDocument::fromJson(response.body.toUtf8());
  if (doc.isObject()) key = doc.object().value(u"issueKey"_s).toString();
  if (key.isEmpty()) co_return key;  // nothing to store or queue under an empty key
  bool stored = true;
  try {
    // The ticket already exists, so a failure to store its reference is not passed on; the
    // reference is queued for a later flush instead.
    co_await registerTicketRef(key, type, summary, workspaceId);
  } catch (const std::exception&) {
    stored = false;
  }
  if (!stored) enqueuePendingRef(key, type, summary, workspaceId);
  co_return key;
}

QCoro::Task<void> JiraService::registerTicketRef(QString issueKey, SupportTicketType type, QString summary,
                                                  std::optional<QString> workspaceId) {
  const QString userId = signedInUserId();
  if (userId.isEmpty()) throw AppError::notSignedIn();
  // The key comes from a reply or from the queue, so its form is checked before it is written to
  // the table.
  if (issueKey.isEmpty() || !support::isValidIssueKey(issueKey))
    throw AppError(AppError::Kind::InvalidInput, u"Número de chamado inválido: \"%1\"."_s.arg(issueKey));
  const QJsonObject row{{u"issue_key"_s, issueKey},
                        {u"user_id"_s, userId},
                        {u"workspace_id"_s, workspaceId.value_or(QString())},
                        {u"type"_s, support::typeName(type)},
                        {u"summary"_s, summary}};
  // Issue key and user together identify a row, so a reference sent again after a lost answer does
  // not create a second one.
  auto upsert = m_client->from(u"support_ticket_refs"_s).upsert(row, u"issue_key,user_id"_s, true);
  co_await backend::execute(std::move(upsert));
}

namespace {

// The queue of references not yet stored lives in this computer's preferences: a failure there
// is the local store's, worded for the user.
AppError queueFailure(const QString& what) {
  return AppError(AppError::Kind::CredentialStore,
                  u"Não foi possível %1 os chamados pendentes nas preferências deste computador."_s.arg(what));
}

}  // namespace

QJsonArray JiraService::pendingRefs() const {
  auto store = openStore(m_settingsFile);
  // Read trouble must not look like an empty queue: callers write the list back, and an empty one
  // would wipe the waiting entries. Text that is not a JSON array throws below for the same
  // reason.
  if (store->status() != QSettings::NoError) throw queueFailure(u"ler"_s);
  const QString raw = store->value(QLatin1String(kPendingKey)).toString();
  if (raw.isEmpty()) return {};
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(raw.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) throw queueFailure(u"ler"_s);
  return doc.array();
}

void JiraService::writePending(const QJsonArray& entries) const {
  auto store = openStore(m_settingsFile);
  // The queue is a single JSON text under one key, so each write replaces it whole; callers pass
  // the complete list.
  store->setValue(QLatin1String(kPendingKey), QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
  // QSettings may put off the actual write. Without this sync the status below could not report
  // that it failed.
  store->sync();
  if (store->status() != QSettings::NoError) throw queueFailure(u"gravar"_s);
}

// Runs without yielding, so it never interleaves with the read and write of a flush.
void JiraService::enqueuePendingRef(const QString& issueKey, SupportTicketType type, const QString& summary,
                                     const std::optional<QString>& workspaceId) {
  if (issueKey.isEmpty()) return;
  const QString userId = signedInUserId();
  QJsonArray entries = pendingRefs();
  for (const QJsonValue& v : entries) {
    const QJsonObject e = v.toObject();
    // The same pair of key and user is queued once, matching the pair that identifies a row in the
    // table.
    if (e.value(u"issue_key"_s).toString() == issueKey && e.value(u"user_id"_s).toString() == userId) return;
  }
  entries.append(QJsonObject{{u"issue_key"_s, issueKey},
                             {u"type"_s, support::typeName(type)},
                             {u"summary"_s, summary},
                             {u"workspace_id"_s, workspaceId.value_or(QString())},
                             {u"user_id"_s, userId}});
  writePending(entries);
}

QCoro::Task<void> JiraService::flushPendingRefs() {
  const QString userId = signedInUserId();
  const QJsonArray entries = pendingRefs();
  if (entries.isEmpty() || userId.isEmpty()) co_return;
  // Only the signed-in user's entries: another user's wait for that user.
  QList<QPair<QString, QString>> registered;  // (issue key, user id)
  for (const QJsonValue& v : entries) {
    const QJsonObject e = v.toObject();
    if (e.value(u"user_id"_s).toString() != userId) continue;
    const QString key = e.value(u"issue_key"_s).toString();
    // An unknown type name in the queue becomes support, so the entry can still be registered.
    const SupportTicketType type = support::typeFromName(e.value(u"type"_s).toString());
    const QString summary = e.value(u"summary"_s).toString();
    const std::optional<QString> workspace = e.value(u"workspace_id"_s).toString();
    bool ok = true;
    // Each entry has its own try: one that fails stays queued and the next ones still get their
    // turn.
    try {
      co_await registerTicketRef(key, type, summary, workspace);
    } catch (const std::exception&) {
      ok = false;
    }
    if (ok) registered.append({key, userId});
  }
  if (registered.isEmpty()) co_return;
  // Read the queue again: entries added while this flush awaited stay.
  QJsonArray kept;
  for (const QJsonValue& v : pendingRefs()) {
    const QJsonObject e = v.toObject();
    // If A and B were queued, A was registered and C arrived meanwhile, B and C are kept. The user
    // id is compared too, so another user's entry with the same key stays.
    if (!registered.contains({e.value(u"issue_key"_s).toString(), e.value(u"user_id"_s).toString()})) kept.append(e);
  }
  writePending(kept);
}

QCoro::Task<QList<JiraService::TicketRef>> JiraService::loadTicketRefs() {
  const QString userId = signedInUserId();
  if (userId.isEmpty()) co_return {};
  // The newest 50 references of this user, latest first; older ones are not listed.
  auto query = m_client->from(u"support_ticket_refs"_s)
                   .select(u"issue_key, type, summary, created_at"_s)
                   .eq(u"user_id"_s, userId)
                   .order(u"created_at"_s, supabase::Descending)
                   .limit(50);
  const QJsonValue rows = co_await backend::execute(std::move(query));
  QList<TicketRef> refs;
  for (const QJsonValue& v : rows.toArray()) {
    const QJsonObject row = v.toObject();
    const QString key = row.value(u"issue_key"_s).toString();
    if (key.isEmpty()) continue;
    TicketRef ref;
    ref.issueKey = key;
    ref.type = support::typeFromName(row.value(u"type"_s).toString());
    ref.summary = row.value(u"summary"_s).toString();
    ref.createdAt = QDateTime::fromString(row.value(u"created_at"_s).toString(), Qt::ISODateWithMs);
    // A date that cannot be read becomes the present time, so the ticket stays in the list with a
    // valid date.
    if (!ref.createdAt.isValid()) ref.createdAt = QDateTime::currentDateTime();
    refs << ref;
  }
  co_return refs;
}

QCoro::Task<QMap<QString, QString>> JiraService::fetchStatusMap(QStringList keys) {
  QMap<QString, QString> statuses;
  if (keys.isEmpty()) co_return statuses;
  // A few lanes pull the next key each, so at most kMaxStatusReads reads are in flight.
  auto next = std::make_shared<qsizetype>(0);
  // Captures nothing: what a lane needs is passed in and kept in its own coroutine, because a
  // capture would be reached through the lambda object.
  auto lane = [](JiraService* self, QStringList all, std::shared_ptr<qsizetype> cursor,
                 QMap<QString, QString>* out) -> QCoro::Task<void> {
    while (*cursor < all.size()) {
      // The key is taken and the cursor moved with no wait in between, so two lanes do not pick
      // the same position.
      const QString key = all[(*cursor)++];
      if (!support::isValidIssueKey(key)) continue;
      const QString method = u"GET"_s;
      const QString path = u"/rest/servicedeskapi/request/"_s + QString::fromLatin1(QUrl::toPercentEncoding(key));
      const std::optional<QJsonObject> none;
      try {
        const JiraResponse r = co_await self->forward(method, path, none);
        if (r.status != 200) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body.toUtf8());
        const QJsonValue status = doc.object().value(u"currentStatus"_s).toObject().value(u"status"_s);
        // Reads {"currentStatus":{"status":"..."}}. Another shape or an empty text leaves the key
        // out of the map, and the caller then uses its default.
        if (doc.isObject() && status.isString() && !status.toString().isEmpty()) out->insert(key, status.toString());
      } catch (const std::exception&) {
        // This ticket shows "Aberto"; the others go on.
      }
    }
  };
  std::vector<QCoro::Task<void>> lanes;
  const int count = int(std::min<qsizetype>(kMaxStatusReads, keys.size()));
  // A QCoro task starts running when it is called, so this loop already sets the reads going. Two
  // keys open at most two lanes.
  for (int i = 0; i < count; ++i) lanes.push_back(lane(this, keys, next, &statuses));
  // The lanes write into the local map, so each must have ended before this method returns.
  for (auto& t : lanes) co_await std::move(t);
  co_return statuses;
}

QCoro::Task<TicketsResult> JiraService::getMyTickets() {
  // A queue that cannot be read keeps its tickets out of the list: the list still loads, and
  // says what it could not show.
  std::optional<QString> queueWarning;
  try {
    // Runs before the table is read, so a reference registered now already appears in this list.
    co_await flushPendingRefs();
  } catch (const AppError& e) {
    queueWarning = e.message();
  }
  QList<TicketRef> refs;
  try {
    refs = co_await loadTicketRefs();
  } catch (const AppError& e) {
    // The kind stays: a backend out of reach is told apart from a refusal.
    throw AppError(e.kind(), u"Não foi possível carregar chamados: "_s + e.message(), e.backendError());
  }
  TicketsResult result;
  result.warning = queueWarning;
  // With no references there is no status to ask for, but a warning about the queue still reaches
  // the caller.
  if (refs.isEmpty()) co_return result;
  QStringList keys;
  for (const TicketRef& r : refs) keys << r.issueKey;
  QMap<QString, QString> statuses;
  std::optional<QString> warning;
  try {
    statuses = co_await fetchStatusMap(keys);
  } catch (const JiraException& e) {
    warning = e.message();
  } catch (const std::exception& e) {
    warning = u"Erro ao sincronizar status: "_s + text(e);
  }
  // fetchStatusMap passes over failed reads in silence, so an empty map is the sign that no status
  // came through. If one of three tickets answers, the other two show "Aberto" and no warning is
  // added.
  if (statuses.isEmpty() && !warning) warning = u"Não foi possível sincronizar o status com o Jira."_s;
  for (const TicketRef& r : refs)
    result.tickets << SupportTicket{r.issueKey, r.summary, statuses.value(r.issueKey, u"Aberto"_s), r.createdAt, r.type};
  // When both parts failed the two texts are joined, the queue's first.
  if (statuses.isEmpty() && warning) result.warning = queueWarning ? *queueWarning + u" "_s + *warning : *warning;
  co_return result;
}

}  // namespace brivanta
