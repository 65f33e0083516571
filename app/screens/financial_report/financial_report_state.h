#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "services/finance/financial_report.h"
#include "services/finance/financial_report_data.h"

namespace brivanta {
class AppServices;

class FinanceStore;
class FinancialReportPdfService;

// The range picker's pending choice on one calendar: a click picks the start and waits for the
// end; the next click picks the end, or starts again when it falls before the start.
class PeriodRangeSelection {
 public:
  PeriodRangeSelection(const QDate& start, const QDate& end);
  void click(const QDate& day);
  QDate start() const { return m_start; }
  // None while the end is awaited.
  std::optional<QDate> end() const { return m_end; }
  bool awaitingEnd() const { return !m_end; }
  // What "OK" applies: the end, or the start alone when the end is still awaited.
  QDate effectiveEnd() const { return m_end.value_or(m_start); }
  bool contains(const QDate& day) const { return day >= m_start && day <= effectiveEnd(); }

 private:
  QDate m_start;
  std::optional<QDate> m_end;
};

// The report's period: its first and last day, moved by month, by either end or as a range
// within what the pickers offer. `moved` runs after each change.
class ReportPeriod {
 public:
  // `today` sets the starting period: its whole month.
  ReportPeriod(const QDate& today, std::function<void()> moved);

  QDate periodStart() const { return m_periodStart; }
  QDate periodEnd() const { return m_periodEnd; }
  QString periodLabel() const { return report::periodLabel(m_periodStart, m_periodEnd); }
  void setMonth(int step);
  void setPeriodStart(const QDate& date);
  void setPeriodEnd(const QDate& date);
  void setPeriod(const QDate& start, const QDate& end);
  // The range the pickers offer, and where each opens (clamped into that range).
  static QDate firstPickable() { return QDate(2020, 1, 1); }
  static QDate lastPickable() { return QDate(2099, 1, 1); }
  QDate startPickerInitial() const;
  QDate endPickerInitial() const;
  // The range picker opens on the current period, inside the pickable range, end not before start.
  PeriodRangeSelection rangePickerInitial() const;

 private:
  std::function<void()> m_moved;
  QDate m_periodStart, m_periodEnd;
};

// What the report keeps and how it sums: the filters' choices and the switches, as the options
// of a report (without its period and source-document filter). `changed` runs after each change.
class ReportChoices {
 public:
  ReportChoices(QString companyName, std::optional<QString> companyLogoUrl, std::function<void()> changed);

  const report::ReportConfig& config() const { return m_config; }
  bool typeSelected(TransactionType type) const { return m_config.transactionTypes.contains(type); }
  void toggleType(TransactionType type);
  bool includePaid() const { return m_config.includePaid; }
  bool includePending() const { return m_config.includePending; }
  void setIncludePaid(bool on);
  void setIncludePending(bool on);
  bool documentTypeSelected(const QString& name) const { return m_config.documentTypes.contains(name); }
  void toggleDocumentType(const QString& name);
  const QSet<qint64>& selectedClientIds() const { return m_config.clientIds; }
  void setSelectedClients(const QSet<qint64>& ids);
  void setIncludePreviousBalance(bool on);
  void setSummaryByDocumentType(bool on);
  void setSummaryByBreakdown(bool on);
  void setBreakdownPerTransaction(bool on);

 private:
  std::function<void()> m_changed;
  report::ReportConfig m_config;
};

// The financial report screen: its period and choices (the parts above), the data behind its
// filters and its preview. The
// preview and the PDF go through the same filter (report::keeps), so they always agree. With
// the app's FinanceStore a load of a period read before, with nothing changed since, reads
// nothing.
class FinancialReportState : public QObject {
  Q_OBJECT

 public:
  struct Preview {
    qint64 income = 0;
    qint64 expense = 0;
    qint64 previousBalance = 0;
    int count = 0;
    bool showsPreviousBalance() const { return previousBalance != 0; }
    qint64 balance(bool withPrevious) const { return (withPrevious ? previousBalance : 0) + income - expense; }
  };

  // `today` sets the starting period: its whole month.
  FinancialReportState(QString workspaceId, QString companyName, std::optional<QString> companyLogoUrl,
                       AppServices* services, QDate today = QDate::currentDate(), QObject* parent = nullptr);
  ~FinancialReportState() override;

  // Where the period's read and the filters' options are kept between visits; set before the
  // first load.
  void setStore(FinanceStore* store);

  // Loads the ledger and the filters' data; a later load wins over one still running.
  // Quietly (a remote change): the preview stays until the new figures replace it, and the
  // related-field choices are kept.
  QCoro::Task<void> loadData(bool quietly = false);
  // Writes and opens the PDF; a failure is reported through error().
  QCoro::Task<void> generatePdf();

  bool loading() const { return m_loading; }
  // A period outside the rows held is being read: the preview waits for it.
  bool periodLoading() const { return !m_loading && !holdsPeriod(); }
  bool generating() const { return m_generating; }
  bool canGenerate() const { return !m_loading && !m_generating && holdsPeriod() && preview().count > 0; }

  ReportPeriod& period() { return m_period; }
  const ReportPeriod& period() const { return m_period; }
  ReportChoices& choices() { return m_choices; }
  const ReportChoices& choices() const { return m_choices; }

  const report::ReportData& data() const { return m_data; }
  // Replaces a relationship field's selection and recomputes the source-document filter.
  QCoro::Task<void> setRelFieldSelection(int index, QList<qint64> selected);
  std::optional<QSet<qint64>> sourceDocFilter() const { return m_sourceDocFilter; }

  // One pass over the period's rows with the current choices.
  Preview preview() const;
  // The options of a report started now (the source-document filter as last computed).
  report::ReportConfig reportConfig() const;

  // Where generated reports go; empty: the documents folder. Tests set their own.
  void setDocumentsDir(const QString& dir) { m_documentsDir = dir; }
  QString lastWrittenPath() const { return m_lastWritten; }

 signals:
  void changed();
  // "Erro ao carregar dados: ...", "Erro ao gerar PDF: ...".
  void error(const QString& message);

 private:
  QCoro::Task<void> refreshSourceDocFilter();
  // The rows held cover the chosen period.
  bool holdsPeriod() const;
  void periodChanged();
  // Reads the chosen period's rows when those held do not cover it; a later read wins.
  QCoro::Task<void> loadPeriod();

  QString m_workspaceId;
  QPointer<AppServices> m_services;
  QPointer<FinanceStore> m_store;
  // Shared with the reads in flight: their frames refer to it after this state may have gone.
  std::shared_ptr<FinancialReportDataService> m_dataService;
  std::unique_ptr<FinancialReportPdfService> m_pdf;
  report::ReportData m_data;
  ReportPeriod m_period;
  ReportChoices m_choices;
  std::optional<QSet<qint64>> m_sourceDocFilter;
  bool m_loading = true;
  bool m_generating = false;
  int m_loadSequence = 0;
  int m_periodSequence = 0;
  QString m_documentsDir;
  QString m_lastWritten;
};

}  // namespace brivanta
