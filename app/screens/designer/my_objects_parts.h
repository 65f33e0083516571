#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "models/custom_field.h"
#include "models/field_type.h"
#include "models/record_type_draft.h"
#include "models/rows/record_rows.h"
#include "models/tag.h"

// The record-type designer's state by concern: each part below holds one, and MyObjectsState
// owns them and runs what crosses them (loading a stored type, saving, resetting). A part calls
// `notify` after each change the view must draw.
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

// The type's own texts: name, description, acronym (documents only) and icon. Setting a text
// does not notify (the view owns the text while typing); the icon does.
class DesignerInputs {
 public:
  DesignerInputs(bool isDocument, std::function<void()> notify);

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
  // The stored type's texts, without notifying.
  void load(const CustomEntityRow& row);
  // Back to empty texts; the icon stays.
  void clearTexts();
  // The icon a new type starts with, without notifying.
  void setInitialIcon(const QString& name) { m_iconName = name; }

 private:
  bool m_isDocument;
  std::function<void()> m_notify;
  QString m_name, m_description, m_sigla;
  QString m_iconName = QStringLiteral("category");
};

// The layout being designed: its items, the stored fields taken out, the option texts renamed
// in stored fields and the client type a document links to.
class DesignerCanvas {
 public:
  DesignerCanvas(TemplateType templateType, std::function<void()> notify);

  const QList<CanvasItem>& fieldItems() const { return m_fieldItems; }
  void setFieldItems(const QList<CanvasItem>& items);
  bool hasStockBlock() const;
  bool isService() const { return m_isService; }
  void setIsService(bool service);
  const QList<qint64>& deletedFieldIds() const { return m_deletedFieldIds; }
  void addDeletedFieldIds(const QList<qint64>& ids);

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
  void fieldEdited() { m_notify(); }
  // The name of the field with `fieldId`, or the id as text when it is not on the canvas.
  QString fieldName(qint64 fieldId) const;

  // Stored text -> current text per stored field. A rename of a text that is itself the
  // current text of an earlier rename continues that entry, so A->T, B->A, T->B is a swap.
  const QMap<qint64, QMap<QString, QString>>& optionRenames() const { return m_optionRenames; }
  void reportOptionRename(qint64 fieldId, const QString& oldText, const QString& newText);
  // The renames of `fieldId` were written as `written`; an entry changed since stays pending.
  void settleOptionRenames(qint64 fieldId, const QMap<QString, QString>& written);
  void dropOptionRenames(qint64 fieldId) { m_optionRenames.remove(fieldId); }

  std::optional<qint64> clientEntityId() const { return m_clientEntityId; }
  QString clientEntityName() const { return m_clientEntityName; }
  void setClientEntity(qint64 id, const QString& name);

  // A stored layout, without notifying; its service flag counts only with a stock block.
  void load(const QList<CanvasItem>& items, bool isService);
  // Empty, nothing to delete, not a service; the option renames and the client type stay.
  void clear();
  // The ids a save wrote, in the order the layout lists its fields; only unsaved fields take one.
  void keepWrittenIds(const QList<qint64>& fieldIds);

 private:
  TemplateType m_templateType;
  std::function<void()> m_notify;
  QList<CanvasItem> m_fieldItems;
  bool m_isService = false;
  QList<qint64> m_deletedFieldIds;
  QMap<qint64, QMap<QString, QString>> m_optionRenames;
  std::optional<qint64> m_clientEntityId;
  QString m_clientEntityName = QStringLiteral("Cliente");
};

// The type's tags and the stored ones taken out.
class DesignerTags {
 public:
  explicit DesignerTags(std::function<void()> notify);

  const QList<Tag>& list() const { return m_tags; }
  void setList(const QList<Tag>& tags);
  void add(const Tag& tag);
  void update(int index, const Tag& tag);
  // Takes the tag out; a stored one is deleted by the next save.
  void remove(int index);
  const QList<qint64>& deletedIds() const { return m_deletedTagIds; }

  // The stored tags, without notifying.
  void load(const QList<Tag>& tags) { m_tags = tags; }
  void clear();
  // The ids a save wrote, in list order; only unsaved tags take one.
  void keepWrittenIds(const QList<qint64>& tagIds);

 private:
  std::function<void()> m_notify;
  QList<Tag> m_tags;
  QList<qint64> m_deletedTagIds;
};

// A document type's statuses, in order, with the renames of stored ones.
class DesignerStatuses {
 public:
  explicit DesignerStatuses(std::function<void()> notify);

  const QList<DocumentStatus>& list() const { return m_statuses; }
  void setList(const QList<DocumentStatus>& statuses);
  // "Já existe um status com esse nome." when another status has `name` in any letter case.
  QString nameError(const QString& name, std::optional<int> editIndex = std::nullopt) const;
  // Adds (no index) or renames; false when the trimmed name is empty or taken.
  bool saveName(const QString& name, std::optional<int> editIndex = std::nullopt);
  void setColor(int index, const std::optional<QString>& color);
  void move(int from, int to);
  void remove(int index);  // never the last one
  // Stored name -> current name of each renamed status that documents may hold.
  QList<std::pair<QString, QString>> renames() const;
  // The statuses as saved, numbered in order.
  QList<DocumentStatusRow> rows() const;

  // Without notifying: the stored statuses (each keeping its stored name), or a list as given.
  void loadStored(const QList<DocumentStatusRow>& stored);
  void load(const QList<DocumentStatus>& statuses) { m_statuses = statuses; }

 private:
  std::function<void()> m_notify;
  QList<DocumentStatus> m_statuses;
};

}  // namespace brivanta::screens
