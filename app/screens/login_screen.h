#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QStackedLayout;

namespace brivanta::widgets {
class AppButton;
class CheckBox;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class LoginState;
class ServerNoticeState;

// The e-mail rule of the sign-in and the reset request: empty or blank, or without "@".
QString emailError(const QString& text);

// Wide layout (branding panel beside the form) above this width, narrow at or below it.
inline constexpr int kLoginWideAbove = 800;

// Where the sign-in and sign-up forms live; the gate shows it without a session and the
// account switcher pushes it to add an account.
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoginScreen(QWidget* parent = nullptr);

  bool isWide() const { return m_wide; }
  bool signUpShown() const { return m_signUpShown; }
  QWidget* currentForm() const { return m_form; }

  void switchToSignUp();
  void switchToLogin();

  // The notice shown over the form while the backend does not answer, and the way to the
  // "Servidor" page, always there under the form.
  ServerNoticeState* serverNotice() const { return m_serverNotice; }
  QWidget* serverNoticeView() const { return m_notice; }
  widgets::AppButton* serverLink() const { return m_serverLink; }
  // Asks the backend again (a start, a failed sign-in).
  void recheckServer();
  void openServerSetting();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void applyLayout();
  void showForm(bool signUp);

  bool m_signUpShown = false;
  bool m_wide = true;
  bool m_layoutApplied = false;
  QWidget* m_branding;
  QWidget* m_formArea;
  QVBoxLayout* m_formAreaLayout;
  QPointer<QWidget> m_form;
  ServerNoticeState* m_serverNotice;
  QWidget* m_notice;
  QLabel* m_noticeText;
  widgets::AppButton* m_serverLink;
  bool m_serverChecked = false;
};

// Shared shape of the two forms: headline, subtitle, fields and the two layouts.
class AuthFormBase : public QWidget {
  Q_OBJECT
 public:
  explicit AuthFormBase(QWidget* parent);
  void setWide(bool wide);
  bool isWide() const { return m_wide; }

 protected:
  // Builds the scrolling content (fields and links) and the action widgets.
  virtual QList<QWidget*> contentWidgets() = 0;
  virtual QList<QWidget*> wideActions() = 0;
  virtual QList<QWidget*> narrowActions() = 0;
  void relayout();
  QLabel* makeHeadline(const QString& text);
  QLabel* makeSubtitle(const QString& text);

 private:
  bool m_wide = true;
  bool m_built = false;
  QWidget* m_holder;  // keeps the form's widgets while the layout is rebuilt
  QPointer<QWidget> m_frame;
};

class LoginForm : public AuthFormBase {
  Q_OBJECT
 public:
  LoginForm(std::function<void()> showSignUp, QWidget* parent);

  widgets::InputField* emailField() const { return m_email; }
  widgets::InputField* passwordField() const { return m_password; }
  widgets::AppButton* signInButton() const { return m_signIn; }
  bool isBusy() const { return m_busy; }
  // The form's requests, over the services of the window it is shown in.
  LoginState* state();

  QCoro::Task<void> signIn();

 protected:
  QList<QWidget*> contentWidgets() override;
  QList<QWidget*> wideActions() override;
  QList<QWidget*> narrowActions() override;

 private:
  void setBusy(bool busy);

  std::function<void()> m_showSignUp;
  QLabel* m_headline;
  QLabel* m_subtitle;
  widgets::InputField* m_email;
  widgets::InputField* m_password;
  widgets::AppButton* m_forgot;
  widgets::AppButton* m_signIn;
  widgets::AppButton* m_createOutlined;
  widgets::AppButton* m_createLink;
  LoginState* m_state = nullptr;
  bool m_busy = false;
};

class SignUpForm : public AuthFormBase {
  Q_OBJECT
 public:
  SignUpForm(std::function<void()> showLogin, QWidget* parent);

  widgets::InputField* emailField() const { return m_email; }
  widgets::InputField* passwordField() const { return m_password; }
  widgets::InputField* confirmField() const { return m_confirm; }
  widgets::CheckBox* termsBox() const { return m_terms; }
  QLabel* termsError() const { return m_termsError; }
  widgets::AppButton* signUpButton() const { return m_signUp; }
  bool awaitingConfirmation() const { return m_awaiting; }
  bool isBusy() const { return m_busy; }
  LoginState* state();

  QCoro::Task<void> submitSignUp();

 protected:
  QList<QWidget*> contentWidgets() override;
  QList<QWidget*> wideActions() override;
  QList<QWidget*> narrowActions() override;

 private:
  bool validate();
  void setBusy(bool busy);
  void showConfirmation(const QString& email);
  QCoro::Task<void> openLegal(QString which);

  std::function<void()> m_showLogin;
  QLabel* m_headline;
  QLabel* m_subtitle;
  widgets::InputField* m_email;
  widgets::InputField* m_password;
  widgets::InputField* m_confirm;
  QWidget* m_termsRow;
  widgets::CheckBox* m_terms;
  QLabel* m_termsError;
  widgets::AppButton* m_signUp;
  widgets::AppButton* m_backLink;
  widgets::AppButton* m_backLinkNarrow;
  QWidget* m_confirmView = nullptr;
  LoginState* m_state = nullptr;
  bool m_awaiting = false;
  bool m_busy = false;
};

}  // namespace brivanta::screens
