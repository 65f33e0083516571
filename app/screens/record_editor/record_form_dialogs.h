#pragma once

// The record form's dialogs: date and time pickers, a selection field's options, the fee
// pickers of value and surcharge fields and the creation of a workspace fee.

#include <QDate>
#include <QTime>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "models/workspace_fee.h"

class QWidget;

namespace brivanta {
class RecordInstanceScreenState;
}

namespace brivanta::record_editor {

// Complete with the picked value, none when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QDate initial);

void showManageOptionsDialog(QWidget* anchor, RecordInstanceScreenState* state, qint64 fieldId);

// "Vincular Taxa ao Campo" of a value field.
void showFeePickerForValor(QWidget* anchor, RecordInstanceScreenState* state, qint64 fieldId);
// "Usar Taxa Cadastrada" of a surcharge field.
void showTaxPresetPicker(QWidget* anchor, RecordInstanceScreenState* state, qint64 fieldId,
                         std::function<void(std::optional<WorkspaceFee>)> applyPreset);
// "Nova Taxa": calls `onCreated` with the stored row once the fee exists.
void showCreateFeeDialog(QWidget* anchor, RecordInstanceScreenState* state,
                         std::function<void(WorkspaceFee)> onCreated);

}  // namespace brivanta::record_editor
