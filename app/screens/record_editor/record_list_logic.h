#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

#include "models/entity_instance.h"
#include "screens/record_editor/record_type_info.h"
#include "services/records/record_list_rows.h"
#include "services/records/relations_service.h"

namespace brivanta::record_editor {

// A record's own name: the value of the first displayed, non-address-kind field, else
// "Registro #" and its id.
QString ownDisplayName(const RecordTypeInfo& info, const EntityInstance& record);

// "OS-0007": the prefix ("DOC" when there is none), "-" and the number padded to 4 digits
// ("????" without a number).
QString editorDocumentLabel(const std::optional<QString>& sigla, std::optional<qint64> number);

// The client record each document points at (record id -> client id above 0).
QHash<qint64, qint64> clientIdsOf(const RecordTypeInfo& info, const QList<EntityInstance>& records);

// The list name of every record: document labels with the client's name, or own names.
QHash<qint64, QString> displayNames(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                                    const QHash<qint64, QString>& clientNames);
// The same with the records' client ids already read (clientIdsOf).
QHash<qint64, QString> displayNames(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                                    const QHash<qint64, QString>& clientNames, const QHash<qint64, qint64>& clients);

// A field's value of a record for filtering: none without a slot or value; a relationship's
// value read as an id.
std::optional<QVariant> valueForFilter(const RecordTypeInfo& info, const EntityInstance& record,
                                       const CustomField& field);

enum class SortOption { dateNewest, dateOldest, nameAZ, nameZA };

struct ListFilters {
  QHash<qint64, QVariantList> selection;  // field id -> option texts or record ids
  QList<qint64> tagIds;
  std::optional<QDate> dateFrom;
  std::optional<QDate> dateTo;

  int activeCount() const;

  // The dialog's working copy edits these; relationship keys compare as ids.
  bool isSelected(qint64 fieldId, const QVariant& key) const;
  void setSelected(qint64 fieldId, const QVariant& key, bool selected);
  void setTagSelected(qint64 tagId, bool selected);
  int dateBoundCount() const { return int(dateFrom.has_value()) + int(dateTo.has_value()); }
  void clear() { *this = ListFilters(); }
};

// One choice of a field in the filter dialog: an option text or a record id, and its label.
struct FilterOption {
  QVariant key;
  QString label;
};
// The choices of a selection field, in its order; none for any other field.
QList<FilterOption> selectionFilterOptions(const CustomField& field);
// The choices a relationship field offers from the referenced type's records.
QList<FilterOption> relatedFilterOptions(const QList<PickableRecord>& records);
// A related record's label: its first value that is not blank, trimmed, else "Registro #" and id.
QString relatedInstanceName(qint64 id, const QStringList& values);

// Dark text on light colours, white on dark ones (relative luminance above 0.35).
QColor readableOn(const QColor& background);

// Keys computed once per load so a keystroke or a comparison never normalises again. Each set
// is made the first time a search or a name order needs it: a load that shows the list by date
// makes neither.
struct ListKeys {
  QHash<qint64, QString> searchKey;  // normalised display name
  QHash<qint64, QString> sortKey;    // own name, lower-cased
  bool hasSearchKeys = false;
  bool hasSortKeys = false;

  static ListKeys build(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                        const QHash<qint64, QString>& displayNames);
  void buildSearchKeys(const QList<EntityInstance>& records, const QHash<qint64, QString>& displayNames);
  void buildSortKeys(const RecordTypeInfo& info, const QList<EntityInstance>& records);
  // Makes what `search` and `sort` need and is missing.
  void ensureFor(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                 const QHash<qint64, QString>& displayNames, const QString& search, SortOption sort);
};

// The records the list shows: the archive tab, the search, the filters, then the sort.
QList<EntityInstance> filterRecords(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                                    const ListKeys& keys, bool showArchived, const QString& search,
                                    const ListFilters& filters, SortOption sort);
void sortRecords(QList<EntityInstance>& records, const ListKeys& keys, SortOption sort);

// The stock chip of a catalogue record.
struct StockBadge {
  QString text;
  QColor color;
  QColor foreground;  // dark on light badges, white otherwise
};
StockBadge stockBadge(const StockInfo& stock);

}  // namespace brivanta::record_editor
