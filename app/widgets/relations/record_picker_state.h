#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoroTask>

#include "models/custom_entity.h"
#include "services/records/relations_service.h"

namespace brivanta::relations {

// One record as a picker row. The search key holds the normalised primary name and values 1
// to 4, made once per load so typing only runs one substring test per record.
struct PickerRecord {
  qint64 id = 0;
  QStringList values;
  QString primaryName;
  QString subtitle;  // empty when none
  QString searchKey;
  bool removed = false;  // a selected id whose record no longer exists
};

// The rows' texts, apart from any load.
QString pickerPrimaryName(const QStringList& values, qint64 id, bool isDocument, const QString& documentLabel);
// `slotNames`: the field name of each value slot (an empty name when the slot has no field).
QString pickerSubtitle(const QStringList& values, bool isDocument, const QStringList& slotNames);
// Field names per value slot: ascending ids, less the stockable multiple relationships.
QStringList slotFieldNames(const QList<PickerField>& fields, const QHash<qint64, bool>& hasStockByType);
QString searchKeyOf(const PickerRecord& record);

// The state of both record pickers: the type, its records, the search and, for the multiple
// picker, the selection (an insertion-ordered set of ids).
class RecordPickerState : public QObject {
  Q_OBJECT
 public:
  RecordPickerState(RelationsService* service, qint64 typeId, const char* logTag, QObject* parent = nullptr);

  // Loads the type, its fields and records; a failure sets errorText. Records and type of an
  // earlier load stay.
  QCoro::Task<void> load();
  // Builds the rows from loaded records (what load() does after its reads).
  void setLoaded(const CustomEntity& type, const QList<PickerField>& fields, const QHash<qint64, bool>& hasStock,
                 const QList<PickableRecord>& records);

  void setSearch(const QString& text);
  const QString& search() const { return m_search; }

  bool isLoading() const { return m_loading; }
  const std::optional<QString>& errorText() const { return m_error; }
  const std::optional<CustomEntity>& type() const { return m_type; }
  int fieldCount() const { return int(m_fields.size()); }
  const QList<PickerRecord>& records() const { return m_records; }
  // The rows shown: matching records in loaded order, then (multiple picker) the selected ids
  // whose record is gone.
  const QList<PickerRecord>& visible() const { return m_visible; }
  bool hasRecord(qint64 id) const;

  // Selection (multiple picker).
  void setSelection(const QList<qint64>& ids);
  void toggle(qint64 id);
  void select(qint64 id);
  bool isSelected(qint64 id) const { return m_selectedSet.contains(id); }
  const QList<qint64>& selection() const { return m_selection; }
  void setShowsRemoved(bool shows) { m_showsRemoved = shows; }

  // Texts of the view.
  QString title(const QString& fallback) const;
  QString searchHint() const;
  QString emptyTitle() const;
  bool showsEmptySubtitle() const { return m_search.isEmpty(); }

 signals:
  void changed();
  void visibleChanged();

 private:
  void refilter();

  RelationsService* m_service;
  qint64 m_typeId;
  const char* m_logTag;
  std::optional<CustomEntity> m_type;
  QList<PickerField> m_fields;
  QList<PickerRecord> m_records;
  QList<PickerRecord> m_visible;
  QSet<qint64> m_recordIds;
  QString m_search;
  bool m_loading = true;
  bool m_loadedOnce = false;
  std::optional<QString> m_error;
  QList<qint64> m_selection;
  QSet<qint64> m_selectedSet;
  bool m_showsRemoved = false;
};

}  // namespace brivanta::relations
