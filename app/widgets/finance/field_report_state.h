#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "services/finance/field_report.h"

namespace brivanta {

class RecordsGateway;

// The report by document field: the document types behind the transactions, the chosen type,
// field and dates, the last run's groups and the PDF.
class FieldReportState : public QObject {
  Q_OBJECT
 public:
  enum class Step { Config, Loading, Results };

  FieldReportState(QList<TransactionRow> transactions, QString companyName, std::optional<QString> companyLogoUrl,
                   RecordsGateway* records, QObject* parent = nullptr);

  // The types of the transactions' source documents, by name.
  QCoro::Task<void> initData();
  // Groups the chosen type's transactions by the chosen field.
  QCoro::Task<void> run();
  QCoro::Task<void> generatePdf();

  Step step() const { return m_step; }
  void back();
  bool loadingTemplates() const { return m_loadingTemplates; }
  const QList<CustomEntityRow>& templates() const { return m_templates; }
  std::optional<CustomEntityRow> selectedTemplate() const { return m_selectedTemplate; }
  std::optional<CustomFieldRow> selectedField() const { return m_selectedField; }
  // The chosen type's selection and relationship fields, in its order.
  QList<CustomFieldRow> groupableFields() const;
  void selectTemplate(int index);
  void selectField(qint64 fieldId);
  std::optional<QDate> dateFrom() const { return m_dateFrom; }
  std::optional<QDate> dateTo() const { return m_dateTo; }
  void setDateFrom(std::optional<QDate> date);
  void setDateTo(std::optional<QDate> date);
  bool canRun() const { return m_selectedTemplate && m_selectedField; }

  const report::FieldReportResult& result() const { return m_result; }
  // Grows with every run, so a view knows a result it has shown from a new one.
  int resultSerial() const { return m_resultSerial; }
  QString errorText() const { return m_error; }
  bool includeTransactions() const { return m_includeTransactions; }
  void setIncludeTransactions(bool on);
  bool generatingPdf() const { return m_generatingPdf; }
  void setDocumentsDir(const QString& dir) { m_documentsDir = dir; }
  QString lastWrittenPath() const { return m_lastWritten; }

 signals:
  void changed();
  void pdfFailed(const QString& message);

 private:
  QList<TransactionRow> m_transactions;
  QString m_companyName;
  std::optional<QString> m_companyLogoUrl;
  QPointer<RecordsGateway> m_records;
  Step m_step = Step::Config;
  bool m_loadingTemplates = true;
  QList<CustomEntityRow> m_templates;
  QHash<qint64, qint64> m_typeOfDocument;
  std::optional<CustomEntityRow> m_selectedTemplate;
  std::optional<CustomFieldRow> m_selectedField;
  std::optional<QDate> m_dateFrom, m_dateTo;
  report::FieldReportResult m_result;
  int m_resultSerial = 0;
  QString m_error;
  bool m_includeTransactions = false;
  bool m_generatingPdf = false;
  QString m_documentsDir;
  QString m_lastWritten;
};

}  // namespace brivanta
