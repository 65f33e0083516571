/*
 * Measures idle time, covers a host widget while locked and asks for the PIN. IdleActivityFilter
 * reports pointer use through a callback, and IdleCountdown emits expired when its interval passes
 * without a touch. LockOverlay hides the host's content, holds back its keys and emits tapped when
 * the user wants in. showUnlockDialog then runs the PIN dialog, whose UnlockDialogState verifies
 * the entry and counts failures. Dialogs carrying kAboveLockProperty are the exception to the
 * cover: they are stacked over it and still receive keys.
 */
#include "screens/settings/screen_lock.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

#include "services/account/screen_lock_pin.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/user_settings_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/network_image.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

bool isPointerActivity(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    case QEvent::MouseMove:
      // A move counts only with a button held, as in a drag; a pointer merely passing over the
      // window is no activity.
      return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
      return false;
  }
}

// Shortcut events are included with presses and releases, so a hidden widget is denied its
// shortcuts as well as typed text.
bool isKeyEvent(const QEvent* event) {
  const auto t = event->type();
  return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride || t == QEvent::Shortcut;
}

// The mark is set on the dialog, but the widget to be stacked is the ModalHost around it, so the
// test looks through the host. Any other widget, or a host without a dialog, gives false.
bool sitsAboveLock(const QWidget* w) {
  const auto* modal = qobject_cast<const widgets::ModalHost*>(w);
  return modal && modal->dialog() && modal->dialog()->property(LockOverlay::kAboveLockProperty).toBool();
}
}  // namespace

// --- idle activity -------------------------------------------------------------------------

IdleActivityFilter::IdleActivityFilter(QWidget* watched, std::function<void()> onActivity, QObject* parent)
    : QObject(parent), m_watched(watched), m_onActivity(std::move(onActivity)) {
  m_clock.start();
  // Filtering at application level sees events for every widget, which is why eventFilter has to
  // narrow them to m_watched and its descendants.
  qApp->installEventFilter(this);
}

IdleActivityFilter::~IdleActivityFilter() {
  if (qApp) qApp->removeEventFilter(this);
}

// Always returns false: events are observed and still reach their targets.
bool IdleActivityFilter::eventFilter(QObject* target, QEvent* event) {
  if (!isPointerActivity(event) || !target->isWidgetType() || !m_watched) return false;
  auto* w = static_cast<QWidget*>(target);
  if (event->type() == QEvent::MouseMove) {
    // Qt hands a move nobody took to each parent in turn: only its first delivery counts.
    // The parent is kept as an address to compare, never followed.
    const bool propagated = w == m_nextParent;
    m_nextParent = w->parentWidget();
    // Moves are thinned by the time since the last report, so a long drag calls back at most once
    // per kCoalesceMs. m_nextParent is updated before this return, or the next parent up would be
    // mistaken for a new move.
    if (propagated || m_clock.elapsed() - m_lastReportMs < kCoalesceMs) return false;
  }
  const qint64 now = m_clock.elapsed();
  // Presses and releases always count: a tap is activity however close to the last one.
  if (w == m_watched || m_watched->isAncestorOf(w)) {
    m_lastReportMs = now;
    m_onActivity();
  }
  return false;
}

IdleCountdown::IdleCountdown(QObject* parent) : QObject(parent) {
  m_timer.setSingleShot(true);
  m_clock.start();
  // The timer is not restarted on each touch; the deadline is worked out when it fires. With an
  // interval of 300000 ms and a touch 120000 ms after the start, it fires at 300000, finds 120000
  // left and runs again for that long.
  connect(&m_timer, &QTimer::timeout, this, [this] {
    // Activity since the start moved the deadline: wait out the rest.
    const qint64 left = m_lastActivityMs + m_intervalMs - m_clock.elapsed();
    if (left > 0) {
      m_timer.start(int(left));
      return;
    }
    emit expired();
  });
}

// Counts as activity itself, so the full interval starts now. Zero or a negative interval leaves
// the countdown stopped.
void IdleCountdown::restart(qint64 ms) {
  m_timer.stop();
  m_intervalMs = ms;
  m_lastActivityMs = m_clock.elapsed();
  if (ms > 0) m_timer.start(int(ms));
}

void IdleCountdown::stop() { m_timer.stop(); }

// Only notes the time, which keeps it cheap enough for frequent pointer events. It does not start
// a stopped timer.
void IdleCountdown::touch() { m_lastActivityMs = m_clock.elapsed(); }

// --- overlay -------------------------------------------------------------------------------

LockOverlay::LockOverlay(QWidget* host, QString workspaceName, std::optional<QString> logoUrl)
    : QWidget(host), m_host(host) {
  setObjectName(u"LockOverlay"_s);
  setAccessibleName(u"Sistema bloqueado. Toque para desbloquear."_s);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  const auto& scheme = AppTheme::current(host).scheme;
  const auto& tt = AppTheme::textTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addStretch(1);
  m_clock = new QLabel(this);
  m_clock->setObjectName(u"lockClock"_s);
  QFont clockFont = tt.displayLarge.font();
  clockFont.setPixelSize(88);
  clockFont.setWeight(QFont::Light);
  m_clock->setFont(clockFont);
  m_clock->setAlignment(Qt::AlignCenter);
  column->addWidget(m_clock);
  auto* title = new QLabel(u"Sistema Bloqueado"_s, this);
  title->setObjectName(u"lockTitle"_s);
  title->setFont(tt.titleLarge.font());
  title->setAlignment(Qt::AlignCenter);
  QPalette titlePal = title->palette();
  titlePal.setColor(QPalette::WindowText, scheme.primary);
  title->setPalette(titlePal);
  column->addWidget(title);
  column->addSpacing(16);
  m_logo = new widgets::NetworkImage(180, widgets::NetworkImage::Shape::Rounded, theme::icons::kLock, this);
  m_logo->setObjectName(u"lockLogo"_s);
  m_logo->setFallback(Qt::transparent, AppTheme::withOpacity(scheme.primary, 0.5));
  column->addWidget(m_logo, 0, Qt::AlignHCenter);
  // One widget serves as both logo and lock glyph, so a change through either pointer shows in the
  // other.
  m_lockGlyph = m_logo;
  column->addSpacing(16);
  m_name = new QLabel(this);
  m_name->setObjectName(u"lockWorkspaceName"_s);
  m_name->setFont(tt.headlineMedium.withWeight(700).font());
  m_name->setAlignment(Qt::AlignCenter);
  column->addWidget(m_name);
  auto* hint = new QLabel(u"Clique para desbloquear"_s, this);
  hint->setObjectName(u"lockHint"_s);
  hint->setAccessibleDescription(u"Toque para abrir o diálogo de desbloqueio"_s);
  hint->setFont(tt.bodyMedium.font());
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);
  column->addStretch(1);
  // Clicks on the labels must land on the overlay itself, whose release handler emits tapped. This
  // has to run after the labels are created, since it covers only those already there.
  for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  setWorkspace(workspaceName, logoUrl);

  // The clock ticks only while the overlay exists, that is while locked.
  m_tick.setInterval(1000);
  connect(&m_tick, &QTimer::timeout, this, &LockOverlay::tick);
  m_tick.start();
  // Fills in the time at once; otherwise the clock would stay blank for the first second.
  tick();
  // The host's filter follows its size and new children, while the application's filter catches
  // keys for widgets deeper inside. Both arrive in the same eventFilter.
  host->installEventFilter(this);
  qApp->installEventFilter(this);
  setGeometry(host->rect());
  show();
  // A marked dialog already open when the lock appears must come back over it.
  restack();
  // With the focus here, Return, Enter and Space reach keyPressEvent and unlock without a mouse.
  setFocus();
}

LockOverlay::~LockOverlay() {
  if (qApp) qApp->removeEventFilter(this);
}

void LockOverlay::setWorkspace(const QString& name, const std::optional<QString>& logoUrl) {
  m_name->setText(name);
  m_logo->setUrl(logoUrl);
}

QString LockOverlay::formatClock(const QTime& time) { return time.toString(u"HH:mm"_s); }

QString LockOverlay::clockText() const { return m_clock->text(); }

void LockOverlay::tick() {
  m_clock->setText(formatClock(QTime::currentTime()));
  // A layer raised since (a toast, a snack bar) goes back beneath.
  restack();
}

// The overlay goes up first and the marked dialogs after it; the reverse order would bury the
// unlock dialog. Clearing the flag lets the next added child queue another pass.
void LockOverlay::restack() {
  m_restackQueued = false;
  if (!m_host) return;
  raise();
  for (QObject* child : m_host->children())
    if (child->isWidgetType() && sitsAboveLock(static_cast<QWidget*>(child))) static_cast<QWidget*>(child)->raise();
}

// A plain child widget paints no background of its own, so without this fill the locked content
// would show through.
void LockOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppTheme::current(this).scheme.surface);
}

// Accepting the press keeps it from passing to the host and makes Qt deliver the matching release
// here.
void LockOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }

void LockOverlay::mouseReleaseEvent(QMouseEvent* e) {
  // Pressing, dragging out of the overlay and letting go there does not count as a tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
}

void LockOverlay::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) emit tapped();
  // Every key is accepted, also those that do nothing, so none travels on to the host.
  e->accept();
}

bool LockOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_host) {
    if (event->type() == QEvent::Resize) setGeometry(m_host->rect());
    // The host's events come through both installed filters, so one added child is seen twice; the
    // flag reduces that to a single queued restack.
    if (event->type() == QEvent::ChildAdded && !m_restackQueued) {
      // The new layer raises itself once built; go back on top after that.
      m_restackQueued = true;
      QTimer::singleShot(0, this, &LockOverlay::restack);
    }
    return false;
  }
  // Keys never reach what the overlay hides.
  if (isKeyEvent(event) && watched->isWidgetType() && m_host && isVisible()) {
    auto* w = static_cast<QWidget*>(watched);
    // Other windows, the overlay and its own children keep their keys.
    if (w->window() != m_host->window() || w == this || isAncestorOf(w)) return false;
    // Climbs from the target towards the host looking for a marked dialog. The PIN field finds one
    // and may be typed in; a widget of the hidden page finds none and its key is swallowed.
    for (QWidget* p = w; p && p != m_host; p = p->parentWidget())
      if (sitsAboveLock(p)) return false;
    return true;
  }
  return false;
}

// --- unlock --------------------------------------------------------------------------------

QString waitText(qint64 ms) {
  // Rounds up, so the text never shows 0 s while a wait remains: 1 ms gives 1 s, and 61500 ms
  // gives 62 seconds, shown as "1 min 02 s".
  const qint64 seconds = (ms + 999) / 1000;
  const QString span =
      seconds >= 60 ? u"%1 min %2 s"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0')) : u"%1 s"_s.arg(seconds);
  return u"Aguarde %1 para tentar novamente."_s.arg(span);
}

// Both the remaining wait and the time of a failure are taken from nowMs, so replacing that
// function moves them together.
UnlockDialogState::UnlockDialogState(QString storedPin, QString userId, UserSettingsService* service,
                                     QString settingsFile, QObject* parent)
    : QObject(parent),
      nowMs([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_storedPin(std::move(storedPin)),
      m_userId(std::move(userId)),
      m_service(service),
      m_settingsFile(std::move(settingsFile)) {}

// The attempt record is opened from the user id and settings file at each call; no copy of the
// wait is kept here that could grow stale.
qint64 UnlockDialogState::waitMs() const { return PinAttempts(m_userId, m_settingsFile).remainingMs(nowMs()); }

QCoro::Task<bool> UnlockDialogState::verifyPin(QString typed) {
  // A call while busy or waiting returns false without checking the PIN or counting a failure.
  if (m_busy || waitMs() > 0) co_return false;
  QPointer<UnlockDialogState> self(this);
  m_busy = true;
  emit changed();
  const bool match = co_await ScreenLockPin::verify(typed, m_storedPin);
  // The dialog owns this object and may be gone after any co_await, so members are touched only
  // once self is tested. The result itself is a local and can still be returned.
  if (!self) co_return match;
  PinAttempts attempts(m_userId, m_settingsFile);
  if (match) {
    attempts.reset();
    m_error.clear();
    // Only here is the typed PIN known to be right, so this is the moment to replace a legacy
    // value with a hash.
    if (ScreenLockPin::formOf(m_storedPin) == ScreenLockPin::Form::Legacy && m_service) {
      try {
        const QString hashed = co_await ScreenLockPin::hash(typed);
        if (!self) co_return match;
        co_await m_service->storePin(m_userId, hashed);
        if (!self) co_return match;
        // Set only after storePin has returned without an error, so the caller is never handed a
        // hash that was not stored.
        m_upgraded = hashed;
      } catch (const AppError& e) {
        // The unlock stands; the legacy value is upgraded at a later unlock.
        qWarning().noquote() << "[UnlockDialog] PIN not upgraded:" << brivanta::errorText(e);
      }
    }
  } else {
    // Recorded before changed is emitted, because the dialog reads waitMs in response and must see
    // any wait this failure brings.
    attempts.recordFailure(nowMs());
    m_error = u"PIN incorreto. Tente novamente."_s;
  }
  if (!self) co_return match;
  m_busy = false;
  emit changed();
  co_return match;
}

QCoro::Task<bool> UnlockDialogState::handleForgotPin() {
  QPointer<UnlockDialogState> self(this);
  m_busy = true;
  m_error.clear();
  emit changed();
  try {
    // Thrown as an AppError so that an absent service ends in the same error text as a failed
    // sign-out.
    if (!m_service) throw AppError::notSignedIn();
    co_await m_service->clearLockAndSignOut(m_userId);
    PinAttempts(m_userId, m_settingsFile).reset();
    if (!self) co_return true;
    m_busy = false;
    emit changed();
    co_return true;
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_error = u"Erro ao tentar sair: "_s + brivanta::errorText(e);
  }
  m_busy = false;
  emit changed();
  co_return false;
}

namespace {

QCoro::Task<bool> confirmForgotPin(QWidget* anchor) {
  auto* dialog = new widgets::AppDialog(u"Esqueceu o PIN?"_s);
  dialog->setObjectName(u"ForgotPinDialog"_s);
  // Without this mark the question would be stacked under the lock and get no keys.
  dialog->setProperty(LockOverlay::kAboveLockProperty, true);
  dialog->setMessage(
      u"Para redefinir o seu PIN, você será desconectado da conta por segurança. Será necessário fazer login "
      u"novamente com o seu e-mail e senha principal.\n\nDeseja sair da conta agora?"_s);
  dialog->addAction(u"Cancelar"_s, 2);
  auto* leave = dialog->addAction(u"Sim, Sair da Conta"_s, 1, true);
  leave->setObjectName(u"confirmForgotPin"_s);
  leave->setColors(QColor::fromRgba(theme::kLeaveColor),
                   AppTheme::withOpacity(QColor::fromRgba(theme::kLeaveColor), 0.15));
  AppTheme::applyTo(dialog, AppTheme::current(anchor));
  const auto choice = co_await widgets::showAppDialog(anchor, dialog, true);
  // Only the leave action yields 1; every other result counts as staying signed in.
  co_return choice == 1;
}

QCoro::Task<void> runVerify(QPointer<widgets::AppDialog> dialog, QPointer<UnlockDialogState> state,
                            QPointer<QLineEdit> field) {
  // Return in the field arrives here even during a wait, when only the button is disabled.
  // Stopping now keeps the typed digits, which the failure path below would clear although nothing
  // was checked.
  if (!dialog || !state || !field || state->busy() || state->waitMs() > 0) co_return;
  const auto typed = field->text();
  const bool match = co_await state->verifyPin(typed);
  if (!dialog || !field) co_return;
  if (match) {
    dialog->done(1);
    co_return;
  }
  field->clear();
  // The field was disabled during the check and could not hold the focus. verifyPin has emitted
  // changed by now, which enabled it again.
  field->setFocus();
}

QCoro::Task<void> runForgotPin(QPointer<widgets::AppDialog> dialog, QPointer<UnlockDialogState> state) {
  if (!dialog) co_return;
  const bool confirmed = co_await confirmForgotPin(dialog);
  if (!dialog || !state || !confirmed) co_return;
  const bool left = co_await state->handleForgotPin();
  // Signing out closes the dialog with the same result as Cancel, so the unlock is not reported as
  // successful. If it failed, the dialog stays and shows the error.
  if (dialog && left) dialog->done(2);
}

}  // namespace

QCoro::Task<bool> showUnlockDialog(QWidget* anchor, QString storedPin, QString userId, UserSettingsService* service,
                                   QString settingsFile, std::optional<QString>* upgraded) {
  auto* dialog = new widgets::AppDialog(u"Desbloquear Sistema"_s);
  dialog->setObjectName(u"UnlockDialog"_s);
  dialog->setProperty(LockOverlay::kAboveLockProperty, true);
  dialog->setPreferredWidth(400);
  // As a child of the dialog, the state is destroyed with it; code that runs later holds guarded
  // pointers.
  auto* state = new UnlockDialogState(storedPin, userId, service, settingsFile, dialog);
  state->setObjectName(u"unlockState"_s);
  const auto& scheme = AppTheme::current(anchor).scheme;
  const auto& tt = AppTheme::textTheme();

  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* text = new QLabel(u"Por favor, digite o seu PIN de 6 dígitos para acessar o sistema."_s, body);
  text->setWordWrap(true);
  text->setFont(tt.bodyMedium.font());
  column->addWidget(text);
  auto* field = new QLineEdit(body);
  field->setObjectName(u"unlockPin"_s);
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(6);
  field->setAlignment(Qt::AlignCenter);
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  QFont pinFont = tt.headlineSmall.font();
  pinFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  field->setFont(pinFont);
  field->setMinimumHeight(52);
  field->setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s);
  column->addWidget(field);
  auto* error = new QLabel(body);
  error->setObjectName(u"unlockError"_s);
  error->setWordWrap(true);
  error->setFont(tt.bodySmall.font());
  QPalette errorPal = error->palette();
  errorPal.setColor(QPalette::WindowText, scheme.error);
  error->setPalette(errorPal);
  column->addWidget(error);
  auto* wait = new QLabel(body);
  wait->setObjectName(u"unlockWait"_s);
  wait->setWordWrap(true);
  wait->setFont(tt.bodySmall.font());
  column->addWidget(wait);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  auto* forgot = new widgets::AppButton(u"Esqueci o PIN"_s, widgets::AppButton::Variant::Text, body);
  forgot->setObjectName(u"forgotPin"_s);
  forgot->setCompact(true);
  forgot->setColors(scheme.onSurfaceVariant);
  actions->addWidget(forgot);
  actions->addStretch(1);
  auto* cancel = new widgets::AppButton(u"Cancelar"_s, widgets::AppButton::Variant::Text, body);
  cancel->setObjectName(u"cancelUnlock"_s);
  actions->addWidget(cancel);
  auto* unlock = new widgets::AppButton(u"Desbloquear"_s, widgets::AppButton::Variant::Filled, body);
  unlock->setObjectName(u"unlockButton"_s);
  actions->addWidget(unlock);
  column->addLayout(actions);
  dialog->setBody(body);
  AppTheme::applyTo(dialog, AppTheme::current(anchor));

  QPointer<widgets::AppDialog> guard(dialog);
  auto* countdown = new QTimer(dialog);
  countdown->setInterval(1000);
  // The single place where the widgets follow the state. It holds raw pointers, which is why both
  // connections use the dialog as context and end with it.
  auto sync = [=] {
    const qint64 left = state->waitMs();
    const bool busy = state->busy();
    error->setText(state->errorText());
    error->setVisible(!state->errorText().isEmpty());
    wait->setText(left > 0 ? waitText(left) : QString());
    wait->setVisible(left > 0);
    // The field depends on busy alone, so digits can be typed during a wait; only the unlock
    // button waits for zero.
    field->setEnabled(!busy);
    forgot->setEnabled(!busy);
    cancel->setEnabled(!busy);
    unlock->setEnabled(!busy && left == 0);
    unlock->setBusy(busy);
    // Each tick runs this too, so the timer is started only when idle and stops itself once
    // nothing is left.
    if (left > 0 && !countdown->isActive()) countdown->start();
    if (left == 0) countdown->stop();
    // Showing or hiding the two texts changes the height the dialog needs. Until the dialog sits
    // in a ModalHost the cast gives null and nothing is refitted.
    if (auto* host = qobject_cast<widgets::ModalHost*>(dialog->parentWidget())) host->refit();
  };
  QObject::connect(countdown, &QTimer::timeout, dialog, sync);
  QObject::connect(state, &UnlockDialogState::changed, dialog, sync);
  QPointer<UnlockDialogState> stateGuard(state);
  QPointer<QLineEdit> fieldGuard(field);
  auto verify = [guard, stateGuard, fieldGuard] { runVerify(guard, stateGuard, fieldGuard); };
  QObject::connect(unlock, &QAbstractButton::clicked, dialog, verify);
  QObject::connect(field, &QLineEdit::returnPressed, dialog, verify);
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(2); });
  QObject::connect(forgot, &QAbstractButton::clicked, dialog, [guard, stateGuard] { runForgotPin(guard, stateGuard); });
  // Read before the dialog goes with its state.
  auto handedBack = std::make_shared<std::optional<QString>>();
  // The slot is shared by the lambda and this coroutine, so the value stays readable after the
  // dialog and its state are gone.
  QObject::connect(dialog, &widgets::AppDialog::finished, state,
                   [state, handedBack] { *handedBack = state->upgradedPin(); });
  // A wait left from earlier failures is shown from the start and sets the countdown going.
  sync();
  // Deferred to the event loop, so the focus is set after showAppDialog below has begun showing
  // the dialog.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });

  const int result = co_await widgets::showAppDialog(anchor, dialog, true);
  const bool ok = result == 1;
  // Written only after a correct PIN, and empty when no upgrade took place. The caller's pointer
  // must stay valid until this coroutine ends.
  if (ok && upgraded) *upgraded = *handedBack;
  co_return ok;
}

}  // namespace brivanta::screens
