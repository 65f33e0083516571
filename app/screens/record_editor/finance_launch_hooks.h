#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

namespace brivanta {
class AppServices;

class RecordInstanceScreenState;

namespace record_editor {

// The launch dialog for the editor's selected record, with the editor's type, fees and fee
// links; true when transactions were launched.
QCoro::Task<bool> launchForSelectedRecord(QWidget* anchor, RecordInstanceScreenState* state);

// The document's transactions, its total in cents; completes when the dialog closes.
QCoro::Task<void> showDocumentTransactions(QWidget* anchor, AppServices* services, qint64 recordId, QString workspaceId,
                                           QString title, qint64 totalCents);

}  // namespace record_editor
}  // namespace brivanta
