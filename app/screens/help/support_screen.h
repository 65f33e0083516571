#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace brivanta {
class AppServices;
}  // namespace brivanta

namespace brivanta::widgets {
class AppButton;
}

namespace brivanta::screens {

class SupportScreenState;

// The support page: "Novo chamado" files a ticket with the service desk through the backend;
// "Meus chamados" lists the signed-in user's tickets with their status.
class SupportScreen : public QWidget {
  Q_OBJECT
 public:
  struct Args {
    std::optional<QString> workspaceId;
    std::optional<QString> initialDescription;
    bool showBackButton = false;
    std::function<void()> onBack;
    QString settingsFile;  // empty: the application's preference store
  };
  SupportScreen(AppServices* services, Args args, QWidget* parent = nullptr);
  ~SupportScreen() override;

  SupportScreenState* state() const { return m_state; }
  void setWorkspaceId(std::optional<QString> id);

  QTabBar* tabBar() const { return m_tabs; }
  QLineEdit* titleField() const { return m_title; }
  QPlainTextEdit* descriptionField() const { return m_description; }
  widgets::AppButton* submitButton() const { return m_submit; }
  QLabel* titleErrorLabel() const { return m_titleError; }
  QLabel* descriptionErrorLabel() const { return m_descriptionError; }
  // Runs the form's validation and, when it passes, the submission.
  void submit();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildNewTicketTab(QWidget* page);
  void refresh();
  void refreshChips();
  void refreshBanners();
  void rebuildTickets();

  SupportScreenState* m_state;
  bool m_rebuilding = false;
  QTabBar* m_tabs = nullptr;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_chips = nullptr;
  QLineEdit* m_title = nullptr;
  QLabel* m_titleError = nullptr;
  QPlainTextEdit* m_description = nullptr;
  QLabel* m_descriptionError = nullptr;
  QWidget* m_banners = nullptr;
  widgets::AppButton* m_submit = nullptr;
  QScrollArea* m_ticketsPage = nullptr;
};

}  // namespace brivanta::screens
