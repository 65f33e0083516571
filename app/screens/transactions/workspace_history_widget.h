#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "models/rows/transaction_history.h"

class QVBoxLayout;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::screens {

namespace history {

struct ActionConfig {
  QRgb colour;
  const char* icon;  // icon name
  QString label;
};

ActionConfig actionConfig(TxHistoryAction action);
// "Hoje", "Ontem", "<n> dias atrás" below a week, else "dd/MM/yyyy" of the local day.
QString dayKey(const QDateTime& changedAt, const QDate& today);
QString fieldLabel(const QString& key);
// A diff value as the table shows it ("—" for none).
QString formatFieldValue(const QString& key, const QJsonValue& value);
// "yyyy-MM-dd" as "dd/MM/yyyy"; other text unchanged.
QString formatShortDate(const QString& text);

struct DayGroup {
  QString label;
  QList<TransactionHistoryEntry> entries;
};
// Entries in the order received, grouped by local day, groups in the order they first occur.
QList<DayGroup> groupByDay(const QList<TransactionHistoryEntry>& entries, const QDate& today);

}  // namespace history

// The workspace's change history of financial transactions, newest first, by day. Loads once
// when built; the sheet around it scrolls. At most 150 entries, so each is a small card.
class WorkspaceHistoryWidget : public QWidget {
  Q_OBJECT
 public:
  WorkspaceHistoryWidget(AppServices* services, QString workspaceId, int limit, QWidget* parent = nullptr);

  bool loading() const { return m_loading; }
  QString errorText() const { return m_error; }
  const QList<TransactionHistoryEntry>& entries() const { return m_entries; }

 signals:
  void loaded();

 private:
  QCoro::Task<> load();
  void rebuild();
  QWidget* entryCard(const TransactionHistoryEntry& entry);

  QPointer<AppServices> m_services;
  QString m_workspaceId;
  int m_limit;
  QList<TransactionHistoryEntry> m_entries;
  QString m_error;
  bool m_loading = true;
  QVBoxLayout* m_column;
};

}  // namespace brivanta::screens
