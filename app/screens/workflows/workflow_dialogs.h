#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "screens/workflows/workflows_screen_state.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class AppDialog;
}  // namespace brivanta::widgets

namespace brivanta::workflows {

// A titled calendar between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QString title, QDate first, QDate initial, QDate last);

// "Selecione o Fluxo": one row per template; none when closed otherwise.
QCoro::Task<std::optional<WorkflowRow>> chooseWorkflowDialog(QWidget* anchor, QList<WorkflowRow> workflows);

// "Preencher próxima etapa?"; true on "Preencher".
QCoro::Task<bool> confirmCopyMappedDialog(QWidget* anchor);

// The modal progress indicator a tap outside does not close.
widgets::AppDialog* openProgressDialog(QWidget* anchor);

// "Filtrar por Fluxo": a search over the workflows and one row per match; the chosen one, or
// none when closed without a choice.
class WorkflowChooser : public QWidget {
  Q_OBJECT
 public:
  WorkflowChooser(QList<WorkflowRow> workflows, std::optional<qint64> chosenId, widgets::AppDialog* dialog);
  QLineEdit* searchEdit() const { return m_search; }
  QListWidget* list() const { return m_list; }
  QLabel* emptyLabel() const { return m_empty; }
  std::optional<WorkflowRow> chosen() const { return m_chosen; }
  // The names listed, in order.
  QStringList shownNames() const;
  void choose(int row);

 private:
  void refill();
  QList<WorkflowRow> m_workflows, m_shown;
  std::optional<qint64> m_chosenId;
  std::optional<WorkflowRow> m_chosen;
  QPointer<widgets::AppDialog> m_dialog;
  QLineEdit* m_search;
  QListWidget* m_list;
  QLabel* m_empty;
};
QCoro::Task<std::optional<WorkflowRow>> showWorkflowChooser(QWidget* anchor, QList<WorkflowRow> workflows,
                                                           std::optional<qint64> chosenId);

// The filter dialog "Filtros": every edit goes to the screen's filters at once; "Aplicar"
// fetches what the step filters need and refilters the list.
class FilterSheet : public QWidget {
  Q_OBJECT
 public:
  enum Period { None = 0, Today = 1, Week = 7, Month = 30, Custom = -1 };
  FilterSheet(WorkflowsScreenState* state, std::optional<QString> stepLabel, widgets::AppDialog* dialog);

  int periodMarker() const { return m_period; }
  widgets::AppButton* applyButton() const { return m_apply; }
  widgets::AppButton* clearButton() const { return m_clear; }
  QLabel* subtitle() const { return m_subtitle; }

  void applyPreset(int days);
  QCoro::Task<void> pickCustomRange();
  QCoro::Task<void> pickStepDate(CustomFieldRow field);
  void toggleStepOption(qint64 fieldId, const QString& option, bool selected);
  QCoro::Task<void> pickInstance(qint64 templateId, std::function<void(qint64, QString)> onPicked);
  QCoro::Task<void> applyAndClose();
  void clearAll();
  // Rebuilds the content and tells the screen.
  void refresh();

 private:
  QWidget* filterTile(bool active, char32_t icon, const QString& text, std::function<void()> onClear,
                      std::function<void()> onTap);
  QWidget* heading(const QString& text);
  void build(QVBoxLayout* column);
  void addPeriodFilters(QVBoxLayout* column);
  void addStatusFilters(QVBoxLayout* column);
  void addClientFilter(QVBoxLayout* column, qint64 clientType);
  // The step's own filters, by field kind; each tells whether the step has a field of its kind.
  void addStepFilters(QVBoxLayout* column, int step);
  bool addStepDateTiles(QVBoxLayout* column, const QList<CustomFieldRow>& fields);
  bool addStepOptionChips(QVBoxLayout* column, const QList<CustomFieldRow>& fields);
  bool addStepRelationTiles(QVBoxLayout* column, const QList<CustomFieldRow>& fields, int step);

  QPointer<WorkflowsScreenState> m_state;
  QPointer<widgets::AppDialog> m_dialog;
  std::optional<QString> m_stepLabel;
  int m_period = None;
  QLabel* m_subtitle;
  widgets::AppButton* m_clear;
  widgets::AppButton* m_apply;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_contentHost;
};
QCoro::Task<void> showFilterSheet(QWidget* anchor, WorkflowsScreenState* state);

}  // namespace brivanta::workflows
