#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <functional>

#include "screens/client_panel/client_detail_tabs_state.h"

class QLabel;
class QListView;
class QPlainTextEdit;
class QComboBox;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta {

// The tabbed panel of a saved contact record: its form ("Cadastro"), finances, service
// visits, events, notes and messages. Each tab reads its data on its first selection.
class ClientDetailTabs : public QWidget {
  Q_OBJECT
 public:
  ClientDetailTabs(qint64 instanceId, QString workspaceId, QWidget* formView, AppServices* services,
                   QWidget* parent = nullptr);
  ~ClientDetailTabs() override;

  ClientDetailTabsState* state() const { return m_state; }
  QTabWidget* tabs() const { return m_tabs; }
  QWidget* formView() const { return m_formView; }
  // Gives the form back to the caller before the panel goes.
  QWidget* takeFormView();

  // Views, for tests.
  QListView* transactionList() const { return m_txList; }
  QListView* visitList() const { return m_visitList; }
  QListView* eventList() const { return m_eventList; }
  QListView* noteList() const { return m_noteList; }
  QPlainTextEdit* noteInput() const { return m_noteInput; }
  widgets::AppButton* noteSendButton() const { return m_noteSend; }
  QComboBox* executionChooser() const { return m_execChooser; }
  QComboBox* documentChooser() const { return m_docChooser; }
  QWidget* templateList() const { return m_templateBox; }
  QLabel* summaryChip(int index) const { return m_chips.value(index); }

  // Opens a link; tests replace it. Completes with whether it opened.
  static std::function<QCoro::Task<bool>(QUrl)>& linkLauncher();

  // Actions of the tabs, reached by their buttons and by tests.
  QCoro::Task<void> addNote();
  QCoro::Task<void> editNote(qint64 noteId);
  QCoro::Task<void> deleteNote(qint64 noteId);
  QCoro::Task<void> sendWhatsapp(qint64 templateId);
  QCoro::Task<void> sendEmail(qint64 templateId);
  void copyToClipboard(qint64 templateId);
  QCoro::Task<void> openTemplateEditor(std::optional<qint64> templateId);
  void showTransactionDetails(int row);
  void showExecutionDetails(int row);
  void showEventDetails(int row);
  // Lays out the messages tab's cards anew, one per template with its body already resolved
  // (the tab resolves them on each change; a benchmark passes bodies resolved in advance).
  void showTemplateCards(const QList<MessageTemplateRow>& templates, const QStringList& bodies);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Empties the messages tab's card list.
  void clearTemplateCards();
  QWidget* buildFinancesTab();
  QWidget* buildVisitsTab();
  QWidget* buildEventsTab();
  QWidget* buildNotesTab();
  QWidget* buildMessagesTab();
  QWidget* emptyState(char32_t glyph, const QString& text, QWidget* parent);
  void onTabChanged(int index);
  void refreshFinances();
  void refreshVisits();
  void refreshEvents();
  void refreshNotes();
  void refreshTemplates();
  void refreshTemplateBodies();
  void refreshDocPicker();
  void showError(const QString& message);
  void showDetailDialog(const QString& title, QWidget* rows);

  ClientDetailTabsState* m_state;
  QTabWidget* m_tabs;
  QPointer<QWidget> m_formView;
  QWidget* m_formHolder = nullptr;
  // Finances.
  QStackedWidget* m_txPages = nullptr;
  QList<QLabel*> m_chips;
  QListView* m_txList = nullptr;
  QStandardItemModel* m_txModel = nullptr;
  // Visits.
  QStackedWidget* m_visitPages = nullptr;
  QListView* m_visitList = nullptr;
  QStandardItemModel* m_visitModel = nullptr;
  // Events.
  QStackedWidget* m_eventPages = nullptr;
  QListView* m_eventList = nullptr;
  QStandardItemModel* m_eventModel = nullptr;
  // Notes.
  QPlainTextEdit* m_noteInput = nullptr;
  widgets::AppButton* m_noteSend = nullptr;
  QStackedWidget* m_notePages = nullptr;
  QListView* m_noteList = nullptr;
  QStandardItemModel* m_noteModel = nullptr;
  // Messages.
  QStackedWidget* m_msgPages = nullptr;
  QLabel* m_execStatus = nullptr;
  QComboBox* m_execChooser = nullptr;
  QComboBox* m_docChooser = nullptr;
  QLabel* m_docNote = nullptr;
  QWidget* m_closeRun = nullptr;
  QWidget* m_execRow = nullptr;
  QWidget* m_docRow = nullptr;
  QStackedWidget* m_templatePages = nullptr;
  QWidget* m_templateBox = nullptr;
  QVBoxLayout* m_templateLayout = nullptr;
  // The cards' body labels, by template id, in the cards' order.
  QList<std::pair<qint64, QPointer<QLabel>>> m_cardBodies;
  bool m_fillingChoosers = false;
  // Sizes the note input to its lines; the style's padding is known only once it is polished.
  std::function<void()> m_fitNoteInput;
};

}  // namespace brivanta
