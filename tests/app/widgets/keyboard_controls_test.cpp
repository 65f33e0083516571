// The shared controls by keyboard and through the accessibility interfaces, as a keyboard user
// and a screen reader meet them: rows of a repeated list named by their row, a dialog's Enter,
// Escape, opening focus and the focus it gives back, multi-line fields that Tab leaves, rows
// reordered by Alt+Up/Down, list rows with a second action and rows that are chosen, and the
// date and time pickers worked by keys alone; dialogs that keep the keyboard (one over another
// too) and give it back, fields that leave Return to the dialog, and toasts heard as alerts.
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "accessibility_walk.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/reorder.h"
#include "widgets/snack_bar.h"
#include "widgets/time_picker.h"

using namespace brivanta;

namespace {

QAccessibleInterface* reader(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
QString nameOf(QObject* o) { return reader(o)->text(QAccessible::Name); }

// A window shown and active, so that the keyboard and the shortcuts reach its widgets.
struct Window {
  QWidget widget;
  QVBoxLayout* column = new QVBoxLayout(&widget);
  bool show() {
    widget.resize(640, 520);
    widget.show();
    widget.activateWindow();
    return QTest::qWaitForWindowActive(&widget);
  }
};

// One row of a list: its name, a quantity and two buttons named alike on every row.
QWidget* itemRow(const QString& item, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  auto* quantity = new QLineEdit(row);
  quantity->setObjectName(QStringLiteral("quantity"));
  quantity->setAccessibleName(QStringLiteral("Quantidade"));
  auto* edit = new widgets::IconButton(0xE3C9, row);
  edit->setObjectName(QStringLiteral("edit"));
  edit->setToolTip(QStringLiteral("Editar item"));
  auto* remove = new widgets::IconButton(0xE872, row);
  remove->setObjectName(QStringLiteral("remove"));
  remove->setToolTip(QStringLiteral("Remover item"));
  h->addWidget(new QLabel(item, row));
  h->addWidget(quantity);
  h->addWidget(edit);
  h->addWidget(remove);
  return row;
}

// A dialog of two fields and a default button, opened over `anchor`.
widgets::AppDialog* twoFieldDialog(const QString& title, QWidget* anchor) {
  auto* dialog = new widgets::AppDialog(title);
  dialog->setObjectName(title);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  for (const QString& field : {QStringLiteral("Nome"), QStringLiteral("Valor")}) {
    auto* edit = new QLineEdit(body);
    edit->setObjectName(field);
    edit->setAccessibleName(field);
    column->addWidget(edit);
  }
  dialog->setBody(body);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("Salvar"), 1, true);
  widgets::ModalHost::open(anchor, dialog);
  return dialog;
}

// Every widget the keyboard meets from the focus on, `presses` times Tab (or Shift+Tab).
QList<QWidget*> walkTabs(int presses, bool back) {
  QList<QWidget*> met;
  for (int i = 0; i < presses; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) break;
    QTest::keyClick(focus, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    met << QApplication::focusWidget();
  }
  return met;
}

QString outside(const QList<QWidget*>& met, const QWidget* dialog) {
  QStringList out;
  for (QWidget* w : met)
    if (!w || !dialog->isAncestorOf(w)) out << (w ? w->objectName() + u'/' + w->accessibleName() : QStringLiteral("nothing"));
  return out.join(QStringLiteral(", "));
}

QAbstractButton* buttonNamed(QWidget* root, const QString& text) {
  for (auto* b : root->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text() == text) return b;
  return nullptr;
}

}  // namespace

class KeyboardControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    widgets::installAccessibility();
    QAccessible::setActive(true);
  }

  // Three rows of one list: before naming, a reader hears three "Remover item"; after, each says
  // its item, and a renamed row follows its new name.
  void repeatedRowsNamedByTheirRow() {
    Window w;
    QList<QWidget*> rows;
    for (const QString& item : {QStringLiteral("Parafuso 6 mm"), QStringLiteral("Parafuso 8 mm"),
                                QStringLiteral("Bucha 6")})
      w.column->addWidget(rows.emplace_back(itemRow(item, &w.widget)));
    QVERIFY(w.show());
    const QStringList before = a11y_walk::repeatedNames(&w.widget);
    QVERIFY2(before.contains(QStringLiteral("3 controls named \"Remover item\"")), qPrintable(before.join("; ")));
    QVERIFY2(before.contains(QStringLiteral("3 controls named \"Quantidade\"")), qPrintable(before.join("; ")));

    const QStringList items{QStringLiteral("Parafuso 6 mm"), QStringLiteral("Parafuso 8 mm"), QStringLiteral("Bucha 6")};
    for (int i = 0; i < rows.size(); ++i) widgets::nameByRow(rows[i], items[i]);
    QCOMPARE(nameOf(rows[0]->findChild<QWidget*>("quantity")), QStringLiteral("Quantidade de Parafuso 6 mm"));
    QCOMPARE(nameOf(rows[0]->findChild<QWidget*>("remove")), QStringLiteral("Remover item Parafuso 6 mm"));
    QCOMPARE(nameOf(rows[2]->findChild<QWidget*>("edit")), QStringLiteral("Editar item Bucha 6"));
    QVERIFY2(a11y_walk::repeatedNames(&w.widget).isEmpty(), qPrintable(a11y_walk::repeatedNames(&w.widget).join("; ")));

    widgets::nameByRow(rows[2], QStringLiteral("Bucha 8"));
    QCOMPARE(nameOf(rows[2]->findChild<QWidget*>("remove")), QStringLiteral("Remover item Bucha 8"));
    QCOMPARE(widgets::nameWithoutRow(rows[2]->findChild<QWidget*>("remove")), QStringLiteral("Remover item"));
  }

  // A dialog opens with the keyboard on its first control; Enter in a field presses its default
  // button (heard as the default), but not from a field that takes Return itself nor from a
  // multi-line one; Escape closes it; the keyboard goes back to the control that opened it.
  void dialogKeysAndFocus_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter in the field") << QStringLiteral("Enter") << 1;
    QTest::newRow("Escape") << QStringLiteral("Escape") << 0;
  }
  void dialogKeysAndFocus() {
    QFETCH(QString, key);
    QFETCH(int, result);
    Window w;
    auto* opener = new widgets::AppButton(QStringLiteral("Novo Campo"), widgets::AppButton::Variant::Filled, &w.widget);
    w.column->addWidget(opener);
    w.column->addWidget(new QLineEdit(&w.widget));
    QVERIFY(w.show());
    opener->setFocus(Qt::TabFocusReason);

    auto* dialog = new widgets::AppDialog(QStringLiteral("Novo Campo"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* name = new QLineEdit(body);
    name->setAccessibleName(QStringLiteral("Nome do campo"));
    auto* option = new QLineEdit(body);
    option->setAccessibleName(QStringLiteral("Nova opção"));
    int optionsAdded = 0;
    connect(option, &QLineEdit::returnPressed, body, [&] { ++optionsAdded; });
    auto* notes = new QPlainTextEdit(body);
    notes->setAccessibleName(QStringLiteral("Descrição"));
    column->addWidget(name);
    column->addWidget(option);
    column->addWidget(notes);
    dialog->setBody(body);
    dialog->addAction(QStringLiteral("Cancelar"), 0);
    widgets::AppButton* add = dialog->addAction(QStringLiteral("Adicionar Campo"), 1, true);
    QSignalSpy finished(dialog, &widgets::AppDialog::finished);
    widgets::ModalHost::open(opener, dialog);

    QCOMPARE(QApplication::focusWidget(), name);
    QCOMPARE(widgets::defaultButton(dialog), add);
    QVERIFY(reader(add)->state().defaultButton);
    // Tab leaves the multi-line field and stays in the dialog.
    QVERIFY2(a11y_walk::tabTraps(dialog).isEmpty(), qPrintable(a11y_walk::tabTraps(dialog).join("; ")));
    notes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(notes, Qt::Key_Return);
    QCOMPARE(notes->toPlainText(), QStringLiteral("\n"));
    option->setFocus(Qt::TabFocusReason);
    QTest::keyClick(option, Qt::Key_Return);
    QCOMPARE(optionsAdded, 1);
    QCOMPARE(finished.size(), 0);

    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, key == QLatin1String("Enter") ? Qt::Key_Enter : Qt::Key_Escape);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), result);
    QTRY_COMPARE(QApplication::focusWidget(), opener);
  }

  // The keyboard stays in the dialog on top, whatever happens under it: Tab and Shift+Tab go
  // round its controls and never reach the page (nor the dialog below it); the control it was
  // on deleted (a list drawn anew), or the page taking the focus without a click, it comes back;
  // closed, the keyboard goes back to what opened it, else to the view that opened it, never to
  // the window's first control (the side menu's).
  void dialogsKeepTheKeyboard_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("Tab round one dialog") << "tab";
    QTest::newRow("Shift+Tab round one dialog") << "backtab";
    QTest::newRow("a dialog over a dialog") << "stacked";
    QTest::newRow("its control deleted") << "deleted";
    QTest::newRow("the page takes the focus") << "stolen";
    QTest::newRow("its opener deleted") << "opener gone";
  }
  void dialogsKeepTheKeyboard() {
    QFETCH(QString, what);
    Window w;
    // The window's first control, as the side menu's "Recolher menu" is, then the view.
    auto* first = new widgets::AppButton(QStringLiteral("Recolher menu"), widgets::AppButton::Variant::Text, &w.widget);
    first->setObjectName(QStringLiteral("collapseMenu"));
    w.column->addWidget(first);
    auto* view = new QWidget(&w.widget);
    auto* viewColumn = new QVBoxLayout(view);
    auto* search = new QLineEdit(view);
    search->setObjectName(QStringLiteral("search"));
    viewColumn->addWidget(search);
    auto* opener = new widgets::AppButton(QStringLiteral("Adicionar Produtos"), widgets::AppButton::Variant::Filled, view);
    viewColumn->addWidget(opener);
    w.column->addWidget(view);
    QVERIFY(w.show());
    opener->setFocus(Qt::TabFocusReason);
    QPointer<QWidget> openerGuard(opener);

    widgets::AppDialog* dialog = twoFieldDialog(QStringLiteral("Registro"), view);
    QTRY_VERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    if (what == "tab" || what == "backtab") {
      const QList<QWidget*> met = walkTabs(9, what == "backtab");
      QVERIFY2(outside(met, dialog).isEmpty(), qPrintable(outside(met, dialog)));
      QCOMPARE(QSet<QWidget*>(met.begin(), met.end()).size(), 4);  // two fields, two buttons
    } else if (what == "stacked") {
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("Valor"));
      field->setFocus(Qt::TabFocusReason);
      widgets::AppDialog* over = twoFieldDialog(QStringLiteral("Data de início"), field);
      QTRY_VERIFY(over->isAncestorOf(QApplication::focusWidget()));
      for (bool back : {false, true}) {
        const QList<QWidget*> met = walkTabs(6, back);
        QVERIFY2(outside(met, over).isEmpty(), qPrintable(outside(met, over)));
      }
      over->done(0);
      QTRY_COMPARE(QApplication::focusWidget(), field);
    } else if (what == "deleted") {
      QWidget* focused = QApplication::focusWidget();
      delete focused;
      QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
    } else if (what == "stolen") {
      first->setFocus(Qt::OtherFocusReason);
      QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
    } else if (what == "opener gone") {
      delete opener;
    }
    dialog->done(0);
    if (what == "opener gone") QTRY_COMPARE(QApplication::focusWidget(), search);
    else QTRY_COMPARE(QApplication::focusWidget(), openerGuard.data());
    QVERIFY(!first->hasFocus());
  }

  // Return in a field of the shared kind presses the dialog's default button (as in a plain line
  // edit), unless the field's own submit is listened to.
  void inputFieldLeavesReturnToTheDialog_data() {
    QTest::addColumn<bool>("ownSubmit");
    QTest::newRow("no listener: the dialog's default") << false;
    QTest::newRow("its own submit") << true;
  }
  void inputFieldLeavesReturnToTheDialog() {
    QFETCH(bool, ownSubmit);
    Window w;
    auto* opener = new widgets::AppButton(QStringLiteral("Número"), widgets::AppButton::Variant::Filled, &w.widget);
    w.column->addWidget(opener);
    QVERIFY(w.show());
    auto* dialog = new widgets::AppDialog(QStringLiteral("Novo Campo — Número"));
    auto* field = new widgets::InputField(QStringLiteral("Nome do campo"));
    int submitted = 0;
    if (ownSubmit) connect(field, &widgets::InputField::submitted, dialog, [&] { ++submitted; });
    dialog->setBody(field);
    dialog->addAction(QStringLiteral("Cancelar"), 0);
    dialog->addAction(QStringLiteral("Adicionar Campo"), 1, true);
    QSignalSpy finished(dialog, &widgets::AppDialog::finished);
    widgets::ModalHost::open(opener, dialog);
    QTRY_COMPARE(QApplication::focusWidget(), field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Área"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    if (ownSubmit) {
      QCOMPARE(submitted, 1);
      QCOMPARE(finished.size(), 0);
      dialog->done(0);
    } else {
      QTRY_COMPARE(finished.size(), 1);
      QCOMPARE(finished.first().first().toInt(), 1);
    }
  }

  // A toast is an alert to assistive technology, read by its text, so a reader speaks a save's
  // failure or a template's result without the user going to it. Where the platform's bridge is
  // on, the alert event itself is caught on its way to the bus (offscreen there is no bridge, and
  // Qt hands no event on).
  void toastAnnouncedAsAlert() {
    Window w;
    QVERIFY(w.show());
    static QStringList heard;
    heard.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      QAccessibleInterface* iface = event->accessibleInterface();
      heard << QStringLiteral("%1 %2 %3")
                   .arg(int(event->type()))
                   .arg(iface ? int(iface->role()) : -1)
                   .arg(iface ? iface->text(QAccessible::Name) : QString());
    });
    const QString text = QStringLiteral("Erro ao salvar: sem conexão com o servidor.");
    widgets::SnackBar* toast = widgets::showThemeErrorSnackBar(&w.widget, text);
    QAccessible::installUpdateHandler(nullptr);
    QVERIFY(toast);
    QAccessibleInterface* read = reader(toast);
    QCOMPARE(read->role(), QAccessible::AlertMessage);
    QCOMPARE(read->text(QAccessible::Name), text);
    if (QAccessible::isActive()) {
      const QString alert =
          QStringLiteral("%1 %2 %3").arg(int(QAccessible::Alert)).arg(int(QAccessible::AlertMessage)).arg(text);
      QVERIFY2(heard.contains(alert), qPrintable(heard.join(QLatin1Char('\n'))));
    }
    toast->dismiss();
  }

  // Rows reordered by keys where the mouse drags their handle: Alt+Down and Alt+Up move the row
  // of the focused control, the owner rebuilds the rows, and the keyboard stays on the moved
  // row's same control, which tells its new place. The row at an end, or a locked row, stays.
  void rowsReorderedByKeys() {
    Window w;
    QStringList order{QStringLiteral("Nome"), QStringLiteral("Telefone"), QStringLiteral("Endereço")};
    QPointer<widgets::ReorderableColumn> column;
    std::function<void()> build = [&] {
      // The owner rebuilds in a new column, as the designer does.
      if (column) column->deleteLater();
      column = new widgets::ReorderableColumn(&w.widget);
      column->setObjectName(QStringLiteral("fieldList"));
      for (const QString& field : order) {
        QWidget* row = itemRow(field, column);
        widgets::nameByRow(row, field);
        column->addRow(row, row->findChild<QLabel*>());
      }
      w.column->addWidget(column);
      column->show();
      QObject::connect(column, &widgets::ReorderableColumn::moved, &w.widget, [&](int from, int to) {
        QMetaObject::invokeMethod(
            &w.widget,
            [&, from, to] {
              widgets::reorderList(order, from, to);
              build();
            },
            Qt::QueuedConnection);
      });
    };
    build();
    QVERIFY(w.show());
    QWidget* remove = column->rowAt(0)->findChild<QWidget*>("remove");
    remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(remove, Qt::Key_Down, Qt::AltModifier);
    QTRY_COMPARE(order, (QStringList{QStringLiteral("Telefone"), QStringLiteral("Nome"), QStringLiteral("Endereço")}));
    QTRY_COMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Remover item Nome"));
    QCOMPARE(reader(QApplication::focusWidget())->text(QAccessible::Description), QStringLiteral("Posição 2 de 3"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
    QTRY_COMPARE(order.first(), QStringLiteral("Nome"));
    QTRY_COMPARE(reader(QApplication::focusWidget())->text(QAccessible::Description), QStringLiteral("Posição 1 de 3"));
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Remover item Nome"));
    // At the top it stays: no move is asked for, so the owner reorders nothing.
    QSignalSpy moves(column, &widgets::ReorderableColumn::moved);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(order.first(), QStringLiteral("Nome"));
  }

  // A list whose rows open something, some with a second action drawn as an icon (an archived
  // run's reopen): the rows with it offer it to a reader, with its keys, and the keys run it on
  // the current row; rows chosen one at a time read as radio buttons, the chosen one on.
  void rowActionsAndChosenRows() {
    Window w;
    auto* list = new QListView(&w.widget);
    auto* model = new QStandardItemModel(list);
    for (const QString& run : {QStringLiteral("Ana Lima, em andamento"), QStringLiteral("Bruno, arquivado")}) {
      auto* item = new QStandardItem(run);
      item->setData(run.endsWith(QLatin1String("arquivado")), Qt::UserRole + 1);
      item->setData(false, Qt::UserRole + 2);
      item->setEditable(false);
      model->appendRow(item);
    }
    list->setModel(model);
    w.column->addWidget(list);
    QList<int> opened, reopened;
    widgets::makeRowsActivatable(list, [&](const QModelIndex& i) {
      opened << i.row();
      for (int r = 0; r < model->rowCount(); ++r) model->item(r)->setData(r == i.row(), Qt::UserRole + 2);
    });
    widgets::addRowAction(
        list, QStringLiteral("Reabrir atendimento"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [](const QModelIndex& i) { return i.data(Qt::UserRole + 1).toBool(); },
        [&](const QModelIndex& i) { reopened << i.row(); });
    widgets::setRowsChosenBy(list, Qt::UserRole + 2, true);
    QVERIFY(w.show());

    QAccessibleInterface* rows = reader(list);
    QAccessibleInterface* active = rows->child(0);
    QAccessibleInterface* archived = rows->child(1);
    QCOMPARE(archived->role(), QAccessible::RadioButton);
    QVERIFY(!active->actionInterface()->actionNames().contains(QStringLiteral("Reabrir atendimento")));
    QVERIFY(archived->actionInterface()->actionNames().contains(QStringLiteral("Reabrir atendimento")));
    QCOMPARE(archived->actionInterface()->keyBindingsForAction(QStringLiteral("Reabrir atendimento")),
             QStringList{QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)});
    archived->actionInterface()->doAction(QStringLiteral("Reabrir atendimento"));
    QCOMPARE(reopened, QList<int>{1});
    QVERIFY(opened.isEmpty());

    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);  // not on a running row
    QCOMPARE(reopened, QList<int>{1});
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(reopened, (QList<int>{1, 1}));

    // The press and Toggle choose; the choice is the row's checked state.
    QVERIFY(!archived->state().checked);
    archived->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(opened, QList<int>{1});
    QVERIFY(archived->state().checked);
    QVERIFY(!active->state().checked);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(opened, (QList<int>{1, 0}));
    QVERIFY(active->state().checked);
  }

  // The date picker by keys alone: it opens on the chosen day, the arrows move it, Enter picks it;
  // Tab leaves the days for the month's controls, "Cancelar" and "OK".
  void datePickedByKeys_data() {
    QTest::addColumn<Qt::Key>("arrow");
    QTest::addColumn<QDate>("wanted");
    QTest::newRow("Right") << Qt::Key_Right << QDate(2026, 3, 11);
    QTest::newRow("Down") << Qt::Key_Down << QDate(2026, 3, 17);
    QTest::newRow("Left into February") << Qt::Key_Left << QDate(2026, 2, 28);
  }
  void datePickedByKeys() {
    QFETCH(Qt::Key, arrow);
    QFETCH(QDate, wanted);
    Window w;
    QVERIFY(w.show());
    const QDate start = arrow == Qt::Key_Left ? QDate(2026, 3, 1) : QDate(2026, 3, 10);
    std::optional<std::optional<QDate>> picked;
    widgets::DatePick pick;
    pick.initial = start;
    auto run = [&]() -> QCoro::Task<> { picked = co_await widgets::pickDate(&w.widget, pick); };
    QCoro::Task<> task = run();
    QCalendarWidget* calendar = nullptr;
    QTRY_VERIFY((calendar = w.widget.findChild<QCalendarWidget*>()) && calendar->isVisible());
    auto* grid = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QTRY_COMPARE(QApplication::focusWidget(), grid);

    const QList<QWidget*> stops = a11y_walk::tabStops(grid);
    const QString order = a11y_walk::tabOrderProblems(
        stops, {grid, buttonNamed(&w.widget, "Cancelar"), buttonNamed(&w.widget, "OK")},
        {QStringLiteral("os dias"), QStringLiteral("Cancelar"), QStringLiteral("OK")});
    QVERIFY2(order.isEmpty(), qPrintable(order));
    grid->setFocus(Qt::TabFocusReason);

    QTest::keyClick(grid, arrow);
    QCOMPARE(calendar->selectedDate(), wanted);
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_VERIFY(picked.has_value());
    QCOMPARE(*picked, std::optional<QDate>(wanted));
  }

  // The time picker by keys alone: typed from the focus it opens with, taken by Enter; Escape
  // gives nothing back.
  void timeTypedFromTheOpeningFocus_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::Key>("finish");
    QTest::addColumn<QTime>("wanted");
    QTest::newRow("10:00, Enter") << QStringLiteral("10:00") << Qt::Key_Return << QTime(10, 0);
    QTest::newRow("0930, Enter") << QStringLiteral("0930") << Qt::Key_Enter << QTime(9, 30);
    QTest::newRow("Escape") << QStringLiteral("10:00") << Qt::Key_Escape << QTime();
  }
  void timeTypedFromTheOpeningFocus() {
    QFETCH(QString, typed);
    QFETCH(Qt::Key, finish);
    QFETCH(QTime, wanted);
    Window w;
    QVERIFY(w.show());
    std::optional<std::optional<QTime>> picked;
    auto run = [&]() -> QCoro::Task<> {
      const QTime initial(15, 30);
      picked = co_await widgets::pickTime(&w.widget, initial);
    };
    QCoro::Task<> task = run();
    QTimeEdit* edit = nullptr;
    QTRY_VERIFY((edit = w.widget.findChild<QTimeEdit*>()) && edit->isVisible());
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(reader(edit)->text(QAccessible::Value), QStringLiteral("15:30"));
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), finish);
    QTRY_VERIFY(picked.has_value());
    QCOMPARE(*picked, wanted.isValid() ? std::optional<QTime>(wanted) : std::nullopt);
  }
};

QTEST_MAIN(KeyboardControlsTest)
#include "keyboard_controls_test.moc"
