/*
 * Runs the support page's ticket form and ticket list over a shared Jira service and reports
 * through signals. submit() checks the text, sends the ticket with diagnostics and a create key,
 * then leaves a success or error banner; a success also starts loadTickets(). Both are coroutines
 * that may resume after this object is gone, so each holds a QPointer to it and its own share of
 * the service. The static functions turn types, statuses and dates into the text shown.
 */
#include "screens/help/support_screen_state.h"

#include <QPointer>

#include "services/backend/create_key.h"
#include "theme/help_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

SupportScreenState::SupportScreenState(std::shared_ptr<JiraService> service, std::optional<QString> workspaceId,
                                       QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_workspaceId(std::move(workspaceId)) {}

void SupportScreenState::selectType(SupportTicketType type) {
  m_selectedType = type;
  m_submitError.reset();
  m_submitSuccess.reset();
  emit changed();
}

QString SupportScreenState::titleError(const QString& text) {
  return text.trimmed().isEmpty() ? u"Informe um título"_s : QString();
}

QString SupportScreenState::descriptionError(const QString& text) {
  return text.trimmed().isEmpty() ? u"Informe uma descrição"_s : QString();
}

// The texts come by value, so the coroutine frame owns them across the await. A call made while
// another is in flight returns false before touching the banners.
QCoro::Task<bool> SupportScreenState::submit(QString title, QString description) {
  if (!titleError(title).isEmpty() || !descriptionError(description).isEmpty() || m_submitting) co_return false;
  QPointer<SupportScreenState> self(this);
  m_submitting = true;
  m_submitError.reset();
  m_submitSuccess.reset();
  emit changed();
  AppDiagnostics diagnostics;
  diagnostics.appVersion = AppDiagnostics::currentVersion();
  diagnostics.platform = AppDiagnostics::currentPlatform();
  diagnostics.workspaceId = m_workspaceId.value_or(QString());
  diagnostics.timestamp = QDateTime::currentDateTime();
  // The e-mail comes from the signed-in session; no token is read here.
  if (const auto user = m_service->signedInUser()) diagnostics.userEmail = user->email;
  // The form's values are fixed here: a chip tapped or a workspace set during the await doesn't
  // alter the ticket on its way.
  const SupportTicketType type = m_selectedType;
  const QString summary = title.trimmed();
  const QString body = description.trimmed();
  const std::optional<QString> workspace = m_workspaceId;
  bool created = false;
  QString key;
  std::optional<QString> error;
  // The service's calls await more than once: this frame keeps it alive if the screen closes.
  const std::shared_ptr<JiraService> service = m_service;
  try {
    // A key left by a failed attempt is used again; success clears it, so the next ticket gets a
    // new one.
    if (m_ticketKey.isEmpty()) m_ticketKey = backend::newCreateKey();
    const QString ticketKey = m_ticketKey;
    key = co_await service->createTicket(type, summary, body, diagnostics, workspace, ticketKey);
    created = true;
  } catch (const JiraException& e) {
    error = e.message();
  } catch (const AppError& e) {
    error = u"Erro inesperado: "_s + e.message();
  }
  // Members are used from here on, so a closed screen has to leave first, even when the ticket was
  // created.
  if (!self) co_return false;
  m_submitting = false;
  if (created) {
    m_ticketKey.clear();
    m_submitSuccess = key.isEmpty() ? u"Ticket criado com sucesso. O suporte não informou o número do chamado."_s
                                    : u"Ticket criado com sucesso: "_s + key;
    m_selectedType = SupportTicketType::support;
    emit ticketCreated();
    // Not awaited: a QCoro task starts at once and runs on by itself, so submit() returns without
    // waiting for the list.
    loadTickets();
  } else {
    m_submitError = error;
  }
  emit changed();
  co_return created;
}

QCoro::Task<void> SupportScreenState::loadTickets() {
  QPointer<SupportScreenState> self(this);
  if (!m_service->config().isConfigured()) {
    // The flag starts out true, so it is dropped here or the page would go on showing a load that
    // isn't running.
    m_loadingTickets = false;
    m_ticketsError.reset();
    emit changed();
    co_return;
  }
  // Two overlapping calls take 1 and 2. When the first resumes, its 1 no longer equals the
  // member's 2, so it leaves the list and the loading flag to the second.
  const int generation = ++m_loadGeneration;
  m_loadingTickets = true;
  m_ticketsError.reset();
  m_ticketsWarning.reset();
  emit changed();
  std::optional<TicketsResult> result;
  std::optional<QString> error;
  const std::shared_ptr<JiraService> service = m_service;  // alive while its calls run
  try {
    result = co_await service->getMyTickets();
  } catch (const JiraException& e) {
    error = e.message();
  } catch (const AppError& e) {
    error = u"Erro ao carregar chamados: "_s + e.message();
  }
  if (!self || generation != m_loadGeneration) co_return;  // gone, or a newer load applies
  if (result) {
    m_tickets = result->tickets;
    m_ticketsWarning = result->warning;
  } else {
    // m_tickets isn't touched, so a failed reload keeps the earlier list beside the error.
    m_ticketsError = error;
  }
  m_loadingTickets = false;
  emit changed();
}

QString SupportScreenState::groupedStatus(const QString& status) {
  // Matches lower-cased substrings: "Resolved" gives Resolvido, while an empty status or one with
  // none of these words gives Em andamento.
  const QString s = status.toLower();
  for (const char* word : {"done", "resolved", "resolvido", "closed", "complete", "cancelled", "canceled"})
    if (s.contains(QLatin1String(word))) return u"Resolvido"_s;
  return u"Em andamento"_s;
}

const theme::help::BadgeTones& SupportScreenState::statusTones(const QString& group) {
  return group == u"Resolvido"_s ? theme::help::kResolvedBadge : theme::help::kInProgressBadge;
}

QString SupportScreenState::formatDate(const QDateTime& createdAt, const QDateTime& now) {
  // Counts full 24-hour spans, not calendar dates: 100000 s gives 1, Ontem, and 604800 s gives 7,
  // which falls through to the date. A createdAt later than now gives zero or less and reads Hoje.
  const qint64 days = createdAt.secsTo(now) / 86400;
  if (days <= 0) return u"Hoje"_s;
  if (days == 1) return u"Ontem"_s;
  if (days < 7) return u"Há %1 dias"_s.arg(days);
  return createdAt.toLocalTime().toString(u"dd/MM/yyyy"_s);
}

QString SupportScreenState::titleHint(SupportTicketType type) {
  // The support type breaks out to the text after the switch. With no default label, compilers can
  // warn about a type added later.
  switch (type) {
    case SupportTicketType::bug: return u"Ex: Ao gerar PDF, a logo não aparece"_s;
    case SupportTicketType::feature: return u"Ex: Poder exportar registros para Excel"_s;
    case SupportTicketType::feedback: return u"Ex: Adorei o novo layout do dashboard!"_s;
    case SupportTicketType::contact: return u"Ex: Gostaria de saber sobre planos empresariais"_s;
    case SupportTicketType::support: break;
  }
  return u"Ex: Não consigo fazer login com minha conta"_s;
}

QString SupportScreenState::descriptionHint(SupportTicketType type) {
  switch (type) {
    case SupportTicketType::bug:
      return u"Descreva o que aconteceu, o que você esperava que acontecesse, e como reproduzir o problema."_s;
    case SupportTicketType::feature: return u"Descreva a funcionalidade que gostaria de ver e como ela ajudaria você."_s;
    case SupportTicketType::feedback: return u"Compartilhe sua experiência com o Brivanta."_s;
    case SupportTicketType::contact: return u"Como podemos ajudar?"_s;
    case SupportTicketType::support: break;
  }
  return u"Descreva o problema com o máximo de detalhes possível."_s;
}

}  // namespace brivanta::screens
