// The calendar page offscreen against localbase, in a seeded workspace of two members: the four
// views wide and narrow (699/700 px), "Hoje" and the arrows, the agenda turning into the month on
// an arrow, the event editor (a weekly Monday and Wednesday event with two guests), an event made
// outside the calendar keeping its record link, "Apenas este", the sidebar hiding, recolouring
// and deleting, "Nova Agenda" (and a refused creation), "Vincular Registros", the three popups and
// the three-day view. Screenshots under build/screenshots, light and dark.
#include <QtTest>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "accessibility_walk.h"
#include "backend_fixture.h"
#include "screens/calendar/calendar_dialogs.h"
#include "screens/calendar/calendar_logic.h"
#include "screens/calendar/calendar_page.h"
#include "screens/calendar/calendar_view.h"
#include "screens/calendar/event_editor.h"
#include "screens/calendar/event_editor_state.h"
#include "screens/calendar/three_day_view.h"
#include "services/calendar/calendar_service.h"
#include "shell_test_support.h"
#include "switchable_proxy.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/choice_dropdown.h"
#include "widgets/input_field.h"
#include "widgets/snack_bar.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace brivanta::calendar_ui;
using sync_test::await;

namespace {

// The search starts tomorrow, so the result lies one to seven days ahead and is not today: asked
// for Monday on a Monday, it gives the one a week later. The argument must be 1 (Monday) to 7
// (Sunday), otherwise the loop finds no match.
QDate nextWeekday(int dayOfWeek) {
  QDate d = QDate::currentDate().addDays(1);
  while (d.dayOfWeek() != dayOfWeek) d = d.addDays(1);
  return d;
}

// Looks for a button by its caption among the visible ones, so a hidden button with the same text
// is passed over. A null root gives null, which lets a caller pass the result of a search that
// failed.
widgets::AppButton* buttonIn(QWidget* root, const QString& text) {
  if (!root) return nullptr;
  for (auto* b : root->findChildren<widgets::AppButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// Gives what a screen reader announces, which may differ from the text on the widget. The widget
// must exist: its interface is used without a check.
QString nameOf(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

// Searches the descendants of all top-level windows by object name and takes only visible ones, so
// a dialog that is closed but not yet deleted does not count. Null means nothing is shown, which
// lets the tests poll it for a dialog opening as well as closing. A pointer kept from it may
// dangle once its dialog is gone.
template <typename T>
T* shown(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (T* w : top->findChildren<T*>(name))
      if (w->isVisible()) return w;
  return nullptr;
}

// Copies the matching events in the store's order, so the result stays valid when the store loads
// again. A repeated event appears once for each occurrence, and an unknown title gives an empty
// list.
QList<UnifiedCalendarEvent> titled(const CalendarService* store, const QString& title) {
  QList<UnifiedCalendarEvent> out;
  for (const auto& e : store->unifiedEvents())
    if (e.title == title) out << e;
  return out;
}

// What a screen reader would stumble on in `dialog`, one line each.
QString audit(QWidget* dialog) { return a11y_walk::problems(dialog).join(QLatin1Char('\n')); }

// Chooses the entry of an open popup menu whose data is `value`.
void pickFromMenu(const QString& value) {
  // The timer must be set before the click that opens the menu: it then fires inside the menu's
  // event loop, even when the click does not return until the menu closes. If no menu is open
  // after 50 ms, nothing is chosen.
  QTimer::singleShot(50, [value] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      for (QAction* a : menu->actions())
        if (a->data().toString() == value) {
          // Triggering an action from code does not close the menu, so it is closed by hand. The
          // return is needed because the loop walks the actions of that same menu.
          a->trigger();
          menu->close();
          return;
        }
  });
}

}  // namespace

// The slots share one workspace, store and page and must run in their order. "Reunião semanal" is
// created by one test and loses an occurrence in a later one, "Trabalho" is created in the dialog
// test and deleted in the sidebar test, and the document popup needs the records linked just
// before it. A test run alone may therefore lack its data.
class CalendarPageUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Two signed-in users with a client each. The store works through the owner's client, and the
  // member is there to be a second guest.
  sync_test::User m_owner, m_member;
  QString m_ws;
  // The record in "Aniversários". It is the link carried by "Visita do cliente" and the document
  // expected after linking that type to the calendar.
  qint64 m_recordId = 0;
  workflow_testing::TypeIds m_type;
  std::unique_ptr<CalendarService> m_store;
  std::unique_ptr<QWidget> m_root;
  // Owned by m_root through Qt's parent link, so it is not deleted here. It also holds the store's
  // raw pointer, which is why the root has to go before the store.
  CalendarScreen* m_page = nullptr;

  void theme(bool dark) { theme::AppTheme::applyTo(m_root.get(), theme::AppTheme::of(dark), true); }

  // Waits until the sidebar and the three-day view stand still, so that a picture does not catch
  // them half way. A failed check returns only from this helper: the failure is recorded, but the
  // calling test goes on.
  void shot(const QString& name) {
    QTRY_VERIFY(!m_page->sidebarAnimating());
    QTRY_VERIFY(!m_page->threeDayView()->isScrolling());
    QVERIFY(shelltest::saveShot(m_root.get(), name));
  }

  // Waits for the page to take up the layout that belongs to the width: below kNarrowBelow it is
  // narrow, from that width on it is wide. The height stays the same, so pictures of one width are
  // comparable.
  void resizeTo(int width) {
    m_root->resize(width, 820);
    QTRY_COMPARE(m_page->isNarrow(), width < CalendarScreen::kNarrowBelow);
  }

  // An open popup takes the keys meant for other widgets, so popups are closed first, at most five
  // in case one refuses. Then the main window is made active, because a widget gets real keyboard
  // focus only in the active window.
  void closePopupsAndActivate() {
    for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
    m_root->activateWindow();
    QApplication::setActiveWindow(m_root.get());
    QTRY_COMPARE(QApplication::activeWindow(), m_root.get());
  }

  // Goes round five times because one overlay may lie over another. A dialog may be set not to be
  // dismissed, for instance while it is busy, so that is lifted before it is closed with 0, the
  // code for a rejected dialog.
  void closeOverlays() {
    for (int i = 0; i < 5; ++i) {
      if (auto* sheet = widgets::BottomSheet::current(m_page)) sheet->close();
      for (auto* d : m_root->findChildren<widgets::AppDialog*>())
        if (d->isVisible()) {
          d->setDismissible(true);
          d->done(0);
        }
      // Runs the pending deleteLater calls at once, so the next round and the next test do not
      // find dialogs that are already closed.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

 private slots:
  // Runs once before the tests. The data is written to the backend before the store and page
  // exist, so the page's first load already contains it. A failure here keeps the other tests from
  // running.
  void initTestCase() {
    shelltest::loadFonts();
    widgets::installAccessibility();  // as the app does at start
    QString problem;
    // Without a reachable backend the reason is reported as a failure instead of skipping the
    // tests.
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_owner = await(sync_test::signUp(*m_backend));
    m_member = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_owner, QStringLiteral("Agenda")));
    // The second user joins before the page loads the members. The editor's guest list therefore
    // has two people, which later tests count.
    await(sync_test::join(m_owner, m_member, m_ws));
    supabase::Client& c = *m_owner.client;
    // Names for the guests.
    await(c.from("profiles").update(QJsonObject{{"full_name", "Olga Dona"}}).eq("id", m_owner.id).execute());
    await(m_member.client->from("profiles").update(QJsonObject{{"full_name", "Mário Membro"}}).eq("id", m_member.id).execute());

    const QDate today = QDate::currentDate();
    // The type has one text and one date field. The linking dialog must offer just that one date
    // field, and its suggested name is built from the type and the field. Dates in records are
    // written as day, month, year.
    m_type = workflow_testing::createType(c, m_ws, "Aniversários", "entidade", {{"Nome", "texto"}, {"Data", "data"}});
    m_recordId = workflow_testing::insertRecord(c, m_ws, m_type.id, {"Cliente Ana", today.toString("dd/MM/yyyy")});
    // A second type with a date field, so the linking dialog has two types to choose from and the
    // test really has to choose.
    const auto other = workflow_testing::createType(c, m_ws, "Contratos", "entidade", {{"Assinatura", "data"}});
    workflow_testing::insertRecord(c, m_ws, other.id, {today.addDays(2).toString("dd/MM/yyyy")});
    // One paid income today and one unpaid expense tomorrow. The income's amount of 1500.5 checks
    // the decimals in the popup, and its client name is the title by which the tests find it.
    const QJsonArray txs{
        QJsonObject{{"workspace_id", m_ws}, {"type", "entrada"}, {"amount", 1500.5}, {"client_name", "Cliente Pago"},
                    {"description", "Serviço"}, {"due_date", today.toString(Qt::ISODate)}, {"is_paid", true},
                    {"payment_date", today.toString(Qt::ISODate)}},
        QJsonObject{{"workspace_id", m_ws}, {"type", "saida"}, {"amount", 320}, {"description", "Aluguel"},
                    {"due_date", today.addDays(1).toString(Qt::ISODate)}, {"is_paid", false}}};
    await(c.from("financial_transactions").insert(txs).execute());
    // Events go straight into the table, as if made outside the calendar. They last one hour, and
    // their local times are sent as UTC, so the page has to turn them back for 14:00 to be read as
    // 14:00.
    auto event = [this](const QString& title, const QDateTime& start, std::optional<qint64> linked) {
      QJsonObject row{{"workspace_id", m_ws},
                      {"created_by", m_owner.id},
                      {"title", title},
                      {"start_time", start.toUTC().toString(Qt::ISODate)},
                      {"end_time", start.addSecs(3600).toUTC().toString(Qt::ISODate)},
                      {"color_value", qint64(0xFFE91E63)},
                      {"location", "Sala 2"}};
      // Without a record the key is left out instead of being sent as null.
      if (linked) row.insert("linked_instance_id", *linked);
      return row;
    };
    await(c.from("calendar_events")
              .insert(QJsonArray{event("Consulta", QDateTime(today, QTime(14, 0)), {}),
                                 event("Visita do cliente", QDateTime(today, QTime(9, 0)), m_recordId)})
              .execute());

    // Created after the sign-in because it works through the owner's client from the start. The
    // same store serves the narrow window test later.
    m_store = std::make_unique<CalendarService>(m_owner.client.get(), nullptr);
    m_root = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new CalendarScreen(m_store.get(), m_ws, m_root.get());
    layout->addWidget(m_page);
    theme(false);
    m_root->resize(1200, 820);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    // Not loading is also true before the load has begun, so the workspace id and a seeded event
    // are checked as well. Only then is the first load known to have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->workspaceId() == m_ws && !m_store->isLoading() &&
                                 !titled(m_store.get(), "Consulta").isEmpty(),
                             20000);
    QVERIFY(!m_store->error());
  }

  // The page holds a raw pointer to the store, so the widgets are destroyed first. The other order
  // would leave the page with a dangling store while it is taken down.
  void cleanupTestCase() {
    m_root.reset();
    m_store.reset();
  }

  // Runs after each test and each data row, also after a failure, so a dialog left open by one
  // test does not cover the page in the next.
  void cleanup() { closeOverlays(); }

  // Walks the wide page through its four views, the arrows, the dark theme and the folding
  // sidebar. It ends in the month view with the light theme and the sidebar open, the state the
  // following tests start from.
  void wideViewsAndNavigation() {
    resizeTo(1200);
    QCOMPARE(m_page->state()->viewMode, ViewMode::month);
    const QString thisMonth = cap(fmtSafe(QDateTime::currentDateTime()));
    // addMonths shortens the day when the target month has fewer, so from 31 January it gives a
    // day in February and not in March. The names hold on the last days of a month too.
    const QString nextMonth = cap(fmtSafe(QDateTime::currentDateTime().addMonths(1)));
    const QString lastMonth = cap(fmtSafe(QDateTime::currentDateTime().addMonths(-1)));
    QTRY_COMPARE(m_page->shownPeriod(), thisMonth);
    QCOMPARE(m_page->findChild<QLabel*>("periodLabel")->text(), thisMonth);
    // The day index holds today's entries: two events and a paid income.
    const QList<UnifiedCalendarEvent> today = m_page->dayEntries(QDate::currentDate());
    QStringList titles;
    for (const auto& e : today) titles << e.title;
    QVERIFY2(titles.contains("Consulta") && titles.contains("Visita do cliente") && titles.contains("Cliente Pago"),
             qPrintable(titles.join(", ")));
    QVERIFY(today.first().isAllDay);  // all-day entries first
    shot("calendar_month_wide_light");

    QTest::mouseClick(m_page->findChild<QWidget*>("nextButton"), Qt::LeftButton);
    QTRY_COMPARE(m_page->shownPeriod(), nextMonth);
    // Two clicks back after one forward end a month before the current one. They come without a
    // wait between them, so the page must count both.
    QTest::mouseClick(m_page->findChild<QWidget*>("previousButton"), Qt::LeftButton);
    QTest::mouseClick(m_page->findChild<QWidget*>("previousButton"), Qt::LeftButton);
    QTRY_COMPARE(m_page->shownPeriod(), lastMonth);
    QTest::mouseClick(m_page->findChild<QWidget*>("todayButton"), Qt::LeftButton);
    QTRY_COMPARE(m_page->shownPeriod(), thisMonth);

    m_page->chooseMode(ViewMode::week);
    QCOMPARE(m_page->calendarView()->view(), CalendarView::View::Week);
    QCOMPARE(m_page->calendarView()->visibleDates().size(), 7);
    // The week begins on Monday, and the seven visible dates are in order.
    QCOMPARE(m_page->calendarView()->visibleDates().first().dayOfWeek(), int(Qt::Monday));
    shot("calendar_week_wide_light");
    m_page->chooseMode(ViewMode::day);
    QCOMPARE(m_page->calendarView()->visibleDates(), QList<QDate>{QDate::currentDate()});
    shot("calendar_day_wide_light");
    m_page->chooseMode(ViewMode::agenda);
    QCOMPARE(m_page->calendarView()->view(), CalendarView::View::Schedule);
    // The agenda is filled after the switch, so its rows are waited for. More than three are sure
    // to exist from the seeded events and transactions.
    QTRY_VERIFY(m_page->calendarView()->scheduleList()->model()->rowCount() > 3);
    shot("calendar_agenda_wide_light");
    // An arrow in the agenda turns it into the month and moves one month.
    QTest::mouseClick(m_page->findChild<QWidget*>("nextButton"), Qt::LeftButton);
    QTRY_COMPARE(m_page->state()->viewMode, ViewMode::month);
    QTRY_COMPARE(m_page->shownPeriod(), nextMonth);
    // The agenda keeps the period that was reached, next month. One step back therefore leads to
    // this month, and again to the month view.
    m_page->chooseMode(ViewMode::agenda);
    QTest::mouseClick(m_page->findChild<QWidget*>("previousButton"), Qt::LeftButton);
    QTRY_COMPARE(m_page->state()->viewMode, ViewMode::month);
    QTRY_COMPARE(m_page->shownPeriod(), thisMonth);

    theme(true);
    shot("calendar_month_wide_dark");
    // The sidebar's section titles follow the switch: their text is drawn in the dark theme's
    // primary colour.
    QTRY_VERIFY(m_page->findChild<QWidget*>("sectionCalendars") && [&] {
      const QLabel* title = m_page->findChild<QWidget*>("sectionCalendars")->findChild<QLabel*>();
      // Compares the colour the label draws its text with, looked up through its foreground role,
      // not only the theme that was set. Tiles or titles that kept the light palette would fail
      // here.
      return title->palette().color(title->foregroundRole()) == theme::AppTheme::of(true).scheme.primary;
    }());
    m_page->chooseMode(ViewMode::week);
    shot("calendar_week_wide_dark");
    m_page->chooseMode(ViewMode::agenda);
    shot("calendar_agenda_wide_dark");
    m_page->chooseMode(ViewMode::day);
    shot("calendar_day_wide_dark");
    theme(false);
    m_page->chooseMode(ViewMode::month);
    m_page->today();

    // The sidebar folds away and comes back.
    auto* toggle = m_page->findChild<QWidget*>("sidebarToggle");
    // The tooltip names what the next click does, so it changes with the state: "Recolher" while
    // the sidebar is open, "Expandir" once it is closed.
    QCOMPARE(toggle->toolTip(), QStringLiteral("Recolher painel"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_VERIFY(!m_page->sidebarAnimating());
    // Closed means the box has no width at all, so the calendar gets the full space. Opened again
    // it must return to exactly 272 pixels.
    QTRY_COMPARE(m_page->findChild<QWidget*>("calendarSidebarBox")->width(), 0);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Expandir painel"));
    shot("calendar_month_wide_sidebar_closed");
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_VERIFY(!m_page->sidebarAnimating());
    QTRY_COMPARE(m_page->findChild<QWidget*>("calendarSidebarBox")->width(), 272);
  }

  // The painted month is read as text, a line a day with the entries and their times; the
  // agenda's entries are read with their times too.
  void monthAndAgendaReadWithTimes() {
    resizeTo(1200);
    m_page->chooseMode(ViewMode::month);
    m_page->today();
    const QDate today = QDate::currentDate();
    QAccessibleInterface* month = QAccessible::queryAccessibleInterface(m_page->calendarView()->monthWidget());
    QVERIFY(month);
    QVERIFY(!month->text(QAccessible::Name).isEmpty());
    QAccessibleTextInterface* text = month->textInterface();
    QVERIFY(text);
    // The text has one line for each day of the current month. Days of the neighbouring months
    // that the grid also paints are not among them, so the line for a date is its day number less
    // one.
    const QStringList lines = text->text(0, text->characterCount()).split('\n');
    QCOMPARE(lines.size(), today.daysInMonth());
    // The same text is offered as the value, for readers that ask for a value and not for the text
    // interface.
    QCOMPARE(month->text(QAccessible::Value), lines.join('\n'));
    const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
    const QString todayLine = lines.at(today.day() - 1);
    QVERIFY2(todayLine.startsWith(ptBr.toString(today, "dddd, d 'de' MMMM") + ": "), qPrintable(todayLine));
    // The end times come from the seeded length of one hour. The line is built from what the store
    // loaded, so a wrong conversion from UTC would show here as shifted hours.
    for (const QString& entry : {QStringLiteral("09:00 às 10:00, Visita do cliente"),
                                 QStringLiteral("14:00 às 15:00, Consulta")})
      QVERIFY2(todayLine.contains(entry), qPrintable(todayLine));
    // Morning first, as the grid shows them.
    QVERIFY(todayLine.indexOf("Visita do cliente") < todayLine.indexOf("Consulta"));

    m_page->chooseMode(ViewMode::agenda);
    QAbstractItemView* agenda = m_page->calendarView()->scheduleList();
    QTRY_VERIFY(agenda->model()->rowCount() > 3);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(agenda);
    // Each row of the model must be a child for the reader; a row missing here could not be
    // reached or opened with one.
    QCOMPARE(rows->childCount(), agenda->model()->rowCount());
    QStringList read;
    for (int r = 0; r < rows->childCount(); ++r)
      if (QAccessibleInterface* row = rows->child(r)) read << row->text(QAccessible::Name);
    // The pattern is tied to the start of the name, so the time has to come first, and exactly one
    // row may match. A doubled entry would fail as well as a missing one.
    QVERIFY2(read.filter(QRegularExpression("^14:00 às 15:00, Consulta")).size() == 1, qPrintable(read.join(" | ")));
    QVERIFY2(read.filter(QRegularExpression("^09:00 às 10:00, Visita do cliente")).size() == 1,
             qPrintable(read.join(" | ")));
    m_page->chooseMode(ViewMode::month);
  }

  // The month grid walked by the keyboard: arrows move the focused day by a day or a week,
  // into the month before or after at its edges; a reader's focus and the text's caret follow.
  void monthWalkedByKeyboard_data() {
    // The dates are taken from the current month so that the steps mean the same on whatever day
    // the test runs. The 10th leaves room for a week either way. Up from the 3rd is seven days
    // back, which is the first less five days; down from the last less two is the last plus five.
    QTest::addColumn<QDate>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("to");
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    QTest::newRow("right, a day on") << first.addDays(9) << int(Qt::Key_Right) << first.addDays(10);
    QTest::newRow("left, a day back") << first.addDays(9) << int(Qt::Key_Left) << first.addDays(8);
    QTest::newRow("down, a week on") << first.addDays(9) << int(Qt::Key_Down) << first.addDays(16);
    QTest::newRow("up, a week back") << first.addDays(9) << int(Qt::Key_Up) << first.addDays(2);
    QTest::newRow("left from the first, into the month before") << first << int(Qt::Key_Left) << first.addDays(-1);
    QTest::newRow("right from the last, into the month after") << last << int(Qt::Key_Right) << last.addDays(1);
    QTest::newRow("up from the first week, into the month before") << first.addDays(2) << int(Qt::Key_Up)
                                                                   << first.addDays(-5);
    QTest::newRow("down from the last week, into the month after") << last.addDays(-2) << int(Qt::Key_Down)
                                                                   << last.addDays(5);
  }
  void monthWalkedByKeyboard() {
    QFETCH(QDate, from);
    QFETCH(int, key);
    QFETCH(QDate, to);
    resizeTo(1200);
    m_page->chooseMode(ViewMode::month);
    CalendarView* view = m_page->calendarView();
    // Showing a date also makes it the focused day, which gives each row its own starting point
    // whatever the row before left behind.
    view->setDisplayDate(from);
    QWidget* month = view->monthWidget();
    // The focus is given with the reason of a Tab key, as a keyboard user would arrive at the
    // grid.
    month->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(month->hasFocus());
    QTest::keyClick(month, Qt::Key(key));
    QCOMPARE(view->displayDate(), to);
    QVERIFY(month->hasFocus());
    // The title follows the month the keyboard reached.
    const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
    QVERIFY2(m_page->shownPeriod().contains(ptBr.toString(to, "MMMM"), Qt::CaseInsensitive), qPrintable(m_page->shownPeriod()));
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(month);
    // The reader's name of the grid must follow too, or the keyboard would move into another month
    // without the reader learning of it.
    QVERIFY2(grid->text(QAccessible::Name).contains(ptBr.toString(to, "MMMM 'de' yyyy")),
             qPrintable(grid->text(QAccessible::Name)));
    // The grid is a single widget, so Qt's focus stays on it while the day changes. The focused
    // day is reported as its child, with a name and a focused state of its own.
    QAccessibleInterface* day = grid->focusChild();
    QVERIFY(day);
    const QString spoken = ptBr.toString(to, "dddd, d 'de' MMMM") + ": ";
    QVERIFY2(day->text(QAccessible::Name).startsWith(spoken), qPrintable(day->text(QAccessible::Name)));
    QVERIFY(day->state().focused);
    QAccessibleTextInterface* text = grid->textInterface();
    QVERIFY(text);
    // The caret must stand at the start of the focused day's line. Reading from the caret onwards
    // therefore begins with that day, in the month just reached as well.
    QVERIFY2(text->text(text->cursorPosition(), text->characterCount()).startsWith(spoken),
             qPrintable(text->text(text->cursorPosition(), text->characterCount()).left(60)));
    // The focused day ringed, for a person to look at.
    if (QTest::currentDataTag() == QByteArray("right, a day on")) shot("calendar_month_keyboard_day_light");
    // Returns to today, so the next row and the next test do not start in the neighbouring month.
    m_page->today();
  }

  // A day of the month opens alike by a click, by Return or Space on the focused day and by a
  // reader's press on the day: in the narrow month, the day's sheet.
  void monthDayOpensByKeyboardAndReader_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("click") << "click";
    QTest::newRow("Return") << "Return";
    QTest::newRow("Space") << "Space";
    QTest::newRow("accessible press") << "press";
  }
  // For the accessible press the focus is put on a neighbouring day first, so opening today shows
  // that the press acts on the day it was sent to and not on the focused one. On the 1st the
  // neighbour is the 2nd, to stay within the month.
  void monthDayOpensByKeyboardAndReader() {
    QFETCH(QString, way);
    resizeTo(600);
    m_page->chooseMode(ViewMode::month);
    CalendarView* view = m_page->calendarView();
    const QDate today = QDate::currentDate();
    // A day with entries: today has two.
    view->setDisplayDate(way == "press" ? today.addDays(today.day() == 1 ? 1 : -1) : today);
    QWidget* month = view->monthWidget();
    month->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(month->hasFocus());
    if (way == "click") {
      // The click point is worked out from the day's place in the grid of seven columns and six
      // rows. Index 10 is column 3 of row 1: x is 3.5 column widths, and y is 24 pixels plus 1.08
      // row heights, just under the top of the cell.
      const int index = int(view->visibleDates().first().daysTo(today));
      QTest::mouseClick(month, Qt::LeftButton, {},
                        QPoint(int((index % 7 + 0.5) * month->width() / 7.0),
                               24 + int((index / 7 + 0.08) * (month->height() - 25) / 6.0)));
    } else if (way == "press") {
      // The days of the month are the grid's children from 0, so today is its day number less one.
      // Days of the month before do not shift the number, unlike in the click's calculation.
      QAccessibleInterface* day = QAccessible::queryAccessibleInterface(month)->child(today.day() - 1);
      QVERIFY(day && day->actionInterface());
      day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      QTest::keyClick(month, way == "Return" ? Qt::Key_Return : Qt::Key_Space);
    }
    QLabel* title = nullptr;
    // The sheet opens after the event has been handled, so the search is repeated until its title
    // is visible and the pointer is taken from the same search.
    QTRY_VERIFY((title = shown<QLabel>("daySheetTitle")));
    const QLocale ptBr(QLocale::Portuguese, QLocale::Brazil);
    QCOMPARE(title->text(), cap(ptBr.toString(today, "dddd, d 'de' MMMM")));
    // The number on the sheet is compared with the page's own index for that day, so the test does
    // not depend on how many events earlier tests have added.
    QCOMPARE(shown<QLabel>("daySheetCount")->text(), eventCountText(int(m_page->dayEntries(today).size())));
    QCOMPARE(m_page->state()->selectedDate.date(), today);
    closeOverlays();
    m_page->today();
    resizeTo(1200);
  }

  // The narrow title goes back to today and the agenda's rows open their entries, by Return,
  // Space and a reader's press as by a click.
  void narrowTitleAndAgendaByKeyboardAndReader_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Return") << "Return";
    QTest::newRow("Space") << "Space";
    QTest::newRow("accessible press") << "press";
  }
  void narrowTitleAndAgendaByKeyboardAndReader() {
    QFETCH(QString, way);
    resizeTo(600);
    m_page->chooseMode(ViewMode::month);
    // One action for both widgets: a press through the accessible interface, or the row's key
    // after the widget has taken focus. A failed check inside leaves only the lambda, so what the
    // action should have caused is checked after each call.
    auto act = [&](QWidget* widget, QAccessibleInterface* iface) {
      if (way == "press") {
        QVERIFY(iface && iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      } else {
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
        QTest::keyClick(widget, way == "Return" ? Qt::Key_Return : Qt::Key_Space);
      }
    };
    QWidget* title = shown<QWidget>("narrowPeriodLabel");
    QVERIFY(title);
    // Two steps away from today, so that the title has something to undo. Without them the check
    // for today would pass even if the title did nothing.
    m_page->next();
    m_page->next();
    QVERIFY(m_page->calendarView()->displayDate() != QDate::currentDate());
    QAccessibleInterface* titleIface = QAccessible::queryAccessibleInterface(title);
    QCOMPARE(titleIface->text(QAccessible::Name), m_page->shownPeriod());
    act(title, titleIface);
    QTRY_COMPARE(m_page->calendarView()->displayDate(), QDate::currentDate());

    m_page->chooseMode(ViewMode::agenda);
    QAbstractItemView* agenda = m_page->calendarView()->scheduleList();
    QTRY_VERIFY(agenda->model()->rowCount() > 3);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(agenda);
    // The row is found by its text because its position depends on the other entries; the loop
    // stops at the first match.
    int consulta = -1;
    for (int r = 0; r < rows->childCount() && consulta < 0; ++r)
      if (rows->child(r)->text(QAccessible::Name).contains("Consulta")) consulta = r;
    QVERIFY(consulta >= 0);
    // Return and Space open the current row, so it must be chosen before the key. The accessible
    // press goes to the row itself and does not need this.
    agenda->setCurrentIndex(agenda->model()->index(consulta, 0));
    act(agenda, rows->child(consulta));
    QTRY_VERIFY(shown<QWidget>("eventPopup"));
    closeOverlays();
    m_page->chooseMode(ViewMode::month);
    resizeTo(1200);
  }

  // Switching views, painting and a notification without new entries must not reset the entry
  // model. The page counts its resets, and the number before and after must be the same.
  void redrawsDoNotResetTheModel() {
    const int resets = m_page->dataSourceResets();
    for (int i = 0; i < 5; ++i) {
      m_page->chooseMode(i % 2 ? ViewMode::week : ViewMode::month);
      m_page->repaint();
    }
    m_store->clearError();  // a notification that changes no entry
    QCOMPARE(m_page->dataSourceResets(), resets);
    m_page->chooseMode(ViewMode::month);
  }

  // Checks the layout change at its exact limit, then each narrow view and the sheets. The day's
  // cell is found as in the test of opening a day: from the first visible date, by column and row.
  void narrowLayouts() {
    resizeTo(700);
    QVERIFY(!m_page->isNarrow());
    resizeTo(699);
    QVERIFY(m_page->findChild<QWidget*>("calendarPills")->isVisible());
    QVERIFY(!m_page->findChild<QWidget*>("calendarToolbar")->isVisible());
    QVERIFY(m_page->findChild<QWidget*>("newEventFab")->isVisible());
    m_page->chooseMode(ViewMode::month);
    shot("calendar_month_narrow_light");
    // A tap on a day of the narrow month opens its sheet.
    QWidget* month = m_page->calendarView()->monthWidget();
    const QDate first = m_page->calendarView()->visibleDates().first();
    const int index = int(first.daysTo(QDate::currentDate()));
    const QPoint cell(int((index % 7 + 0.5) * month->width() / 7.0),
                      24 + int((index / 7 + 0.08) * (month->height() - 25) / 6.0));
    QTest::mouseClick(month, Qt::LeftButton, {}, cell);
    QTRY_VERIFY(shown<QWidget>("dayEventsSheet"));
    auto* count = shown<QLabel>("daySheetCount");
    QVERIFY(count);
    QCOMPARE(count->text(), eventCountText(int(m_page->dayEntries(QDate::currentDate()).size())));
    // The plural ending shows that there are at least two entries today, the seeded events, so the
    // sheet is not just showing an empty or single-entry day.
    QVERIFY(count->text().endsWith("eventos"));
    shot("calendar_day_sheet_narrow_light");
    closeOverlays();

    m_page->chooseMode(ViewMode::agenda);
    shot("calendar_agenda_narrow_light");
    m_page->chooseMode(ViewMode::day);
    shot("calendar_day_narrow_light");

    // "3 Dias": the group of the selected date, scrolled to the current hour, three days a step.
    m_page->chooseMode(ViewMode::week);
    // In the narrow layout the week mode shows this view of three days instead of the calendar's
    // own week.
    ThreeDayView* three = m_page->threeDayView();
    QVERIFY(three->isVisible());
    const QDateTime group = threeDayGroupStart(m_page->state()->selectedDate);
    QCOMPARE(three->start(), group);
    QTRY_VERIFY(!three->isScrolling());
    const int target = threeDayScrollTarget(QTime::currentTime());
    // Near the end of the day the target can lie beyond what the scroll bar can reach. The bar
    // then stops at its maximum, so the smaller of the two is expected.
    QTRY_COMPARE(three->scroll()->verticalScrollBar()->value(),
                 std::min(target, three->scroll()->verticalScrollBar()->maximum()));
    shot("calendar_three_days_narrow_light");
    QTest::mouseClick(m_page->findChild<QWidget*>("narrowNext"), Qt::LeftButton);
    // Dates are compared and not moments, since a group that begins on a day without midnight
    // starts at a different time. The selected date must move along, or switching views would jump
    // back.
    QCOMPARE(three->start().date(), group.date().addDays(3));
    QCOMPARE(m_page->state()->selectedDate.date(), group.date().addDays(3));
    // Two more clicks make three in all, so the start lies nine days on. A step that went wrong
    // would add up over the clicks.
    QTest::mouseClick(m_page->findChild<QWidget*>("narrowNext"), Qt::LeftButton);
    QTest::mouseClick(m_page->findChild<QWidget*>("narrowNext"), Qt::LeftButton);
    QCOMPARE(three->start().date(), group.date().addDays(9));
    QTest::mouseClick(m_page->findChild<QWidget*>("narrowToday"), Qt::LeftButton);
    // Today is any day of its group, so the view must go back to the start of the group and not
    // begin with today.
    QCOMPARE(three->start(), threeDayGroupStart(QDateTime::currentDateTime()));

    theme(true);
    shot("calendar_three_days_narrow_dark");
    m_page->chooseMode(ViewMode::month);
    shot("calendar_month_narrow_dark");
    m_page->chooseMode(ViewMode::agenda);
    shot("calendar_agenda_narrow_dark");
    // In the narrow layout the sidebar opens as a sheet over the page. It is opened through the
    // page's method here and photographed in the dark theme.
    m_page->showMobileSidebar();
    QTRY_VERIFY(shown<QWidget>("mobileSidebarSheet"));
    shot("calendar_sidebar_sheet_narrow_dark");
    closeOverlays();
    theme(false);

    // Arrows in the narrow agenda go to the month.
    QTest::mouseClick(m_page->findChild<QWidget*>("narrowNext"), Qt::LeftButton);
    QTRY_COMPARE(m_page->state()->viewMode, ViewMode::month);
    m_page->today();
    resizeTo(1200);
    // The three-day view had taken the place of the calendar view, which must be back once the
    // page is wide again.
    QVERIFY(m_page->calendarView()->isVisible());
  }

  // The shared page first opened wide and in the month, so a second page is needed to see how a
  // narrow one starts. It uses the same store and lives on the stack with its window, so it is
  // gone before the store is.
  void narrowWindowsOpenOnTheAgenda() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new CalendarScreen(m_store.get(), m_ws, &window);
    layout->addWidget(page);
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    window.resize(420, 760);
    window.show();
    QTRY_COMPARE(page->state()->viewMode, ViewMode::agenda);
    QCOMPARE(page->calendarView()->view(), CalendarView::View::Schedule);
  }

  // Creates the series that the test of removing one occurrence needs. The form is checked step by
  // step before saving, then the occurrences and the stored row are read from the store.
  void editorCreatesAWeeklyEventWithGuests() {
    m_page->chooseMode(ViewMode::month);
    // A Monday after today, so the weekly rule starts with Monday chosen and adding Wednesday
    // gives a known pair of days.
    const QDateTime monday(nextWeekday(Qt::Monday), QTime(10, 0));
    m_page->openEventModal(monday);
    auto* editor = shown<EventEditor>("eventEditor");
    QVERIFY(editor);
    // The members arrive from the backend after the editor has opened, so their chips are waited
    // for before they are used.
    QTRY_COMPARE(editor->findChildren<QAbstractButton*>("guestChip").size(), 2);
    editor->findChild<widgets::InputField*>("editorTitleField")->lineEdit()->setText("Reunião semanal");
    editor->state()->setFrequency(RecurrenceFrequency::weekly);
    QCOMPARE(editor->state()->weekdays, QList<int>{1});
    // The buttons are numbered from Sunday as 0, so weekday3 is Wednesday. The click must reach
    // the state and the line of day names alike.
    QTest::mouseClick(editor->findChild<QWidget*>("weekday3"), Qt::LeftButton);
    QCOMPARE(editor->state()->weekdays, (QList<int>{1, 3}));
    QCOMPARE(editor->findChild<QLabel*>("recurrenceDayNames")->text(), QStringLiteral("Seg, Qua"));
    for (QAbstractButton* chip : editor->findChildren<QAbstractButton*>("guestChip"))
      QTest::mouseClick(chip, Qt::LeftButton);
    QCOMPARE(editor->state()->guestIds.size(), 2);
    QVERIFY2(audit(editor).isEmpty(), qPrintable(audit(editor)));
    shot("calendar_editor_new_light");
    theme(true);
    shot("calendar_editor_new_dark");
    theme(false);
    QTest::mouseClick(editor->findChild<QWidget*>("editorSave"), Qt::LeftButton);
    // The editor closes only when saving has succeeded, so its disappearance means that the events
    // can be read from the store.
    QTRY_VERIFY_WITH_TIMEOUT(!shown<EventEditor>("eventEditor"), 15000);

    const QList<UnifiedCalendarEvent> occurrences = titled(m_store.get(), "Reunião semanal");
    // Two days a week give eight occurrences in four weeks, so the store must have spread the rule
    // over its loaded period instead of showing just the first event.
    QVERIFY(occurrences.size() >= 8);
    for (const auto& o : occurrences) {
      QVERIFY(o.startTime.date().dayOfWeek() == Qt::Monday || o.startTime.date().dayOfWeek() == Qt::Wednesday);
      QCOMPARE(o.startTime.time(), QTime(10, 0));
    }
    // The first occurrence is the start itself, not the Wednesday after it. This also shows that
    // the list comes in order of time.
    QCOMPARE(occurrences.first().startTime, monday);
    const CalendarEventRow stored = occurrences.first().data.value<CalendarEventRow>();
    QCOMPARE(stored.attendees.size(), 2);
    QCOMPARE(stored.recurrenceRule->byDays, (QList<int>{1, 3}));
    // The page's index shows them on their days.
    QTRY_VERIFY(!m_page->dayEntries(monday.date().addDays(2)).isEmpty());
  }

  // Texts a reader or dictation tool sets, with no key event, are what the event saves: the
  // title, the repetition's interval and count, the place and the description.
  void editorKeepsTextsSetWithoutTyping() {
    m_page->chooseMode(ViewMode::month);
    const QDateTime start(QDate::currentDate().addDays(3), QTime(8, 30));
    m_page->openEventModal(start);
    EventEditor* editor = nullptr;
    QTRY_VERIFY((editor = shown<EventEditor>("eventEditor")));
    editor->state()->setFrequency(RecurrenceFrequency::daily);
    QTRY_VERIFY(editor->findChild<QWidget*>("recurrenceInterval")->isVisible());
    // The third way to end a repetition is a number of times. Its count field appears only after
    // this choice, so it is waited for before a text is set.
    QTest::mouseClick(editor->findChild<QWidget*>("recurrenceEnd2"), Qt::LeftButton);
    QTRY_VERIFY(editor->findChild<QWidget*>("recurrenceCount")->isVisible());
    const QList<std::pair<const char*, QString>> entries{
        {"editorTitleField", QStringLiteral("Plantão de suporte")},
        {"recurrenceInterval", QStringLiteral("2")},
        {"recurrenceCount", QStringLiteral("3")},
        {"editorLocation", QStringLiteral("Loja centro")},
        {"editorDescription", QStringLiteral("Levar o notebook")},
    };
    for (const auto& [name, text] : entries) {
      QWidget* field = editor->findChild<QWidget*>(QString::fromLatin1(name));
      QVERIFY2(field, name);
      // The input field is a frame around a line edit, and the text belongs to the inner widget.
      // The description is a text editor of its own and is used directly.
      if (auto* input = qobject_cast<widgets::InputField*>(field)) field = input->lineEdit();
      QVERIFY2(a11y_walk::setTextAccessibly(field, text), name);
    }
    QTest::mouseClick(editor->findChild<QWidget*>("editorSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown<EventEditor>("eventEditor"), 15000);

    QList<UnifiedCalendarEvent> occurrences;
    // The interval of 2 and the count of 3 make three occurrences: the start, two days later and
    // four days later. The list is read again from the store on each attempt.
    QTRY_COMPARE((occurrences = titled(m_store.get(), "Plantão de suporte")).size(), 3);
    for (int i = 0; i < occurrences.size(); ++i) QCOMPARE(occurrences.at(i).startTime, start.addDays(2 * i));
    const CalendarEventRow stored = occurrences.first().data.value<CalendarEventRow>();
    QCOMPARE(stored.location, std::optional<QString>(QStringLiteral("Loja centro")));
    QCOMPARE(stored.description, std::optional<QString>(QStringLiteral("Levar o notebook")));
    QVERIFY(stored.recurrenceRule);
    QCOMPARE(stored.recurrenceRule->interval, 2);
    QCOMPARE(stored.recurrenceRule->count, std::optional<int>(3));
  }

  // The event editor and the month by keyboard and reader: Enter in "Título" saves; the start
  // and end buttons are read by what they set, then the value; the date picker opened over the
  // editor takes the arrows on its days and keeps Tab inside it, and closing it gives the
  // keyboard back to the button that opened it; in the wide month, Enter on a day of one entry
  // opens that entry, as a click on it does.
  void editorAndMonthByKeyboard_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("Enter in the title saves") << "title";
    QTest::newRow("date and time buttons named") << "names";
    QTest::newRow("date picker over the editor") << "picker";
    QTest::newRow("month day opens its entry") << "month";
  }
  // One of four cases runs for each row. Three share the editor opened below, while the month case
  // ends before that and needs no editor.
  void editorAndMonthByKeyboard() {
    QFETCH(QString, what);
    resizeTo(1200);
    m_page->chooseMode(ViewMode::month);
    closePopupsAndActivate();
    if (what == "month") {
      CalendarView* view = m_page->calendarView();
      QDate day;
      // The last day of the shown month with exactly one entry is taken, since the loop does not
      // stop at a match. A day with several entries would not open a single one.
      for (const QDate& d : view->visibleDates())
        if (d.month() == view->displayDate().month() && view->model()->entriesOn(d).size() == 1) day = d;
      QVERIFY2(day.isValid(), "no day of the month with one entry");
      view->setDisplayDate(day);
      QWidget* month = view->monthWidget();
      month->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(month->hasFocus());
      QTest::keyClick(month, Qt::Key_Return);
      // The entry's own pop-up: not the day merely selected.
      QTRY_VERIFY([&] {
        for (widgets::AppDialog* d : m_root->findChildren<widgets::AppDialog*>())
          if (d->isVisible()) return true;
        return false;
      }());
      return;
    }
    // The start is at a full hour on a free day, and the default length is one hour, which is
    // where the 12:00 expected for the end comes from.
    const QDateTime start(QDate::currentDate().addDays(6), QTime(11, 0));
    m_page->openEventModal(start);
    EventEditor* editor = nullptr;
    QTRY_VERIFY((editor = shown<EventEditor>("eventEditor")));
    // Each of the two rows holds its date button first and its time button second. The tests below
    // address them by that position.
    const QList<widgets::AppButton*> from = editor->findChild<QWidget*>("editorStart")->findChildren<widgets::AppButton*>();
    const QList<widgets::AppButton*> to = editor->findChild<QWidget*>("editorEnd")->findChildren<widgets::AppButton*>();
    QCOMPARE(from.size(), 2);
    QCOMPARE(to.size(), 2);
    if (what == "title") {
      QLineEdit* title = editor->findChild<widgets::InputField*>("editorTitleField")->lineEdit();
      title->setFocus(Qt::TabFocusReason);
      QTest::keyClicks(title, QStringLiteral("Revisao do orcamento"));
      QTest::keyClick(title, Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(!shown<EventEditor>("eventEditor"), 15000);
      // Exactly one event: the Return key must not reach both the field and a default button and
      // save twice.
      QTRY_COMPARE(titled(m_store.get(), "Revisao do orcamento").size(), 1);
    } else if (what == "names") {
      const QString date = start.date().toString(QStringLiteral("dd/MM/yyyy"));
      // The name begins with what the button sets. Without it a reader would hear four buttons
      // that are only a date or a time.
      QCOMPARE(nameOf(from.at(0)), QStringLiteral("Data de início: ") + date);
      QCOMPARE(nameOf(from.at(1)), QStringLiteral("Hora de início: 11:00"));
      QVERIFY2(nameOf(to.at(0)).startsWith(QStringLiteral("Data de fim: ")), qPrintable(nameOf(to.at(0))));
      QCOMPARE(nameOf(to.at(1)), QStringLiteral("Hora de fim: 12:00"));
    } else {
      widgets::AppButton* opener = from.at(0);
      opener->setFocus(Qt::TabFocusReason);
      QTest::keyClick(opener, Qt::Key_Space);
      QCalendarWidget* calendar = nullptr;
      QTRY_VERIFY((calendar = shown<QCalendarWidget>("calendarDatePickerCalendar")));
      // This is the object name Qt gives the table inside its calendar widget. The focus must land
      // on that table and not on the month buttons above it, so the arrows move the day at once.
      auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
      QTRY_COMPARE(QApplication::focusWidget(), grid);
      QTest::keyClick(grid, Qt::Key_Right);
      QCOMPARE(calendar->selectedDate(), start.date().addDays(1));
      QWidget* picker = shown<QWidget>("calendarDatePicker");
      QVERIFY(picker);
      for (int i = 0; i < 8; ++i) {
        // Forward and backward steps alternate, each followed by a step forward, so the focus
        // passes both ends of the picker. After each round it must still be inside; one escape to
        // the editor below would fail the check.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        QVERIFY2(now && picker->isAncestorOf(now), qPrintable(now ? now->objectName() : QStringLiteral("nothing")));
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QTRY_VERIFY(!shown<QWidget>("calendarDatePicker"));
      // The button that opened the picker gets the focus back, so a keyboard user goes on from the
      // same place in the form.
      QTRY_COMPARE(QApplication::focusWidget(), opener);
    }
  }

  // Tab alone goes through the editor as it reads: the header's buttons, then every field from
  // the title down to the guests, the repetition's own fields among them.
  void editorTabOrderFollowsTheReadingOrder() {
    m_page->chooseMode(ViewMode::month);
    m_page->openEventModal(QDateTime(QDate::currentDate().addDays(4), QTime(9, 0)));
    EventEditor* editor = nullptr;
    QTRY_VERIFY((editor = shown<EventEditor>("eventEditor")));
    QTRY_VERIFY(!editor->findChildren<QAbstractButton*>("guestChip").isEmpty());
    // A weekly repetition makes the interval and weekday buttons appear. They take part in the
    // order, so they must be visible before the stops are collected.
    editor->state()->setFrequency(RecurrenceFrequency::weekly);
    QTRY_VERIFY(editor->findChild<QWidget*>("recurrenceInterval")->isVisible());
    m_root->activateWindow();
    // Tab moves focus only in the active window, so the main window is made active before the
    // walk.
    QApplication::setActiveWindow(m_root.get());
    const QList<widgets::AppButton*> start = editor->findChild<QWidget*>("editorStart")->findChildren<widgets::AppButton*>();
    const QList<widgets::AppButton*> end = editor->findChild<QWidget*>("editorEnd")->findChildren<widgets::AppButton*>();
    QCOMPARE(start.size(), 2);
    QCOMPARE(end.size(), 2);
    auto named = [editor](const char* name) { return editor->findChild<QWidget*>(QString::fromLatin1(name)); };
    // The stops in the order in which the form is read. Of the weekday buttons and the end choices
    // only some are named: those between them may be met, but the named ones must come in this
    // order.
    const QList<QWidget*> wanted{named("editorClose"),
                                 named("editorSave"),
                                 editor->findChild<widgets::InputField*>("editorTitleField")->lineEdit(),
                                 named("editorAllDay"),
                                 start.at(0),
                                 start.at(1),
                                 end.at(0),
                                 end.at(1),
                                 named("editorCategory"),
                                 named("recurrenceFrequency"),
                                 named("recurrenceInterval"),
                                 named("weekday0"),
                                 named("weekday6"),
                                 named("recurrenceEnd0"),
                                 editor->findChild<widgets::InputField*>("editorLocation")->lineEdit(),
                                 named("editorDescription"),
                                 named("editorNotes"),
                                 editor->findChildren<QAbstractButton*>("guestChip").first()};
    // Names for the failure messages, matched to the list above by position. An entry added to one
    // list has to be added to the other at the same place.
    const QStringList names{"Fechar",     "Salvar",    "Título",    "Dia inteiro", "Início (data)", "Início (hora)",
                            "Fim (data)", "Fim (hora)", "Agenda",    "Repetição",   "A cada",        "Domingo",
                            "Sábado",     "Nunca",      "Local",     "Descrição",   "Notas",         "Convidados"};
    for (int i = 0; i < wanted.size(); ++i) QVERIFY2(wanted.at(i), qPrintable(names.at(i)));
    // The walk starts at the first wanted widget and returns the widgets as Tab reached them.
    // Their names are collected as well, so a failure can show the path that was really taken.
    const QList<QWidget*> stops = a11y_walk::tabStops(wanted.first());
    QStringList met;
    for (QWidget* w : stops) met << (w->objectName().isEmpty() ? w->accessibleName() : w->objectName());
    const QString problems = a11y_walk::tabOrderProblems(stops, wanted, names);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nmet: ") + met.join(QStringLiteral(" | "))));
    // The description takes Tab as a move, not as a character.
    QVERIFY(!qobject_cast<QPlainTextEdit*>(named("editorDescription"))->toPlainText().contains(QLatin1Char('\t')));
    // Closes the editor without saving, so this test leaves no event behind for the later ones.
    editor->done(0);
    QTRY_VERIFY(!shown<EventEditor>("eventEditor"));
  }

  // Works on the series that the weekly event test created. It goes the way a user would: the
  // popup, the editor, its delete button and then the question of how much of the series to
  // remove.
  void onlyThisRemovesOneOccurrence() {
    QList<UnifiedCalendarEvent> before = titled(m_store.get(), "Reunião semanal");
    QVERIFY(before.size() > 3);
    // The second occurrence and not the first, so that showing or removing the start of the series
    // by mistake would be noticed.
    const UnifiedCalendarEvent second = before.at(1);
    m_page->handleTap(second);
    auto* popup = shown<QWidget>("eventPopup");
    QVERIFY(popup);
    // The popup shows the tapped occurrence, not the series' first one.
    QStringList values;
    for (auto* l : popup->findChildren<QLabel*>("popupValue")) values << l->text();
    QVERIFY2(values.first().startsWith(second.startTime.toString("dd/MM/yyyy")), qPrintable(values.join(" | ")));
    shot("calendar_event_popup_light");
    QTest::mouseClick(popup->findChild<QWidget*>("popupEdit"), Qt::LeftButton);
    auto* editor = shown<EventEditor>("eventEditor");
    QTRY_VERIFY((editor = shown<EventEditor>("eventEditor")));
    QCOMPARE(editor->findChild<QLabel*>("editorTitle")->text(), QStringLiteral("Editar evento"));
    shot("calendar_editor_edit_light");
    QTest::mouseClick(editor->findChild<QWidget*>("editorDelete"), Qt::LeftButton);
    QTRY_VERIFY(shown<QWidget>("deleteSeriesDialog"));
    QTest::mouseClick(shown<QWidget>("deleteOnlyThis"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown<EventEditor>("eventEditor"), 15000);
    const QList<UnifiedCalendarEvent> after = titled(m_store.get(), "Reunião semanal");
    // Exactly one occurrence is gone, the tapped one, and the series still begins where it did.
    // Deleting the whole series or cutting it off from here would change the size by more.
    QCOMPARE(after.size(), before.size() - 1);
    for (const auto& o : after) QVERIFY(o.startTime != second.startTime);
    QCOMPARE(after.first().startTime, before.first().startTime);
  }

  void editingALinkedEventKeepsItsLink() {
    const QList<UnifiedCalendarEvent> visits = titled(m_store.get(), "Visita do cliente");
    QCOMPARE(visits.size(), 1);
    m_page->handleTap(visits.first());
    QTRY_VERIFY(shown<QWidget>("eventPopup"));
    QTest::mouseClick(shown<QWidget>("popupEdit"), Qt::LeftButton);
    EventEditor* editor = nullptr;
    QTRY_VERIFY((editor = shown<EventEditor>("eventEditor")));
    editor->findChild<widgets::InputField*>("editorTitleField")->lineEdit()->setText("Visita remarcada");
    QTest::mouseClick(editor->findChild<QWidget*>("editorSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown<EventEditor>("eventEditor"), 15000);
    // The row is read directly from the table, not from the store, so the test sees what was
    // really saved, including the link that the editor does not show.
    const QJsonObject row = await(m_owner.client->from("calendar_events")
                                      .select("title, linked_instance_id, color_value, status, location")
                                      .eq("id", visits.first().data.value<CalendarEventRow>().id)
                                      .single())
                                .toObject();
    QCOMPARE(row.value("title").toString(), QStringLiteral("Visita remarcada"));
    QCOMPARE(row.value("linked_instance_id").toInteger(), m_recordId);
    // The colour with its alpha byte is larger than a signed 32-bit number can hold. It is read as
    // a 64-bit value and then narrowed to unsigned.
    QCOMPARE(quint32(row.value("color_value").toInteger()), 0xFFE91E63u);
    QCOMPARE(row.value("status").toString(), QStringLiteral("confirmed"));
    QCOMPARE(row.value("location").toString(), QStringLiteral("Sala 2"));
  }

  // A name of spaces only counts as empty and keeps the button disabled, and the spaces around a
  // real name are removed before saving. The calendar created here is used by the sidebar test
  // that follows.
  void newCalendarDialog() {
    m_page->showAddCategoryDialog();
    QWidget* dialog = shown<QWidget>("newCalendarDialog");
    QVERIFY(dialog);
    auto* create = dialog->findChild<widgets::AppButton*>("createCalendarButton");
    auto* name = dialog->findChild<widgets::InputField*>("calendarNameField");
    name->lineEdit()->setText("   ");
    QVERIFY(!create->isEnabled());
    name->lineEdit()->setText("  Trabalho  ");
    QVERIFY(create->isEnabled());
    auto* picker = dialog->findChild<ColorPicker*>();
    // The picker paints its circles in one widget, so the click is aimed at the centre of the
    // third one, index 2, and the selected colour is then checked.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->circleRect(2).center().toPoint());
    QCOMPARE(picker->selected(), QColor::fromRgba(0xFFDB4437));
    QVERIFY2(audit(dialog).isEmpty(), qPrintable(audit(dialog)));
    shot("calendar_new_calendar_dialog_light");
    QTest::mouseClick(create, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>("newCalendarDialog"), 15000);
    bool found = false;
    for (const auto& c : m_store->categories())
      if (c.name == "Trabalho") found = c.colorValue == 0xFFDB4437;
    QVERIFY(found);
  }

  void sidebarHidesRecoloursAndDeletes() {
    // Gives the visible tile with that label, or null while the sidebar is being rebuilt. Tiles
    // share one object name, so the label property tells them apart.
    auto tileOf = [this](const QString& label) -> QWidget* {
      for (QWidget* t : m_page->findChildren<QWidget*>("categoryTile"))
        if (t->property("tileLabel").toString() == label && t->isVisible()) return t;
      return nullptr;
    };
    // The sidebar builds its tiles again after each change: a tile is looked up when it is used.
    auto liveTile = [&](const QString& label) -> QWidget* {
      QWidget* tile = nullptr;
      // Waits up to five seconds for a tile to exist and takes the pointer from the last search.
      // It gives null when the time runs out, which the callers check before clicking.
      if (!QTest::qWaitFor([&] { return (tile = tileOf(label)) != nullptr; }, 5000)) return nullptr;
      return tile;
    };
    QTRY_VERIFY(tileOf("Trabalho"));
    QTRY_VERIFY(tileOf("Pessoal"));
    // The system calendar offers no "Excluir"; another offers both.
    auto menuOf = [&](const QString& label) {
      QStringList items;
      // Reads the entries while the menu is open and closes it. The list is captured by reference
      // and returned right after the click, so the menu must have run and closed within that
      // click.
      QTimer::singleShot(60, [&items] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
          for (QAction* a : menu->actions()) items << a->data().toString();
          menu->close();
        }
      });
      QWidget* tile = liveTile(label);
      if (!tile) return QStringList{QStringLiteral("no tile")};
      QTest::mouseClick(tile->findChild<QWidget*>("tileMenu"), Qt::LeftButton);
      return items;
    };
    QCOMPARE(menuOf("Pessoal"), QStringList{"color"});
    QCOMPARE(menuOf("Trabalho"), (QStringList{"color", "delete"}));
    QWidget* income = nullptr;
    QTRY_VERIFY((income = m_page->findChild<QWidget*>("incomeTile")));
    // Income and expenses are not calendars of the user, so their tiles offer neither a new colour
    // nor deletion.
    QVERIFY(!income->findChild<QWidget*>("tileMenu"));
    // Hiding "Trabalho" through its tick, then adding an event to it keeps the event out.
    QWidget* hideTick = liveTile("Trabalho");
    QVERIFY(hideTick);
    // The point lies on the tick at the left of the tile. Each click makes the sidebar build its
    // tiles again, so the tile is looked up anew before the next one.
    QTest::mouseClick(hideTick, Qt::LeftButton, {}, QPoint(20, 18));
    QTRY_VERIFY(tileOf("Trabalho") && !tileOf("Trabalho")->property("tileVisible").toBool());
    shot("calendar_sidebar_hidden_light");
    QWidget* showTick = liveTile("Trabalho");
    QVERIFY(showTick);
    QTest::mouseClick(showTick, Qt::LeftButton, {}, QPoint(20, 18));
    QTRY_VERIFY(tileOf("Trabalho") && tileOf("Trabalho")->property("tileVisible").toBool());

    // Recolour through the menu and the colour dialog.
    pickFromMenu("color");
    // The menu's choice is already waiting in the timer set above. The tile must be found and
    // clicked before it fires.
    QWidget* recolouredTile = liveTile("Trabalho");
    QVERIFY(recolouredTile);
    QTest::mouseClick(recolouredTile->findChild<QWidget*>("tileMenu"), Qt::LeftButton);
    QWidget* colours = nullptr;
    QTRY_VERIFY((colours = shown<QWidget>("colorDialog")));
    auto* picker = colours->findChild<ColorPicker*>();
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->circleRect(9).center().toPoint());
    shot("calendar_color_dialog_light");
    QTest::mouseClick(buttonIn(colours, "Salvar"), Qt::LeftButton);
    // The colour of the tenth circle, index 9, must arrive in the store's categories, which shows
    // that the dialog's choice was taken over and not only displayed.
    QTRY_VERIFY(std::any_of(m_store->categories().begin(), m_store->categories().end(), [](const auto& c) {
      return c.name == "Trabalho" && c.colorValue == 0xFF4CAF50;
    }));

    // Delete through the menu and the confirmation.
    pickFromMenu("delete");
    QWidget* deletedTile = liveTile("Trabalho");
    QVERIFY(deletedTile);
    QTest::mouseClick(deletedTile->findChild<QWidget*>("tileMenu"), Qt::LeftButton);
    QWidget* confirm = nullptr;
    QTRY_VERIFY((confirm = shown<QWidget>("confirmDeleteDialog")));
    shot("calendar_confirm_delete_light");
    QTest::mouseClick(buttonIn(confirm, "Excluir"), Qt::LeftButton);
    // The category must leave the store first and then the sidebar, which is checked after it. The
    // seeded events belong to no category of this name and stay.
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(m_store->categories().begin(), m_store->categories().end(),
                                          [](const auto& c) { return c.name == "Trabalho"; }),
                             15000);
    QTRY_VERIFY(!tileOf("Trabalho"));

    // Income off: the paid income leaves the calendar.
    QTest::mouseClick(m_page->findChild<QWidget*>("incomeTile"), Qt::LeftButton, {}, QPoint(20, 18));
    QTRY_VERIFY_WITH_TIMEOUT(titled(m_store.get(), "Cliente Pago").isEmpty(), 15000);
    // The second click brings the income back. The popup test needs "Cliente Pago" in the store,
    // so the filter must not stay off.
    QTest::mouseClick(m_page->findChild<QWidget*>("incomeTile"), Qt::LeftButton, {}, QPoint(20, 18));
    QTRY_VERIFY_WITH_TIMEOUT(!titled(m_store.get(), "Cliente Pago").isEmpty(), 15000);
  }

  // The sidebar's tiles by keyboard and by a reader: each is a check box named by its calendar
  // and ticked while shown; Space and the accessible press hide and show it as a click does,
  // and the keyboard stays on the tile the sidebar builds again.
  void sidebarTilesByKeyboardAndReader_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("byKey");
    QTest::newRow("calendar, Space") << QString("categoryTile") << QString("Pessoal") << true;
    QTest::newRow("calendar, accessible press") << QString("categoryTile") << QString("Pessoal") << false;
    QTest::newRow("income, Space") << QString("incomeTile") << QString("Entradas") << true;
    QTest::newRow("expenses, accessible press") << QString("expenseTile") << QString("Saídas") << false;
  }
  // Each tile is hidden and then shown again, so a row leaves the sidebar as it found it. The
  // state a reader hears is checked before and after each step.
  void sidebarTilesByKeyboardAndReader() {
    QFETCH(QString, tile);
    QFETCH(QString, label);
    QFETCH(bool, byKey);
    resizeTo(1200);
    auto tileNow = [&]() -> QWidget* {
      for (QWidget* t : m_page->findChildren<QWidget*>(tile))
        if (t->property("tileLabel").toString() == label && t->isVisible()) return t;
      return nullptr;
    };
    QTRY_VERIFY(tileNow() && tileNow()->property("tileVisible").toBool());
    for (const bool shownAfter : {false, true}) {
      // The pointer is kept so that the new tile can be told from the old one. After the action
      // only its address is compared, since the old widget may already be deleted.
      QWidget* t = tileNow();
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(t);
      QCOMPARE(iface->role(), QAccessible::CheckBox);
      QCOMPARE(iface->text(QAccessible::Name), label);
      QVERIFY(iface->state().checked != shownAfter);
      QVERIFY(t->focusPolicy() & Qt::TabFocus);
      if (byKey) {
        // Keys go to the active window: a menu the previous case opened may still hold them.
        closePopupsAndActivate();
        t->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(t->hasFocus());
        QTest::keyClick(t, Qt::Key_Space);
      } else {
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      }
      // Waits for a different widget with the new state. Without the comparison, the check of
      // focus and state could still be looking at the tile about to be replaced.
      QTRY_VERIFY_WITH_TIMEOUT(tileNow() && tileNow() != t && tileNow()->property("tileVisible").toBool() == shownAfter,
                               15000);
      QCOMPARE(bool(QAccessible::queryAccessibleInterface(tileNow())->state().checked), shownAfter);
      // The focus must have moved to the new tile; otherwise a keyboard user would lose their
      // place at each change.
      if (byKey) QTRY_VERIFY(tileNow()->hasFocus());
    }
  }

  void linkRecordsDialog() {
    m_page->showAddEntitySourceDialog();
    QWidget* dialog = nullptr;
    QTRY_VERIFY((dialog = shown<QWidget>("linkRecordsDialog")));
    auto* type = dialog->findChild<widgets::ChoiceDropdown*>("linkType");
    QTRY_VERIFY(type->isVisible() && type->count() == 2);
    auto* add = dialog->findChild<widgets::AppButton*>("linkAddButton");
    QVERIFY(!add->isEnabled());
    // The order of the types is not assumed: the wanted one is looked for in the two choices.
    const int index = type->choiceText(0) == "Aniversários" ? 0 : 1;
    type->setCurrentIndex(index);
    // Setting the index from code does not stand for a user's choice, so the signal for that is
    // emitted by hand. It is what makes the dialog go on to the date field.
    emit type->activated(index);
    widgets::ChoiceDropdown* date = nullptr;
    QTRY_VERIFY((date = dialog->findChild<widgets::ChoiceDropdown*>("linkDateField")) && date->isVisible());
    QCOMPARE(date->count(), 1);
    date->setCurrentIndex(0);
    emit date->activated(0);
    auto* name = dialog->findChild<widgets::InputField*>("linkDisplayName");
    // The suggested name joins the type and the chosen date field. It is already filled in, so the
    // add button is enabled without typing.
    QCOMPARE(name->text(), QStringLiteral("Aniversários – Data"));
    QVERIFY(!dialog->findChild<widgets::ChoiceDropdown*>("linkEndField")->isVisible());  // one date field only
    QVERIFY(add->isEnabled());
    QVERIFY2(audit(dialog).isEmpty(), qPrintable(audit(dialog)));
    shot("calendar_link_records_dialog_light");
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!shown<QWidget>("linkRecordsDialog"), 15000);
    // Linking must bring the seeded record into the calendar as a document entry. It is recognised
    // by the record's id within the entry's data, not by its title.
    QTRY_VERIFY(std::any_of(m_store->unifiedEvents().begin(), m_store->unifiedEvents().end(), [this](const auto& e) {
      return e.source == CalendarEventSource::document &&
             e.data.toMap().value("instance").toJsonObject().value("id").toInteger() == m_recordId;
    }));
    QVERIFY(std::any_of(m_store->entitySources().begin(), m_store->entitySources().end(),
                        [](const auto& s) { return s.displayName == "Aniversários – Data"; }));
    QTRY_VERIFY(m_page->findChild<QWidget*>("sourceTile"));
  }

  void popups() {
    // Gives the first event of a source, or an empty one if there is none. The document case
    // relies on the source linked in the test before.
    auto of = [this](CalendarEventSource source) {
      for (const auto& e : m_store->unifiedEvents())
        if (e.source == source) return e;
      return UnifiedCalendarEvent();
    };
    m_page->handleTap(of(CalendarEventSource::document));
    QWidget* doc = nullptr;
    QTRY_VERIFY((doc = shown<QWidget>("documentPopup")));
    QStringList values;
    for (auto* l : doc->findChildren<QLabel*>("popupValue")) values << l->text();
    QVERIFY(values.contains("Cliente Ana"));
    QVERIFY2(audit(doc).isEmpty(), qPrintable(audit(doc)));
    shot("calendar_document_popup_light");
    closeOverlays();

    UnifiedCalendarEvent paid;
    // Takes the last match and leaves an empty event if there is none; the popup check that
    // follows would then fail.
    for (const auto& e : titled(m_store.get(), "Cliente Pago")) paid = e;
    m_page->handleTap(paid);
    QWidget* tx = nullptr;
    QTRY_VERIFY((tx = shown<QWidget>("transactionPopup")));
    QCOMPARE(tx->findChild<QLabel*>("popupAmount")->text(), QStringLiteral("R$ 1.500,50"));
    QVERIFY2(audit(tx).isEmpty(), qPrintable(audit(tx)));
    shot("calendar_transaction_popup_light");
    // The theme changes while the popup is open, so the picture shows whether an existing popup
    // takes over the dark colours.
    theme(true);
    shot("calendar_transaction_popup_dark");
    closeOverlays();
    m_page->handleTap(titled(m_store.get(), "Consulta").first());
    QTRY_VERIFY(shown<QWidget>("eventPopup"));
    QVERIFY2(audit(shown<QWidget>("eventPopup")).isEmpty(), qPrintable(audit(shown<QWidget>("eventPopup"))));
    shot("calendar_event_popup_dark");
    closeOverlays();
    theme(false);
  }

  // With the backend away, a change to a calendar from the sidebar says it did not take.
  void failedSidebarChangeIsTold() {
    // A user, workspace, store and page of its own, all through the proxy, so that cutting the
    // connection does not touch the shared page. The page's window is declared after the store and
    // so is destroyed before it.
    SwitchableProxy proxy(m_backend->url);
    sync_test::User user = await(sync_test::signUp(sync_test::Backend{proxy.url(), m_backend->anonKey}));
    const QString ws = await(sync_test::createWorkspace(user, QStringLiteral("Agenda Sem Rede")));
    CalendarService store(user.client.get(), nullptr);
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new CalendarScreen(&store, ws, &root);
    layout->addWidget(page);
    theme::AppTheme::applyTo(&root, theme::AppTheme::light(), true);
    root.resize(1200, 820);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QWidget* tile = nullptr;
    // The first load must be complete before the connection is cut. Otherwise the test would see a
    // failed load instead of a failed change.
    QTRY_VERIFY_WITH_TIMEOUT((tile = page->findChild<QWidget*>("categoryTile")) && tile->isVisible(), 20000);
    proxy.setUp(false);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 18));
    QTRY_VERIFY_WITH_TIMEOUT(widgets::SnackBar::current(&root), 15000);
    const QString text = widgets::SnackBar::current(&root)->text();
    QVERIFY2(text.startsWith(QStringLiteral("Erro ao mostrar ou ocultar a agenda: ")), qPrintable(text));
    // The message must put the cause in words: the internal code of the error is not for the
    // reader.
    QVERIFY2(!text.contains(QStringLiteral("network_error")), qPrintable(text));
  }

  void failedCalendarCreationIsShown() {
    // Without a session the backend refuses to create the calendar. The page stays as it was, so
    // the dialog can still be opened and filled in.
    await(m_owner.client->auth().signOut());
    m_page->showAddCategoryDialog();
    QWidget* dialog = shown<QWidget>("newCalendarDialog");
    QVERIFY(dialog);
    dialog->findChild<widgets::InputField*>("calendarNameField")->lineEdit()->setText("Recusada");
    QTest::mouseClick(dialog->findChild<widgets::AppButton*>("createCalendarButton"), Qt::LeftButton);
    auto* error = dialog->findChild<QLabel*>("newCalendarError");
    QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 15000);
    QVERIFY2(error->text().startsWith("Erro ao criar agenda: "), qPrintable(error->text()));
    QVERIFY(shown<QWidget>("newCalendarDialog"));  // still open, the name kept
    QCOMPARE(dialog->findChild<widgets::InputField*>("calendarNameField")->text(), QStringLiteral("Recusada"));
    // The button must be usable again after the failure. Together with the kept name this lets the
    // user try again at once.
    QVERIFY(!dialog->findChild<widgets::AppButton*>("createCalendarButton")->isBusy());
    shot("calendar_new_calendar_failed_light");
    // Signs the owner in again, so the shared client ends with a session as it began and a test
    // added after this one would still work.
    await(m_owner.client->auth().signInWithPassword(m_owner.email, QStringLiteral("Senha-Forte-123")));
  }
};

// The application object it creates is a QApplication, which the widgets need, and it exists
// before the first slot runs.
QTEST_MAIN(CalendarPageUiTest)
#include "calendar_page_ui_test.moc"
