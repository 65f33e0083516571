#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <variant>

#include "models/custom_field.h"
#include "models/field_type.h"
#include "models/record_type_draft.h"
#include "models/rows/record_rows.h"
#include "models/tag.h"
#include "screens/designer/my_objects_parts.h"
#include "services/backend/create_key.h"
#include "services/records/records_gateway.h"

namespace brivanta::screens {

// Fields recognised by name alone as the address block, in their usual order.
const QStringList& addressFieldNames();

// "Não iniciado", "Em andamento", "Concluído" with their colours.
QList<DocumentStatus> defaultDocumentStatuses();

// A stored type's statuses sorted by "order", nameless ones dropped; the defaults when nothing
// is left.
QList<DocumentStatus> readDocumentStatuses(const QList<DocumentStatusRow>& stored);
// The same for a stored `document_statuses` as JSON.
QList<DocumentStatus> readDocumentStatuses(const QJsonValue& stored);

// What a stored type puts on the canvas, in display order.
struct LoadedLayout {
  QList<CanvasItem> items;
  bool isService = false;
};
LoadedLayout loadCanvasItems(const CustomEntityRow& row);

// "Documento", "Contato", "Item do Catálogo" or "Registro".
QString designerKindLabel(TemplateType type, EntityCategory category);

// The record-type designer's state: the type's texts, the canvas, tags and statuses (each a part
// of my_objects_parts.h), with loading, saving and deleting, which cross them. The view only
// draws it.
class MyObjectsState : public QObject {
  Q_OBJECT
 public:
  struct Args {
    std::optional<CustomEntityRow> templateRow;  // absent for a new type
    QString workspaceId;
    TemplateType templateType = TemplateType::entidade;
    EntityCategory category = EntityCategory::geral;
  };

  MyObjectsState(RecordsGateway* service, Args args, QObject* parent = nullptr);

  const Args& args() const { return m_args; }
  bool isDocument() const { return m_args.templateType == TemplateType::documento; }
  bool isEditing() const { return m_editingTemplate.has_value(); }
  const std::optional<CustomEntityRow>& editingTemplate() const { return m_editingTemplate; }
  // The stored type's id; nothing for a new type.
  std::optional<qint64> editingTypeId() const;
  QString kindLabel() const { return designerKindLabel(m_args.templateType, m_args.category); }

  DesignerInputs& inputs() { return m_inputs; }
  const DesignerInputs& inputs() const { return m_inputs; }
  DesignerCanvas& canvas() { return m_canvas; }
  const DesignerCanvas& canvas() const { return m_canvas; }
  DesignerTags& tags() { return m_tags; }
  const DesignerTags& tags() const { return m_tags; }
  DesignerStatuses& statuses() { return m_statuses; }
  const DesignerStatuses& statuses() const { return m_statuses; }

  // The arguments of the save, as the canvas and inputs stand.
  EntityTemplateSave saveArguments() const;

  bool isSaving() const { return m_saving; }
  bool isDeleting() const { return m_deleting; }
  bool canDelete() const;  // a stored type not marked as required

  // The number of records of the stored type: 0 for a new type, nothing when it cannot be read.
  QCoro::Task<std::optional<qint64>> recordCount();
  // Whether the stored type's records hold data for a stored field; a failed check counts as
  // data, so the editor keeps what would shift existing values locked.
  QCoro::Task<bool> fieldHasData(qint64 fieldId);
  // Documents holding the status at `index` under its stored name: 0 for a status added since
  // opening or a new type, nothing when the count cannot be read.
  QCoro::Task<std::optional<qint64>> documentsWithStatus(int index);

  // Saves the whole type. Presses while a save or delete runs are ignored. Reports through
  // saved / partiallySaved / saveFailed; nothing is sent when the inputs do not validate.
  QCoro::Task<void> save();
  QCoro::Task<void> deleteTemplate();

  // Back to an empty new type of the same kind and category.
  void reset();

 signals:
  void changed();
  // The inputs' texts were replaced (loading, reset).
  void inputsReplaced();
  void busyChanged();
  // `savedName` is the name as it was read when the save started.
  void saved(qint64 typeId, const QString& savedName);
  // The type was saved but the records of `fieldName` kept their old option texts.
  void partiallySaved(qint64 typeId, const QString& savedName, const QString& fieldName, const QString& error);
  void saveFailed(const QString& error);
  void deleted(qint64 typeId);
  void deleteFailed(const QString& error);

 private:
  void setupInitialFields();
  QCoro::Task<void> loadClientEntityInfo();
  QCoro::Task<void> fetchAndSetClientField();
  QCoro::Task<void> populateFormForEdit(CustomEntityRow row);
  void applyRow(const CustomEntityRow& row);
  void keepWrittenIds(const EntityTemplateSaveProgress& progress);
  void setBusy(bool& flag, bool value);

  QPointer<RecordsGateway> m_service;
  Args m_args;
  DesignerInputs m_inputs;
  DesignerCanvas m_canvas;
  DesignerTags m_tags;
  DesignerStatuses m_statuses;
  std::optional<CustomEntityRow> m_editingTemplate;
  std::optional<qint64> m_savedTypeId;  // a new type inserted by a save that failed later
  // The key of the save in progress: pressed again after a lost answer, the type and fields
  // the first press made are found and written to, not made twice.
  QString m_createKey = backend::newCreateKey();
  bool m_saving = false;
  bool m_deleting = false;
  int m_generation = 0;  // raised by reset, so a client field fetched before it is dropped
};

}  // namespace brivanta::screens
