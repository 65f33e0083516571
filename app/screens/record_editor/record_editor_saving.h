#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "screens/record_editor/record_editor_parts.h"
#include "services/records/records_gateway.h"

namespace brivanta {
class RecordEditorService;
class RecordInstanceScreenState;
}  // namespace brivanta

namespace brivanta::record_editor {

// The save of the record in the form: one at a time, writing only what the user changed since
// the form was loaded (what it was loaded with is kept here), a new record's create key kept
// across retries, a clash with another person's edit, and the record changed or deleted by
// someone else meanwhile.
class RecordSaving : public QObject {
  Q_OBJECT

 public:
  explicit RecordSaving(RecordInstanceScreenState* state);

  QCoro::Task<SaveResult> saveInstance();
  // Starts a save of unsaved edits and returns at once.
  void flushAutoSave();
  // Never throws; the save shows its own messages. NothingToSave when nothing is unsaved.
  QCoro::Task<SaveOutcome> saveData();
  // Saves unsaved edits before an action that works on the stored record; false when they
  // could not be saved (the save said why).
  QCoro::Task<bool> saveBeforeAction();
  QCoro::Task<void> duplicateInstance();
  bool isSaving() const { return m_saving; }

  // What the form shows of the record just loaded, for a save to tell what the user changed.
  void rememberLoaded(const EntityInstance& record);
  // A new record: nothing loaded, a fresh create key.
  void startNew();
  // The fee choices read with the record, as what the form was loaded with.
  void rememberFeeSelections(const QHash<qint64, std::optional<QString>>& fees);

  // A remote change to the record in the form: fields the user has not touched take the stored
  // values; touched ones stay and a save reports a clash. A deleted record is marked as such.
  QCoro::Task<void> mergeRemoteChange();
  // Why the form no longer matches the server ("Este registro foi alterado por …"), or empty.
  QString remoteNotice() const { return m_remoteNotice; }
  // The record in the form was deleted elsewhere.
  bool recordGone() const { return m_recordGone; }
  void setRemoteNotice(const QString& notice, bool gone);
  // Offers to save the form of a deleted record as a new one or to close it.
  QCoro::Task<void> askAboutGoneRecord();

 signals:
  void saveFinished();
  void remoteNoticeChanged();

 private:
  QCoro::Task<SaveResult> runSave();
  // The checks before a save: the result to give when it must not run.
  std::optional<SaveResult> refuseSave();
  // What a written save changes here: the values the server now holds, the record's unit,
  // thumbnail and document number, and whether the form still has unsaved edits.
  void noteWritten(const RecordInstanceSave& save, bool created, qint64 id, const QString& unit, quint64 revision);
  // The record as read back after a save, keeping edits typed since.
  void adoptStored(const EntityInstance& stored);
  QCoro::Task<void> keepStoredStock(std::shared_ptr<RecordEditorService> service, EntityInstance selected,
                                    RecordInstanceSave& save);
  QCoro::Task<SaveResult> resolveConflict(RecordSaveConflict conflict, RecordInstanceSave save);
  void selectSavedRecord(qint64 id, const QStringList& savedValues);
  // The form's save request as it stands.
  RecordInstanceSave formSave(const std::optional<EntityInstance>& selected) const;
  qint64 subtotal() const;

  RecordInstanceScreenState* m_state;
  std::optional<RecordInstanceSave::Seen> m_seen;  // the loaded record, for an update
  QString m_clientKey;                             // the new record's create key
  QString m_remoteNotice;
  bool m_recordGone = false;
  bool m_saving = false;
  SaveResult m_lastSave;
};

}  // namespace brivanta::record_editor
