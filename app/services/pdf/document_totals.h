#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "models/rows/pdf_settings.h"
#include "utils/money.h"

namespace brivanta::pdf {

class DocumentValues;

// The amount with the workspace fee the document chose for that field ("percentual": a
// percentage of the amount, any other type: a fixed amount). No selection, or a fee no longer
// among `fees`, leaves it as it is. Cents, rounded half away from zero.
qint64 applyFieldFee(qint64 fieldId, const EntityInstanceRow& document, qint64 amountCents,
                     const QList<WorkspaceFee>& fees);

struct TotalsRow {
  QString label;
  qint64 cents = 0;
  bool emphasised = false;
  bool operator==(const TotalsRow&) const = default;
};

// The document's totals as the PDF shows them, read from money::documentFigures: `desconto` is
// an amount and `taxa` a percentage of the subtotal.
struct DocumentTotals {
  qint64 stockSum = 0;     // S: captured price x quantity of every item
  qint64 fieldsTotal = 0;  // every `valor` field with its fee
  qint64 total = 0;        // T = fields + S
  qint64 surcharge = 0;    // A = taxa% of T
  qint64 discount = 0;     // D
  QList<money::Money> lines;  // each stock item's line, in the document's order
  QList<TotalsRow> rows;      // what the totals block shows, in order; empty: no block
};

// One stock table of the PDF: each item's captured unit price and line, and the table's total.
struct StockTableFigures {
  QList<money::Money> unitPrices;
  QList<money::Money> lines;
  money::Money total;
};
StockTableFigures stockTableFigures(const StockableRelationshipValue& value);

// The one totals rule of the PDF and the studio's preview.
DocumentTotals computeTotals(const EntityInstanceRow& document, const PdfSettingsRow& settings,
                             const DocumentValues& values, const QList<WorkspaceFee>& fees);

}  // namespace brivanta::pdf
