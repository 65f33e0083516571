// What the layout leaves to see at the sizes the app is used at, 1366 × 768 and the window's
// smallest, 1000 × 640: the ledger shows every column whatever its row count and however it
// came to its size; a figure fits its box, or is cut with its whole value in its tool tip and
// for screen readers; the field being typed in and every button stay clear of what floats over
// them (a form's save bar, the ledger's round buttons). Each finding names the widget and what
// is wrong with it. Pictures go to build/screenshots/layout_audit/.
#include <QtTest>

#include <QAccessible>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <tuple>

#include "../screen_audit/audit_checks.h"
#include "../screens/transactions/ledger_fixture.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "checked_wait.h"
#include "network_idle.h"
#include "onboarding_harness.h"
#include "record_types_fixture.h"
#include "screens/accounts/account_details_screen.h"
#include "screens/accounts/accounts_screen.h"
#include "screens/annual_summary/annual_summary_screen.h"
#include "screens/financial_report/financial_report_screen.h"
#include "screens/financial_report/financial_report_state.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/transactions/ledger_list.h"
#include "screens/transactions/transactions_screen.h"
#include "screens/workspace_settings/member_list.h"
#include "services/finance/finance_service.h"
#include "services/finance/financial_report_pdf_service.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "settings_harness.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/relations/stockable_relationship_field.h"
#include "widgets/transaction_pickers.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

constexpr int kWaitMs = 30000;

// The widest figure a box is made for: ten digits of reais.
constexpr qint64 kWidestCents = 999999999999;

QString nameOf(const QWidget* w) {
  QString out = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) out += QStringLiteral(" #") + w->objectName();
  if (!w->accessibleName().isEmpty()) out += QStringLiteral(" \"%1\"").arg(w->accessibleName());
  return out;
}

// What keeps part of `r` (in `w`'s coordinates) from the user: at its middle and near its
// corners a click must reach `w` or one of its own. Names what it reaches instead (a widget
// over it, or the view around it where `r` lies out of sight); empty when all of it shows.
QString hiddenBy(QWidget* w, const QRect& r) {
  QWidget* window = w->window();
  const QRect in = r.adjusted(2, 2, -2, -2);
  for (const QPoint& p : {in.center(), in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight()}) {
    QWidget* hit = window->childAt(w->mapTo(window, p));
    if (hit == w || (hit && w->isAncestorOf(hit))) continue;
    return hit ? nameOf(hit) : QStringLiteral("the window's edge");
  }
  return {};
}

// The figures under `root` (labels showing an amount) wider than their boxes, or cut without
// their whole value in their tool tip and in what a screen reader says of them.
QStringList figureFaults(QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>()) {
    const QString shown = l->text();
    if (!l->isVisible() || !shown.contains(QStringLiteral("R$")) || Qt::mightBeRichText(shown)) continue;
    const int room = l->contentsRect().width() - 2 * l->margin();
    const int need = l->fontMetrics().horizontalAdvance(shown);
    if (need > room + 1) {
      out << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(nameOf(l), shown).arg(need).arg(room);
      continue;
    }
    if (const QString fault = audit::cutFigureFault(l); !fault.isEmpty())
      out << QStringLiteral("%1: \"%2\" %3").arg(nameOf(l), shown, fault);
  }
  return out;
}

// The amounts `w` paints itself (a card's figure, a row's amount) shown cut without saying their
// whole value where they stand (the tool tip there) and to a screen reader, or running out of
// the widget.
QStringList paintedFigureFaults(QWidget* w) {
  QStringList out;
  const QChar cut(0x2026);
  for (const audit::PaintedRun& run : audit::paintedRuns(w)) {
    const QString shown = run.text;
    if (!shown.contains(QStringLiteral("R$"))) continue;
    if (!shown.contains(cut)) {
      if (run.rect.left() < -0.5 || run.rect.right() > w->width() + 0.5)
        out << QStringLiteral("%1: \"%2\" runs out of its %3 px").arg(nameOf(w), shown).arg(w->width());
      continue;
    }
    // Said whole: an amount in full (reais and cents) that begins with what was kept of it.
    const QString kept = shown.mid(shown.indexOf(QStringLiteral("R$"))).section(cut, 0, 0);
    static const QRegularExpression amount(QStringLiteral("R\\$[\\s\\x{00A0}]*-?\\d{1,3}(\\.\\d{3})*,\\d\\d"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    auto whole = [&](const QString& text) {
      for (auto it = amount.globalMatch(text); it.hasNext();)
        if (it.next().captured().startsWith(kept)) return true;
      return false;
    };
    const QPoint at = run.rect.center().toPoint();
    QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &help);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    if (!whole(tip)) out << QStringLiteral("%1: \"%2\" cut, its tool tip \"%3\"").arg(nameOf(w), shown, tip);
    // Said by the widget, or by the row of a list it paints.
    QStringList said;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
      said << a->text(QAccessible::Name) << a->text(QAccessible::Value) << a->text(QAccessible::Description);
    if (auto* view = qobject_cast<QAbstractItemView*>(w->parentWidget()); view && view->viewport() == w)
      said << view->indexAt(at).data(Qt::AccessibleTextRole).toString() << view->indexAt(at).data().toString();
    if (!whole(said.join(QLatin1Char('|'))))
      out << QStringLiteral("%1: \"%2\" cut, read out as \"%3\"").arg(nameOf(w), shown, said.join(QStringLiteral("; ")));
  }
  return out;
}

// The ledger's columns that do not show: hidden, narrower than their heading, or outside the
// view; and a view the columns do not fill.
QStringList columnFaults(QTableView* table) {
  QStringList out;
  QAbstractItemModel* model = table->model();
  const int room = table->viewport()->width();
  const QFontMetrics heading(table->horizontalHeader()->font());
  int right = 0;
  for (int c = 0; c < model->columnCount(); ++c) {
    const QString title = model->headerData(c, Qt::Horizontal).toString();
    if (c == LedgerModel::Check) {
      if (!table->isColumnHidden(c)) out << QStringLiteral("the selection column shows outside selection");
      continue;
    }
    if (table->isColumnHidden(c)) {
      out << QStringLiteral("%1: hidden").arg(title);
      continue;
    }
    const int w = table->columnWidth(c);
    const int x = table->columnViewportPosition(c);
    if (w < heading.horizontalAdvance(title) + 16)
      out << QStringLiteral("%1: %2 px wide, its heading needs %3").arg(title).arg(w).arg(heading.horizontalAdvance(title) + 16);
    if (x < 0 || x + w > room) out << QStringLiteral("%1: at %2..%3 of a %4 px view").arg(title).arg(x).arg(x + w).arg(room);
    right = std::max(right, x + w);
  }
  if (right < room - 1) out << QStringLiteral("the columns end at %1 of a %2 px view").arg(right).arg(room);
  return out;
}

// The texts the ledger's rows paint past the room their cells give them (the cell less its
// margins, where the painter cuts them off): the column, the text and by how much.
QStringList cellTextFaults(QTableView* table) {
  QStringList out;
  QSet<QString> said;
  for (const audit::PaintedRun& run : audit::paintedRuns(table->viewport())) {
    const int column = table->columnAt(int(run.rect.left()));
    const int row = table->rowAt(int(run.rect.center().y()));
    if (column < 0 || row < 0 || column == LedgerModel::Check || column == LedgerModel::Actions) continue;
    const QRect cell = table->visualRect(table->model()->index(row, column));
    const QRect room = cell.adjusted(10, 0, -10, 0);
    const qreal over = run.rect.right() - (room.left() + room.width());
    const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
    if (over > 0.5 && !said.contains(title + run.text)) {
      said << title + run.text;
      out << QStringLiteral("%1: \"%2\" runs %3 px past its %4 px").arg(title, run.text).arg(over, 0, 'f', 1).arg(room.width());
    }
  }
  return out;
}

QString sizeName(const QSize& s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

bool shot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/layout_audit"));
  return shelltest::saveShot(w, QStringLiteral("layout_audit/") + name);
}

// A ledger screen in a window of its own, as the main layout shows it.
struct LedgerWindow {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  TransactionsScreen* screen = nullptr;
  LedgerWindow(User& user, const QString& ws, QSize size) {
    auto* box = new QVBoxLayout(root.get());
    box->setContentsMargins(0, 0, 0, 0);
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::light(), true);
    root->resize(size);
    root->show();
    TransactionsScreen::Args args;
    args.workspaceId = ws;
    screen = new TransactionsScreen(testing::servicesOver(user.client.get(), qApp), args, root.get(), ledger_test::kMonth);
    box->addWidget(screen);
    screen->show();
  }
  bool loaded() const {
    return QTest::qWaitFor([this] { return screen->state()->loads().loadedOnce() && !screen->state()->loads().loading(); }, kWaitMs);
  }
};

}  // namespace

class LayoutAuditTest : public QObject {
  Q_OBJECT

  std::optional<Backend> m_backend;
  User m_owner;
  QString m_busyLedger;  // a workspace with 3,000 rows in the ledger's month
  QString m_workspace;   // the record types' workspace
  qint64 m_clientsType = 0;
  NotificationService m_notifications;

  // 3,000 rows in March 2026, in a few requests.
  QCoro::Task<QString> seedBusyMonth() {
    const QString ws = co_await createWorkspace(m_owner, QStringLiteral("Atacado Boa Vista"));
    ledger_test::Ledger l;
    l.ws = ws;
    const qint64 cash = co_await ledger_test::insertAccount(m_owner, ws, QStringLiteral("Caixa"), 1000.0);
    for (int batch = 0; batch < 6; ++batch) {
      QJsonArray rows;
      for (int i = 0; i < 500; ++i) {
        const int n = batch * 500 + i;
        const QByteArray due = QDate(2026, 3, 1 + n % 31).toString(Qt::ISODate).toLatin1();
        const QByteArray description = QStringLiteral("Venda balcão %1").arg(n).toUtf8();
        rows.append(ledger_test::row(l, n % 3 ? "entrada" : "saida", 10 + n, due.constData(), description.constData(),
                                     cash, n % 2 ? due.constData() : nullptr));
      }
      co_await m_owner.client->from(QStringLiteral("financial_transactions")).insert(rows).execute();
    }
    co_return ws;
  }

  // The money screens' workspaces by the amount their rows carry: the workspace and its account.
  QHash<qint64, std::pair<QString, AccountRow>> m_figureSpaces;

  // A workspace whose account starts with `cents` and whose month holds `cents` in and out, paid
  // and pending, from that account: every card, tile and row shows an amount of that size or
  // a sum of them.
  QCoro::Task<std::pair<QString, AccountRow>> seedFigures(qint64 cents) {
    const QString name = QStringLiteral("Figuras %1").arg(cents);
    const QString ws = co_await createWorkspace(m_owner, name);
    FinanceService finance(m_owner.client.get());
    AccountRow account;
    account.workspaceId = ws;
    account.name = QStringLiteral("Conta Corrente");
    account.initialBalanceCents = cents;
    account = co_await finance.createAccount(account);
    const QDate day(QDate::currentDate().year(), QDate::currentDate().month(), 10);
    for (const auto& [type, paid] : {std::pair{TransactionType::entrada, true}, std::pair{TransactionType::saida, true},
                                     std::pair{TransactionType::entrada, false}, std::pair{TransactionType::saida, false}}) {
      TransactionRow t;
      t.workspaceId = ws;
      t.type = type;
      t.amountCents = type == TransactionType::saida ? cents - 1 : cents;
      t.dueDate = t.releaseDate = day;
      t.isPaid = paid;
      if (paid) t.paymentDate = day;
      t.fromAccountId = account.id;
      t.description = QStringLiteral("Contrato anual");
      co_await finance.createTransaction(t);
    }
    co_return std::pair{ws, account};
  }

  // `quick`: as the dashboard's quick create shows it, the form alone in a dialog with its own
  // buttons at its end.
  std::unique_ptr<RecordInstanceScreen> openNewRecord(QSize size, bool quick = false) {
    RecordEditorArgs args;
    if (quick) {
      args.formOnly = true;
      args.header = false;
      args.dialog = true;
      args.embedded = true;
    }
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = m_clientsType;
    auto screen = std::make_unique<RecordInstanceScreen>(
        args, std::make_shared<RecordEditorService>(m_owner.client.get()), &m_notifications, m_owner.id);
    testing::attachAppServices(screen.get(), m_owner.client.get());
    theme::AppTheme::applyTo(screen.get(), theme::AppTheme::light());
    screen->resize(size);
    screen->show();
    testing::waitOrFail([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, kWaitMs);
    testing::waitOrFail(
        [&] { return testing::networkIdle(m_owner.client->network()) && shelltest::animationsStopped(screen.get()); },
        kWaitMs);
    shelltest::flushLayouts();
    return screen;
  }

 private slots:
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    QStandardPaths::setTestModeEnabled(true);
    m_owner = await(signUp(*m_backend));
    m_busyLedger = await(seedBusyMonth());
    m_workspace = await(createWorkspace(m_owner, QStringLiteral("Clínica Serra Azul")));
    RecordsGateway gateway(m_owner.client.get());
    auto field = [](const char* name, const char* type) {
      return records_testing::fieldItem(QJsonObject{{"name", name}, {"type", type}});
    };
    records_testing::RecordTypeSpec clients;
    clients.name = QStringLiteral("Clientes");
    clients.items = QJsonArray{field("Nome", "texto"),          field("CPF/CNPJ", "cpfCnpj"),
                               field("Telefone", "telefone"),   field("E-mail", "email"),
                               QJsonObject{{"type", "address_block"}},
                               field("Rua / Avenida", "texto"), field("Número", "texto"),
                               field("Bairro", "texto"),        field("Complemento", "texto"),
                               field("Cidade", "texto"),        field("Estado", "texto"),
                               field("CEP", "telefone"),        field("Observações", "texto")};
    m_clientsType = records_testing::createRecordType(gateway, m_workspace, clients);
  }

  // --- the ledger's columns ------------------------------------------------------------------

  void ledgerShowsEveryColumn_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("how");  // how the ledger came to its size
    for (const QSize& size : {QSize(1366, 768), QSize(1000, 640)})
      for (const QString& how : {QStringLiteral("opened"), QStringLiteral("resized"), QStringLiteral("shown again")})
        QTest::newRow(qPrintable(sizeName(size) + QLatin1Char(' ') + how)) << size << how;
  }
  void ledgerShowsEveryColumn() {
    QFETCH(QSize, size);
    QFETCH(QString, how);
    const QSize other = size.width() > 1200 ? QSize(1000, 640) : QSize(1366, 768);
    LedgerWindow w(m_owner, m_busyLedger, how == QLatin1String("opened") ? size : other);
    QVERIFY(w.loaded());
    QCOMPARE(w.screen->state()->filtered().count(), 3000);
    if (how == QLatin1String("resized")) {
      w.root->resize(size);
    } else if (how == QLatin1String("shown again")) {
      // Another view over it meanwhile, the window resized under it.
      w.screen->hide();
      w.root->resize(size);
      shelltest::flushLayouts();
      w.screen->show();
    }
    QTRY_COMPARE(w.root->size(), size);
    QTRY_COMPARE(columnFaults(w.screen->tableView()), QStringList());
    const QStringList cut = cellTextFaults(w.screen->tableView());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    if (how == QLatin1String("opened")) QVERIFY(shot(w.root.get(), QStringLiteral("ledger_3000_rows_") + sizeName(size)));
  }

  // The round buttons that float over the ledger once it scrolls leave the rows' buttons clear.
  void ledgerButtonsStayClear_data() {
    QTest::addColumn<QSize>("size");
    for (const QSize& size : {QSize(1366, 768), QSize(1000, 640)}) QTest::newRow(qPrintable(sizeName(size))) << size;
  }
  void ledgerButtonsStayClear() {
    QFETCH(QSize, size);
    LedgerWindow w(m_owner, m_busyLedger, size);
    QVERIFY(w.loaded());
    QTableView* table = w.screen->tableView();
    for (const double at : {0.5, 1.0}) {
      table->verticalScrollBar()->setValue(int(table->verticalScrollBar()->maximum() * at));
      QTRY_VERIFY(w.screen->findChild<QWidget*>(QStringLiteral("btnScrollTop"))->isVisible());
      shelltest::flushLayouts();
      QStringList covered;
      QWidget* viewport = table->viewport();
      for (int row = table->rowAt(0); row >= 0 && row < w.screen->model()->rowCount(); ++row) {
        const QRect cell = table->visualRect(w.screen->model()->index(row, LedgerModel::Actions));
        if (cell.top() >= viewport->height()) break;
        if (cell.top() < 0 || cell.bottom() >= viewport->height()) continue;  // partly scrolled out
        for (int which = 0; which < 3; ++which)
          if (const QString by = hiddenBy(viewport, LedgerDelegate::actionRect(cell, which)); !by.isEmpty())
            covered << QStringLiteral("row %1, button %2: under %3").arg(row).arg(which).arg(by);
      }
      QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1Char('\n'))));
    }
    QVERIFY(shot(w.root.get(), QStringLiteral("ledger_scrolled_") + sizeName(size)));
  }

  // --- a form under its floating save bar ----------------------------------------------------

  void focusedFieldAndButtonsStayClearOfTheBar_data() {
    QTest::addColumn<QSize>("size");
    for (const QSize& size : {QSize(1366, 768), QSize(1000, 640)}) QTest::newRow(qPrintable(sizeName(size))) << size;
  }
  void focusedFieldAndButtonsStayClearOfTheBar() {
    QFETCH(QSize, size);
    auto screen = openNewRecord(size);
    auto* scroll = screen->findChild<QScrollArea*>();
    auto* content = screen->findChild<QWidget*>(QStringLiteral("recordFormContent"));
    QVERIFY(scroll && content);
    // The keyboard walks the form from its first field, as a person fills it in.
    QList<QLineEdit*> inputs;
    for (QLineEdit* e : content->findChildren<QLineEdit*>())
      if (e->isVisible() && e->focusPolicy() & Qt::TabFocus) inputs << e;
    QVERIFY(inputs.size() >= 12);
    inputs.first()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), inputs.first());
    int visited = 0;
    while (content->isAncestorOf(QApplication::focusWidget()) && visited < 40) {
      QWidget* focus = QApplication::focusWidget();
      QWidget* box = focus;
      if (auto* field = qobject_cast<widgets::InputField*>(focus->parentWidget())) box = field;
      QTRY_VERIFY2(hiddenBy(box, box->rect()).isEmpty(),
                   qPrintable(QStringLiteral("%1, typed in: under %2").arg(nameOf(focus), hiddenBy(box, box->rect()))));
      QTest::keyClick(focus, 'a');
      QTest::keyClick(focus, Qt::Key_Tab);
      ++visited;
    }
    QVERIFY(visited >= 12);
    QVERIFY(shot(screen.get(), QStringLiteral("record_editor_typing_") + sizeName(size)));
    // At the end of the form, every button of the editor shows whole.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shelltest::flushLayouts();
    QStringList covered;
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>()) {
      // Buttons scrolled partly or wholly out of their views are not what the end shows.
      if (!b->isVisible() || b->visibleRegion().boundingRect() != b->rect()) continue;
      if (const QString by = hiddenBy(b, b->rect()); !by.isEmpty()) covered << nameOf(b) + QStringLiteral(": under ") + by;
    }
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1Char('\n'))));
    QVERIFY(shot(screen.get(), QStringLiteral("record_editor_end_") + sizeName(size)));
  }

  // With unsaved edits, the notice saying so floats over the form's bottom right, above the bar
  // when there is one: the last field, focused, and the form's own buttons at its end show clear
  // of both.
  void lastFieldClearOfTheNotice_data() {
    QTest::addColumn<bool>("quick");
    QTest::newRow("the editor's page") << false;
    QTest::newRow("the quick create dialog's form") << true;
  }
  void lastFieldClearOfTheNotice() {
    QFETCH(bool, quick);
    auto screen = openNewRecord(QSize(1000, 640), quick);
    auto* content = screen->findChild<QWidget*>(QStringLiteral("recordFormContent"));
    QVERIFY(content);
    QList<QLineEdit*> inputs;
    for (QLineEdit* e : content->findChildren<QLineEdit*>())
      if (e->isVisible() && e->focusPolicy() & Qt::TabFocus) inputs << e;
    QVERIFY(inputs.size() >= 12);
    // An edit: the notice comes.
    inputs.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(inputs.first(), QStringLiteral("Ana"));
    QWidget* notice = screen->unsavedNotice();
    QTRY_VERIFY(notice->isVisible() && shelltest::animationsStopped(screen.get()));
    QWidget* bar = screen->findChild<QWidget*>(QStringLiteral("floatingActionBar"));
    QCOMPARE(bar && bar->isVisible(), !quick);
    auto windowRect = [&](const QWidget* w) { return QRect(w->mapTo(screen.get(), QPoint(0, 0)), w->size()); };
    // What floats: the notice, and the bar's pill (its shadow's room is no cover).
    auto covered = [&](const QWidget* w) {
      QStringList by;
      const QRect r = windowRect(w);
      if (r.intersects(windowRect(notice))) by << QStringLiteral("the notice");
      if (bar && bar->isVisible() && r.intersects(windowRect(bar).adjusted(12, 12, -12, -12))) by << QStringLiteral("the bar");
      return by.join(QStringLiteral(", "));
    };
    QLineEdit* last = inputs.last();
    auto* lastBox = qobject_cast<widgets::InputField*>(last->parentWidget());
    QWidget* lastField = lastBox ? static_cast<QWidget*>(lastBox) : last;
    last->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), last);
    // Whole in its view, and under nothing that floats.
    QTRY_VERIFY2(covered(lastField).isEmpty() && lastField->visibleRegion().boundingRect() == lastField->rect(),
                 qPrintable(QStringLiteral("%1 under \"%2\", shows %3 of %4")
                                .arg(nameOf(lastField), covered(lastField))
                                .arg(lastField->visibleRegion().boundingRect().height())
                                .arg(lastField->height())));
    QVERIFY(shot(screen.get(), QStringLiteral("record_editor_notice_%1").arg(quick ? "quick" : "page")));
    // At the end of the form: the last field and the buttons after it.
    auto* scroll = screen->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shelltest::flushLayouts();
    QStringList faults;
    QList<QWidget*> ends{lastField};
    for (QAbstractButton* b : content->findChildren<QAbstractButton*>())
      if (b->isVisible() && (b->objectName() == QLatin1String("saveButton") || b->objectName() == QLatin1String("cancelButton")))
        ends << b;
    QCOMPARE(ends.size(), quick ? 3 : 1);
    for (QWidget* w : ends)
      if (const QString by = covered(w); !by.isEmpty()) faults << nameOf(w) + QStringLiteral(" under ") + by;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // --- dialogs -------------------------------------------------------------------------------

  // A dialog opens inside the window it belongs to, where no window manager places it: made
  // without an owner, by a page not yet in the window, or larger than the window.
  void dialogsOpenInsideTheWindow_data() {
    QTest::addColumn<QString>("owner");  // "none", "page out of the window", "window"
    QTest::addColumn<QSize>("size");
    QTest::newRow("without an owner") << QStringLiteral("none") << QSize(420, 300);
    QTest::newRow("owned by a page not yet in the window") << QStringLiteral("page") << QSize(420, 300);
    QTest::newRow("larger than the window") << QStringLiteral("window") << QSize(1200, 700);
  }
  void dialogsOpenInsideTheWindow() {
    QFETCH(QString, owner);
    QFETCH(QSize, size);
    // The main window at its smallest, away from the screen's middle where a lone window opens.
    QWidget main;
    main.setGeometry(QRect(QPoint(700, 500), QSize(1000, 640)));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget page;  // built, not yet placed in the window
    QWidget* parent = owner == QLatin1String("none") ? nullptr : owner == QLatin1String("page") ? &page : &main;
    auto* dialog = new QDialog(parent);
    dialog->resize(size);
    QPointer<QDialog> guard(dialog);
    QCoro::Task<int> shown = widgets::showDialog(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr, &main);
    const QRect r = dialog->frameGeometry();
    QVERIFY2(main.frameGeometry().contains(r),
             qPrintable(QStringLiteral("dialog at %1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    dialog->reject();
    QTRY_VERIFY(!guard);
  }

  // A dialog the app opens as a window of its own stays inside the main window at its smallest
  // size: placed near the window's edge, growing once open, or with the window moved from under
  // it; the app's account picker as the plain dialog.
  void dialogsStayInsideTheWindow_data() {
    QTest::addColumn<QString>("dialog");  // "plain", "account picker"
    QTest::addColumn<QString>("how");     // "near the edge", "grows", "window moves"
    for (const QString& dialog : {QStringLiteral("plain"), QStringLiteral("account picker")})
      for (const QString& how : {QStringLiteral("near the edge"), QStringLiteral("grows"), QStringLiteral("window moves")})
        QTest::newRow(qPrintable(dialog + QStringLiteral(", ") + how)) << dialog << how;
  }
  void dialogsStayInsideTheWindow() {
    QFETCH(QString, dialog);
    QFETCH(QString, how);
    QWidget main;
    main.setGeometry(QRect(QPoint(700, 500), QSize(1000, 640)));
    theme::AppTheme::applyTo(&main, theme::AppTheme::light(), true);
    // The control that opens it, in the window's bottom right corner.
    auto* corner = new QWidget(&main);
    corner->setGeometry(main.width() - 60, main.height() - 40, 50, 30);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QPointer<QDialog> opened;
    if (dialog == QLatin1String("plain")) {
      auto* d = new QDialog(corner);
      d->setAttribute(Qt::WA_DeleteOnClose);
      d->resize(420, 300);
      // Placed by its opener beside the control, as a pop-up would be: past the window's edge.
      if (how == QLatin1String("near the edge")) d->move(corner->mapToGlobal(QPoint(0, corner->height())));
      widgets::openInsideWindow(d);
      opened = d;
    } else {
      AccountRow account;
      account.id = 1;
      account.name = QStringLiteral("Caixa");
      opened = widgets::openAccountPicker({account}, corner, nullptr, QStringLiteral("ws"), &main, [](const AccountRow&) {},
                                          QStringLiteral("Selecionar Conta"));
      if (how == QLatin1String("near the edge")) opened->move(corner->mapToGlobal(QPoint(0, corner->height())));
    }
    QTRY_VERIFY(opened && opened->isVisible());
    if (how == QLatin1String("grows")) {
      opened->setMinimumSize(0, 0);
      opened->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      opened->resize(opened->width() + 300, opened->height() + 250);
    } else if (how == QLatin1String("window moves")) {
      main.move(main.pos() + QPoint(400, 300));
    }
    auto inside = [&] { return opened && main.frameGeometry().contains(opened->frameGeometry()); };
    QTRY_VERIFY2(inside(), qPrintable(QStringLiteral("dialog at %1,%2 %3×%4 in the window at %5,%6 %7×%8")
                                          .arg(opened->frameGeometry().x()).arg(opened->frameGeometry().y())
                                          .arg(opened->frameGeometry().width()).arg(opened->frameGeometry().height())
                                          .arg(main.frameGeometry().x()).arg(main.frameGeometry().y())
                                          .arg(main.frameGeometry().width()).arg(main.frameGeometry().height())));
    opened->reject();
    QTRY_VERIFY(!opened || !opened->isVisible());
    delete opened.data();
  }

  // --- figures -------------------------------------------------------------------------------

  // The item rows at the widths the form gives them: stacked below the widest wide layout,
  // side by side above it.
  void itemFiguresFitOrSayTheirWhole_data() {
    QTest::addColumn<int>("width");  // 0: the narrowest the field allows
    QTest::newRow("narrowest") << 0;
    QTest::newRow("stacked") << 560;
    QTest::newRow("side by side, 1000 x 640 with the summary open") << 720;
    QTest::newRow("side by side, 1366 x 768 with the summary open") << 860;
  }
  void itemFiguresFitOrSayTheirWhole() {
    QFETCH(int, width);
    CustomField f;
    f.id = 1;
    f.name = QStringLiteral("Produtos");
    f.type = FieldType::relacionamento;
    QWidget page;
    theme::AppTheme::applyTo(&page, theme::AppTheme::light());
    auto* column = new QVBoxLayout(&page);
    auto* field = new relations::StockableRelationshipFieldWidget(
        f,
        {RelatedItemWithValue{1, 1.0, money::Money::fromCents(kWidestCents)},
         RelatedItemWithValue{2, 12.0, money::Money::fromCents(kWidestCents / 10)}},
        [](QList<RelatedItemWithValue>) {}, &page);
    column->addWidget(field);
    column->addStretch();
    page.resize(width ? width : field->minimumWidth() + 24, 480);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY(!field->state()->isReading());
    shelltest::flushLayouts();
    QCOMPARE(figureFaults(&page), QStringList());
  }

  // The role drop-down a member's row paints shows the widest role whole in its text room.
  void memberRoleShowsWhole_data() {
    QTest::addColumn<QString>("role");
    QTest::newRow("Administrador") << QStringLiteral("admin");
    QTest::newRow("Funcionário") << QStringLiteral("employee");
  }
  void memberRoleShowsWhole() {
    QFETCH(QString, role);
    QWidget page;
    theme::AppTheme::applyTo(&page, theme::AppTheme::light());
    auto* column = new QVBoxLayout(&page);
    auto* list = new MemberList(&page);
    column->addWidget(list);
    TeamMember me{QStringLiteral("owner"), true, QStringLiteral("u-1"), QStringLiteral("Renata Alves"), {}, {}};
    TeamMember other{role, true, QStringLiteral("u-2"), QStringLiteral("Bruno Castro"), {}, {}};
    list->setMembers({me, other}, QStringLiteral("u-1"), true, theme::AppTheme::light().scheme);
    page.resize(760, 320);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    shelltest::flushLayouts();
    QVERIFY(list->choosesRole(1));
    const QRect box = list->actionRect(1, QStringLiteral("roleDropdown"));
    QVERIFY(!box.isEmpty());
    // The row's role font: the list's, 13 px bold.
    QFont font = list->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    const QString text = list->roleText(1);
    const int room = widgets::ChoiceDropdown::textRect(box).width();
    QVERIFY2(QFontMetrics(font).horizontalAdvance(text) <= room,
             qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(QFontMetrics(font).horizontalAdvance(text)).arg(room)));
  }

  // Every amount the money screens show (the ledger's cards, banner and rows, the accounts'
  // cards and statement, the annual summary, the report's preview) at 1000 × 640, beside the
  // menu's rail and beside the open menu, with amounts from hundreds of reais to the widest:
  // whole, or cut with the whole value in its tool tip and said to a screen reader.
  void moneyScreensFitOrSayTheirWhole_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<int>("width");  // the content's: the window's less the menu
    for (const auto& [name, cents] : {std::pair{"hundreds", qint64(15075)}, std::pair{"millions", qint64(400336206)},
                                      std::pair{"widest", kWidestCents}})
      for (const auto& [beside, width] : {std::pair{"rail", 1000 - 72}, std::pair{"open menu", 1000 - 248}})
        QTest::newRow(qPrintable(QStringLiteral("%1, beside the %2").arg(QLatin1String(name), QLatin1String(beside))))
            << cents << width;
  }
  void moneyScreensFitOrSayTheirWhole() {
    QFETCH(qint64, cents);
    QFETCH(int, width);
    if (!m_figureSpaces.contains(cents)) m_figureSpaces.insert(cents, await(seedFigures(cents)));
    const auto& [ws, account] = m_figureSpaces.value(cents);
    const QString prefs = QDir::temp().filePath(QStringLiteral("layout_audit_%1.ini").arg(cents));
    QStringList faults;
    // Each screen in the content area, read once its figures have come.
    auto check = [&](const QString& name, auto make, auto loading) {
      settingstest::Window window(m_owner, prefs, false, QSize(width, 640));
      auto* screen = make(window.services);
      window.navigator->push(screen);
      window.show();
      QPointer<QWidget> guard(screen);
      testing::waitOrFail(
          [&] {
            return guard && !loading(screen) && testing::networkIdle(m_owner.client->network()) &&
                   shelltest::animationsStopped(window.root.get());
          },
          kWaitMs);
      shelltest::flushLayouts();
      QStringList found = figureFaults(window.root.get());
      for (QWidget* w : window.root->findChildren<QWidget*>())
        if (w->isVisible() && !w->visibleRegion().isEmpty() && !qobject_cast<QLabel*>(w)) found << paintedFigureFaults(w);
      for (const QString& f : found) faults << name + QStringLiteral(": ") + f;
      (void)shot(window.root.get(), QStringLiteral("figures_%1_%2_%3").arg(name).arg(cents).arg(width));
    };
    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 10);
    check(
        QStringLiteral("ledger"),
        [&](AppServices* services) {
          TransactionsScreen::Args args;
          args.workspaceId = ws;
          return new TransactionsScreen(services, args, nullptr, month);
        },
        [](TransactionsScreen* s) { return !s->state()->loads().loadedOnce() || s->state()->loads().loading(); });
    check(
        QStringLiteral("accounts"), [&](AppServices* services) { return new AccountsScreen(services, ws); },
        [](AccountsScreen* s) { return s->state()->loading(); });
    check(
        QStringLiteral("statement"),
        [&](AppServices* services) { return new AccountDetailsScreen(services, account, ws); },
        [](AccountDetailsScreen* s) { return s->state()->loading(); });
    check(
        QStringLiteral("annual summary"), [&](AppServices* services) { return new AnnualSummaryScreen(services, ws); },
        [](AnnualSummaryScreen* s) { return s->state()->loading(); });
    check(
        QStringLiteral("report"),
        [&](AppServices* services) {
          return new FinancialReportScreen(ws, QStringLiteral("Atacado Boa Vista"), std::nullopt, services);
        },
        [](FinancialReportScreen* s) { return s->state()->loading(); });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
  }

  // The financial report's summary cards keep each figure on one line: five cards, or six with
  // a previous balance, at figures from seven digits of reais to the widest.
  void reportCardsKeepTheirFiguresWhole_data() {
    QTest::addColumn<qint64>("cents");     // each row's amount
    QTest::addColumn<qint64>("previous");  // the balance before the period (0: the short form)
    QTest::newRow("millions, five cards") << qint64(400336206) << qint64(0);
    QTest::newRow("millions, six cards") << qint64(400336206) << qint64(123456789);
    QTest::newRow("widest, five cards") << kWidestCents << qint64(0);
    QTest::newRow("widest, six cards") << kWidestCents << kWidestCents;
  }
  void reportCardsKeepTheirFiguresWhole() {
    QFETCH(qint64, cents);
    QFETCH(qint64, previous);
    QList<TransactionRow> rows;
    qint64 id = 1;
    for (const auto& [type, amount, paid] : {std::tuple{TransactionType::entrada, cents, true},
                                             std::tuple{TransactionType::saida, cents - 1, true},
                                             std::tuple{TransactionType::entrada, cents - 2, false},
                                             std::tuple{TransactionType::saida, cents - 3, false}}) {
      TransactionRow t;
      t.id = id++;
      t.type = type;
      t.amountCents = amount;
      t.dueDate = t.releaseDate = QDate(2026, 3, 10);
      t.isPaid = paid;
      if (paid) t.paymentDate = t.dueDate;
      t.description = QStringLiteral("Contrato anual");
      rows << t;
    }
    report::ReportConfig config;
    config.companyName = QStringLiteral("Atacado Boa Vista");
    config.periodStart = QDate(2026, 3, 1);
    config.periodEnd = QDate(2026, 3, 31);
    config.includePreviousBalance = previous != 0;
    config.previousBalanceBase = previous;
    const QString dir = QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/layout_audit");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/report_cards_%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(FinancialReportPdfService::writePdf(rows, config, std::nullopt, QDate(2026, 4, 1)));
    file.close();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-l"), QStringLiteral("1"), path,
                                            QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    QCOMPARE(text.exitCode(), 0);
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    // The summary: from its banner to the status line under the cards.
    const qsizetype from = all.indexOf(QStringLiteral("SUMÁRIO EXECUTIVO"));
    const qsizetype to = all.indexOf(QStringLiteral("Status:"), from);
    QVERIFY2(from >= 0 && to > from, qPrintable(all));
    const QString page = all.mid(from, to - from);
    QVERIFY(page.contains(QStringLiteral("Receitas")));
    QCOMPARE(page.contains(QStringLiteral("Saldo Final")), previous != 0);
    // Every amount on the page reads whole: reais, a comma and two cents.
    static const QRegularExpression amount(QStringLiteral("R\\$[\\s\\x{00A0}]*[\\d.,]*"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression whole(QStringLiteral("^R\\$[\\s\\x{00A0}]*-?\\d{1,3}(\\.\\d{3})*,\\d\\d$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QStringList broken;
    for (auto it = amount.globalMatch(page); it.hasNext();)
      if (const QString found = it.next().captured(); !whole.match(found).hasMatch()) broken << found;
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral(" | ")) + QStringLiteral("\n") + page));
    // The incomes' card adds both up (eleven digits of reais at the widest), on one line too.
    QVERIFY2(page.contains(money::formatAmount(2 * cents - 2)), qPrintable(page));
    QVERIFY2(page.contains(money::formatAmount(cents - 2)), qPrintable(page));
  }
};

QTEST_MAIN(LayoutAuditTest)
#include "layout_audit_ui_test.moc"
