#pragma once

class QWidget;

namespace brivanta {
class RecordInstanceScreenState;
}

namespace brivanta::record_editor {

// "Entrada / Saída de Estoque" of the selected catalogue record; does nothing without a
// workspace or a selected record.
void showQuickStockUpdateDialog(QWidget* anchor, RecordInstanceScreenState* state);

}  // namespace brivanta::record_editor
