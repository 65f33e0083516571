#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <QCoroTask>

#include "services/workflows/jira_service.h"

namespace brivanta::screens {

// The support page apart from its widgets: the new-ticket form's kind, progress and banners,
// and the list of the user's tickets with its loading, error and warning. Overlapping loads:
// the newest one applies its result.
class SupportScreenState : public QObject {
  Q_OBJECT
 public:
  SupportScreenState(std::shared_ptr<JiraService> service, std::optional<QString> workspaceId,
                     QObject* parent = nullptr);

  JiraService* service() const { return m_service.get(); }
  void setWorkspaceId(std::optional<QString> id) { m_workspaceId = std::move(id); }
  const std::optional<QString>& workspaceId() const { return m_workspaceId; }

  SupportTicketType selectedType() const { return m_selectedType; }
  bool submitting() const { return m_submitting; }
  const std::optional<QString>& submitError() const { return m_submitError; }
  const std::optional<QString>& submitSuccess() const { return m_submitSuccess; }
  const QList<SupportTicket>& tickets() const { return m_tickets; }
  bool loadingTickets() const { return m_loadingTickets; }
  const std::optional<QString>& ticketsError() const { return m_ticketsError; }
  const std::optional<QString>& ticketsWarning() const { return m_ticketsWarning; }

  // Any chip, the selected one too: selects it and clears both banners.
  void selectType(SupportTicketType type);
  // The field messages, empty when the text passes.
  static QString titleError(const QString& text);
  static QString descriptionError(const QString& text);
  // Sends the form; true when the ticket was created (the view then empties its fields).
  QCoro::Task<bool> submit(QString title, QString description);
  QCoro::Task<void> loadTickets();

  static QString groupedStatus(const QString& status);
  static QColor statusColor(const QString& group);
  // "Hoje", "Ontem", "Há N dias" or the date, all in local time.
  static QString formatDate(const QDateTime& createdAt, const QDateTime& now = QDateTime::currentDateTime());
  static QString titleHint(SupportTicketType type);
  static QString descriptionHint(SupportTicketType type);

 signals:
  void changed();
  void ticketCreated();  // the view empties the fields and shows "Meus chamados"

 private:
  std::shared_ptr<JiraService> m_service;
  std::optional<QString> m_workspaceId;
  SupportTicketType m_selectedType = SupportTicketType::support;
  bool m_submitting = false;
  QString m_ticketKey;  // the ticket being sent, made once however often it is sent again after a failure
  std::optional<QString> m_submitError, m_submitSuccess;
  QList<SupportTicket> m_tickets;
  bool m_loadingTickets = true;
  std::optional<QString> m_ticketsError, m_ticketsWarning;
  int m_loadGeneration = 0;
};

}  // namespace brivanta::screens
