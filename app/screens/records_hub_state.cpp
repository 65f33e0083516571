/*
 * Loads a workspace's record types and their record counts, and groups the types by hub category.
 * load() runs both requests side by side and replaces the stored data only when both have
 * succeeded, then emits changed(). The search does not load anything: setSearchText() stores a
 * normalised query, which filtered() and pickerRows() apply to the stored groups. A retry or a
 * realtime change starts load() again.
 */
#include "screens/records_hub_state.h"

#include <QDebug>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "services/backend/app_error.h"
#include "services/backend/load_status.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/records/record_type_lists.h"
#include "services/records/records_gateway.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

// Sections and picker rows are read in this order, and a group under any other key is not shown. A
// new category needs an entry here and in the table below.
const QStringList& hubCategoryOrder() {
  static const QStringList order{u"contato"_s, u"catalogo"_s, u"geral"_s, u"documento"_s};
  return order;
}

// An unknown key gets the look of "geral". The returned reference points into a static table and
// stays valid.
const CatMeta& hubCategoryMeta(const QString& key) {
  static const QHash<QString, CatMeta> table{
      {u"contato"_s, {u"Contatos"_s, theme::icons::kGroup, QColor::fromRgba(theme::records::kContacts)}},
      {u"catalogo"_s, {u"Catálogo"_s, theme::icons::kCategory, QColor::fromRgba(theme::records::kCatalogue)}},
      {u"geral"_s, {u"Registros"_s, theme::icons::kBarChart, QColor::fromRgba(theme::records::kGeneral)}},
      {u"documento"_s, {u"Documentos"_s, theme::icons::kEdit, QColor::fromRgba(theme::kLeaveColor)}},
  };
  const auto it = table.constFind(key);
  return it != table.cend() ? *it : *table.constFind(u"geral"_s);
}

// Being a document takes precedence over the row's category; without a category the row goes to
// "geral".
QString hubCategoryKey(const CustomEntityRow& row) {
  if (row.isDocument()) return u"documento"_s;
  return row.entityCategory.value_or(u"geral"_s);
}

QString recordCountText(qint64 count) {
  if (count == 0) return u"Nenhum registro"_s;
  if (count == 1) return u"1 registro"_s;
  return u"%1 registros"_s.arg(count);
}

RecordsHubState::RecordsHubState(RecordsGateway* service, QString workspaceId, QObject* parent)
    : QObject(parent), m_service(service), m_workspaceId(std::move(workspaceId)),
      m_status(new LoadStatus(u"os tipos de registro"_s, this)) {
  connect(m_status, &LoadStatus::retryRequested, this, [this] { load(); });
  // Records and record types another member adds or removes show on the open hub.
  new RealtimeRefreshMixin(this, {DataKind::Records, DataKind::RecordTypes},
                           [self = QPointer<RecordsHubState>(this)]() -> QCoro::Task<void> {
                             // Loads quietly, so a change made elsewhere does not replace the
                             // visible list with the spinner.
                             if (self) co_await self->load(true);
                           });
}

// The query is normalised once here and each name in filtered(), so both sides are compared in the
// same form.
void RecordsHubState::setSearchText(const QString& text) {
  m_query = SearchNormalization::normalizeForSearch(text);
  emit changed();
}

QList<CustomEntityRow> RecordsHubState::filtered(const QString& key) const {
  const QList<CustomEntityRow> rows = m_templatesByCategory.value(key);
  if (m_query.isEmpty()) return rows;
  QList<CustomEntityRow> out;
  for (const CustomEntityRow& row : rows)
    if (SearchNormalization::normalizeForSearch(row.name).contains(m_query)) out.append(row);
  return out;
}

QList<CustomEntityRow> RecordsHubState::pickerRows() const {
  QList<CustomEntityRow> out;
  for (const QString& key : hubCategoryOrder()) out += filtered(key);
  return out;
}

namespace {

// Counts that never throw, so the count started beside the types read is awaited to its end;
// a failure is handed back in `failure`.
QCoro::Task<std::optional<QHash<qint64, qint64>>> countsOrNothing(QPointer<RecordsGateway> service,
                                                                  QString workspaceId,
                                                                  std::shared_ptr<std::exception_ptr> failure) {
  try {
    // Without a service this yields nullopt and no failure; load() raises its own error for that
    // case.
    if (service) co_return co_await service->getInstanceCountsByTemplate(workspaceId);
  } catch (const AppError&) {
    *failure = std::current_exception();
  }
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<void> RecordsHubState::load(bool quietly) {
  QPointer<RecordsHubState> self(this);
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  QMap<QString, QList<CustomEntityRow>> groups;
  QHash<qint64, qint64> counts;
  bool ok = false;
  // The counts of every type travel in one request beside the types read; the count is
  // awaited on every path, so it never outlives this call.
  auto countsFailure = std::make_shared<std::exception_ptr>();
  // A QCoro task starts when it is called, so the counts are already on their way while the types
  // are being read.
  auto countsTask = countsOrNothing(m_service, m_workspaceId, countsFailure);
  std::optional<QList<CustomEntityRow>> rows;
  std::exception_ptr failure;
  try {
    // Turns a missing service into the same error path as a failed read, so the status view can
    // show it.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Sem conexão com o servidor."_s);
    RecordsGateway* service = m_service;
    rows = co_await record_type_lists::all(service, m_workspaceId);
  } catch (const AppError&) {
    // No rows: the hub keeps the groups it had, or shows the failure where it had none.
    failure = std::current_exception();
  }
  const std::optional<QHash<qint64, qint64>> all = co_await std::move(countsTask);
  // The hub may have gone meanwhile (the main layout replaced it).
  if (!self) co_return;
  if (rows) {
    for (const QString& key : hubCategoryOrder()) groups.insert(key, {});
    for (const CustomEntityRow& row : *rows) groups[hubCategoryKey(row)].append(row);
    if (!all) {
      // Types without counts are treated as a failure, so the earlier groups and counts stay
      // together instead of showing new types with wrong numbers.
      failure = *countsFailure;
    } else {
      ok = true;
      for (const CustomEntityRow& row : *rows) {
        // Keeps positive counts of listed types only: for types 7 and 9 and the result 7: 3, 9: 0,
        // 12: 5, just 7: 3 is stored.
        if (const qint64 count = all->value(row.id); count > 0) counts.insert(row.id, count);
      }
    }
  }
  if (ok) {
    m_templatesByCategory = groups;
    m_recordCounts = counts;
    m_status->succeeded();
  } else if (failure) {
    m_status->failed(failure);
  }
  // Reached after success and after an AppError alike, so the spinner also ends when a read fails.
  m_loading = false;
  emit changed();
}

}  // namespace brivanta::screens
