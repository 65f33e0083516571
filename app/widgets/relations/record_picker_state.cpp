/*
 * Loads the records of one type, turns them into rows with a ready name, subtitle and search key,
 * and keeps the search and the selection over them. m_records holds every loaded row, and
 * refilter() derives m_visible from it after a load or a new search text. visibleChanged()
 * announces a rebuilt list, changed() the loading, error and selection state. The selection lives
 * in a list that keeps the order of picking and a set for lookups, which must change together.
 */
#include "widgets/relations/record_picker_state.h"

#include <QDebug>
#include <QPointer>

#include "models/json_read.h"
#include "models/relation_labels.h"
#include "models/value_layout.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "support/search_normalization.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

namespace {

// Never typed into a search box, so a query cannot match across two texts.
const QChar kKeySeparator(0x1F);

}  // namespace

// A document's label comes first, then the trimmed first value, then the id: record 42 with a
// blank first value becomes "Registro #42".
QString pickerPrimaryName(const QStringList& values, qint64 id, bool isDocument, const QString& documentLabel) {
  if (isDocument && !documentLabel.isEmpty()) return documentLabel;
  const QString first = values.isEmpty() ? QString() : values.first().trimmed();
  if (!first.isEmpty()) return first;
  return u"Registro #"_s + QString::number(id);
}

// Joins the first two non-blank values after the first. Values "Ana", "", "12", "SP" with the
// names "Nome", "Email", "Idade" give "Idade: 12 · SP": the blank is skipped and the last has no
// name.
QString pickerSubtitle(const QStringList& values, bool isDocument, const QStringList& slotNames) {
  if (isDocument || values.size() < 2) return QString();
  QStringList parts;
  for (int i = 1; i < values.size() && parts.size() < 2; ++i) {
    const QString value = values.at(i).trimmed();
    if (value.isEmpty()) continue;
    const QString name = i < slotNames.size() ? slotNames.at(i) : QString();
    parts << (name.isEmpty() ? value : name + u": "_s + value);
  }
  return parts.join(u" · "_s);
}

// pickerSubtitle() pairs name i with value i, so a stockable field left in here would shift every
// later name by one.
QStringList slotFieldNames(const QList<PickerField>& fields, const QHash<qint64, bool>& hasStockByType) {
  QStringList names;
  for (const PickerField& f : fields) {
    LayoutField lf;
    lf.id = f.id;
    lf.isRelationship = f.type == u"relacionamento"_s;
    lf.isMultiple = f.selectionType == u"multipla"_s;
    lf.referencedEntityId = f.referencedEntityId;
    if (!ValueLayout::isStockableField(lf, hasStockByType)) names << f.name;
  }
  return names;
}

// Covers the primary name and values 1 to 4. It needs the same normalisation as the query in
// refilter(), or matches would be missed.
QString searchKeyOf(const PickerRecord& record) {
  QString key = SearchNormalization::normalizeForSearch(record.primaryName);
  for (int i = 1; i <= 4 && i < record.values.size(); ++i)
    key += kKeySeparator + SearchNormalization::normalizeForSearch(record.values.at(i));
  return key;
}

RecordPickerState::RecordPickerState(RelationsService* service, qint64 typeId, const char* logTag, QObject* parent)
    : QObject(parent), m_service(service), m_typeId(typeId), m_logTag(logTag) {}

QCoro::Task<void> RecordPickerState::load() {
  QPointer<RecordPickerState> self(this);
  m_loading = true;
  m_error.reset();
  emit changed();
  try {
    // Thrown inside the try, so a missing service ends on the same error path as a failed read.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Serviço de dados indisponível."_s);
    const CustomEntity type = co_await m_service->readPickerType(m_typeId);
    if (!self) co_return;
    const QList<PickerField> fields = co_await m_service->readPickerFields(m_typeId);
    if (!self) co_return;
    QList<qint64> linked;
    for (const PickerField& f : fields)
      if (f.type == u"relacionamento"_s && f.selectionType == u"multipla"_s && f.referencedEntityId)
        linked << *f.referencedEntityId;
    const QHash<qint64, bool> hasStock = co_await m_service->readStockFlags(linked);
    if (!self) co_return;
    const QList<PickableRecord> rows = co_await m_service->readRecordsOfType(m_typeId);
    if (!self) co_return;
    if (rows.isEmpty())
      qDebug().noquote() << u"[%1] 0 instâncias para template %2"_s.arg(QLatin1String(m_logTag)).arg(m_typeId);
    setLoaded(type, fields, hasStock, rows);
  } catch (const AppError& error) {
    qWarning().noquote() << u"[%1] Erro: %2"_s.arg(QLatin1String(m_logTag), brivanta::errorText(error));
    if (!self) co_return;
    m_error = brivanta::errorText(error);
  }
  // After a failure setLoaded() has not run, so loading ends here. The flag must fall before
  // refilter(), which adds no removed rows while it is set.
  m_loading = false;
  refilter();
  emit changed();
}

void RecordPickerState::setLoaded(const CustomEntity& type, const QList<PickerField>& fields,
                                  const QHash<qint64, bool>& hasStock, const QList<PickableRecord>& rows) {
  m_type = type;
  m_fields = fields;
  const bool isDocument = type.isDocument();
  const QStringList slotNames = slotFieldNames(fields, hasStock);
  m_records.clear();
  m_records.reserve(rows.size());
  m_recordIds.clear();
  for (const PickableRecord& row : rows) {
    PickerRecord r;
    r.id = row.id;
    r.values = row.values;
    const QString label = isDocument ? row.label : QString();
    r.primaryName = pickerPrimaryName(r.values, r.id, isDocument, label);
    r.subtitle = pickerSubtitle(r.values, isDocument, slotNames);
    r.searchKey = searchKeyOf(r);
    m_recordIds.insert(r.id);
    m_records << std::move(r);
  }
  // Both flags are set before refilter(), which tests them.
  m_loadedOnce = true;
  m_loading = false;
  refilter();
}

void RecordPickerState::setSearch(const QString& text) {
  if (text == m_search) return;
  m_search = text;
  refilter();
}

bool RecordPickerState::hasRecord(qint64 id) const { return m_recordIds.contains(id); }

void RecordPickerState::refilter() {
  const QString q = SearchNormalization::normalizeForSearch(m_search);
  m_visible.clear();
  if (q.isEmpty()) {
    m_visible = m_records;
  } else {
    for (const PickerRecord& r : m_records)
      if (r.searchKey.contains(q)) m_visible << r;
  }
  // Selected records that are gone stay listed, so they can be seen and unticked.
  if (m_showsRemoved && m_loadedOnce && !m_loading) {
    // Before the first load m_recordIds is empty and every selected id would look removed, hence
    // the condition. With 5 and 7 loaded and 5 and 9 selected, the list is 5, 7, then 9 as
    // removed.
    for (qint64 id : m_selection) {
      if (m_recordIds.contains(id)) continue;
      PickerRecord gone;
      gone.id = id;
      gone.primaryName = removedLabel(id);
      gone.removed = true;
      if (q.isEmpty() || SearchNormalization::normalizeForSearch(gone.primaryName).contains(q)) m_visible << gone;
    }
  }
  emit visibleChanged();
}

// Going through select() drops duplicates: 3, 3, 8 is kept as 3, 8.
void RecordPickerState::setSelection(const QList<qint64>& ids) {
  m_selection.clear();
  m_selectedSet.clear();
  for (qint64 id : ids) select(id);
}

void RecordPickerState::select(qint64 id) {
  if (m_selectedSet.contains(id)) return;
  m_selectedSet.insert(id);
  m_selection << id;
  emit changed();
}

// remove() tells whether the id was selected, so one lookup both decides the direction and updates
// the set.
void RecordPickerState::toggle(qint64 id) {
  if (m_selectedSet.remove(id)) {
    m_selection.removeOne(id);
    // A gone record leaves the list once unticked.
    if (!m_recordIds.contains(id)) refilter();
  } else {
    m_selectedSet.insert(id);
    m_selection << id;
  }
  emit changed();
}

QString RecordPickerState::title(const QString& fallback) const {
  return u"Selecionar "_s + (m_type ? m_type->name : fallback);
}

QString RecordPickerState::searchHint() const {
  return u"Pesquisar "_s + (m_type ? m_type->name : u"registros"_s) + u"..."_s;
}

// Quotes the search as typed, not in its normalised form. Without a search it names the type, or
// "registro" until that is known.
QString RecordPickerState::emptyTitle() const {
  if (!m_search.isEmpty()) return u"Nenhum resultado para \""_s + m_search + u"\""_s;
  return u"Nenhum "_s + (m_type ? m_type->name : u"registro"_s) + u" encontrado"_s;
}

}  // namespace brivanta::relations
