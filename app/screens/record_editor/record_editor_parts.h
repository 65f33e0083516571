#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "models/custom_entity.h"
#include "models/entity_instance.h"
#include "models/workspace_fee.h"
#include "screens/record_editor/record_list_logic.h"
#include "screens/record_editor/record_type_info.h"

namespace brivanta {
class LoadStatus;
class RecordEditorService;
}  // namespace brivanta

// The record editor's state by concern: each part below holds one, and
// RecordInstanceScreenState owns them all and runs what crosses them (a load, a selection, an
// option change). The save, the actions on the stored record and stock movements are parts of
// their own (record_editor_saving.h, record_editor_actions.h).
namespace brivanta::record_editor {

enum class SaveOutcome { Saved, Invalid, Failed, NothingToSave };
struct SaveResult {
  SaveOutcome outcome = SaveOutcome::Failed;
  std::optional<qint64> id;
};

// The record type as last read: its fields, slots and stock flags, and why saving is blocked
// when the slot layout could not be established. The type itself is shared with the host,
// which sees each load refresh it in place.
class EditorType : public QObject {
  Q_OBJECT

 public:
  EditorType(std::shared_ptr<CustomEntity> type, QObject* parent);

  // The type's id, as the host gave it.
  qint64 id() const { return m_type->id; }
  const RecordTypeInfo& info() const { return m_info; }
  bool loaded() const { return m_info.row.has_value(); }
  // Why saving is blocked, empty when it is not.
  QString layoutError() const { return m_layoutError; }
  void setLayoutError(const QString& error);
  // Reads the type, its linked types' stock flags and the workspace's client field. A failed
  // read of the type throws AppError and keeps what is held; failed stock flags block saving
  // rather than write shifted values.
  QCoro::Task<void> load(std::shared_ptr<RecordEditorService> service);
  // The designer may have changed the linked types: their flags are read again.
  void forgetStockFlags() { m_info.referencedHasStock.clear(); }
  // A field's new options, in the type as read and in the host's.
  void setOptions(qint64 fieldId, const QStringList& options);
  // A new document took the next number.
  void countDocument();

 signals:
  void loadedChanged();
  void layoutErrorChanged(const QString& error);

 private:
  std::shared_ptr<CustomEntity> m_type;
  RecordTypeInfo m_info;
  QString m_layoutError;
};

// The type's records as the list shows them: the records read, their names, pictures, units
// and runs; the search, filters, sort and archive switch over them; the list panel; and the
// read that fills them (the local cache as a first view, then the backend).
class RecordList : public QObject {
  Q_OBJECT

 public:
  RecordList(std::shared_ptr<RecordEditorService> service, const EditorType* type, QString userId, QObject* parent);
  ~RecordList() override;

  // Starts the backend read early, so it runs beside the type's reads; the next load takes it.
  void prefetch();
  void dropPrefetch();
  // Cache first (only as a first view), then the backend; false when the backend read failed.
  QCoro::Task<bool> loadInstances();
  // Whether the list shown is the backend's; a failed read shows there, never as no records.
  LoadStatus* listStatus() const { return m_status; }

  const QList<EntityInstance>& instances() const { return m_instances; }
  const QList<EntityInstance>& filteredInstances() const { return m_filtered; }
  std::optional<EntityInstance> find(qint64 id) const;
  const QHash<qint64, QString>& documentDisplayNames() const { return m_displayNames; }
  const QHash<qint64, std::optional<qint64>>& instanceWorkflowExecutionIds() const { return m_workflowIds; }
  const QHash<qint64, QString>& instanceThumbnailPaths() const { return m_thumbnails; }
  const QHash<qint64, QString>& instanceUnits() const { return m_units; }
  QString displayNameOf(const EntityInstance& record) const;
  // A title read for one record after the list's batch; also what the search matches.
  void setDocumentDisplayName(qint64 id, const QString& name);
  void forgetDisplayNames() { m_displayNames.clear(); }
  void noteUnit(qint64 id, const QString& unit) { m_units.insert(id, unit); }
  // A saved record's unit and picture, before the list reads it again.
  void noteSaved(qint64 id, const QString& unit, const QStringList& values);
  void remove(qint64 id);
  void markFinalized(qint64 id, const QDateTime& at);

  void filterInstances(const QString& search);
  QString searchText() const { return m_search; }
  bool showArchived() const { return m_showArchived; }
  void setShowArchived(bool archived);
  const ListFilters& filters() const { return m_filters; }
  void setFilters(const ListFilters& filters);
  int activeFilterCount() const { return m_filters.activeCount(); }
  SortOption sortOption() const { return m_sort; }
  void setSortOption(SortOption sort);
  bool isListPanelVisible() const { return m_panelVisible; }
  void setListPanelVisible(bool visible);

 signals:
  void listChanged();
  void listPanelVisibleChanged(bool visible);

 private:
  struct Prefetch;
  void loadInstancesFromCache();
  void noteThumbnail(qint64 id, const QStringList& values);

  std::shared_ptr<RecordEditorService> m_service;
  const EditorType* m_type;
  QString m_userId;
  QList<EntityInstance> m_instances;
  QList<EntityInstance> m_filtered;
  ListKeys m_keys;
  QHash<qint64, QString> m_displayNames;
  QHash<qint64, std::optional<qint64>> m_workflowIds;
  QHash<qint64, QString> m_thumbnails;
  QHash<qint64, QString> m_units;
  bool m_showArchived = false;
  QString m_search;
  ListFilters m_filters;
  SortOption m_sort = SortOption::dateNewest;
  bool m_panelVisible = true;
  bool m_fromBackend = false;
  quint64 m_generation = 0;
  LoadStatus* m_status = nullptr;
  std::unique_ptr<Prefetch> m_prefetch;
};

// The workspace's side of the form: its fees, the hourly-rate calculator's settings and the
// user's role there (owners and admins manage the fees; the server refuses anyone else).
class EditorWorkspace : public QObject {
  Q_OBJECT

 public:
  EditorWorkspace(std::shared_ptr<RecordEditorService> service, const EditorType* type, QString userId,
                  QObject* parent);

  // Fees and the hourly rate, then the role; what cannot be read keeps what is held.
  QCoro::Task<void> load();
  const QList<WorkspaceFee>& workspaceFees() const { return m_fees; }
  QCoro::Task<void> reloadWorkspaceFees();
  // Inserts a workspace fee and re-reads the list; throws AppError.
  QCoro::Task<WorkspaceFee> createWorkspaceFee(WorkspaceFee fee, QString createKey = {});
  const std::optional<QVariantMap>& hourlyRateConfig() const { return m_hourlyRateConfig; }
  void setHourlyRateConfig(const std::optional<QVariantMap>& config) { m_hourlyRateConfig = config; }
  bool canManageFees() const {
    return m_memberRole == QLatin1String("owner") || m_memberRole == QLatin1String("admin");
  }
  QString memberRole() const { return m_memberRole; }

 signals:
  void workspaceFeesChanged();

 private:
  std::shared_ptr<RecordEditorService> m_service;
  const EditorType* m_type;
  QString m_userId;
  QList<WorkspaceFee> m_fees;
  std::optional<QVariantMap> m_hourlyRateConfig;
  QString m_memberRole = QStringLiteral("employee");
};

// Which record the form shows (none for a new one) and how: the run it belongs to, the
// generation of its inputs (a new one makes them afresh), whether the form is shown and the
// fields a save found empty.
class RecordInForm : public QObject {
  Q_OBJECT

 public:
  explicit RecordInForm(QObject* parent);

  const std::optional<EntityInstance>& record() const { return m_record; }
  std::optional<EntityInstance>& record() { return m_record; }
  bool holds(qint64 id) const { return m_record && m_record->id == id; }
  // A record whose inputs are made afresh; its run when the list knows one.
  void show(const EntityInstance& record, const QHash<qint64, std::optional<qint64>>& runs);
  // A new, empty record is in the form, shown with inputs made afresh.
  void showNew();
  // Hides the form for the frame in which a new record's inputs are made.
  void hideForm();
  bool showForm() const { return m_showForm; }
  int formGeneration() const { return m_generation; }
  std::optional<qint64> workflowExecutionId() const { return m_workflowExecutionId; }
  void setWorkflowExecutionId(std::optional<qint64> id) { m_workflowExecutionId = id; }
  QList<qint64> invalidFieldIds() const { return m_invalidFields; }
  void setInvalidFields(const QList<qint64>& ids);
  // Marks the record finalised now; answers the time written.
  QDateTime markFinalized();

 signals:
  void showFormChanged(bool shown);
  void invalidFieldsChanged();

 private:
  std::optional<EntityInstance> m_record;
  std::optional<qint64> m_workflowExecutionId;
  int m_generation = 0;
  bool m_showForm = true;
  QList<qint64> m_invalidFields;
};

}  // namespace brivanta::record_editor
