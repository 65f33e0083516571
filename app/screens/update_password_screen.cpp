/*
 * Lets the user choose a new password: a form with two validated fields and a save button, wired
 * in the constructor to an UpdatePasswordState. Submitting the first field leads to the second;
 * submitting that one, or a click on the button, runs updatePassword(), which checks both fields
 * and hands the text to the state. The state answers by signals that drive the button's busy look
 * and the snack bars.
 */
#include "screens/update_password_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "password_rules.h"
#include "screens/auth_link_states.h"
#include "screens/startup_probe.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/snack_bar.h"

namespace brivanta::screens {

using widgets::AppButton;
using widgets::InputField;

UpdatePasswordScreen::UpdatePasswordScreen(AuthService* auth, QWidget* parent) : AuthPage(QString(), parent) {
  setObjectName(QStringLiteral("UpdatePasswordScreen"));
  m_state = new UpdatePasswordState(auth, this);

  addBadge(theme::icons::kLock);
  addHeadline(QStringLiteral("Nova senha"));
  addText(QStringLiteral("Crie uma senha forte para proteger sua conta."));
  column()->addSpacing(8);
  m_password = new InputField(QStringLiteral("Nova senha"), this);
  m_password->setObjectName(QStringLiteral("newPasswordField"));
  m_password->setPasswordToggle(QStringLiteral("Mostrar senha"), QStringLiteral("Ocultar senha"));
  m_password->setHelperText(QString::fromUtf8(kPasswordRuleHint));
  m_password->setValidator([](const QString& t) { return passwordRuleError(t); });
  column()->addWidget(m_password);
  m_confirm = new InputField(QStringLiteral("Confirmar nova senha"), this);
  m_confirm->setObjectName(QStringLiteral("confirmPasswordField"));
  m_confirm->setPasswordToggle(QStringLiteral("Mostrar senha"), QStringLiteral("Ocultar senha"));
  // Reads the first field when the check runs, so the comparison uses its text of that moment.
  m_confirm->setValidator([this](const QString& t) { return confirmationError(m_password->text(), t); });
  column()->addWidget(m_confirm);
  m_save = new AppButton(QStringLiteral("Salvar nova senha"), AppButton::Variant::Filled, this);
  m_save->setObjectName(QStringLiteral("savePasswordButton"));
  column()->addWidget(m_save);
  setFocusProxy(m_password);

  connect(m_password, &InputField::submitted, m_confirm, [this] { m_confirm->lineEdit()->setFocus(); });
  connect(m_confirm, &InputField::submitted, this, &UpdatePasswordScreen::updatePassword);
  connect(m_save, &QAbstractButton::clicked, this, &UpdatePasswordScreen::updatePassword);
  connect(m_state, &UpdatePasswordState::changed, this, [this] { m_save->setBusy(m_state->busy()); });
  connect(m_state, &UpdatePasswordState::failed, this,
          [this](const QString& message) { widgets::showErrorSnackBar(this, message); });
  // The gate replaces this page on the user-updated event: the confirmation goes to the
  // window's overlay, which outlives it.
  connect(m_state, &UpdatePasswordState::succeeded, this,
          [this] { widgets::showConfirmSnackBar(this, QStringLiteral("Senha atualizada com sucesso!")); });
}

void UpdatePasswordScreen::showEvent(QShowEvent* event) {
  AuthPage::showEvent(event);
  // Takes the focus one turn of the event loop later, after the show event is done. The field is
  // the timer's context object, so the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, m_password, [p = m_password] { p->lineEdit()->setFocus(); });
}

void UpdatePasswordScreen::paintEvent(QPaintEvent* event) {
  AuthPage::paintEvent(event);
  // A recovery link started from the desktop is checked to this page (the package test).
  reportPagePainted(this, "recovery");
}

void UpdatePasswordScreen::updatePassword() {
  // Both fields are validated before either result is tested, so each can show its own error;
  // joined by && in one expression, a bad password would leave the confirmation unchecked.
  const bool passwordOk = m_password->validate();
  const bool confirmOk = m_confirm->validate();
  // The fields submit without the button, so busy() is tested here too.
  if (!passwordOk || !confirmOk || m_state->busy()) return;
  m_state->updatePassword(m_password->text());
}

}  // namespace brivanta::screens
