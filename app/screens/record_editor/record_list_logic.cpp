/*
 * Turns the records of one type into what the list shows: names, search and sort keys, the
 * filtered and ordered rows, and the stock badge. Names come first, from displayNames, and feed
 * the search keys in ListKeys, while sort keys are read from the records' own fields.
 * filterRecords then tests each record against those keys and ListFilters, and hands the survivors
 * to sortRecords. The functions hold no state between calls, so the keys a search or name sort
 * needs must be built before filtering.
 */
#include "screens/record_editor/record_list_logic.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

#include "models/json_read.h"
#include "models/record_label.h"
#include "models/value_text.h"
#include "utils/number_input.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "support/search_normalization.h"
#include "theme/app_theme.h"
#include "theme/luminance.h"
#include "theme/screen_colors.h"

namespace brivanta::record_editor {

namespace {

}  // namespace


// The first usable field in display order settles the name. With fields A and B in that order, a
// record with an empty A is called "Registro #12" even when B holds text.
QString ownDisplayName(const RecordTypeInfo& info, const EntityInstance& record) {
  for (qint64 id : info.displayOrderFieldIds) {
    const CustomField* f = info.field(id);
    // Unknown fields, address fields and id 0 are passed over without settling the name, so the
    // next id gets its turn.
    if (!f || f->type == FieldType::endereco || id == 0) continue;
    const auto slot = info.slotOf(id);
    if (slot && *slot < record.fieldValues.size() && !record.fieldValues.at(*slot).isEmpty())
      return record.fieldValues.at(*slot);
    break;
  }
  return QStringLiteral("Registro #%1").arg(record.id);
}

QString editorDocumentLabel(const std::optional<QString>& sigla, std::optional<qint64> number) {
  if (number) return documentLabel(sigla.value_or(QString()), *number);
  return documentPrefix(sigla.value_or(QString()), QString()) + QStringLiteral("-????");
}

// Maps record id to client id. A record whose client text is missing, not a whole number or not
// above zero gets no entry, so callers must look up with find rather than assume a value.
QHash<qint64, qint64> clientIdsOf(const RecordTypeInfo& info, const QList<EntityInstance>& records) {
  QHash<qint64, qint64> clients;
  if (!info.clientFieldId) return clients;
  const auto slot = info.slotOf(*info.clientFieldId);
  if (!slot) return clients;
  for (const EntityInstance& r : records) {
    // A record may hold fewer values than the type has slots, so the slot is checked against each
    // record before it is read.
    if (*slot >= r.fieldValues.size()) continue;
    bool ok = false;
    const qint64 client = r.fieldValues.at(*slot).trimmed().toLongLong(&ok);
    if (ok && client > 0) clients.insert(r.id, client);
  }
  return clients;
}

// Client ids are worked out only for documents, since the overload below ignores them for other
// types.
QHash<qint64, QString> displayNames(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                                    const QHash<qint64, QString>& clientNames) {
  return displayNames(info, records, clientNames,
                      info.isDocument() ? clientIdsOf(info, records) : QHash<qint64, qint64>());
}

QHash<qint64, QString> displayNames(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                                    const QHash<qint64, QString>& clientNames, const QHash<qint64, qint64>& clients) {
  QHash<qint64, QString> names;
  names.reserve(records.size());
  if (!info.isDocument()) {
    for (const EntityInstance& r : records) names.insert(r.id, ownDisplayName(info, r));
    return names;
  }
  for (const EntityInstance& r : records) {
    QString label = editorDocumentLabel(info.type.sigla, r.documentNumber);
    const auto client = clients.constFind(r.id);
    // Without a client, or while its name is not in clientNames, the label stays as prefix and
    // number alone.
    if (client != clients.cend()) {
      const QString name = clientNames.value(*client);
      if (!name.isEmpty()) label += QStringLiteral(" — ") + name;
    }
    names.insert(r.id, label);
  }
  return names;
}

// None means the record has no comparable value, and filterRecords then rejects it. Empty text in
// a relation field gives none, while in other fields it is returned as an empty string.
std::optional<QVariant> valueForFilter(const RecordTypeInfo& info, const EntityInstance& record,
                                       const CustomField& field) {
  const auto slot = info.slotOf(field.id);
  if (!slot || *slot >= record.fieldValues.size()) return std::nullopt;
  const QString text = record.fieldValues.at(*slot);
  if (field.type == FieldType::relacionamento) {
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return QVariant::fromValue(id);
  }
  return QVariant(text);
}

// Counts groups rather than choices: two fields with values, three tags and both dates give 2 + 1
// + 1 = 4.
int ListFilters::activeCount() const {
  int count = 0;
  for (const QVariantList& values : selection)
    if (!values.isEmpty()) ++count;
  if (!tagIds.isEmpty()) ++count;
  if (dateFrom || dateTo) ++count;
  return count;
}

namespace {

// If either key is text both are compared as text, so "7" matches 7; otherwise both are compared
// as 64-bit integers, whatever integer type each holds.
bool sameKey(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) return a.toString() == b.toString();
  return a.toLongLong() == b.toLongLong();
}

}  // namespace

bool ListFilters::isSelected(qint64 fieldId, const QVariant& key) const {
  const QVariantList values = selection.value(fieldId);
  return std::any_of(values.cbegin(), values.cend(), [&](const QVariant& v) { return sameKey(v, key); });
}

void ListFilters::setSelected(qint64 fieldId, const QVariant& key, bool selected) {
  QVariantList& values = selection[fieldId];
  // Removing first keeps a key from appearing twice when it is selected again. Clearing the last
  // key leaves an empty list under the field, which activeCount and filterRecords both skip.
  values.removeIf([&](const QVariant& v) { return sameKey(v, key); });
  if (selected) values.append(key);
}

void ListFilters::setTagSelected(qint64 tagId, bool selected) {
  tagIds.removeAll(tagId);
  if (selected) tagIds.append(tagId);
}

QList<FilterOption> selectionFilterOptions(const CustomField& field) {
  QList<FilterOption> options;
  if (field.type != FieldType::selecao) return options;
  for (const QString& option : field.options.value_or(QStringList())) options.append({QVariant(option), option});
  return options;
}

// The key is the record's id as a qint64, the same form valueForFilter gives a relation field; the
// name is only for display.
QList<FilterOption> relatedFilterOptions(const QList<PickableRecord>& records) {
  QList<FilterOption> options;
  options.reserve(records.size());
  for (const PickableRecord& record : records)
    options.append({QVariant::fromValue(record.id), relatedInstanceName(record.id, record.values)});
  return options;
}

QString relatedInstanceName(qint64 id, const QStringList& values) {
  for (const QString& v : values)
    if (!v.trimmed().isEmpty()) return v.trimmed();
  return QStringLiteral("Registro #%1").arg(id);
}

// Luminance above 0.35 takes kInkOnFillDark; exactly 0.35 and below takes kInkOnFillLight.
QColor readableOn(const QColor& background) {
  return QColor::fromRgba(theme::relativeLuminance(background) > 0.35 ? theme::kInkOnFillDark : theme::kInkOnFillLight);
}

ListKeys ListKeys::build(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                         const QHash<qint64, QString>& displayNames) {
  ListKeys keys;
  keys.buildSearchKeys(records, displayNames);
  keys.buildSortKeys(info, records);
  return keys;
}

// Keys are normalised the same way as the query in filterRecords, which is what lets a plain
// substring test match them.
void ListKeys::buildSearchKeys(const QList<EntityInstance>& records, const QHash<qint64, QString>& displayNames) {
  searchKey.clear();
  searchKey.reserve(records.size());
  for (const EntityInstance& r : records)
    searchKey.insert(r.id, SearchNormalization::normalizeForSearch(displayNames.value(r.id)));
  hasSearchKeys = true;
}

// Sorting goes by the record's own field text, not by the shown name, so a document is not ordered
// by its number label. Lowercasing here makes the later comparison ignore case.
void ListKeys::buildSortKeys(const RecordTypeInfo& info, const QList<EntityInstance>& records) {
  sortKey.clear();
  sortKey.reserve(records.size());
  for (const EntityInstance& r : records) sortKey.insert(r.id, ownDisplayName(info, r).toLower());
  hasSortKeys = true;
}

// Builds only the keys this search and sort need, once. The flags say nothing about which records
// the keys came from, so changed records or names call for a new build.
void ListKeys::ensureFor(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                         const QHash<qint64, QString>& displayNames, const QString& search, SortOption sort) {
  if (!hasSearchKeys && !SearchNormalization::normalizeForSearch(search).isEmpty())
    buildSearchKeys(records, displayNames);
  if (!hasSortKeys && (sort == SortOption::nameAZ || sort == SortOption::nameZA)) buildSortKeys(info, records);
}

namespace {

// A multiple selection matches when at least one of its options is wanted. If its text does not
// parse as a list, it falls through and is compared whole.
bool matchesValue(const CustomField& field, const QVariant& value, const QVariantList& wanted) {
  if (field.type == FieldType::selecao && field.isMultiple()) {
    if (const auto chosen = value_text::parseMultipleSelection(value.toString())) {
      for (const QString& option : *chosen)
        if (wanted.contains(QVariant(option))) return true;
      return false;
    }
  }
  if (field.type == FieldType::relacionamento) {
    const qint64 id = value.toLongLong();
    return std::any_of(wanted.cbegin(), wanted.cend(), [id](const QVariant& w) { return w.toLongLong() == id; });
  }
  return wanted.contains(value);
}

}  // namespace

QList<EntityInstance> filterRecords(const RecordTypeInfo& info, const QList<EntityInstance>& records,
                                    const ListKeys& keys, bool showArchived, const QString& search,
                                    const ListFilters& filters, SortOption sort) {
  const QString query = SearchNormalization::normalizeForSearch(search);
  QList<std::pair<const CustomField*, QVariantList>> fieldFilters;
  for (auto it = filters.selection.cbegin(); it != filters.selection.cend(); ++it) {
    if (it.value().isEmpty()) continue;
    const auto f = std::find_if(info.filterableFields.cbegin(), info.filterableFields.cend(),
                                [&](const CustomField& c) { return c.id == it.key(); });
    // A filter on a field that is no longer filterable is kept with a null pointer, and it then
    // rejects every record instead of being silently ignored. The other pointers refer into info,
    // which must stay unchanged during the call.
    fieldFilters.append({f == info.filterableFields.cend() ? nullptr : &*f, it.value()});
  }
  // The day ends are local; converted once so each comparison stays cheap.
  const QDateTime from = filters.dateFrom ? filters.dateFrom->startOfDay().toUTC() : QDateTime();
  const QDateTime to = filters.dateTo ? QDateTime(*filters.dateTo, QTime(23, 59, 59)).toUTC() : QDateTime();

  auto passes = [&](const EntityInstance& r) {
    if (r.isFinalized != showArchived) return false;
    // A record without a search key reads as empty text and so fails any non-empty query.
    if (!query.isEmpty() && !keys.searchKey.value(r.id).contains(query)) return false;
    // Different fields must all match, while within one field a single wanted value is enough.
    for (const auto& [field, wanted] : fieldFilters) {
      const auto value = field ? valueForFilter(info, r, *field) : std::nullopt;
      if (!value || !matchesValue(*field, *value, wanted)) return false;
    }
    if (!filters.tagIds.isEmpty() && (!r.tag || !filters.tagIds.contains(r.tag->id))) return false;
    if (from.isValid() && r.createdAt < from) return false;
    if (to.isValid() && r.createdAt > to) return false;
    return true;
  };
  // When every record stays (no search, no filter, none archived) the list is shared rather
  // than copied record by record.
  QList<bool> keeps;
  // The verdicts are stored so that each record is tested once, though the count must be known
  // before choosing between sharing and copying.
  keeps.reserve(records.size());
  qsizetype kept = 0;
  for (const EntityInstance& r : records) {
    keeps.append(passes(r));
    if (keeps.constLast()) ++kept;
  }
  QList<EntityInstance> shown;
  if (kept == records.size()) {
    shown = records;
  } else {
    shown.reserve(kept);
    for (qsizetype i = 0; i < records.size(); ++i)
      if (keeps.at(i)) shown.append(records.at(i));
  }
  sortRecords(shown, keys, sort);
  return shown;
}

// Stable sorting keeps records with equal dates or names in their incoming order.
void sortRecords(QList<EntityInstance>& records, const ListKeys& keys, SortOption sort) {
  switch (sort) {
    case SortOption::dateNewest:
      // The backend reads newest first: an ordered list is left alone rather than copied.
      if (std::is_sorted(records.cbegin(), records.cend(),
                         [](const EntityInstance& a, const EntityInstance& b) { return a.createdAt > b.createdAt; }))
        break;
      // The non-const begin() detaches the list, so a list shared with the caller's records is
      // copied here and the original keeps its order.
      std::stable_sort(records.begin(), records.end(),
                       [](const EntityInstance& a, const EntityInstance& b) { return a.createdAt > b.createdAt; });
      break;
    case SortOption::dateOldest:
      std::stable_sort(records.begin(), records.end(),
                       [](const EntityInstance& a, const EntityInstance& b) { return a.createdAt < b.createdAt; });
      break;
    case SortOption::nameAZ:
    case SortOption::nameZA: {
      const bool ascending = sort == SortOption::nameAZ;
      std::stable_sort(records.begin(), records.end(), [&](const EntityInstance& a, const EntityInstance& b) {
        const int c = keys.sortKey.value(a.id).compare(keys.sortKey.value(b.id));
        // Descending order tests c > 0 rather than negating the ascending test, since equal names
        // must compare as "not before" in both directions.
        return ascending ? c < 0 : c > 0;
      });
      break;
    }
  }
}

// Missing figures count as zero. With a replacement point of 10, a quantity of 0 is "Esgotado", 10
// is "Crítico", 15 is "Estoque Baixo" and 15.5 is "Em Estoque". Without a positive point, only
// above zero or not matters.
StockBadge stockBadge(const StockInfo& stock) {
  const double q = stock.quantityAvailable.value_or(0.0);
  const double p = stock.replacementPoint.value_or(0.0);
  const QString n = numbers::formatQuantity(q);  // "1.233,326", as every quantity shows
  StockBadge badge;
  if (p > 0) {
    if (q <= 0) badge = {QStringLiteral("Esgotado"), QColor::fromRgba(theme::kAuthErrorColor), {}};
    else if (q <= p) badge = {QStringLiteral("Crítico (%1)").arg(n), QColor::fromRgba(theme::kAuthErrorColor), {}};
    else if (q > 1.5 * p)
      badge = {QStringLiteral("Em Estoque (%1)").arg(n), QColor::fromRgba(theme::kConfirmColor), {}};
    else badge = {QStringLiteral("Estoque Baixo (%1)").arg(n), QColor::fromRgba(theme::kLeaveColor), {}};
  } else if (q > 0) {
    badge = {QStringLiteral("Em Estoque (%1)").arg(n), QColor::fromRgba(theme::records::kStock), {}};
  } else {
    badge = {QStringLiteral("Esgotado"), QColor::fromRgba(theme::kAuthErrorColor), {}};
  }
  // Set last because it depends on the colour the branch chose; the branches leave the foreground
  // empty.
  badge.foreground = readableOn(badge.color);
  return badge;
}

}  // namespace brivanta::record_editor
