#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "screens/workflows/field_mapping_logic.h"

class QLabel;
class QVBoxLayout;

namespace brivanta::widgets {
class AppDialog;
class ChoiceDropdown;
}  // namespace brivanta::widgets

namespace brivanta::workflows {

// The body of "Vincular Campos Entre Etapas": one row per field of this step, each with the
// compatible fields of the previous step to fill it, over a working copy of the step's links.
class FieldMappingDialog : public QWidget {
  Q_OBJECT
 public:
  FieldMappingDialog(CustomEntityRow previous, CustomEntityRow current, QList<FieldMapping> links,
                     std::optional<qint64> clientTypeId, widgets::AppDialog* dialog);

  const QList<FieldMapping>& links() const { return m_links; }
  const QList<CustomFieldRow>& targets() const { return m_targets; }
  QLabel* counter() const { return m_counter; }
  // The picker of a target field's row; none when no source is compatible.
  widgets::ChoiceDropdown* pickerFor(qint64 targetId) const { return m_pickers.value(targetId); }
  // Whether the row of a target field shows its translate button.
  bool offersTranslation(qint64 targetId) const { return m_translatable.contains(targetId); }
  void choose(qint64 targetId, std::optional<qint64> sourceId);
  // "Tradução de Opções" for a target field's link; the map lands in the working copy on "Concluir".
  QCoro::Task<void> translate(qint64 targetId);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  CustomEntityRow m_previous, m_current;
  QList<FieldMapping> m_links;
  QList<CustomFieldRow> m_targets;
  QPointer<widgets::AppDialog> m_dialog;
  QLabel* m_counter = nullptr;
  QWidget* m_rows = nullptr;
  QVBoxLayout* m_rowsLayout = nullptr;
  QHash<qint64, widgets::ChoiceDropdown*> m_pickers;
  QSet<qint64> m_translatable;
  bool m_builtDark = false;  // the theme the rows were built in
};

// The body of "Tradução de Opções": one drop-down per option of the source field.
class OptionTranslationDialog : public QWidget {
  Q_OBJECT
 public:
  OptionTranslationDialog(CustomFieldRow source, CustomFieldRow target, mapping::OptionMap map,
                          widgets::AppDialog* dialog);
  const mapping::OptionMap& map() const { return m_map; }
  widgets::ChoiceDropdown* pickerFor(const QString& sourceOption) const { return m_pickers.value(sourceOption); }

 private:
  CustomFieldRow m_source, m_target;
  mapping::OptionMap m_map;
  QHash<QString, widgets::ChoiceDropdown*> m_pickers;
};

// Opens the link dialog; the new links on "Salvar Vínculos", none otherwise.
QCoro::Task<std::optional<QList<FieldMapping>>> showFieldMappingDialog(QWidget* anchor, CustomEntityRow previous,
                                                                         CustomEntityRow current,
                                                                         QList<FieldMapping> links,
                                                                         std::optional<qint64> clientTypeId);

// The add-step dialog over the workspace's document types; a used type cannot be chosen.
QCoro::Task<std::optional<CustomEntityRow>> showAddStepDialog(QWidget* anchor, QList<CustomEntityRow> types,
                                                             QSet<qint64> used);

// "Excluir Modelo?" for a template's stored name.
QCoro::Task<bool> confirmDeleteTemplate(QWidget* anchor, QString name);

}  // namespace brivanta::workflows
