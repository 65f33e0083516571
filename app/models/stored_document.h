#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "utils/money_ops.h"

namespace brivanta {

// A stored document as every view reads it (the PDF and the studio, the message templates, the
// workflow cards): its `valor` fields with the workspace fees it chose among `fees`, its stock
// lines, its first `taxa` field as its surcharge and its first `desconto` field as its discount.
// `storedText` gives a field's stored value text.
money::DocumentInput storedDocumentInput(const CustomEntityRow& type, const EntityInstanceRow& record,
                                         const std::function<QString(const CustomFieldRow&)>& storedText,
                                         const QList<WorkspaceFee>& fees);

// The workspace fee a document chose for a field, if it is still among `fees`.
std::optional<money::Fee> chosenFee(qint64 fieldId, const EntityInstanceRow& record, const QList<WorkspaceFee>& fees);

}  // namespace brivanta
