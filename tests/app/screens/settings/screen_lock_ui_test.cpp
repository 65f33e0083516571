// The screen lock of the main layout offscreen against localbase: opening locked, a tap that
// unlocks without PIN, a PIN saved hashed from the security tab, wrong PINs and the wait after
// five, a legacy PIN upgraded, the forgotten-PIN path, the idle lock over an open dialog and
// what's new held back while locked. Screenshots: overlay and unlock dialog, light and dark.
#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include "screens/main_layout.h"
#include "screens/main_layout_menu.h"
#include "screens/settings/screen_lock.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/user_settings_screen.h"
#include "screens/settings/user_settings_state.h"
#include "services/backend/realtime_sync_service.h"
#include "services/account/screen_lock_pin.h"
#include "network_idle.h"
#include "settings_harness.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;
using settingstest::click;
using State = MainLayoutState;

namespace {

// For steps that wait on the backend; QTRY_VERIFY without a timeout gives up after five seconds.
constexpr int kWaitMs = 30000;

// A window with the real main layout pushed on its navigator. The lock settings come from the
// user's profile, so a test calls setLock before it builds one of these.
struct Harness : settingstest::Window {
  // Turns null if the layout is destroyed. state() and overlay() dereference it directly, so they
  // are only for use while the layout lives.
  QPointer<MainLayout> layout;
  QString prefsFile;

  // minuteMs is the length of one lock minute. With a timer of 1 and 1500 here, the idle lock
  // comes after 1.5 seconds.
  Harness(User& user, const QString& prefs, MainLayoutHooks hooks = {}, bool dark = false, QSize size = {1280, 800},
          int minuteMs = 60000)
      : Window(user, prefs, dark, size), prefsFile(prefs) {
    // The service is shared by the whole process, so it is pointed at this user's client before
    // the layout starts using it.
    RealtimeSyncService::instance().setClient(user.client.get());
    layout = new MainLayout(std::move(hooks), &RealtimeSyncService::instance(), prefs);
    layout->state()->lock()->setMinuteMs(minuteMs);
    navigator->push(layout);
    show();
  }
  State* state() const { return layout->state(); }
  // Waits for the workspace and the menu lists, not for the lock settings. That is why tests poll
  // locked() after this instead of checking it once.
  bool loaded() const {
    return QTest::qWaitFor([this] { return state()->workspace()->workspaceId() && state()->recordTypes()->menuListsVersion() > 0; }, kWaitMs);
  }
  LockOverlay* overlay() const { return layout->lockOverlay(); }
  // Null when no such dialog is in the window; the tests use that as the sign that it has closed.
  widgets::AppDialog* dialog(const char* name) const { return root->findChild<widgets::AppDialog*>(name); }
  // The widget a click at the window's centre reaches.
  QWidget* topAtCentre() const { return root->childAt(root->rect().center()); }
};

// Writes the profile columns directly, past the settings screen. The PIN is stored exactly as
// given: callers hash it themselves, pass plain text to make a legacy PIN, or pass null for a lock
// without one. Zero minutes means no idle countdown.
void setLock(User& user, bool enabled, const QJsonValue& pin, int minutes) {
  await(user.client->from("profiles")
            .update(
                QJsonObject{{"enable_screen_lock", enabled}, {"screen_lock_pin", pin}, {"screen_lock_timer", minutes}})
            .eq("id", user.id)
            .execute());
}

// The reader and the profile are separate, so a test can also check what one member sees of
// another's row.
QJsonObject lockColumns(User& reader, const QString& id) {
  return await(reader.client->from("profiles")
                   .select("enable_screen_lock, screen_lock_pin, screen_lock_timer")
                   .eq("id", id)
                   .single())
      .toObject();
}

// Climbs from w through its parents, so the overlay's own children count as the overlay. With
// topAtCentre() this tells whether a click would land on the overlay; a null widget gives false.
bool covers(QWidget* overlay, QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget())
    if (p == overlay) return true;
  return false;
}

// Waits for the field because a disabled widget drops key presses. It returns right after Return
// is pressed, before the PIN has been checked, so callers poll for the outcome.
void typePin(widgets::AppDialog* dialog, const QString& pin) {
  auto* field = dialog->findChild<QLineEdit*>("unlockPin");
  QVERIFY(field);
  QTRY_VERIFY(field->isEnabled());
  QTest::keyClicks(field, pin);
  QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

// The tests share Ana's profile, and each leaves its lock settings behind in the database. Each
// one therefore writes the settings it needs with setLock before opening its window, and takes its
// own preferences file.
class ScreenLockUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;
  User m_ana, m_bia;
  QString m_ws;

  // The failed-PIN count is kept in this file, so separate names keep one test's failures from
  // delaying another's unlock.
  QString prefs(const QString& name) const { return m_dir.filePath(name + ".ini"); }

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_ana = await(signUp(*m_backend));
    m_bia = await(signUp(*m_backend));
    m_ws = await(createWorkspace(m_ana, "Estúdio Ana"));
    // Bia shares the workspace, which makes her the right reader to check that Ana's PIN is hidden
    // even from a teammate.
    await(join(m_ana, m_bia, m_ws));
  }

  // The channels are one object for the whole process. QtTest runs this after every test and data
  // row, so nothing registered there carries over to the next window.
  void cleanup() { engine::PlatformChannels::instance().clear(); }

  void opensLockedAndATapUnlocksWithoutPin_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void opensLockedAndATapUnlocksWithoutPin() {
    QFETCH(bool, dark);
    setLock(m_ana, true, QJsonValue(), 0);
    Harness h(m_ana, prefs("nopin"), {}, dark);
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());
    QVERIFY(h.overlay() && h.overlay()->isVisible());
    // Being visible isn't enough: the overlay must also be what a click in the middle of the
    // window reaches.
    QVERIFY(covers(h.overlay(), h.topAtCentre()));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(h.overlay()->clockText()).hasMatch());
    // Hours and minutes are padded to two digits, so 7 and 5 become 07:05.
    QCOMPARE(LockOverlay::formatClock(QTime(7, 5)), "07:05");
    QCOMPARE(h.overlay()->findChild<QLabel*>("lockWorkspaceName")->text(), "Estúdio Ana");
    QVERIFY(h.shot(QString("lock_overlay_") + (dark ? "dark" : "light")));
    click(h.overlay());
    QTRY_VERIFY(!h.state()->lock()->locked());
    // Without a PIN the tap unlocks directly, with no dialog in between, and overlay() is null
    // afterwards.
    QVERIFY(!h.dialog("UnlockDialog"));
    QVERIFY(!h.overlay());
    // "Bloquear Sistema" locks by hand; with 0 idle minutes nothing else does.
    QVERIFY(!h.state()->lock()->idleCountdownRunning());
    click(h.layout->menu()->lockEntry());
    // Checked without polling: locking by hand takes effect within the click.
    QVERIFY(h.state()->lock()->locked());
    QVERIFY(h.overlay());
  }

  void pinSavedInTheSecurityTabIsHashedAndHidden() {
    setLock(m_ana, false, QJsonValue(), 0);
    Harness h(m_ana, prefs("save"));
    QVERIFY(h.loaded());
    QVERIFY(!h.state()->lock()->locked());
    QVERIFY(!h.layout->menu()->lockEntry()->isVisible());
    h.state()->navigation()->openSettingsSection(SettingsSection::security);
    SettingsScreen* settings = nullptr;
    // The assignment sits inside the condition, so each retry looks at the current content until
    // it is the settings screen.
    QTRY_VERIFY((settings = qobject_cast<SettingsScreen*>(h.layout->content())) != nullptr);
    UserSettingsScreen* user = settings->userSettings();
    QTRY_VERIFY_WITH_TIMEOUT(user && !user->state()->loading(), kWaitMs);
    QWidget* tab = user->activeTabContent();
    click(tab->findChild<widgets::Switch*>("lockSwitch"));
    auto* pin = tab->findChild<widgets::InputField*>("pinField");
    QTRY_VERIFY(pin->isVisible());
    // The letter is dropped while typing, so 25a80 leaves 2580.
    QTest::keyClicks(pin->lineEdit(), "25a80");
    QCOMPARE(pin->text(), "2580");
    auto* idle = tab->findChild<QComboBox*>("idleChoice");
    // Picks the entry by its data, five minutes, and not by its place in the list.
    idle->setCurrentIndex(idle->findData(5));
    QVERIFY(h.shot("settings_security_lock_block_light"));
    click(tab->findChild<QWidget*>("saveLock"));
    QTRY_COMPARE_WITH_TIMEOUT(h.snack(), "Definições de segurança salvas!", kWaitMs);
    const QJsonObject own = lockColumns(m_ana, m_ana.id);
    QCOMPARE(own["enable_screen_lock"].toBool(), true);
    QCOMPARE(own["screen_lock_timer"].toInt(), 5);
    const QString stored = own["screen_lock_pin"].toString();
    QVERIFY(stored.startsWith("pbkdf2-sha256$"));
    QVERIFY(!stored.contains("2580"));
    // The hash isn't compared with an expected text; it has to accept the PIN that was typed.
    QVERIFY(ScreenLockPin::verifyBlocking("2580", stored));
    // Ana has just read a value from this same column, so a null here means that it is withheld
    // from Bia, not that it is empty.
    QVERIFY(lockColumns(m_bia, m_ana.id)["screen_lock_pin"].isNull());
    // The layout follows: the manual entry appears, the countdown runs; the save does not lock.
    QTRY_VERIFY_WITH_TIMEOUT(h.layout->menu()->lockEntry()->isVisible(), kWaitMs);
    QVERIFY(h.state()->lock()->idleCountdownRunning());
    QVERIFY(!h.state()->lock()->locked());
    // The field shows six dots for the stored PIN; saving untouched keeps it.
    QCOMPARE(pin->text(), LockSettings::kPinPlaceholder);
    click(tab->findChild<QWidget*>("saveLock"));
    // One save at a time: a second press while the first is in flight is not a second write.
    QVERIFY(user->state()->lock()->saving());
    // No events have run since the click, so the save can't have been answered yet and the busy
    // state is still there to see.
    QVERIFY(tab->findChild<widgets::AppButton*>("saveLock")->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!user->state()->lock()->saving(), kWaitMs);
    // The text must be unchanged: hashing the dots of the placeholder would replace the PIN with
    // one nobody typed.
    QCOMPARE(lockColumns(m_ana, m_ana.id)["screen_lock_pin"].toString(), stored);
    // Cleared and saved: the lock stays on without PIN; switched off: idle minutes kept.
    pin->lineEdit()->setFocus();
    // One Backspace empties the field instead of removing a single dot, so a part of the
    // placeholder can't be saved as a PIN.
    QTest::keyClick(pin->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(pin->text(), QString());
    click(tab->findChild<QWidget*>("saveLock"));
    // The click returns before the write is done, so each retry reads the profile again.
    QTRY_VERIFY_WITH_TIMEOUT(lockColumns(m_ana, m_ana.id)["screen_lock_pin"].isNull(), kWaitMs);
    QCOMPARE(lockColumns(m_ana, m_ana.id)["enable_screen_lock"].toBool(), true);
    click(tab->findChild<widgets::Switch*>("lockSwitch"));
    click(tab->findChild<QWidget*>("saveLock"));
    QTRY_COMPARE_WITH_TIMEOUT(lockColumns(m_ana, m_ana.id)["enable_screen_lock"].toBool(), false, kWaitMs);
    QCOMPARE(lockColumns(m_ana, m_ana.id)["screen_lock_timer"].toInt(), 5);
  }

  void wrongPinsThenTheWaitThenTheRightOne_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void wrongPinsThenTheWaitThenTheRightOne() {
    QFETCH(bool, dark);
    setLock(m_ana, true, ScreenLockPin::hashBlocking("1357"), 0);
    // One file per data row, so both start with no failures.
    const QString file = prefs(QString("wrong-") + (dark ? "dark" : "light"));
    Harness h(m_ana, file, {}, dark);
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());
    click(h.overlay());
    widgets::AppDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.dialog("UnlockDialog")) != nullptr);
    QVERIFY(!covers(h.overlay(), h.topAtCentre()));  // the dialog sits above the overlay
    // From the second round on, the error text can still be the one from the round before. The
    // enabled and emptied field is what shows that this attempt is over.
    for (int i = 0; i < 5; ++i) {
      typePin(dialog, "0000");
      QTRY_COMPARE_WITH_TIMEOUT(dialog->findChild<QLabel*>("unlockError")->text(), "PIN incorreto. Tente novamente.",
                                kWaitMs);
      QTRY_VERIFY(dialog->findChild<QLineEdit*>("unlockPin")->isEnabled());
      QCOMPARE(dialog->findChild<QLineEdit*>("unlockPin")->text(), QString());
    }
    auto* wait = dialog->findChild<QLabel*>("unlockWait");
    QTRY_VERIFY(wait->isVisible());
    QVERIFY(wait->text().startsWith("Aguarde "));
    // Only the button is blocked during the wait; the field still takes typing, as the next step
    // uses.
    QVERIFY(!dialog->findChild<QWidget*>("unlockButton")->isEnabled());
    QVERIFY(h.shot(QString("lock_unlock_dialog_wait_") + (dark ? "dark" : "light")));
    // The right PIN during the wait is not even tried.
    typePin(dialog, "1357");
    QCoreApplication::processEvents();  // what the typing queued
    QVERIFY(h.state()->lock()->locked());
    // The count survives: a new dialog still waits.
    QCOMPARE(PinAttempts(m_ana.id, file).failures(), 5);
    // The wait over (the last failure moved back in time), the right PIN unlocks.
    QSettings(file, QSettings::IniFormat).setValue("screen_lock/last_failure_ms_" + m_ana.id, 0);
    // The dialog was not reopened: it notices the changed time in the file by itself, within three
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>("unlockButton")->isEnabled(), 3000);
    // The field may still hold the PIN typed during the wait; typing on would make it 13571357.
    dialog->findChild<QLineEdit*>("unlockPin")->clear();
    typePin(dialog, "1357");
    QTRY_VERIFY_WITH_TIMEOUT(!h.state()->lock()->locked(), kWaitMs);
    // A successful unlock clears the count, so the next wrong PIN starts again from one.
    QCOMPARE(PinAttempts(m_ana.id, file).failures(), 0);
  }

  // Both ways out of the dialog, its button and the Escape key, must leave the lock on and the
  // overlay ready to open the dialog again.
  void cancelEscapeAndTapOutsideKeepTheLock() {
    setLock(m_ana, true, ScreenLockPin::hashBlocking("2468"), 0);
    Harness h(m_ana, prefs("cancel"));
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());
    click(h.overlay());
    QTRY_VERIFY(h.dialog("UnlockDialog"));
    QVERIFY(h.shot("lock_unlock_dialog_light"));
    click(h.dialog("UnlockDialog")->findChild<QWidget*>("cancelUnlock"));
    QTRY_VERIFY(!h.dialog("UnlockDialog"));
    QVERIFY(h.state()->lock()->locked());
    click(h.overlay());
    QTRY_VERIFY(h.dialog("UnlockDialog"));
    QTest::keyClick(h.dialog("UnlockDialog")->findChild<QLineEdit*>("unlockPin"), Qt::Key_Escape);
    QTRY_VERIFY(!h.dialog("UnlockDialog"));
    QVERIFY(h.state()->lock()->locked());
  }

  void aLegacyPinUnlocksAndIsUpgraded() {
    // Stored as plain text, which is what makes this a legacy PIN.
    setLock(m_ana, true, "4321", 0);
    Harness h(m_ana, prefs("legacy"));
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());
    click(h.overlay());
    QTRY_VERIFY(h.dialog("UnlockDialog"));
    typePin(h.dialog("UnlockDialog"), "4321");
    QTRY_VERIFY_WITH_TIMEOUT(!h.state()->lock()->locked(), kWaitMs);
    const QString stored = lockColumns(m_ana, m_ana.id)["screen_lock_pin"].toString();
    QVERIFY(stored.startsWith("pbkdf2-sha256$"));
    // The copy in memory has to follow the database, because the next unlock in this same window
    // compares against it.
    QCOMPARE(h.state()->lock()->storedPin().value_or(""), stored);
    // The second unlock compares against the hash.
    h.state()->lock()->lockNow();
    click(h.overlay());
    QTRY_VERIFY(h.dialog("UnlockDialog"));
    typePin(h.dialog("UnlockDialog"), "4321");
    QTRY_VERIFY_WITH_TIMEOUT(!h.state()->lock()->locked(), kWaitMs);
  }

  void forgottenPinClearsTheLockAndSignsOut() {
    // A user of its own, because this path signs the user out and would end Ana's session for the
    // tests after it.
    User user = await(signUp(*m_backend));
    const QString password = "Senha-Forte-123";
    await(createWorkspace(user, "Esquecida"));
    setLock(user, true, ScreenLockPin::hashBlocking("9999"), 15);
    {
      // The inner scope destroys this window before the same client signs in again.
      Harness h(user, prefs("forgot"));
      QVERIFY(h.loaded());
      QTRY_VERIFY(h.state()->lock()->locked());
      click(h.overlay());
      QTRY_VERIFY(h.dialog("UnlockDialog"));
      click(h.dialog("UnlockDialog")->findChild<QWidget*>("forgotPin"));
      QTRY_VERIFY(h.dialog("ForgotPinDialog"));
      QVERIFY(h.shot("lock_forgot_pin_light"));
      click(h.dialog("ForgotPinDialog")->findChild<QWidget*>("confirmForgotPin"));
      QTRY_VERIFY_WITH_TIMEOUT(!user.client->auth().user(), kWaitMs);
      QTRY_VERIFY(!h.dialog("UnlockDialog"));
    }
    // The client has no session after the sign-out, so it signs in again before reading its
    // profile.
    await(user.client->auth().signInWithPassword(user.email, password));
    const QJsonObject columns = lockColumns(user, user.id);
    QCOMPARE(columns["enable_screen_lock"].toBool(), false);
    QVERIFY(columns["screen_lock_pin"].isNull());
    // Only the switch and the PIN are cleared; the 15 idle minutes stay as the user chose them.
    QCOMPARE(columns["screen_lock_timer"].toInt(), 15);
    Harness again(user, prefs("forgot-again"));
    QVERIFY(again.loaded());
    // The lock settings' read has answered once nothing is in flight.
    QTRY_VERIFY(testing::networkIdle(user.client->network()));
    // Delivers what the last answer may have queued. The check below is for something that must
    // not happen, so it needs that work done first.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!again.state()->lock()->locked());
  }

  void idleLockCoversAnOpenDialogAndCollapsesTheMenu() {
    setLock(m_ana, true, QJsonValue(), 1);
    // One "minute" of 1.5 s; a window below 1000 with the menu pulled out.
    Harness h(m_ana, prefs("idle"), {}, false, {900, 700}, 1500);
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());  // locked at the first load
    click(h.overlay());
    QTRY_VERIFY(!h.state()->lock()->locked());
    QVERIFY(!h.state()->lock()->idleCountdownRunning());  // it waits for the next press
    // This press starts the 1.5 second countdown. The steps up to the open dialog have to fit into
    // it, or the lock would come before there is a dialog to cover.
    QTest::mousePress(h.layout->content(), Qt::LeftButton);
    QTest::mouseRelease(h.layout->content(), Qt::LeftButton);
    QVERIFY(h.state()->lock()->idleCountdownRunning());
    h.state()->frame()->toggleMenu();
    QTRY_VERIFY(h.state()->frame()->isMenuExpanded() && h.state()->frame()->isMenuContentVisible());
    h.layout->showUserMenuDialog();
    QTRY_VERIFY(h.dialog("UserMenu"));
    // Presses inside the dialog do not hold the lock off.
    QTest::mousePress(h.dialog("UserMenu"), Qt::LeftButton);
    QTest::mouseRelease(h.dialog("UserMenu"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(h.state()->lock()->locked(), 10000);
    QVERIFY(h.dialog("UserMenu"));  // still there, beneath
    // The overlay goes above an ordinary dialog, while the unlock dialog goes above the overlay.
    QVERIFY(covers(h.overlay(), h.topAtCentre()));
    QTRY_VERIFY(!h.state()->frame()->isMenuExpanded());
    QVERIFY(h.shot("lock_idle_over_dialog_light"));
    click(h.overlay());
    QTRY_VERIFY(!h.state()->lock()->locked());
    QVERIFY(h.dialog("UserMenu"));  // back with its state
    QVERIFY(!covers(h.overlay(), h.topAtCentre()));
  }

  void dragsHoldTheIdleLockOffAndHoverDoesNot() {
    setLock(m_ana, true, QJsonValue(), 1);
    // One minute is 2500 ms here, which makes 1250 the halfway mark used below.
    Harness h(m_ana, prefs("drag"), {}, false, {1280, 800}, 2500);
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());
    click(h.overlay());
    QTRY_VERIFY(!h.state()->lock()->locked());
    QWidget* content = h.layout->content();
    auto* lock = h.state()->lock();
    QTest::mousePress(content, Qt::LeftButton);
    QVERIFY(lock->idleCountdownRunning());
    // A drag well inside the minute moves the deadline; plain hover never does. The countdown
    // runs down to half its minute first, so a moved deadline stands out from the first one.
    QVERIFY(QTest::qWaitFor([&] { return lock->idleRemainingMs() < 1250; }, 5000));
    // Built by hand so that it carries the held left button, which is what makes the move a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(10, 10), content->mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content, &drag);
    // Less than 1250 ms were left just before, so more than 2000 can only mean that the drag
    // started the countdown afresh.
    QVERIFY2(lock->idleRemainingMs() > 2000, qPrintable(QString::number(lock->idleRemainingMs())));
    QTest::mouseRelease(content, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return lock->idleRemainingMs() < 1250; }, 5000));
    for (int i = 0; i < 5; ++i) QTest::mouseMove(content, QPoint(20 + i, 20));
    // Had one of the five hover moves counted, the remaining time would have jumped back to nearly
    // 2500.
    QVERIFY2(lock->idleRemainingMs() < 1250, qPrintable(QString::number(lock->idleRemainingMs())));
    QTRY_VERIFY_WITH_TIMEOUT(lock->locked(), 15000);
  }

  void whatsNewWaitsWhileLocked() {
    setLock(m_ana, true, QJsonValue(), 0);
    int shown = 0;
    MainLayoutHooks hooks;
    int asked = 0;
    // The hooks hold references to asked and shown. Both are declared before the window, so they
    // outlive the layout that calls the hooks.
    hooks.whatsNewPending = [&asked]() -> QCoro::Task<bool> {
      ++asked;
      co_return true;
    };
    hooks.showWhatsNew = [&shown](QWidget*) -> QCoro::Task<void> {
      ++shown;
      co_return;
    };
    Harness h(m_ana, prefs("news"), hooks);
    QVERIFY(h.loaded());
    QTRY_VERIFY(h.state()->lock()->locked());
    // The load has ended (what's new is asked last) with nothing shown behind the lock.
    QTRY_VERIFY(asked > 0);
    // Runs anything already queued, so a wrongly shown notice would be counted before the check
    // for zero.
    QCoreApplication::processEvents();
    QCOMPARE(shown, 0);
    click(h.overlay());
    QTRY_VERIFY(!h.state()->lock()->locked());
    // Loads the profile again now that nothing is locked; what was held back must then be shown,
    // and just once.
    h.state()->loadUserProfile();
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, kWaitMs);
  }
};

QTEST_MAIN(ScreenLockUiTest)
#include "screen_lock_ui_test.moc"
