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
#include "services/records/records_gateway.h"

namespace brivanta::screens {

// The canvas is the layout of the record type being designed: the stock block (a service
// block while the designer's isService is set), the address block and the fields.
using StockBlock = LayoutStockBlock;
using AddressBlock = LayoutAddressBlock;
using CanvasItem = LayoutItem;

struct DocumentStatus {
  QString name;
  std::optional<QString> color;  // "#RRGGBB"
  // The name the type's documents hold for this status; absent for one added since opening.
  std::optional<QString> storedName;
};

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

// The record-type designer's state: the inputs' texts, the canvas, tags, statuses and the
// option renames, with loading, saving and deleting. The view only draws it.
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

  // The inputs; setting them does not notify (the view owns the text while typing).
  QString name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  QString description() const { return m_description; }
  void setDescription(const QString& text) { m_description = text; }
  QString sigla() const { return m_sigla; }
  void setSigla(const QString& text) { m_sigla = text.toUpper(); }
  // Validation messages, empty when the input passes.
  QString nameError() const;
  QString siglaError() const;

  QString iconName() const { return m_iconName; }
  void setIconName(const QString& name);

  const QList<CanvasItem>& fieldItems() const { return m_fieldItems; }
  void setFieldItems(const QList<CanvasItem>& items);
  bool hasStockBlock() const;
  bool isService() const { return m_isService; }
  void setIsService(bool service);
  const QList<qint64>& deletedFieldIds() const { return m_deletedFieldIds; }
  void addDeletedFieldIds(const QList<qint64>& ids);

  // Canvas edits.
  void addField(const CustomField& field);
  void addStockBlock(bool service);
  void addAddressBlock();
  void addImageField();  // not for documents, and only one
  bool hasAddressBlock() const;
  bool hasImageField() const;
  bool isSystemLocked(const CanvasItem& item) const;
  // Locked fields are always saved as required identifiers.
  void lockSystemFields();
  // A drag from `from` to drop position `to`, both counted before the move. Refused (false)
  // for a locked item and for a drop above a leading identifier or client link.
  bool moveItem(int from, int to);
  // Takes the item out; its stored field ids go to the save's fields to delete.
  void removeItem(int index);
  // The field at `index`, for the field editor to change in place (then call fieldEdited).
  CustomField* fieldAt(int index);
  void fieldEdited() { emit changed(); }

  const QList<Tag>& tags() const { return m_tags; }
  void setTags(const QList<Tag>& tags);
  void addTag(const Tag& tag);
  void updateTag(int index, const Tag& tag);
  // Takes the tag out; a stored one is deleted by the next save.
  void removeTag(int index);
  const QList<qint64>& deletedTagIds() const { return m_deletedTagIds; }

  const QList<DocumentStatus>& documentStatuses() const { return m_documentStatuses; }
  void setDocumentStatuses(const QList<DocumentStatus>& statuses);
  // "Já existe um status com esse nome." when another status has `name` in any letter case.
  QString statusNameError(const QString& name, std::optional<int> editIndex = std::nullopt) const;
  // Adds (no index) or renames; false when the trimmed name is empty or taken.
  bool saveStatusName(const QString& name, std::optional<int> editIndex = std::nullopt);
  void setStatusColor(int index, const std::optional<QString>& color);
  void moveStatus(int from, int to);
  void removeStatus(int index);  // never the last one
  // Stored name -> current name of each renamed status that documents may hold.
  QList<std::pair<QString, QString>> statusRenames() const;

  // Stored text -> current text per stored field. A rename of a text that is itself the
  // current text of an earlier rename continues that entry, so A->T, B->A, T->B is a swap.
  const QMap<qint64, QMap<QString, QString>>& optionRenames() const { return m_optionRenames; }
  void reportOptionRename(qint64 fieldId, const QString& oldText, const QString& newText);

  std::optional<qint64> clientEntityId() const { return m_clientEntityId; }
  QString clientEntityName() const { return m_clientEntityName; }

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
  QString fieldName(qint64 fieldId) const;
  void setBusy(bool& flag, bool value);

  QPointer<RecordsGateway> m_service;
  Args m_args;
  QString m_name, m_description, m_sigla;
  std::optional<CustomEntityRow> m_editingTemplate;
  std::optional<qint64> m_savedTypeId;  // a new type inserted by a save that failed later
  QList<CanvasItem> m_fieldItems;
  QList<Tag> m_tags;
  QString m_iconName = QStringLiteral("category");
  QMap<qint64, QMap<QString, QString>> m_optionRenames;
  QList<qint64> m_deletedFieldIds;
  QList<qint64> m_deletedTagIds;
  bool m_isService = false;
  QList<DocumentStatus> m_documentStatuses;
  std::optional<qint64> m_clientEntityId;
  QString m_clientEntityName = QStringLiteral("Cliente");
  bool m_saving = false;
  bool m_deleting = false;
  int m_generation = 0;  // raised by reset, so a client field fetched before it is dropped
};

}  // namespace brivanta::screens
