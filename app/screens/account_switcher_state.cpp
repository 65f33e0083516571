/*
 * Turns the switcher's user actions into coroutine calls on the account services and reports the
 * outcome through signals, so the dialog needs no service code of its own. A busy flag raised for
 * switching and signing out turns away further actions while it is up. Each coroutine takes a
 * QPointer to the state before it awaits and checks it afterwards, because the state may be gone
 * by then.
 */
#include "screens/account_switcher_state.h"

#include <QDebug>

#include "services/account/account_switch_service.h"
#include "services/account/saved_accounts_service.h"
#include "services/backend/app_error.h"

namespace brivanta::screens {

QString AccountSwitcherState::noSessionMessage() {
  return QStringLiteral(
      "Por segurança, a troca rápida não está disponível para esta conta até você entrar nela novamente com a "
      "senha. Use \"Entrar em outra conta\" e faça login novamente com a senha.");
}

AccountSwitcherState::AccountSwitcherState(SavedAccountsService* accounts, AccountSwitchService* switcher,
                                           QString currentEmail, QString currentFullName, QObject* parent)
    : QObject(parent),
      m_store(accounts),
      m_switcher(switcher),
      m_currentEmail(std::move(currentEmail)),
      m_currentFullName(std::move(currentFullName)) {
  // Parenting the switcher here ties its lifetime to the state's, so nothing else should delete
  // it.
  if (m_switcher) m_switcher->setParent(this);
}

QString AccountSwitcherState::signOutLabel() const {
  // "Ana Maria" gives "Sair de Ana"; a name not yet known leaves just the prefix.
  return QStringLiteral("Sair de ") + m_currentFullName.split(QLatin1Char(' ')).value(0);
}

void AccountSwitcherState::setBusy(bool busy) {
  m_busy = busy;
  emit changed();
}

// The loading flag starts out true and is lowered here. A later call, as after a removal, does not
// raise it again, so the old list stays in place until the new one arrives.
QCoro::Task<void> AccountSwitcherState::loadAccounts() {
  QPointer<AccountSwitcherState> self(this);
  QList<SavedAccount> accounts;
  QString failure;
  try {
    if (m_store) accounts = co_await m_store->accounts();
    else failure = QStringLiteral("As contas salvas neste computador não estão disponíveis.");
  } catch (const AppError& e) {
    qWarning().noquote() << "[AccountSwitcher] saved accounts unreadable:" << e.message();
    failure = e.message();
  }
  if (!self) co_return;
  // A failed read lists nothing but says why, instead of a spinner that never stops.
  m_accounts = failure.isEmpty() ? accounts : QList<SavedAccount>();
  m_loadError = failure;
  m_loading = false;
  emit changed();
}

QCoro::Task<void> AccountSwitcherState::switchAccount(SavedAccount account) {
  if (m_busy) co_return;
  // Picking the account already in use just closes, without calling the switch service.
  if (isCurrent(account)) {
    emit closeRequested();
    co_return;
  }
  // Checked before busy is raised, so this early return has nothing to undo.
  if (!account.sessionJson) {
    emit snackRequested(noSessionMessage());
    co_return;
  }
  QPointer<AccountSwitcherState> self(this);
  setBusy(true);
  QString failure;
  try {
    co_await m_switcher->switchTo(account);
  } catch (const AppError& e) {
    failure = e.message();
  }
  if (!self) co_return;
  // Busy stays raised on success: the dialog is about to close and must take no further pick.
  if (failure.isEmpty()) {
    emit closeRequested();
    co_return;
  }
  setBusy(false);
  emit errorRequested(QStringLiteral("Erro ao trocar conta: ") + failure);
}

QCoro::Task<void> AccountSwitcherState::addAnotherAccount() {
  if (m_busy) co_return;
  QPointer<AccountSwitcherState> self(this);
  QString failure;
  try {
    co_await m_switcher->keepCurrentSwitchable();
  } catch (const AppError& e) {
    failure = e.message();
  }
  if (!self) co_return;
  emit closeRequested();
  emit signInRequested();
  // The sign-in goes on; the user learns that coming back to this account will ask for its
  // password again.
  if (!failure.isEmpty())
    emit errorRequested(QStringLiteral("A conta atual não ficou salva para a troca rápida: ") + failure);
}

QCoro::Task<void> AccountSwitcherState::removeAccount(QString email) {
  if (m_busy || !m_store) co_return;
  QPointer<AccountSwitcherState> self(this);
  try {
    co_await m_store->forget(email);
  } catch (const AppError& e) {
    if (self) emit errorRequested(QStringLiteral("Erro ao remover a conta salva: ") + e.message());
    co_return;
  }
  // The list is read again from the store instead of dropping the entry locally.
  if (self) co_await loadAccounts();
}

QCoro::Task<void> AccountSwitcherState::signOut() {
  if (m_busy) co_return;
  QPointer<AccountSwitcherState> self(this);
  setBusy(true);
  co_await m_switcher->signOutAndForget();
  // Whatever happened to the saved entry, the user is signed out: start over at the gate.
  if (self) emit restartRequested();
}

}  // namespace brivanta::screens
