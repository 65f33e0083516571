/*
 * Draws the page behind an e-mail confirmation link and draws it anew whenever its state object
 * reports a change. The state holds the confirmed, failed and busy flags; rebuild() reads them and
 * lays out a badge, the texts and a single control. A press on the button either goes to the state
 * through confirm(), whose outcome comes back as another rebuild, or leaves the page through the
 * go-to-app callback.
 */
#include "screens/confirm_email_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "screens/auth_link_states.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/spinner.h"

namespace brivanta::screens {

using widgets::AppButton;

ConfirmEmailScreen::ConfirmEmailScreen(AuthService* auth, const QString& tokenHash, EmailLinkKind type,
                                       std::function<void()> goToApp, QWidget* parent)
    : AuthPage(QString(), parent), m_goToApp(std::move(goToApp)) {
  setObjectName(QStringLiteral("ConfirmEmailScreen"));
  m_state = new ConfirmEmailState(auth, tokenHash, type, this);
  connect(m_state, &ConfirmEmailState::changed, this, &ConfirmEmailScreen::rebuild);
  // The connection above catches later changes, so the first drawing is asked for here.
  rebuild();
}

void ConfirmEmailScreen::rebuild() {
  clearLayout(column());
  const bool confirmed = m_state->confirmed();
  if (confirmed) addBadge(theme::icons::kCheckCircle, QColor::fromRgba(theme::kConfirmColor));
  else addBadge(theme::icons::kEmail);
  addHeadline(confirmed ? QStringLiteral("E-mail confirmado!") : QStringLiteral("Confirmar seu e-mail"));
  addText(confirmed ? QStringLiteral("Sua conta foi verificada com sucesso.")
                    : QStringLiteral("Toque no botão abaixo para confirmar seu cadastro e ativar sua conta."));
  // A failure adds its text below the usual headline and prompt, which stay as they were before
  // the attempt.
  if (m_state->failed()) {
    QLabel* failure =
        addText(QStringLiteral("Este link é inválido ou expirou. Faça login novamente para receber um novo e-mail de "
                               "confirmação."));
    failure->setObjectName(QStringLiteral("invalidLinkText"));
    // The fixed wine red reads on the light page only; on the dark one the theme's own error
    // colour says the same.
    const auto& t = theme::AppTheme::current(this);
    const QColor colour = t.isDark() ? t.scheme.error : QColor::fromRgba(theme::kAuthErrorColor);
    failure->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  }
  column()->addSpacing(12);
  // While busy the spinner takes the button's place and the method returns early, so there is
  // nothing to press a second time.
  if (m_state->busy()) {
    auto* spinner = new widgets::Spinner(this, 32);
    spinner->setObjectName(QStringLiteral("confirmSpinner"));
    column()->addWidget(spinner, 0, Qt::AlignHCenter);
    m_control = spinner;
    return;
  }
  AppButton* button = nullptr;
  if (confirmed) {
    button = new AppButton(QStringLiteral("Entrar no Brivanta"), AppButton::Variant::Filled, this);
    connect(button, &QAbstractButton::clicked, this, &ConfirmEmailScreen::enterApp);
  } else if (!m_state->failed()) {
    button = new AppButton(QStringLiteral("Confirmar meu e-mail"), AppButton::Variant::Filled, this);
    connect(button, &QAbstractButton::clicked, this, &ConfirmEmailScreen::confirm);
  } else {
    // A failed link gets no second try: this button leaves through enterApp() just as the success
    // one does, under another label.
    button = new AppButton(QStringLiteral("Ir para o login"), AppButton::Variant::Filled, this);
    connect(button, &QAbstractButton::clicked, this, &ConfirmEmailScreen::enterApp);
  }
  button->setObjectName(QStringLiteral("confirmAction"));
  column()->addWidget(button);
  m_control = button;
}

void ConfirmEmailScreen::confirm() { m_state->confirm(); }

void ConfirmEmailScreen::enterApp() {
  // Calling an empty std::function would throw, so a page built without a callback ignores the
  // press.
  if (m_goToApp) m_goToApp();
}

}  // namespace brivanta::screens
