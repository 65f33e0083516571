/*
 * Declares the widget that puts one FinancialReportState on screen as a set of cards. It keeps
 * pointers to the controls whose look depends on that state, and the filters that come from loaded
 * data have a host and a rebuild step of their own. The period, the choices and the figures live
 * in the state object, which outside code reaches through state().
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta {
class AppServices;

class FinancialReportState;

namespace widgets {
class AppButton;
class Chip;
class Switch;
}  // namespace widgets

namespace screens {

// "Relatório Financeiro": the period, the filters and the report's options, a live preview of
// the figures and the button that writes the PDF. Draws its state and forwards input.
class FinancialReportScreen : public QWidget {
  Q_OBJECT
 public:
  FinancialReportScreen(QString workspaceId, QString companyName, std::optional<QString> companyLogoUrl,
                        AppServices* services, QWidget* parent = nullptr);

  FinancialReportState* state() const { return m_state; }
  static constexpr int kNarrowWidth = 700;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildPeriodCard();
  QWidget* buildFiltersCard();
  QWidget* buildOptionsCard();
  QWidget* buildPreviewCard();
  QWidget* card(const QString& title, QWidget* content, bool secondary = false);
  void rebuildDynamicFilters();
  void refresh();
  void applyWidth();
  void showClientPicker();
  // FinancialReportState::setRelFieldSelection takes a position in data().relFields, and a reload
  // replaces that list, so an index is good only for the list it was taken from.
  void showRelFieldPicker(int index);
  void pickStart();
  void pickEnd();
  void pickRange();

  FinancialReportState* m_state;
  QStackedWidget* m_stack = nullptr;
  // A plain QBoxLayout can change its direction at run time, which QHBoxLayout and QVBoxLayout are
  // not meant for.
  QBoxLayout* m_columns = nullptr;
  QWidget* m_previewColumn = nullptr;
  QWidget* m_bottomBar = nullptr;
  QVBoxLayout* m_previewColumnLayout = nullptr;
  widgets::AppButton* m_generate = nullptr;
  widgets::AppButton* m_periodLabel = nullptr;
  widgets::AppButton* m_startButton = nullptr;
  widgets::AppButton* m_endButton = nullptr;
  QList<QPair<widgets::Chip*, int>> m_typeChips;
  widgets::Chip* m_paidChip = nullptr;
  widgets::Chip* m_pendingChip = nullptr;
  QVBoxLayout* m_dynamicFilters = nullptr;
  QWidget* m_dynamicHost = nullptr;
  QList<widgets::Chip*> m_documentChips;
  widgets::AppButton* m_clientBox = nullptr;
  // Plain pointers are not cleared when Qt deletes a widget, so entries must leave this list
  // together with their boxes.
  QList<widgets::AppButton*> m_relBoxes;
  QList<widgets::Switch*> m_switches;
  QVBoxLayout* m_previewRows = nullptr;
  QWidget* m_previewHost = nullptr;
  // QPointer turns null when its label is deleted, so test each entry before use.
  QList<QPair<QPointer<QLabel>, bool>> m_cardTitles;  // bool: the secondary accent
  bool m_narrow = false;
  bool m_builtOnce = false;
};

}  // namespace screens
}  // namespace brivanta
