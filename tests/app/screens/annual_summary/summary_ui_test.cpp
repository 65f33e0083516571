// The annual summary offscreen against localbase, one fresh workspace per test: the yearly
// view, the goal dialog reading "81.000,50" and "81000.50" alike, and the monthly tab from
// December to January with both category cards. Screenshots wide and narrow, light and dark.
#include <QtTest>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QLabel>
#include <QTemporaryDir>

#include "onboarding_harness.h"
#include "screens/annual_summary/annual_summary_screen.h"
#include "screens/annual_summary/summary_charts.h"
#include "services/finance/financial_category_service.h"
#include "services/finance/finance_service.h"
#include "settings_harness.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

// Runs the annual summary screen in a real window and checks it three ways: through its state
// object, through child widgets found by object name, and through the accessible interface. A test
// signs up a user and a workspace with freshSpace(), adds rows with tx() where it needs them,
// opens the screen with show() and waits in settled() before it reads figures. The backend handle
// and the temporary directory are shared by the whole class, so initTestCase() must fill the
// handle first, and tests stay apart only through their own user and workspace.
constexpr int kWaitMs = 30000;

// The field may already hold an amount, so it is emptied first; otherwise the keys would be
// inserted into the old text. The keys go to the inner line edit as real key events, so whatever
// reacts to typing runs too.
void type(widgets::InputField* field, const QString& text) {
  field->lineEdit()->selectAll();
  field->lineEdit()->del();
  QTest::keyClicks(field->lineEdit(), text);
}

// A missing label gives an empty string, so a comparison fails with a readable message instead of
// crashing on null.
QString labelText(QWidget* root, const char* name) {
  // Views replaced by a rebuild go at the next turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Searched only after the pending deletes have run, or findChild() could still return the label
  // of the replaced view with its old text.
  auto* l = root->findChild<QLabel*>(name);
  return l ? l->text() : QString();
}

}  // namespace

class SummaryUiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  // Empty until initTestCase() fills it, and dereferenced by freshSpace(). When initTestCase()
  // fails, QtTest runs none of the tests, so none of them meets it empty.
  std::optional<sync_test::Backend> m_backend;

  // Declared before Shown in each test, so it is destroyed after the window that was built from
  // its user.
  struct Space {
    sync_test::User user;
    QString ws;
  };

  Space freshSpace() {
    // The workspace id stays empty here because creating a workspace needs the signed-up user.
    Space s{await(sync_test::signUp(*m_backend)), {}};
    s.ws = await(sync_test::createWorkspace(s.user, QStringLiteral("Resumo")));
    return s;
  }

  // The unique_ptr owns the window. The QPointer owns nothing and turns null by itself if the
  // screen is destroyed first.
  struct Shown {
    std::unique_ptr<settingstest::Window> window;
    QPointer<AnnualSummaryScreen> screen;
  };

  // The settings file is named after the workspace id, so tests do not see each other's
  // preferences, while two windows opened on one workspace share them. The height stays at 900;
  // only the width chooses between the wide and the narrow view.
  Shown show(Space& s, int width, bool dark) {
    Shown shown;
    shown.window = std::make_unique<settingstest::Window>(s.user, m_dir.filePath(s.ws + ".ini"), dark,
                                                          QSize(width, 900));
    shown.screen = new AnnualSummaryScreen(shown.window->services, s.ws);
    shown.window->navigator->push(shown.screen);
    shown.window->show();
    return shown;
  }

  // Keeps the event loop turning until the load is over and returns false after kWaitMs or when
  // the screen is already null. It looks only at loading(), so a load must have raised that flag
  // before this is called, or the wait ends at once on the old figures.
  static bool settled(AnnualSummaryScreen* screen) {
    return QTest::qWaitFor([screen] { return screen && !screen->state()->loading(); }, kWaitMs);
  }

  // The one date serves as due date, release date and, for a paid row, payment date, so a row
  // falls in the same month whichever of them a figure goes by. Amounts are in cents: 420000 is
  // 4.200,00. The coroutine holds the Space by reference, so it must be awaited while that Space
  // is alive.
  QCoro::Task<TransactionRow> tx(Space& s, TransactionType type, qint64 cents, QDate date, bool paid,
                                std::optional<qint64> category = {}, std::optional<qint64> sub = {},
                                std::optional<qint64> account = {}, QString method = {}) {
    TransactionRow t;
    t.workspaceId = s.ws;
    t.type = type;
    t.amountCents = cents;
    t.dueDate = date;
    t.releaseDate = date;
    t.isPaid = paid;
    if (paid) t.paymentDate = date;
    t.categoryId = category;
    t.subcategoryId = sub;
    t.fromAccountId = account;
    if (!method.isEmpty()) t.paymentMethod = method;
    t.description = QStringLiteral("Lançamento");
    const auto raw = s.user.client.get();
    // The temporary service lives until the whole co_await expression ends, so it is still there
    // when the coroutine resumes.
    co_return co_await FinanceService(raw).createTransaction(t);
  }

 private slots:
  void initTestCase() { QVERIFY(onboarding_test::prepareUiTest(m_backend)); }

  void goalDialogReadsBothDecimalForms() {
    Space s = freshSpace();
    Shown w = show(s, 1280, false);
    QVERIFY(settled(w.screen));
    auto* chip = w.screen->findChild<QWidget*>("goalChip");
    // A fresh workspace has no income, so the share is zero, written with a decimal comma.
    QCOMPARE(chip->property("ratioText").toString(), QString("0,0%"));
    QCOMPARE(w.screen->findChild<QWidget*>("accountsCard")->findChild<QLabel*>("emptyList")->text(),
             QString("Nenhuma conta"));
    QVERIFY(w.window->shot("summary_empty_wide_light"));
    // The middle value matters: "1000" moves the goal to 100000 cents, so the last round has to
    // bring it back to 8100050. Without it the third round would pass even if "81000.50" were
    // ignored, because the first had already stored the same amount.
    for (const QString& text : {QString("81.000,50"), QString("1000"), QString("81000.50")}) {
      settingstest::click(w.screen->findChild<QWidget*>("goalChip"));
      widgets::AppDialog* dialog = nullptr;
      // The dialog is searched from the window's root, not from the screen. The lambda stores what
      // it finds, so the pointer is set once the wait succeeds.
      QVERIFY(QTest::qWaitFor([&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("goalDialog")); }));
      auto* field = dialog->findChild<widgets::InputField*>("goalField");
      // With the focus, the amount in its editing form.
      QCOMPARE(field->text(), QStringLiteral("R$ ") + summary::goalStartText(w.screen->state()->revenueGoal()));
      type(field, text);
      if (text == "81.000,50") QVERIFY(w.window->shot("summary_goal_dialog_wide_light"));
      settingstest::click(dialog->findChild<QWidget*>("goalSave"));
      const qint64 expected = text == "1000" ? 100000 : 8100050;
      // Both conditions are needed: the goal may change while loading is still on, and the next
      // round should start from a screen at rest.
      QVERIFY(QTest::qWaitFor([&] { return w.screen->state()->revenueGoal() == expected && !w.screen->state()->loading(); },
                              kWaitMs));
      // Reads the stored row with the user's own client, so the check does not lean on what the
      // screen believes it saved.
      const QJsonObject row = await(s.user.client->from("financial_settings")
                                        .select("annual_revenue_goal")
                                        .eq("workspace_id", s.ws)
                                        .single())
                                  .toObject();
      // A missing or unreadable amount becomes 0, which none of the expected goals equals, so it
      // fails the comparison.
      QCOMPARE(money::centsFromJson(row.value("annual_revenue_goal")).value_or(0), expected);
    }
    // Letters close the dialog without a change.
    settingstest::click(w.screen->findChild<QWidget*>("goalChip"));
    widgets::AppDialog* dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("goalDialog")); }));
    type(dialog->findChild<widgets::InputField*>("goalField"), "muito");
    settingstest::click(dialog->findChild<QWidget*>("goalSave"));
    QVERIFY(QTest::qWaitFor([&] { return !w.window->root->findChild<widgets::AppDialog*>("goalDialog"); }));
    // No load is running after the dialog has closed, and the goal is still the one stored in the
    // third round.
    QVERIFY(!w.screen->state()->loading());
    QCOMPARE(w.screen->state()->revenueGoal(), qint64(8100050));
  }

  // The painted charts have a text alternative: the bar chart's figures month by month, the
  // flow diagram's categories.
  // The goal chip by keyboard and by a reader: reached by Tab, read with the share, both
  // figures and what it does; Return, Space and the accessible press open the goal dialog as a
  // click does.
  void goalChipByKeyboardAndReader() {
    Space s = freshSpace();
    Shown w = show(s, 1280, false);
    QVERIFY(settled(w.screen));
    auto* chip = w.screen->findChild<QWidget*>("goalChip");
    QVERIFY(chip->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chip);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QString("Meta ") + chip->property("ratioText").toString());
    // The expected text is built from the state's own figures, so the test does not depend on
    // which goal a new workspace starts with.
    const QString figures = money::formatMoney(w.screen->state()->summary().realizedIncome) + QString(" de ") +
                            money::formatMoney(w.screen->state()->revenueGoal());
    QCOMPARE(iface->text(QAccessible::Value), figures);
    QCOMPARE(iface->text(QAccessible::Description), QString("Editar meta anual"));
    // The chip is looked up anew in each round instead of keeping a pointer across dialogs.
    // "press" goes through the accessible action and sends no key at all.
    for (const QString how : {"Return", "Space", "press"}) {
      chip = w.screen->findChild<QWidget*>("goalChip");
      chip->setFocus(Qt::TabFocusReason);
      if (how == "Return") QTest::keyClick(chip, Qt::Key_Return);
      else if (how == "Space") QTest::keyClick(chip, Qt::Key_Space);
      else
        QAccessible::queryAccessibleInterface(chip)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
      widgets::AppDialog* dialog = nullptr;
      QVERIFY2(QTest::qWaitFor([&] { return (dialog = w.window->root->findChild<widgets::AppDialog*>("goalDialog")); }),
               qPrintable(how));
      // Closing may delete the dialog or only hide it, and the guard lets the wait accept either
      // without touching a dangling pointer.
      QPointer<widgets::AppDialog> guard(dialog);
      dialog->done(0);
      QVERIFY(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, kWaitMs));
    }
  }

  void chartsReadAsText() {
    Space s = freshSpace();
    const int y = 2025;
    await(tx(s, TransactionType::entrada, 420000, QDate(y, 12, 8), true));
    await(tx(s, TransactionType::saida, 250000, QDate(y, 12, 9), true));
    await(tx(s, TransactionType::saida, 9000, QDate(y, 4, 2), true));
    Shown w = show(s, 1280, false);
    QVERIFY(settled(w.screen));
    AnnualSummaryState* st = w.screen->state();
    // Moves to December 2025 and loads explicitly, so the seeded rows are shown whatever period
    // the screen opened on.
    st->setMonth(12, y);
    st->loadData();
    QVERIFY(settled(w.screen));
    auto* chart = w.screen->findChild<summary::MonthlyBarChart*>();
    QVERIFY(chart);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chart);
    QVERIFY(!iface->text(QAccessible::Name).isEmpty());
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    // One line for each month, so the index is the month less one: April is at(3), December
    // at(11). Months without movement keep their line with zeros.
    const QStringList lines = text->text(0, text->characterCount()).split('\n');
    QCOMPARE(lines.size(), 12);
    const auto line = [](const char* month, qint64 in, qint64 out) {
      return QString::fromUtf8(month) + ": entradas " + money::formatMoney(in) + ", saídas " + money::formatMoney(out);
    };
    QCOMPARE(lines.at(0), line("Janeiro", 0, 0));
    QCOMPARE(lines.at(3), line("Abril", 0, 9000));
    QCOMPARE(lines.at(11), line("Dezembro", 420000, 250000));
    // The value and the text interface must give the same text, so a reader gets the full figures
    // by either way.
    QCOMPARE(iface->text(QAccessible::Value), lines.join('\n'));

    settingstest::click(w.screen->findChild<QWidget*>("tabMonthly"));
    QVERIFY(QTest::qWaitFor([&] { return st->tab() == 1; }));
    QWidget* expenseCard = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (expenseCard = w.screen->findChild<QWidget*>("expenseCategories")); }));
    auto* diagram = expenseCard->findChild<summary::CategorySankey*>();
    QVERIFY(diagram);
    // The December expense was seeded without a category, so the diagram has to name it "Sem
    // categoria". On failure the message prints the text actually read.
    QVERIFY2(QAccessible::queryAccessibleInterface(diagram)->text(QAccessible::Value).contains("Sem categoria"),
             qPrintable(QAccessible::queryAccessibleInterface(diagram)->text(QAccessible::Value)));
  }

  void yearAndMonthlyTabFromDecemberToJanuary() {
    Space s = freshSpace();
    FinancialCategoryService categories(s.user.client.get());
    // Returns the row as created, because its id is needed for the subcategories and transactions
    // below.
    auto newCategory = [&](const char* name, const char* kind, const char* colour) {
      CategoryRow c;
      c.workspaceId = s.ws;
      c.name = name;
      c.type = kind;
      c.color = colour;
      return await(categories.createCategory(c));
    };
    auto newSub = [&](qint64 category, const char* name) {
      SubcategoryRow sc;
      sc.workspaceId = s.ws;
      sc.categoryId = category;
      sc.name = name;
      return await(categories.createSubcategory(sc));
    };
    const CategoryRow services = newCategory("Serviços", "income", "#1E88E5");
    const CategoryRow sales = newCategory("Vendas", "income", "#43A047");
    const CategoryRow house = newCategory("Casa", "expense", "#E53935");
    const CategoryRow staff = newCategory("Pessoal", "expense", "#8E24AA");
    const SubcategoryRow cuts = newSub(services.id, "Cortes");
    const SubcategoryRow colour = newSub(services.id, "Coloração");
    const SubcategoryRow rent = newSub(house.id, "Aluguel");
    const SubcategoryRow power = newSub(house.id, "Energia");
    AccountRow acc;
    acc.workspaceId = s.ws;
    acc.name = "Banco do Salão";
    acc.initialBalanceCents = 500000;
    acc.accountType = "Conta corrente";
    // The local row is replaced by the created one, whose id the transactions refer to.
    acc = await(FinanceService(s.user.client.get()).createAccount(acc));
    const int y = 2025;
    const QDate dec(y, 12, 8), jan(y + 1, 1, 9);
    await(tx(s, TransactionType::entrada, 420000, dec, true, services.id, cuts.id, acc.id, "Pix"));
    await(tx(s, TransactionType::entrada, 180000, dec, true, services.id, colour.id, acc.id, "Cartão de Crédito"));
    await(tx(s, TransactionType::entrada, 95000, dec, true, sales.id, {}, acc.id));
    // The only unpaid row: it counts in December's income but not in the paid or realized income.
    await(tx(s, TransactionType::entrada, 30000, dec, false, sales.id));
    await(tx(s, TransactionType::saida, 250000, dec, true, house.id, rent.id, acc.id, "Boleto"));
    await(tx(s, TransactionType::saida, 38000, dec, true, house.id, power.id, acc.id, "Pix"));
    await(tx(s, TransactionType::saida, 120000, dec, true, staff.id, {}, acc.id));
    // The only row without a category, and the source of the "Sem categoria" node checked below.
    await(tx(s, TransactionType::saida, 15000, dec, true, {}, {}, acc.id));
    await(tx(s, TransactionType::entrada, 310000, jan, true, services.id, cuts.id, acc.id, "Pix"));
    await(tx(s, TransactionType::saida, 250000, jan, true, house.id, rent.id, acc.id, "Boleto"));
    // Belongs to the year but not to December, so it tells the yearly expense from the monthly
    // one.
    await(tx(s, TransactionType::saida, 9000, QDate(y, 4, 2), true, staff.id, {}, acc.id, "Dinheiro"));

    // Both passes only read the seeded rows, so the second window must show the same figures as
    // the first.
    for (bool dark : {false, true}) {
      const int width = dark ? 760 : 1280;
      Shown w = show(s, width, dark);
      QVERIFY(settled(w.screen));
      AnnualSummaryState* st = w.screen->state();
      st->setMonth(12, y);
      st->loadData();
      QVERIFY(settled(w.screen));
      QCOMPARE(labelText(w.screen, "summaryYear"), QString::number(y));
      // Paid income of 2025: 420000 + 180000 + 95000 = 695000. The expense below is December's
      // 250000 + 38000 + 120000 + 15000 = 423000 plus April's 9000, so 432000. January's rows
      // belong to the next year and stay out.
      QCOMPARE(st->summary().realizedIncome, 695000);
      QCOMPARE(st->summary().realizedExpense, 432000);
      QVERIFY(w.screen->findChild<summary::MonthlyBarChart*>());
      QVERIFY(w.window->shot(dark ? "summary_year_narrow_dark" : "summary_year_wide_light"));
      settingstest::click(w.screen->findChild<QWidget*>("tabMonthly"));
      QVERIFY(QTest::qWaitFor([&] { return st->tab() == 1; }));
      QCOMPARE(labelText(w.screen, "monthLabel"), QString("Dezembro %1").arg(y));
      auto* incomeCard = w.screen->findChild<QWidget*>("incomeCategories");
      auto* expenseCard = w.screen->findChild<QWidget*>("expenseCategories");
      QVERIFY(incomeCard && expenseCard);
      // The month's income includes the unpaid 30000: 695000 + 30000 = 725000, while the paid
      // figure stays at 695000.
      QCOMPARE(st->monthFigures().income, 725000);
      QCOMPARE(st->monthFigures().paidIncome, 695000);
      const auto* diagram = expenseCard->findChild<summary::CategorySankey*>();
      QVERIFY(diagram);
      // Expects the uncategorised node at the end; with 15000 it is also the smallest of
      // December's expenses, after 288000 for "Casa" and 120000 for "Pessoal".
      QCOMPARE(diagram->layoutData().categoryNodes.last().label, QString("Sem categoria"));
      QVERIFY(w.window->shot(dark ? "summary_month_narrow_dark" : "summary_month_wide_light"));
      // "Próximo mês" in December: January of the next year, loaded with its figures.
      settingstest::click(w.screen->findChild<QWidget*>("nextMonth"));
      QVERIFY(settled(w.screen));
      // The labels can be rebuilt after the load has ended, so the year is waited for and not
      // compared at once.
      QVERIFY(QTest::qWaitFor([&] { return labelText(w.screen, "summaryYear") == QString::number(y + 1); }));
      QCOMPARE(labelText(w.screen, "monthLabel"), QString("Janeiro %1").arg(y + 1));
      // Changing the month across the year end must keep the monthly tab, both in the state and in
      // the button group that shows it.
      QCOMPARE(st->tab(), 1);
      QCOMPARE(w.screen->tabs()->checkedId(), 1);
      QCOMPARE(st->monthFigures().paidIncome, 310000);
      QVERIFY(w.screen->findChild<QWidget*>("incomeCategories"));
      QVERIFY(w.screen->findChild<QWidget*>("expenseCategories"));
      // And back across the year end.
      settingstest::click(w.screen->findChild<QWidget*>("previousMonth"));
      QVERIFY(settled(w.screen));
      QVERIFY(QTest::qWaitFor([&] { return labelText(w.screen, "monthLabel") == QString("Dezembro %1").arg(y); }));
      QCOMPARE(labelText(w.screen, "summaryYear"), QString::number(y));
      if (!dark) {
        // A month with no movement says so with its name and year.
        st->setMonth(7, y);
        // July has no seeded row; the year's movements are in April and December only.
        QVERIFY(QTest::qWaitFor([&] { return w.screen->findChild<QLabel*>("emptyMonthText") != nullptr; }));
        QCOMPARE(labelText(w.screen, "emptyMonthText"), QString("Nenhuma transação em Julho de %1.").arg(y));
      }
    }
  }
};

QTEST_MAIN(SummaryUiTest)
#include "summary_ui_test.moc"
