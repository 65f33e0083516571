#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

#include "screens/record_editor/record_finalize.h"
#include "screens/record_editor/record_instance_screen_state.h"

class QWidget;

namespace brivanta::record_editor {

// The finalise dialog: the user's choices, or none when cancelled or dismissed.
QCoro::Task<std::optional<FinalizeOptions>> askFinalizeOptions(QWidget* anchor, FinalizeRequest request);

// "Confirmar Exclusão" for the record named `displayName`; true on "Apagar".
QCoro::Task<bool> confirmRecordDeletion(QWidget* anchor, QString displayName);

// "Ação bloqueada pelo Fluxo" for a record of run `runId`; "Abrir Atendimento" is offered only
// with `canOpen`. True when it was chosen.
QCoro::Task<bool> showWorkflowBlocked(QWidget* anchor, std::optional<qint64> runId, bool canOpen);

// Another person changed the same fields: both values side by side. True keeps the user's,
// false takes the other person's, none when dismissed.
QCoro::Task<std::optional<bool>> askConflictChoice(QWidget* anchor, QList<FieldConflict> fields);

// The record in the form was deleted by another person: true saves it as new, false closes it.
QCoro::Task<bool> askGoneRecordChoice(QWidget* anchor);

}  // namespace brivanta::record_editor
