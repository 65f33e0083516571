#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include <optional>

#include <QCoroTask>

#include "widgets/relations/record_picker_state.h"
#include "widgets/relations/relations_ui.h"

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::relations {

// The visible rows of a picker's state as a list model.
class RecordPickerModel : public PickerRowsModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, SelectedRole, RemovedRole, MultipleRole };
  RecordPickerModel(RecordPickerState* state, bool multiple, QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role) const override;
  void refreshSelection();

 private:
  RecordPickerState* m_state;
  bool m_multiple;
};

// The pickers over the records of one type: rows with a primary name and, for types that are
// not documents, a subtitle; a search over the name and values 1 to 4; "Novo" through the
// record editor. The single picker closes on a tapped row; the multiple one on "Confirmar".
class RecordPickerDialog : public RoundedDialog {
  Q_OBJECT
 public:
  enum class Mode { Single, Multiple };

  // `service` none: the app's services above `parent`.
  RecordPickerDialog(Mode mode, qint64 typeId, QList<qint64> initialIds, QWidget* extra, QWidget* parent,
                     RelationsService* service = nullptr);

  RecordPickerState* state() const { return m_state; }
  QLineEdit* searchEdit() const { return m_search; }
  QListView* listView() const { return m_list; }
  widgets::AppButton* newButton() const { return m_new; }
  widgets::AppButton* confirmButton() const { return m_confirm; }
  widgets::AppButton* retryButton() const { return m_retry; }
  QLabel* titleLabel() const { return m_title; }
  QLabel* badgeLabel() const { return m_badge; }
  QLabel* emptyTitleLabel() const { return m_emptyTitle; }
  QLabel* errorTextLabel() const { return m_errorText; }
  QWidget* columnHeader() const { return m_columns; }
  // The body on show: "loading", "error", "empty" or "list".
  QString bodyPage() const;

  std::optional<qint64> chosenId() const { return m_chosenId; }
  std::optional<QList<qint64>> chosenIds() const { return m_chosenIds; }

  // Runs "Novo": the record editor as a dialog, then a reload.
  QCoro::Task<void> createNewInstance();
  // Taps a visible row, as a click would.
  void activateRow(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void refreshBadge();

  Mode m_mode;
  RecordPickerState* m_state;
  RecordPickerModel* m_model;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QLineEdit* m_search = nullptr;
  widgets::AppButton* m_new = nullptr;
  QWidget* m_columns = nullptr;
  QLabel* m_nameColumn = nullptr;
  QLabel* m_detailsColumn = nullptr;
  QStackedWidget* m_body = nullptr;
  QListView* m_list = nullptr;
  QLabel* m_emptyTitle = nullptr;
  QLabel* m_emptySubtitle = nullptr;
  QLabel* m_errorText = nullptr;
  widgets::AppButton* m_retry = nullptr;
  QLabel* m_badge = nullptr;
  QGraphicsOpacityEffect* m_badgeFade = nullptr;
  bool m_badgeShown = false;
  widgets::AppButton* m_confirm = nullptr;
  std::optional<qint64> m_chosenId;
  std::optional<QList<qint64>> m_chosenIds;
};

// Picks one record of the type; none when closed without a choice.
class RelationshipSelectionDialog : public RecordPickerDialog {
  Q_OBJECT
 public:
  RelationshipSelectionDialog(qint64 typeId, QWidget* extra, QWidget* parent, RelationsService* service = nullptr)
      : RecordPickerDialog(Mode::Single, typeId, {}, extra, parent, service) {}
  static QCoro::Task<std::optional<qint64>> pick(QWidget* parent, qint64 typeId, QWidget* extra = nullptr);
};

// Picks any number of records; none when cancelled.
class MultipleRelationshipSelectionDialog : public RecordPickerDialog {
  Q_OBJECT
 public:
  MultipleRelationshipSelectionDialog(qint64 typeId, QList<qint64> initialIds, QWidget* parent,
                                      RelationsService* service = nullptr)
      : RecordPickerDialog(Mode::Multiple, typeId, std::move(initialIds), nullptr, parent, service) {}
  static QCoro::Task<std::optional<QList<qint64>>> pick(QWidget* parent, qint64 typeId, QList<qint64> initialIds);
};

}  // namespace brivanta::relations
