#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

#include "models/rows/transaction.h"
#include "services/finance/financial_report.h"

namespace brivanta {

class PdfLogoCacheService;

// The financial report of one period as an A4 PDF: executive summary, optional summaries by
// document type and by value composition, the transaction detail and its composition notes,
// "Página n de N" on every page. Reads nothing from the backend but the company logo, fetched
// through the logo cache's safe download.
class FinancialReportPdfService {
 public:
  // `logos`: the cache that fetches the company logo (tests give their own); null: the app's.
  explicit FinancialReportPdfService(PdfLogoCacheService* logos = nullptr);

  // Filters `transactions` by `config`, writes relatorio_financeiro_YYYY_MM.pdf into
  // `documentsDir` (empty: the documents folder), replacing one of that name, and opens it.
  // Returns the path. Throws AppError when the file cannot be written.
  QCoro::Task<QString> generate(QList<TransactionRow> transactions, report::ReportConfig config,
                                QString documentsDir = {});

  // The PDF alone. `companyLogo`: PNG bytes, or none. `today` prints in the footer.
  static QByteArray writePdf(const QList<TransactionRow>& transactions, const report::ReportConfig& config,
                             const std::optional<QByteArray>& companyLogo, const QDate& today,
                             int* pageCount = nullptr);

  static QString fileName(const QDate& periodStart);

 private:
  PdfLogoCacheService* m_logos;
};

}  // namespace brivanta
