/*
 * Turns the outcome of concluding a document into the Portuguese texts the user reads: dialog
 * wording, a stock preview, a write-off report and a transactions title. Each function works only
 * from its arguments, and the fixed wordings are the only data kept between calls. Before the
 * conclusion, the stock functions read the requested quantities. Afterwards `writeOffNotice` reads
 * what was really taken from stock.
 */
#include "screens/record_editor/record_finalize.h"

#include <cmath>

#include "screens/record_editor/record_list_logic.h"
#include "utils/number_input.h"

namespace brivanta::record_editor {

// The texts are function-local statics, built on the first call, so the returned reference stays
// valid after the call.
const FinalizeTexts& finalizeTexts(FinalizeVariant variant) {
  static const FinalizeTexts editor{
      QStringLiteral("Finalizar Documento"),
      QStringLiteral("O documento será arquivado e aparecerá na aba \"Arquivados\" da lista."),
      QStringLiteral("Ações ao finalizar:"),
      QStringLiteral("Subtrai as quantidades vendidas do estoque de cada produto: "),
      QStringLiteral("Finalizar"),
  };
  // Says what concluding does: a step's document is finalised; the run is archived only when
  // it ends.
  static const FinalizeTexts workflow{
      QStringLiteral("Concluir esta etapa"),
      QStringLiteral("O documento desta etapa será finalizado e o atendimento seguirá para a próxima etapa."),
      QStringLiteral("Ações ao concluir:"),
      QStringLiteral("Subtrai as quantidades do estoque de cada produto: "),
      QStringLiteral("Concluir Etapa"),
  };
  static const FinalizeTexts workflowEnd{
      QStringLiteral("Concluir e arquivar o atendimento"),
      QStringLiteral("O documento desta etapa será finalizado e o atendimento será concluído e arquivado. Ele "
                     "aparecerá na aba \"Arquivados\" da lista."),
      QStringLiteral("Ações ao concluir:"),
      QStringLiteral("Subtrai as quantidades do estoque de cada produto: "),
      QStringLiteral("Concluir e Arquivar"),
  };
  switch (variant) {
    case FinalizeVariant::Editor: return editor;
    case FinalizeVariant::Workflow: return workflow;
    case FinalizeVariant::WorkflowEnd: break;
  }
  // WorkflowEnd leaves the switch by `break`, so this return also ends the function for a value
  // outside the enum.
  return workflowEnd;
}

bool hasStockItems(const QList<StockableRelationshipValue>& values) {
  for (const StockableRelationshipValue& value : values)
    for (const RelatedItemWithValue& item : value.items)
      if (item.quantity.value_or(0.0) > 0.0) return true;
  return false;
}

QString stockItemsSummary(const QList<StockableRelationshipValue>& values) {
  QStringList parts;
  for (const StockableRelationshipValue& value : values) {
    for (const RelatedItemWithValue& item : value.items) {
      // This leaves the inner loop only. Later values enter it again and stop here at once, so the
      // limit holds across fields: 2 and 1 in one field, then 3 and 5 in the next, give "2 un, 1
      // un, 3 un…". An item without a quantity takes a place as 0.
      if (parts.size() == 3) break;
      parts << QStringLiteral("%1 un").arg(numbers::formatQuantity(item.quantity.value_or(0.0)));
    }
  }
  return parts.join(QStringLiteral(", ")) + QStringLiteral("…");
}

QString fmtQuantity(double quantity) { return numbers::formatQuantity(quantity); }

std::optional<WriteOffNotice> writeOffNotice(const StockWriteOff& outcome, const QHash<qint64, QString>& names) {
  if (outcome.results.isEmpty() && outcome.failedInstanceIds.isEmpty()) return std::nullopt;
  WriteOffNotice notice;
  for (const StockWriteOffResult& r : outcome.results) {
    // Both values go into one `arg` call, so a "%2" inside an item name is not taken for a
    // placeholder.
    QString line = QStringLiteral("• %1: -%2").arg(r.itemName, fmtQuantity(r.writtenOffQuantity));
    if (r.isShort()) line += QStringLiteral(" (solicitado: %1)").arg(fmtQuantity(r.requestedQuantity));
    notice.lines << line;
  }
  for (qint64 id : outcome.failedInstanceIds) {
    const QString name = names.value(id);
    // An id missing from `names` yields an empty string, so it is treated like a blank name.
    notice.lines << QStringLiteral("• %1: não baixado").arg(name.isEmpty() ? QStringLiteral("Item #%1").arg(id) : name);
  }
  // Failures are tested before shortages: when both occur the title speaks of the failures, and
  // the short items still show their requested quantity in their lines.
  if (!outcome.failedInstanceIds.isEmpty()) {
    notice.title = outcome.results.isEmpty() ? QStringLiteral("Baixa no estoque não realizada")
                                             : QStringLiteral("Baixa no estoque — alguns itens não foram baixados");
    notice.warning = true;
  } else if (outcome.anyShort()) {
    notice.title = QStringLiteral("Baixa no estoque — estoque insuficiente em alguns itens");
    notice.warning = true;
  } else {
    notice.title = QStringLiteral("Baixa no estoque realizada");
  }
  return notice;
}

QString documentTransactionsTitle(const std::optional<QString>& cachedLabel, const std::optional<QString>& sigla,
                                  std::optional<qint64> number) {
  // An empty cached label counts as none, so the title is built from the prefix and number.
  if (cachedLabel && !cachedLabel->isEmpty()) return *cachedLabel;
  return editorDocumentLabel(sigla, number);
}

}  // namespace brivanta::record_editor
