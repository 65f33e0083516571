// Every field that takes a number, on every view of the side menu, every settings section, the
// first record of each list and the dialogs the audit opens from them, as a user fills it:
// "1.234,56", "3.000", "1.5", "12,5", "R$ 5.000,00", "1000000000000" and "abc", typed key by key
// and pasted whole. A field is known by what it is (a NumberField, a line edit for numbers by its
// input hints or a validator of digits, a spin box), never by its name. After each key and each
// paste the field holds the value the typing rule reads in its text, or shows its refusal as
// text under it. Also the pictures of a refused amount under a money field, in both themes.
#include <QtTest>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "backend_fixture.h"
#include "network_idle.h"
#include "screens/main_layout.h"
#include "screens/main_layout_menu.h"
#include "screens/settings/settings_screen.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/templates/official_templates.h"
#include "services/theme_service.h"
#include "services/workspace_creation.h"
#include "shell_test_support.h"
#include "shown_widgets.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "utils/number_input.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/number_field.h"
#include "widgets/popup_menu.h"
#include "widgets/transaction_pickers.h"

using namespace Qt::StringLiterals;
using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

// Upper limit in milliseconds for one wait on the server. A wait ends as soon as its condition
// holds, so a larger value slows down failing runs alone.
constexpr int kBackendMs = 30000;

// No expected amounts stand beside the inputs: fill() asks numbers::readTyped() with the kind of
// each field, since the same text may read differently by kind. Keep the texts within Latin-1,
// because typing sends each character through toLatin1().
const QStringList kInputs{QStringLiteral("1.234,56"), QStringLiteral("3.000"),       QStringLiteral("1.5"),
                          QStringLiteral("12,5"),     QStringLiteral("R$ 5.000,00"), QStringLiteral("1000000000000"),
                          QStringLiteral("abc")};

// The dialogs of the audit's walk that hold number fields: the menu entry, then what is clicked
// ("@row" the first record, "@first:name" the first control of that name, "@at:name:x,y" a point
// of a control that paints its own buttons, ">text" an item of the pop-up menu just opened).
struct Reach {
  // The name labels the screen in findings and in the log; the entry must equal the text by which
  // the menu finds its item.
  QString name, entry;
  QStringList clicks;
};
const QList<Reach> kDialogs{
    {QStringLiteral("dashboard_quick_transaction"), QStringLiteral("Início"), {QStringLiteral("Nova Transação")}},
    {QStringLiteral("dashboard_new_service"), QStringLiteral("Início"), {QStringLiteral("Novo Atendimento")}},
    {QStringLiteral("ledger_filter"), QStringLiteral("Transações"), {QStringLiteral("filterButton")}},
    {QStringLiteral("ledger_new_income"), QStringLiteral("Transações"), {QStringLiteral("@at:tabCard1:-28,26")}},
    {QStringLiteral("accounts_new"), QStringLiteral("Contas"), {QStringLiteral("@first:addAccountCard")}},
    {QStringLiteral("account_statement"), QStringLiteral("Contas"), {QStringLiteral("@first:accountCard")}},
    {QStringLiteral("calendar_new_event"), QStringLiteral("Calendário"), {QStringLiteral("newEventButton")}},
    {QStringLiteral("quote_launch"),
     QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("financeChip"), QStringLiteral(">Lançar Financeiro")}},
    {QStringLiteral("quote_studio"), QStringLiteral("Orçamento"), {QStringLiteral("@row"), QStringLiteral("pdfChip")}},
    {QStringLiteral("client_new"), QStringLiteral("Clientes"), {QStringLiteral("newRecordButton")}},
};

using testing::named;
using testing::shown;

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Names a widget for a finding by the first of these that is not empty: accessible name, label of
// the InputField directly around it, object name. The class name goes in front, so a widget with
// none of them still leaves a clue, as in QLineEdit "".
QString nameOf(const QWidget* w) {
  QString name = w->accessibleName();
  if (name.isEmpty() && w->parentWidget())
    if (auto* field = qobject_cast<const widgets::InputField*>(w->parentWidget())) name = field->label();
  if (name.isEmpty()) name = w->objectName();
  return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// A line edit made for numbers, by what it is: its input hints or a validator of digits.
bool takesNumber(const QLineEdit* e) {
  if (e->inputMethodHints() & Qt::ImhFormattedNumbersOnly) return true;
  const QValidator* v = e->validator();
  if (qobject_cast<const QIntValidator*>(v) || qobject_cast<const QDoubleValidator*>(v)) return true;
  // The pattern is searched as text, not interpreted: "[0-9]{4}" and "\d+" count as numeric,
  // "[1-9]+" does not. A field without a validator falls through every cast to false.
  if (auto* re = qobject_cast<const QRegularExpressionValidator*>(v)) {
    const QString pattern = re->regularExpression().pattern();
    return pattern.contains(QLatin1String("0-9")) || pattern.contains(QLatin1String("\\d"));
  }
  return false;
}

// The refusal shows as text under the field: the field's error line, or the line put under it.
bool refusalShown(const QLineEdit* e, const widgets::NumberField* rule) {
  if (rule->error().isEmpty()) return false;
  if (const QLabel* label = rule->refusalLabel())
    return label->isVisible() && label->text() == rule->error() && !label->visibleRegion().isEmpty();
  auto* field = qobject_cast<const widgets::InputField*>(e->parentWidget());
  return field && field->isVisible() && field->errorText() == rule->error();
}

}  // namespace

// Qt Test runs the slots in the order they are declared: setup, the money field on its own, then
// the walk through the whole application. The walk repeats one cycle: openEntry() or follow()
// brings up a screen, probe() fills what is in front and closeAll() returns to the layout.
// Problems go into m_findings instead of stopping the run, so one pass reports them all at the
// end.
class NumberFieldsTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;
  // Declared before m_root on purpose: the services and the sync service hold a raw pointer to
  // this user's client, and members are destroyed in reverse order, so the window goes first.
  User m_user;
  std::unique_ptr<QWidget> m_root;
  AppServices* m_services = nullptr;
  QPointer<MainLayout> m_layout;
  QStringList m_findings;
  QSet<QString> m_probed;  // the screens whose fields were filled
  // Counts fills, not distinct fields: a field met again on another screen is counted again.
  int m_fields = 0;
  QStringList m_filled;  // "screen: field", for the log

  // Waits until the network is idle and the visible windows have finished animating, both in the
  // same check, since a reply can start an animation and a new page can start a request. Gives
  // false on timeout, which openEntry() and openFirstRecord() pass on while probe() and follow()
  // carry on regardless.
  bool settle(int ms = kBackendMs) {
    const bool idle = QTest::qWaitFor(
        [&] {
          if (!testing::networkIdle(m_user.client->network())) return false;
          for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !shelltest::animationsSettled(w)) return false;
          return true;
        },
        ms);
    // Runs after a timeout too, so that the positions used for the next click come from finished
    // layouts.
    shelltest::flushLayouts();
    return idle;
  }

  // The window or in-window dialog on top: where the user works now.
  QWidget* front() const {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != m_root.get() && top->isVisible() && qobject_cast<QDialog*>(top)) return top;
    QWidget* overlay = nullptr;
    for (QWidget* w : m_root->findChildren<QWidget*>()) {
      auto* host = qobject_cast<widgets::ModalHost*>(w);
      if (w->isVisible() && ((host && host->dialog()) || qobject_cast<widgets::BottomSheet*>(w))) overlay = w;
    }
    return overlay ? overlay : m_root.get();
  }

  // Fills every number field of what is on top with each input, typed and pasted.
  void probe(const QString& screen) {
    settle();
    m_probed << screen;
    // Searching from the front widget keeps the fields behind an open dialog out of this screen's
    // results.
    QWidget* root = front();
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>())
      if (spin->isVisible())
        m_findings << screen + u": "_s + nameOf(spin) + u": a spin box reads numbers its own way"_s;
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) {
      // Scrolled out of view or not, a shown field is filled.
      if (!e->isVisible() || !e->isEnabled() || e->isReadOnly()) continue;
      // A null here means that no typing rule governs the edit. That is a finding for a numeric
      // edit, while an ordinary text field is skipped.
      widgets::NumberField* rule = widgets::NumberField::of(e);
      if (!rule) {
        if (takesNumber(e)) m_findings << screen + u": "_s + nameOf(e) + u": takes a number outside the typing rule"_s;
        continue;
      }
      ++m_fields;
      m_filled << screen + u": "_s + nameOf(e);
      // Kept and put back after the 14 fills (7 inputs, typed and pasted), so the last test input
      // does not stay behind in the field. An empty optional stands for a field that held no
      // amount.
      const std::optional<qint64> before = rule->units();
      for (const QString& input : kInputs) {
        fill(screen, e, rule, input, false);
        fill(screen, e, rule, input, true);
      }
      rule->setUnits(before);
    }
  }

  // A paste is judged once, against the whole input. Typing is judged after every key, against the
  // text the field then shows, because the field may reformat or drop what was typed.
  void fill(const QString& screen, QLineEdit* e, widgets::NumberField* rule, const QString& input, bool paste) {
    const QString where =
        QStringLiteral("%1: %2: %3 \"%4\"").arg(screen, nameOf(e), paste ? u"pasted"_s : u"typed"_s, input);
    e->setFocus();
    e->selectAll();
    // Cleared through the keyboard, as a user would: QLineEdit::setText() does not emit
    // textEdited, so it could bypass handling tied to real edits.
    QTest::keyClick(e, Qt::Key_Delete);
    if (paste) {
      QGuiApplication::clipboard()->setText(input);
      e->selectAll();
      QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
      // The expected value comes from the pasted input, not from the field's text, so a field that
      // alters the text and then reads the altered version is still caught.
      const numbers::Reading reading = numbers::readTyped(rule->kind(), input);
      if (reading.refused()) {
        if (!refusalShown(e, rule)) m_findings << where + u": refused without a visible message"_s;
      } else if (rule->units() != reading.units || !rule->error().isEmpty()) {
        m_findings << where + QStringLiteral(": holds %1, the rule reads %2")
                                  .arg(rule->units() ? QString::number(*rule->units()) : u"nothing"_s)
                                  .arg(reading.units ? QString::number(*reading.units) : u"nothing"_s);
      }
      return;
    }
    for (const QChar c : input) {
      QTest::keyClick(e, c.toLatin1());
      // While a refusal stands, the amount is not compared, just the message. The next key is
      // still sent, so a later character can clear the refusal and bring the comparison back.
      if (!rule->error().isEmpty()) {
        if (!refusalShown(e, rule)) m_findings << where + QStringLiteral(": \"%1\" refused unseen").arg(c);
        continue;
      }
      const numbers::Reading reading = numbers::readTyped(rule->kind(), e->text());
      // Two faults end here: the rule refuses the text while the field shows no error, or the
      // field holds another amount than its text says.
      if (reading.refused() || rule->units() != reading.units)
        m_findings << where + QStringLiteral(": holds %1 for the text \"%2\"")
                                  .arg(rule->units() ? QString::number(*rule->units()) : u"nothing"_s, e->text());
    }
  }

  bool openEntry(const QString& entry) {
    MenuEntry* e = m_layout->menu()->entry(entry);
    if (!e || !e->isVisible()) return false;
    click(e);
    return settle();
  }

  bool openFirstRecord() {
    QAbstractItemView* list = nullptr;
    // Rows arrive after the view opens, so an empty list is waited on rather than taken as final.
    // If several shown lists match, the last one is used.
    if (!QTest::qWaitFor(
            [&] {
              for (auto* v : shown<QAbstractItemView>())
                if (v->objectName() == QLatin1String("recordList") && v->model() && v->model()->rowCount() > 0)
                  list = v;
              return list != nullptr;
            },
            kBackendMs))
      return false;
    const QModelIndex first = list->model()->index(0, 0);
    // Scroll first: visualRect() is in viewport coordinates and changes with the scroll position.
    // The click goes to the viewport because that is where an item view receives its mouse events.
    list->scrollTo(first);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    return settle();
  }

  // Follows a reach; gives the step that failed, or "" when all went.
  QString follow(const Reach& r) {
    if (!openEntry(r.entry)) return r.entry;
    for (const QString& step : r.clicks) {
      if (step == QLatin1String("@row")) {
        if (!openFirstRecord()) return step;
      } else if (step.startsWith(QLatin1String("@first:"))) {
        QWidget* w = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                  // Takes the first enabled match, for cards that repeat under one object name.
                  // mid(7) drops the seven characters of "@first:".
                  for (QWidget* c : shown<QWidget>())
                    if (c->objectName() == step.mid(7) && c->isEnabled()) return (w = c) != nullptr;
                  return false;
                },
                5000))
          return step;
        click(w);
      } else if (step.startsWith(QLatin1String("@at:"))) {
        // "@at:tabCard1:-28,26" splits into the name "tabCard1" and the point "-28,26". A negative
        // coordinate counts from the right or bottom edge: on a control 300 wide, x becomes 272
        // and y stays 26.
        const QStringList xy = step.section(QLatin1Char(':'), 2).split(QLatin1Char(','));
        QWidget* w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = named(step.section(QLatin1Char(':'), 1, 1))) && w->isEnabled(); }, 5000))
          return step;
        int x = xy.value(0).toInt(), y = xy.value(1).toInt();
        if (x < 0) x += w->width();
        if (y < 0) y += w->height();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, y));
      } else if (step.startsWith(QLatin1Char('>'))) {
        if (!QTest::qWaitFor([&] { return !shown<widgets::PopupMenu>().isEmpty(); }, 5000)) return step;
        widgets::PopupMenu* menu = shown<widgets::PopupMenu>().last();
        // Counts how many times Down must be pressed, leaving out rows without text. With rows A,
        // empty, B, reaching B takes two presses. This relies on no row being highlighted at first
        // and on Down passing over the empty ones.
        int steps = 0;
        bool found = false;
        for (int i = 0; i < menu->rowCount() && !found; ++i) {
          if (menu->itemText(i).isEmpty()) continue;
          ++steps;
          found = menu->itemText(i) == step.mid(1);
        }
        if (!found) return step;
        for (int k = 0; k < steps; ++k) QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
      } else {
        QWidget* w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = named(step)) && w->isEnabled(); }, 5000)) return step;
        click(w);
      }
      // The next step may look for a control that this click has yet to create or load.
      settle();
    }
    return QString();
  }

  // Closes dialogs and pages pushed over the layout, as Escape and going back do.
  void closeAll() {
    for (int i = 0; i < 4; ++i) {
      QWidget* top = front();
      if (top == m_root.get()) {
        if (auto* nav = m_root->findChild<widgets::Navigator*>(); nav && nav->top() != m_layout) {
          nav->pop();
          settle(5000);
          continue;
        }
        return;
      }
      // A dialog may delete itself on closing, so the guarded pointer is tested before each later
      // use.
      QPointer<QWidget> gone(top);
      // Sent to the widget that has the focus inside the dialog, where a real key press would
      // land, or to the dialog itself when none has it.
      QTest::keyClick(top->focusWidget() ? top->focusWidget() : top, Qt::Key_Escape);
      (void)QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 1500);
      // For a dialog that ignores Escape: its "Cancelar" button is tried next, then close(). The
      // loop must stop after the click, since the remaining buttons in the list may have been
      // deleted with the dialog.
      if (gone && gone->isVisible())
        for (QAbstractButton* b : gone->findChildren<QAbstractButton*>())
          if (b->isVisible() && b->text() == QLatin1String("Cancelar")) {
            click(b);
            (void)QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 1500);
            break;
          }
      if (gone && gone->isVisible()) gone->close();
      settle(5000);
    }
  }

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    // Built from the source directory fixed at compile time, so assets are found whatever the
    // working directory.
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  }

  // A refused amount says why under the money field, in words, in both themes.
  void refusalUnderAMoneyField() {
    for (const bool dark : {false, true}) {
      // A new host and form for each theme, so no amount or message carries over. The host is
      // declared first and therefore outlives the form that is given it.
      QWidget host;
      theme::AppTheme::applyTo(&host, theme::AppTheme::of(dark));
      widgets::NewAccountForm form(QStringLiteral("w"), nullptr, &host);
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QLineEdit* balance = form.balanceField()->lineEdit();
      widgets::NumberField* rule = widgets::NumberField::of(balance);
      QVERIFY(rule);
      balance->setFocus();
      // Pasted so that the refusal comes in one step. Typing the same digits would pass through 1,
      // 10, 100 and so on, and the amount would no longer be the initial 0 checked below.
      QGuiApplication::clipboard()->setText(QStringLiteral("1000000000000"));
      balance->selectAll();
      QTest::keyClick(balance, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(rule->error(), QStringLiteral("Número grande demais."));
      QCOMPARE(form.balanceField()->errorText(), rule->error());
      QCOMPARE(rule->units(), std::optional<qint64>(0));  // the amount before the paste stays
      QVERIFY(shelltest::saveShot(&form, dark ? u"number_refusal_money_dark"_s : u"number_refusal_money_light"_s));
      // The next amount that reads takes the message away.
      QGuiApplication::clipboard()->setText(QStringLiteral("R$ 5.000,00"));
      balance->selectAll();
      QTest::keyClick(balance, Qt::Key_V, Qt::ControlModifier);
      // Money units are hundredths: 5.000,00 is 5000 x 100 = 500000.
      QCOMPARE(rule->units(), std::optional<qint64>(500000));
      QVERIFY(form.balanceField()->errorText().isEmpty());
    }
  }

  void everyNumberFieldReadsByTheRule() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    // Without a backend the test fails with the reason given, rather than being skipped.
    if (!m_backend) QFAIL(qPrintable(problem));
    await(templates::loadOfficialTemplates());
    m_user = await(signUp(*m_backend));
    std::optional<templates::WorkspaceTemplate> chosen;
    for (const auto& t : templates::kOfficialTemplates())
      if (t.name.contains(QStringLiteral("Reforma"))) chosen = t;
    QVERIFY(chosen);
    WorkspaceCreation creation(m_user.client.get());
    const QString ws = await(creation.run(ProfileInput{QStringLiteral("Renata Alves"), std::nullopt},
                                          QStringLiteral("Alves Reformas"), std::nullopt, chosen));
    const QJsonObject account{
        {"workspace_id", ws}, {"name", QStringLiteral("Conta Corrente")}, {"initial_balance", 1500}};
    // The account goes in first because each transaction refers to its id. All records are stored
    // before the window is built, so the views have rows to show when they load.
    const QJsonValue accountId =
        await(m_user.client->from("financial_accounts").insert(account).select("id").single()).toObject().value("id");
    QJsonArray transactions;
    for (int n = 0; n < 3; ++n) {
      QJsonObject t = transaction(ws, n);
      t["from_account_id"] = accountId;
      transactions << t;
    }
    await(m_user.client->from("financial_transactions").insert(transactions).execute());

    m_root = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(m_root.get());
    box->setContentsMargins(0, 0, 0, 0);
    m_services = new AppServices(m_root.get());
    // The theme service and the layout get a preferences file in the temporary directory, which is
    // deleted with the test object.
    const QString prefs = m_dir.filePath("prefs.ini");
    m_services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    m_services->setBackend(m_user.client.get(), nullptr);
    m_services->attachTo(m_root.get());
    auto* navigator = new widgets::Navigator(m_root.get());
    box->addWidget(navigator);
    RealtimeSyncService::instance().setClient(m_user.client.get());
    m_layout = new MainLayout({}, &RealtimeSyncService::instance(), prefs);
    navigator->push(m_layout);
    theme::AppTheme::applyTo(m_root.get(), theme::AppTheme::light(), true);
    m_root->resize(1366, 768);
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    // The list of entries below is a snapshot, so it must wait until the menu has been filled;
    // taken too early, it would leave views out of the walk.
    QVERIFY(QTest::qWaitFor([&] { return m_layout->menu()->entry(QStringLiteral("Orçamento")) != nullptr; },
                            2 * kBackendMs));

    // Texts are kept rather than pointers, and openEntry() looks each one up again, so the walk
    // does not depend on a menu widget living through the navigation.
    QStringList entries;
    for (MenuEntry* e : m_layout->menu()->allEntries())
      if (e->isVisible()) entries << e->text();
    for (const QString& entry : entries) {
      if (!openEntry(entry)) {
        m_findings << entry + u": menu entry did not open"_s;
        continue;
      }
      probe(u"menu_"_s + entry);
      // A view without a list, or whose list gets no rows within the wait, is passed over without
      // a finding.
      if (named(QStringLiteral("recordList")) && openFirstRecord()) probe(u"record_"_s + entry);
      closeAll();
    }
    click(m_layout->menu()->settingsButton());
    settle();
    SettingsScreen* settings = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (settings = m_layout->findChild<SettingsScreen*>()) != nullptr; }, kBackendMs));
    // Section names are collected once without repeats, then matched to the navigation items
    // afresh for each visit, and the first visible match is clicked.
    QStringList sections;
    for (SettingsNavItem* item : settings->navItems())
      if (item->isVisible() && !sections.contains(item->text())) sections << item->text();
    for (const QString& section : sections) {
      for (SettingsNavItem* item : settings->navItems())
        if (item->isVisible() && item->text() == section) {
          click(item);
          break;
        }
      probe(u"settings_"_s + section);
    }
    for (const Reach& r : kDialogs) {
      if (const QString failed = follow(r); !failed.isEmpty()) m_findings << r.name + u": not reached at "_s + failed;
      else probe(r.name);
      // Needed after a failed reach too, since the steps that did work may have left a dialog open
      // over the menu.
      closeAll();
    }
    qInfo().noquote() << QStringLiteral("[numbers] %1 screens, %2 number fields filled:\n  %3")
                             .arg(m_probed.size())
                             .arg(m_fields)
                             .arg(m_filled.join(u"\n  "_s));
    // Keeps an empty walk from passing: with no fields found there would be no findings either.
    // The log above is written first, so it is there even when a check fails.
    QVERIFY(m_fields > 5);
    QVERIFY2(m_findings.isEmpty(), qPrintable(m_findings.join(QLatin1Char('\n'))));
  }

  void cleanupTestCase() {
    // Also runs when a test failed, possibly before the window existed. The window is destroyed
    // here, while the application and the user's client are still alive.
    if (m_root) m_root->close();
    m_root.reset();
  }
};

QTEST_MAIN(NumberFieldsTest)
#include "number_fields_ui_test.moc"
