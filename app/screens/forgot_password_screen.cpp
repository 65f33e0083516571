/*
 * Takes the user through a password reset in two phases on one page: first an e-mail field with a
 * send button, then a field for the mailed code. Input goes to ForgotPasswordState, and the result
 * comes back through its changed signal, whose handler sets the busy buttons, swaps the phase or
 * closes the page. The swap empties the page's column and fills it again, so a widget pointer is
 * null while its phase is not on screen, and the methods test for that.
 */
#include "screens/forgot_password_screen.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/auth_link_states.h"
#include "screens/login_screen.h"
#include "services/build_settings.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using widgets::AppButton;
using widgets::InputField;

namespace {
constexpr QRgb kSuccessGreen = theme::brand::kSuccess;
}

// m_local is read once, before the body runs, so the texts of both phases speak of the same kind
// of backend.
ForgotPasswordScreen::ForgotPasswordScreen(AuthService* auth, QWidget* parent)
    : AuthPage(QStringLiteral("Recuperar senha"), parent), m_local(settings::backendIsOnThisComputer()) {
  setObjectName(QStringLiteral("ForgotPasswordScreen"));
  m_state = new ForgotPasswordState(auth, settings::passwordResetRedirect(), this);
  connect(this, &AuthPage::backRequested, this, &ForgotPasswordScreen::close);

  addBadge(theme::icons::kKey);
  addHeadline(QStringLiteral("Esqueceu a senha?"));
  // The local backend sends no mail: it writes it to a folder of this computer, where the user
  // finds the code to type here.
  addText(m_local
              ? QStringLiteral("Informe o e-mail da sua conta. O servidor deste computador não envia e-mails: "
                               "a mensagem, com um código de 6 dígitos, fica gravada na pasta %1.")
                    .arg(settings::localMailFolder())
              : QStringLiteral("Informe o e-mail associado à sua conta e enviaremos um link para redefinir sua senha."))
      ->setObjectName(QStringLiteral("introText"));
  column()->addSpacing(8);
  m_email = new InputField(QStringLiteral("E-mail"), this);
  m_email->setObjectName(QStringLiteral("emailField"));
  m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
  m_email->setValidator(emailError);
  column()->addWidget(m_email);
  m_send = new AppButton(
      m_local ? QStringLiteral("Pedir código de recuperação") : QStringLiteral("Enviar link de recuperação"),
      AppButton::Variant::Filled, this);
  m_send->setObjectName(QStringLiteral("sendResetButton"));
  column()->addWidget(m_send);
  setFocusProxy(m_email);

  // The field and the button lead to the same method, so the guards against an early or repeated
  // request sit there.
  connect(m_email, &InputField::submitted, this, &ForgotPasswordScreen::sendResetEmail);
  connect(m_send, &QAbstractButton::clicked, this, &ForgotPasswordScreen::sendResetEmail);
  connect(m_state, &ForgotPasswordState::changed, this, [this] {
    // Changes arrive in both phases: m_send is null after the swap and m_confirmCode is null
    // before it.
    if (m_send) m_send->setBusy(m_state->busy());
    if (m_confirmCode) m_confirmCode->setBusy(m_state->busy());
    // Checking a code changes the state again while the mail still counts as sent. Without
    // m_successShown the view would be rebuilt then, and the typed code lost.
    if (m_state->sent() && !m_successShown) showSuccessView();
    // The gate under this page shows the new password now.
    if (m_state->codeAccepted()) close();
  });
  connect(m_state, &ForgotPasswordState::failed, this,
          [this](const QString& message) { widgets::showErrorSnackBar(this, message); });
}

void ForgotPasswordScreen::showEvent(QShowEvent* event) {
  AuthPage::showEvent(event);
  // The zero timer moves the focus once the event loop runs again, after the show is done. With
  // the field as context object, the call is dropped if the field is destroyed first. In the code
  // phase m_email is null and the focus stays where it is.
  if (m_email) QTimer::singleShot(0, m_email, [e = m_email] { e->lineEdit()->setFocus(); });
}

void ForgotPasswordScreen::sendResetEmail() {
  // validate() comes last, so the field is not checked while a request runs or after the mail
  // went.
  if (!m_email || m_state->busy() || m_state->sent() || !m_email->validate()) return;
  m_state->sendResetEmail(m_email->text());
}

void ForgotPasswordScreen::showSuccessView() {
  m_successShown = true;
  const QString email = m_state->sentEmail();
  // From here the widgets of the first phase are gone from the page. Their pointers are cleared at
  // once, as showEvent(), sendResetEmail() and the changed handler test them.
  clearLayout(column());
  m_email = nullptr;
  m_send = nullptr;
  addBadge(theme::icons::kEmail, QColor::fromRgba(kSuccessGreen));
  addHeadline(m_local ? QStringLiteral("Mensagem gravada!") : QStringLiteral("E-mail enviado!"));
  // The two-argument arg() fills both places in one pass, so an address that itself contains "%2"
  // stays as it is. Chained calls would put the folder into it.
  QLabel* text = addText(
      m_local ? QStringLiteral("A mensagem de recuperação para %1 foi gravada neste computador, na pasta:\n%2\n\n"
                               "O servidor local não envia e-mails: abra o arquivo mais recente dessa pasta.")
                    .arg(email, settings::localMailFolder())
              : QStringLiteral("Enviamos um link de recuperação para:\n") + email +
                    QStringLiteral("\n\nVerifique sua caixa de entrada (e também a pasta de spam)."));
  text->setObjectName(QStringLiteral("sentText"));
  column()->addSpacing(8);
  // The mail's code does what its link does, for a mail read where the link cannot open the app
  // (always, for the local backend's: its link needs a web browser to lead here).
  addText(m_local ? QStringLiteral("Digite aqui o código de 6 dígitos da mensagem:")
                  : QStringLiteral("Ou digite aqui o código de 6 dígitos do e-mail:"))
      ->setObjectName(QStringLiteral("codeText"));
  m_code = new InputField(QStringLiteral("Código"), this);
  m_code->setObjectName(QStringLiteral("codeField"));
  // Leaves room for one character beyond the six digits; codeError() decides whether the text
  // passes.
  m_code->lineEdit()->setMaxLength(7);
  // A hint for on-screen keyboards; it does not stop other characters from a hardware keyboard.
  m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
  m_code->setValidator(&ForgotPasswordState::codeError);
  column()->addWidget(m_code);
  m_confirmCode = new AppButton(QStringLiteral("Confirmar código"), AppButton::Variant::Filled, this);
  m_confirmCode->setObjectName(QStringLiteral("confirmCodeButton"));
  column()->addWidget(m_confirmCode);
  connect(m_code, &InputField::submitted, this, &ForgotPasswordScreen::confirmCode);
  connect(m_confirmCode, &QAbstractButton::clicked, this, &ForgotPasswordScreen::confirmCode);
  // showEvent() serves the e-mail field alone, so the code field gets its focus here.
  m_code->lineEdit()->setFocus();
  auto* back = new AppButton(QStringLiteral("Voltar ao login"), AppButton::Variant::Outlined, this);
  back->setObjectName(QStringLiteral("backToLoginButton"));
  connect(back, &QAbstractButton::clicked, this, &ForgotPasswordScreen::close);
  column()->addWidget(back);
}

void ForgotPasswordScreen::confirmCode() {
  // m_code is null until the mail went, so an early call does nothing. A refused code can be tried
  // again once the state is no longer busy; an accepted one closes the page through the changed
  // handler.
  if (!m_code || m_state->busy() || !m_code->validate()) return;
  m_state->verifyCode(m_code->text());
}

void ForgotPasswordScreen::close() {
  // Does nothing when the page is not inside a navigator or cannot be popped.
  if (auto* nav = widgets::Navigator::of(this); nav && nav->canPop(this)) nav->pop();
}

}  // namespace brivanta::screens
