// The app's accessibility additions: a scroll area asked for a child it had before its scroll
// bar hid, pressable widgets by keyboard and by the accessible press, the ring a keyboard user
// sees on them, decorative glyphs, pop-up menus on a display that does not blend, and a join
// code set by assistive technology.
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include <optional>

#include "accessibility_walk.h"
#include "screens/finance_launch/date_picker.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/popup_menu.h"
#include "widgets/window_compositing.h"

using namespace brivanta;

namespace {

// A widget of the pressable kind the screens have: a row or card drawn by hand.
class Card : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::AppTheme::current(this).scheme.surface);
  }
};

// `top` drawn over the opaque `below`.
QColor over(const QColor& top, const QColor& below) {
  const qreal a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                          top.blueF() * a + below.blueF() * (1 - a));
}

// Within a few levels: the corner pixel of an antialiased outline is a shade off its edges.
bool near(const QColor& a, const QColor& b) {
  constexpr int kSlack = 12;
  return qAbs(a.red() - b.red()) <= kSlack && qAbs(a.green() - b.green()) <= kSlack &&
         qAbs(a.blue() - b.blue()) <= kSlack && qAbs(a.alpha() - b.alpha()) <= kSlack;
}

// The colour at the middle of `widget`'s left edge, as drawn.
QColor leftEdge(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  return image.pixelColor(0, image.height() / 2);
}

// A button of a class the meta-object system does not know (no Q_OBJECT), as the app's own
// segment buttons are: asked for as its toolkit base.
class BareButton : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

 protected:
  void paintEvent(QPaintEvent*) override {}
};

class OwnArea : public QScrollArea {
  Q_OBJECT
 public:
  using QScrollArea::QScrollArea;
};

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    widgets::installAccessibility();
    QAccessible::setActive(true);
  }

  // A reader counts the area's children while its vertical scroll bar shows; the content
  // shrinks, the bar hides, and the reader asks for the last child it counted.
  void scrollAreaChildAskedAfterItsScrollBarHid_data() {
    QTest::addColumn<bool>("subclass");
    QTest::newRow("QScrollArea") << false;
    QTest::newRow("a scroll area of the app's own class") << true;
  }
  void scrollAreaChildAskedAfterItsScrollBarHid() {
    QFETCH(bool, subclass);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QScrollArea* area = subclass ? new OwnArea(&window) : new QScrollArea(&window);
    layout->addWidget(area);
    auto* content = new QWidget;
    content->setMinimumSize(100, 2000);
    area->setWidget(content);
    area->setWidgetResizable(true);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(area);
    QVERIFY(iface);
    QCOMPARE(iface->childCount(), 2);
    QAccessibleInterface* bar = iface->child(1);
    QVERIFY(bar);
    QCOMPARE(iface->indexOfChild(bar), 1);

    content->setMinimumSize(100, 10);
    QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
    QCOMPARE(iface->childCount(), 1);
    QCOMPARE(iface->child(1), nullptr);
    QCOMPARE(iface->child(-1), nullptr);
    QCOMPARE(iface->child(7), nullptr);
    QCOMPARE(iface->indexOfChild(bar), -1);
    QVERIFY(iface->child(0));
    QCOMPARE(iface->child(0)->object(), area->viewport());
    QCOMPARE(iface->indexOfChild(iface->child(0)), 0);
    const QPoint inside = area->viewport()->mapToGlobal(QPoint(5, 5));
    QVERIFY(iface->childAt(inside.x(), inside.y()));
  }

  // Enter, Return, Space and the accessible press each press once; a disabled widget and a
  // key with a modifier do not; the reader sees a named button with the press action.
  void pressableByKeyboardAndAction() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new Card(&window);
    card->setMinimumSize(100, 40);
    card->setAccessibleName(QStringLiteral("Clientes"));
    int presses = 0;
    widgets::makePressable(card, [&presses] { ++presses; });
    layout->addWidget(card);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(card->focusPolicy() & Qt::TabFocus);
    card->setFocus();
    QTRY_VERIFY(card->hasFocus());

    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(card, Qt::Key_Space);
    QCOMPARE(presses, 3);
    QTest::keyClick(card, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(presses, 3);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Clientes"));
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(presses, 4);
    QVERIFY(a11y_walk::problems(&window).isEmpty());

    card->setEnabled(false);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QCOMPARE(presses, 4);
  }

  // Each accessible action of a button clicks it, whatever its class: the handlers of clicked()
  // run at once (a tab switch, chips of which one is ticked), and a set of which one is on is
  // read as radio buttons.
  void buttonActionsClickAsTheMouseDoes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QAccessible::Role>("role");
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();
    for (const QString& action : {toggle, press}) {
      QTest::addRow("segment without meta-object, %s", qPrintable(action))
          << "bare" << action << QAccessible::RadioButton;
      QTest::addRow("push button in exclusive group, %s", qPrintable(action))
          << "grouped" << action << QAccessible::RadioButton;
      QTest::addRow("chip kept exclusive by its handler, %s", qPrintable(action))
          << "chip" << action << QAccessible::CheckBox;
      QTest::addRow("check box, %s", qPrintable(action)) << "checkbox" << action << QAccessible::CheckBox;
    }
    QTest::addRow("plain push button, press") << "plain" << press << QAccessible::Button;
    QTest::addRow("tool button, press") << "tool" << press << QAccessible::Button;
  }
  void buttonActionsClickAsTheMouseDoes() {
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QAccessible::Role, role);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto make = [&](const QString& text) -> QAbstractButton* {
      QAbstractButton* b = nullptr;
      if (kind == QLatin1String("bare")) b = new BareButton(&window);
      else if (kind == QLatin1String("checkbox")) b = new QCheckBox(&window);
      else if (kind == QLatin1String("tool")) b = new QToolButton(&window);
      else b = new QPushButton(&window);
      b->setText(text);
      b->setMinimumSize(80, 30);
      b->setCheckable(kind != QLatin1String("plain") && kind != QLatin1String("tool"));
      layout->addWidget(b);
      return b;
    };
    QAbstractButton* first = make(QStringLiteral("Resumo Anual"));
    QAbstractButton* second = make(QStringLiteral("Resumo Mensal"));
    if (kind == QLatin1String("bare") || kind == QLatin1String("grouped")) {
      auto* group = new QButtonGroup(&window);
      group->setExclusive(true);
      group->addButton(first);
      group->addButton(second);
    }
    if (first->isCheckable()) first->setChecked(true);
    QStringList clicked;
    for (QAbstractButton* b : {first, second})
      QObject::connect(b, &QAbstractButton::clicked, &window, [&, b] {
        clicked << b->text();
        // Chips that allow one kind untick the others themselves.
        if (kind == QLatin1String("chip"))
          for (QAbstractButton* other : {first, second}) other->setChecked(other == b);
      });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(second);
    QVERIFY(iface);
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Resumo Mensal"));
    QVERIFY(iface->actionInterface());
    QVERIFY2(iface->actionInterface()->actionNames().contains(action),
             qPrintable(iface->actionInterface()->actionNames().join(',')));
    iface->actionInterface()->doAction(action);
    QCOMPARE(clicked, QStringList{QStringLiteral("Resumo Mensal")});
    if (second->isCheckable()) {
      QVERIFY(second->isChecked());
      QVERIFY(iface->state().checked);
      const bool oneOn = kind != QLatin1String("checkbox");
      QCOMPARE(first->isChecked(), !oneOn);
    }
  }

  // A day chosen in a calendar's grid through assistive technology is the date its dialog
  // gives on "OK", in the month shown or in the days of the months beside it; the month arrows
  // are named.
  void calendarDayChosenByReaderIsTheDate_data() {
    QTest::addColumn<QDate>("wanted");
    QTest::newRow("in the month shown") << QDate(2026, 3, 20);
    QTest::newRow("end of the month before") << QDate(2026, 2, 28);
    QTest::newRow("start of the month after") << QDate(2026, 4, 2);
  }
  void calendarDayChosenByReaderIsTheDate() {
    QFETCH(QDate, wanted);
    QWidget host;
    host.resize(700, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    std::optional<std::optional<QDate>> picked;
    auto run = [&]() -> QCoro::Task<> {
      const QDate initial(2026, 3, 10);
      picked = co_await finance_launch::pickDate(&host, initial);
    };
    QCoro::Task<> task = run();
    QCalendarWidget* calendar = nullptr;
    QTRY_VERIFY((calendar = host.findChild<QCalendarWidget*>()) && calendar->isVisible());
    for (const auto& [objectName, name] :
         {std::pair{"qt_calendar_prevmonth", "Mês anterior"}, std::pair{"qt_calendar_nextmonth", "Próximo mês"}}) {
      auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(objectName));
      QVERIFY(arrow);
      QCOMPARE(QAccessible::queryAccessibleInterface(arrow)->text(QAccessible::Name), QString::fromUtf8(name));
    }
    auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(grid);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    // The cell showing the wanted day: the first of that number in the grid's first rows for a
    // day of the month before, the last for a day of the month after.
    QAccessibleInterface* cell = nullptr;
    const QString day = QString::number(wanted.day());
    const bool before = wanted.month()<3, after = wanted.month()> 3;
    for (int r = 0; r < table->tableInterface()->rowCount(); ++r)
      for (int c = 0; c < table->tableInterface()->columnCount(); ++c) {
        QAccessibleInterface* candidate = table->tableInterface()->cellAt(r, c);
        if (!candidate || candidate->text(QAccessible::Name) != day) continue;
        if ((before && r > 2) || (!before && !after && r < 1)) continue;
        if (after && r < 4) continue;
        if (!cell || after) cell = candidate;
      }
    QVERIFY(cell);
    QVERIFY(cell->actionInterface());
    const QStringList actions = cell->actionInterface()->actionNames();
    QVERIFY2(!actions.isEmpty(), "the day cell offers no action");
    cell->actionInterface()->doAction(actions.first());
    QCOMPARE(calendar->selectedDate(), wanted);
    auto* ok = host.findChild<widgets::AppButton*>();
    for (auto* b : host.findChildren<widgets::AppButton*>())
      if (b->text() == QLatin1String("OK")) ok = b;
    QVERIFY(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(picked.has_value());
    QCOMPARE(*picked, std::optional<QDate>(wanted));
  }

  // A choice of a drop-down selected through assistive technology (a row of its list selected
  // while the list is closed) is the user's pick: current, and reported as one.
  void comboChoiceSelectedByReader_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");
    QTest::newRow("another choice") << 2 << 2;
    QTest::newRow("a disabled choice") << 1 << 0;
  }
  void comboChoiceSelectedByReader() {
    QFETCH(int, row);
    QFETCH(int, expected);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox(&window);
    combo->setAccessibleName(QStringLiteral("Categoria"));
    combo->addItems({QStringLiteral("Sem categoria"), QStringLiteral("Aluguel"), QStringLiteral("Material")});
    qobject_cast<QStandardItemModel*>(combo->model())->item(1)->setEnabled(false);
    layout->addWidget(combo);
    QSignalSpy activated(combo, &QComboBox::activated);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
    QVERIFY(iface && iface->childCount() > 0);
    QAccessibleInterface* list = iface->child(0);
    QVERIFY(list && list->tableInterface());
    QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
    QVERIFY(cell && cell->actionInterface());
    cell->actionInterface()->doAction(cell->actionInterface()->actionNames().value(0));
    QCOMPARE(combo->currentIndex(), expected);
    QCOMPARE(activated.size(), expected == 0 ? 0 : 1);
    if (expected != 0) QCOMPARE(activated.first().first().toInt(), expected);
    QCOMPARE(iface->text(QAccessible::Value), combo->itemText(expected));
  }

  // An open pop-up menu is a child of the window it opened over, its rows menu items that the
  // arrows focus and the accessible press runs.
  void popupMenuOnTheTree() {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    const int before = root->childCount();

    auto* menu = new widgets::PopupMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QStringList picked;
    menu->addItem(QStringLiteral("Finalizar"), [&picked] { picked << QStringLiteral("Finalizar"); });
    menu->addSeparator();
    menu->addItem(
        QStringLiteral("Excluir"), [&picked] { picked << QStringLiteral("Excluir"); }, 0, true);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    QTRY_VERIFY(menu->isVisible());

    QCOMPARE(root->childCount(), before + 1);
    QAccessibleInterface* tree = root->child(before);
    QVERIFY(tree);
    QCOMPARE(tree->object(), menu);
    QCOMPARE(root->indexOfChild(tree), before);
    QCOMPARE(tree->parent(), root);
    QCOMPARE(tree->role(), QAccessible::PopupMenu);
    QCOMPARE(tree->childCount(), 3);
    QCOMPARE(tree->child(0)->role(), QAccessible::MenuItem);
    QCOMPARE(tree->child(0)->text(QAccessible::Name), QStringLiteral("Finalizar"));
    QCOMPARE(tree->child(1)->role(), QAccessible::Separator);
    QCOMPARE(tree->child(2)->text(QAccessible::Name), QStringLiteral("Excluir"));
    QCOMPARE(tree->indexOfChild(tree->child(2)), 2);
    QCOMPARE(tree->child(2)->parent(), tree);
    QCOMPARE(tree->child(9), nullptr);

    // Down twice skips the separator; the row reached is the focused one.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->currentIndex(), 0);
    QVERIFY(tree->child(0)->state().focused);
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->currentIndex(), 2);
    QVERIFY(tree->child(2)->state().focused);
    QCOMPARE(tree->focusChild(), tree->child(2));
    QAccessibleActionInterface* press = tree->child(0)->actionInterface();
    QVERIFY(press && press->actionNames() == QStringList{QAccessibleActionInterface::pressAction()});
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(picked, QStringList{QStringLiteral("Finalizar")});
    QTRY_COMPARE(root->childCount(), before);
  }

  // Tab and Shift+Tab bring a ring in the theme's primary colour over the card's edge; a click
  // brings none, and leaving takes it away. A card on a dark panel has its ring in its own
  // colour.
  void focusRingFollowsTheKeyboard() {
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    before->setAccessibleName(QStringLiteral("Pesquisar"));
    auto* card = new Card(&window);
    card->setMinimumSize(160, 60);
    card->setAccessibleName(QStringLiteral("Clientes"));
    widgets::makePressable(card, [] {});
    auto* after = new QLineEdit(&window);
    after->setAccessibleName(QStringLiteral("Nome"));
    layout->addWidget(before);
    layout->addWidget(card);
    layout->addWidget(after);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    const QColor primary = theme::AppTheme::current(card).scheme.primary;
    const QColor surface = theme::AppTheme::current(card).scheme.surface;

    before->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(card->hasFocus());
    QVERIFY(widgets::focusRingShown(card));
    QCOMPARE(leftEdge(card), primary);

    QTest::keyClick(card, Qt::Key_Tab);
    QTRY_VERIFY(after->hasFocus());
    QVERIFY(!widgets::focusRingShown(card));
    QCOMPARE(leftEdge(card), surface);

    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(card->hasFocus());
    QCOMPARE(leftEdge(card), primary);

    // The pointer: focus, no ring.
    after->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QTRY_VERIFY(card->hasFocus());
    QVERIFY(!widgets::focusRingShown(card));
    QCOMPARE(leftEdge(card), surface);

    // Its own colour where the primary would not show.
    widgets::setFocusRing(card, 10, QColor(Qt::white));
    QTest::keyClick(card, Qt::Key_Tab);
    QTRY_VERIFY(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(card->hasFocus());
    QCOMPARE(leftEdge(card), QColor(Qt::white));

    // A widget that draws its own focus gets no second ring.
    widgets::setOwnFocusRing(card);
    QVERIFY(!widgets::focusRingShown(card));
    QCOMPARE(leftEdge(card), surface);
  }

  // Where the display blends, the menu is a rounded panel inside a transparent margin; where it
  // would paint that margin black, a square panel fills the window, every pixel opaque, and its
  // rows still sit inside it and take the same keys.
  void popupMenuWhenTheDisplayDoesNotBlend_data() {
    QTest::addColumn<bool>("blend");
    QTest::newRow("compositing") << true;
    QTest::newRow("no compositing") << false;
  }
  void popupMenuWhenTheDisplayDoesNotBlend() {
    QFETCH(bool, blend);
    widgets::overrideTranslucentWindowsBlend(blend);
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    window.resize(400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* menu = new widgets::PopupMenu(anchor);
    widgets::resetTranslucentWindowsBlend();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QStringList picked;
    menu->addItem(QStringLiteral("Finalizar"), [&picked] { picked << QStringLiteral("Finalizar"); });
    menu->addItem(QStringLiteral("Excluir"), [&picked] { picked << QStringLiteral("Excluir"); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->blendsCorners(), blend);
    QCOMPARE(menu->testAttribute(Qt::WA_TranslucentBackground), blend);

    const QImage shot = menu->grab().toImage();
    const QColor corner = shot.pixelColor(0, 0);
    const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() - 3);
    if (blend) {
      QCOMPARE(corner.alpha(), 0);  // the margin left for the shadow
    } else {
      const QColor panel = theme::AppTheme::current(anchor).components.menuBackground;
      const QColor border = over(theme::AppTheme::current(anchor).scheme.outlineVariant, panel);
      QCOMPARE(corner.alpha(), 255);
      QVERIFY2(near(corner, border), qPrintable(corner.name(QColor::HexArgb) + " against " + border.name()));
      QCOMPARE(middle, panel);
      QCOMPARE(menu->itemGeometry(0).left(), 6);
    }
    for (int i = 0; i < menu->rowCount(); ++i) QVERIFY(menu->rect().contains(menu->itemGeometry(i)));
    // The panel opens where the anchor's lower edge is, with or without the margin.
    const QPoint panel = menu->mapToGlobal(menu->itemGeometry(0).topLeft());
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    QVERIFY2(qAbs(panel.x() - below.x()) <= 6 && panel.y() > below.y() && panel.y() - below.y() <= 16,
             qPrintable(QStringLiteral("%1,%2 against %3,%4").arg(panel.x()).arg(panel.y()).arg(below.x()).arg(below.y())));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(picked, QStringList{QStringLiteral("Excluir")});
    QTRY_VERIFY(!menu->isVisible() || menu->isHidden());
  }

  // On a real X display (run under xvfb-run with QT_QPA_PLATFORM=xcb; skipped off-screen): with
  // no compositing manager the menus take the square panel, and what the display shows at
  // their corners is their border, not black. The screen's pixels are saved for a look.
  void menusOnAnXDisplayWithoutCompositing() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display (xvfb-run, xcb)");
    shelltest::loadFonts();  // the rows' glyphs, as the app draws them
    QVERIFY(!widgets::translucentWindowsBlend());  // Xvfb runs no compositing manager
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    window.setAutoFillBackground(true);
    window.resize(520, 420);
    window.move(40, 40);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(20, 20, 100, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct Entry {
      QString text, subtitle;
      bool separatorAfter = false;
      bool destructive = false;
    };
    const QList<std::pair<QString, QList<Entry>>> menus{
        {QStringLiteral("mais_acoes"),
         {{QStringLiteral("Finalizar"), QStringLiteral("Arquiva este documento"), true},
          {QStringLiteral("Duplicar"), QStringLiteral("Cria uma cópia deste registro"), true},
          {QStringLiteral("Excluir"), QStringLiteral("Remove este registro"), false, true}}},
        {QStringLiteral("financeiro"),
         {{QStringLiteral("Lançar Financeiro"), QStringLiteral("Registrar receita ou despesa")},
          {QStringLiteral("Ver Transações"), QStringLiteral("Histórico de lançamentos do documento")}}},
    };
    for (const auto& [name, entries] : menus) {
      auto* menu = new widgets::PopupMenu(anchor);
      menu->setAttribute(Qt::WA_DeleteOnClose);
      for (const Entry& e : entries) {
        menu->addItem(e.text, e.subtitle, [] {}, 0xE88E, e.destructive);
        if (e.separatorAfter) menu->addSeparator();
      }
      QVERIFY(!menu->blendsCorners());
      menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
      QVERIFY(QTest::qWaitForWindowExposed(menu));
      QVERIFY(QTest::qWaitFor([menu] { return menu->grab().size() == menu->size(); }));
      QScreen* screen = menu->screen();
      QImage shown;
      // The display paints the menu after it maps: wait for its border to reach the screen.
      const QColor border = over(theme::AppTheme::current(anchor).scheme.outlineVariant,
                                 theme::AppTheme::current(anchor).components.menuBackground);
      QTRY_VERIFY((shown = screen->grabWindow(0, menu->x(), menu->y(), menu->width(), menu->height()).toImage(),
                   !shown.isNull() && near(shown.pixelColor(0, 0), border)));
      for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                                  QPoint(shown.width() - 1, shown.height() - 1)})
        QVERIFY2(near(shown.pixelColor(corner), border), qPrintable(shown.pixelColor(corner).name()));
      QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
      const QRect around = menu->geometry().adjusted(-30, -60, 30, 30);
      QVERIFY(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                  .save(QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath("menu_no_compositing_" + name + ".png")));
      menu->close();
      QTRY_VERIFY(!menu->isVisible());
    }
  }

  // A code set in the field without typing (by assistive technology or a program) is the code
  // sent: upper-cased, shown as sent, and it clears the error shown before.
  void joinCodeSetWithoutTyping_data() {
    QTest::addColumn<bool>("throughReader");
    QTest::newRow("accessible text interface") << true;
    QTest::newRow("setText") << false;
  }
  void joinCodeSetWithoutTyping() {
    QFETCH(bool, throughReader);
    QStringList sent;
    widgets::JoinWorkspaceDialog dialog([&sent](QString code) -> QCoro::Task<QString> {
      sent << code;
      co_return QStringLiteral("ws-joined");
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A short code first: the error shows.
    auto first = dialog.submit();
    Q_UNUSED(first);
    QVERIFY(!dialog.state()->error().isEmpty());
    QVERIFY(sent.isEmpty());

    if (throughReader) QVERIFY(a11y_walk::setTextAccessibly(dialog.codeField(), QStringLiteral("abcd1234")));
    else dialog.codeField()->setText(QStringLiteral("abcd1234"));
    QCOMPARE(dialog.state()->text(), QStringLiteral("ABCD1234"));
    QCOMPARE(dialog.codeField()->text(), QStringLiteral("ABCD1234"));
    QVERIFY(dialog.state()->error().isEmpty());
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(dialog.codeField());
    QCOMPARE(field->textInterface()->text(0, field->textInterface()->characterCount()), QStringLiteral("ABCD1234"));

    dialog.enterButton()->click();
    QTRY_COMPARE(sent, QStringList{QStringLiteral("ABCD1234")});
    QTRY_COMPARE(dialog.joinedId(), QStringLiteral("ws-joined"));
  }

  // A glyph label is not read; the audit finds one that is, and a pointing-hand control
  // without a name or action.
  void decorativeGlyphsAndTheAudit() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hidden = new QLabel(QString(QChar(0xE184)), &window);
    widgets::hideFromAccessibility(hidden);
    layout->addWidget(hidden);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QAccessible::queryAccessibleInterface(hidden)->state().invisible);
    QVERIFY(QAccessible::queryAccessibleInterface(hidden)->text(QAccessible::Name).isEmpty());
    QVERIFY2(a11y_walk::problems(&window).isEmpty(), qPrintable(a11y_walk::problems(&window).join('\n')));

    // A glyph alone is taken for decoration; beside words it is read, and the audit says so.
    auto* alone = new QLabel(QString(QChar(0xE2CE)), &window);
    layout->addWidget(alone);
    alone->show();
    QVERIFY(QAccessible::queryAccessibleInterface(alone)->state().invisible);
    auto* read = new QLabel(QString(QChar(0xE2CE)) + QStringLiteral(" Salvar"), &window);
    auto* clickable = new Card(&window);
    clickable->setCursor(Qt::PointingHandCursor);
    layout->addWidget(read);
    layout->addWidget(clickable);
    read->show();
    clickable->show();
    const QStringList found = a11y_walk::problems(&window);
    QVERIFY2(found.filter(QStringLiteral("icon glyph as text")).size() == 1, qPrintable(found.join('\n')));
    QVERIFY2(found.filter(QStringLiteral("no name: role")).filter(QStringLiteral("Card")).size() == 1,
             qPrintable(found.join('\n')));
    QVERIFY2(found.filter(QStringLiteral("no action")).filter(QStringLiteral("Card")).size() == 1,
             qPrintable(found.join('\n')));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
