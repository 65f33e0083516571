#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

#include "services/finance/field_report.h"

namespace brivanta {

class PdfLogoCacheService;

// What one field report prints: the choices behind it and the groups of its last run.
struct FieldReportDocument {
  QString fieldName;
  QString documentTypeName;
  std::optional<QDate> periodStart;
  std::optional<QDate> periodEnd;
  report::FieldReportResult result;
  bool includeTransactions = false;
  QString companyName;
  std::optional<QString> companyLogoUrl;
};

// The report by document field as an A4 PDF: header with the choices, the general summary,
// one block per group with its totals and, on request, its transactions.
class FieldReportPdfService {
 public:
  explicit FieldReportPdfService(PdfLogoCacheService* logos = nullptr);

  // Writes relatorio_campo_<field>_<ms>.pdf into `documentsDir` (empty: the documents folder)
  // and opens it; returns the path. Throws AppError when it cannot be written.
  QCoro::Task<QString> generate(FieldReportDocument document, QString documentsDir = {});

  static QByteArray writePdf(const FieldReportDocument& document, const std::optional<QByteArray>& companyLogo,
                             const QDate& today, int* pageCount = nullptr);
  // "relatorio_campo_" + the field's name (lower case, blanks as "_", only characters every file
  // system takes, at most 60) + "_" + the time in ms + ".pdf".
  static QString fileName(const QString& fieldName, qint64 msSinceEpoch);
  static QString periodLabel(const std::optional<QDate>& start, const std::optional<QDate>& end);

 private:
  PdfLogoCacheService* m_logos;
};

}  // namespace brivanta
