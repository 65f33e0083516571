#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>

#include "screens/record_editor/record_instance_screen_state.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVariantAnimation;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
class Card;
class PopupMenu;
}  // namespace brivanta::widgets

namespace brivanta::record_editor {
class ArchiveTabs;
class CalendarLinkStore;
class RecordCardDelegate;
class RecordFormPanel;
class RecordListModel;
}  // namespace brivanta::record_editor

namespace brivanta {

class ClientDetailTabs;
class NotificationService;
class RecordEditorService;
class RelationsService;

// The record editor: the records of one type as a list beside the form of one record; also a
// form-only dialog and a form inside a workflow step.
class RecordInstanceScreen : public QWidget {
  Q_OBJECT

 public:
  RecordInstanceScreen(RecordEditorArgs args, AppServices* services, NotificationService* notifications, QString userId,
                       QWidget* parent = nullptr);
  RecordInstanceScreen(RecordEditorArgs args, std::shared_ptr<RecordEditorService> service,
                       NotificationService* notifications, QString userId, QWidget* parent = nullptr);
  // The same with the backend, toasts and user of the app's services above `parent`.
  static RecordInstanceScreen* create(RecordEditorArgs args, QWidget* parent);

  RecordInstanceScreenState* state() const { return m_state; }
  // Hosts reach the state's operations here.
  void flushAutoSave() { m_state->flushAutoSave(); }

  // Views, for tests and hosts.
  QLineEdit* searchBox() const { return m_search; }
  QListView* listView() const { return m_list; }
  record_editor::RecordFormPanel* formPanel() const { return m_form; }
  // The tabbed panel around the form of a saved contact record; null otherwise.
  ClientDetailTabs* clientPanel() const;
  record_editor::ArchiveTabs* archiveTabs() const { return m_tabs; }
  QWidget* listPanel() const { return m_listPanel; }
  QWidget* unsavedNotice() const { return m_notice; }
  widgets::AppButton* filterButton() const { return m_filterButton; }
  widgets::AppButton* sortButton() const { return m_sortButton; }

  // The "Ordenar" menu under its button; a new choice re-sorts the shown records.
  widgets::PopupMenu* showSortMenu();
  // The filter dialog; "Aplicar" filters the list again with the search text.
  QCoro::Task<void> showFilterDialog();
  bool isNarrow() const;
  // The calendar the header's "Vincular ao Calendário" feeds; the app's calendar by default.
  void setCalendarStore(std::shared_ptr<record_editor::CalendarLinkStore> store) { m_calendarStore = std::move(store); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The dialogs and pages the state opens, over this screen.
  void installPrompts();
  QWidget* buildHeaderCard();
  QWidget* buildNarrowBar();
  // "Vincular ao Calendário" of either header.
  void openCalendarLink();
  QWidget* buildListPanel();
  void relayout();
  void refreshList();
  void refreshHeader();
  void placeNotice();
  void onRecordClicked(const QModelIndex& index);
  void refreshSortButton();
  // A saved contact record shows its form inside the client panel, made afresh per record.
  void placeClientPanel();
  // A document card whose title is not known yet: its client is read once.
  void resolveTitle(const EntityInstance& record);

  RecordInstanceScreenState* m_state;
  QStackedWidget* m_pages;
  QWidget* m_main;
  widgets::Card* m_headerCard = nullptr;
  QLabel* m_headerTitle = nullptr;
  QLabel* m_breadcrumb = nullptr;
  QWidget* m_narrowBar = nullptr;
  QLabel* m_narrowTitle = nullptr;
  QWidget* m_narrowListHeader = nullptr;
  QLabel* m_narrowListTitle = nullptr;
  QLabel* m_layoutBanner = nullptr;
  QWidget* m_listPanel = nullptr;
  QLineEdit* m_search = nullptr;
  record_editor::ArchiveTabs* m_tabs = nullptr;
  widgets::AppButton* m_filterButton = nullptr;
  widgets::AppButton* m_sortButton = nullptr;
  QListView* m_list = nullptr;
  QLabel* m_empty = nullptr;
  record_editor::RecordListModel* m_model = nullptr;
  record_editor::RecordCardDelegate* m_delegate = nullptr;
  record_editor::RecordFormPanel* m_form = nullptr;
  QHBoxLayout* m_formArea = nullptr;
  QPointer<ClientDetailTabs> m_clientTabs;
  QWidget* m_notice = nullptr;
  QVariantAnimation* m_noticeAnimation = nullptr;
  qreal m_noticeShown = 0.0;
  std::shared_ptr<record_editor::CalendarLinkStore> m_calendarStore;
  RelationsService* m_relations = nullptr;
  // The services the panels it opens build theirs from: those it was made with, else its window's.
  AppServices* services() const;
  QPointer<AppServices> m_services;
  QSet<qint64> m_titleRequests;
};

// Opens the editor as a form-only dialog for a new record of the type; completes with the
// saved record's id, or none when cancelled.
QCoro::Task<std::optional<qint64>> openRecordFormDialog(QWidget* anchor, std::shared_ptr<CustomEntity> recordType,
                                                        bool embedded, AppServices* services,
                                                        NotificationService* notifications, QString userId);

}  // namespace brivanta
