#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

#include "screens/record_editor/record_finalize.h"

class QWidget;

namespace brivanta::record_editor {

// The finalise dialog: the user's choices, or none when cancelled or dismissed.
QCoro::Task<std::optional<FinalizeOptions>> askFinalizeOptions(QWidget* anchor, FinalizeRequest request);

// "Confirmar Exclusão" for the record named `displayName`; true on "Apagar".
QCoro::Task<bool> confirmRecordDeletion(QWidget* anchor, QString displayName);

// "Ação bloqueada pelo Fluxo" for a record of run `runId`; "Abrir Atendimento" is offered only
// with `canOpen`. True when it was chosen.
QCoro::Task<bool> showWorkflowBlocked(QWidget* anchor, std::optional<qint64> runId, bool canOpen);

}  // namespace brivanta::record_editor
