// The record editor by keyboard and assistive technology alone, against the local backend:
// values set through the accessible text interface are saved; records open from the list by
// Enter, Space and the accessible action; the archive tabs; "Finalizar" and "Excluir" from
// "Mais ações"; the date picker returns the day it highlights; the audit of the screen's tree.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <memory>

#include "accessibility_walk.h"
#include "backend_fixture.h"
#include "checked_wait.h"
#include "editor_window.h"
#include "network_idle.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_action_bars.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/accessibility.h"
#include "widgets/dialog_host.h"
#include "widgets/popup_menu.h"
#include "widgets/relations/record_picker_dialog.h"

using namespace brivanta;
using namespace brivanta::record_editor;
using records_testing::fieldItem;
using sync_test::await;

namespace {

// Moves the keyboard to `w` as Tab would and presses `key` there.
void pressOn(QWidget* w, Qt::Key key = Qt::Key_Space) {
  // A failed QVERIFY returns from this helper only; the calling test carries on with its next
  // statement. A null widget, such as a failed lookup passed straight in, is caught here.
  QVERIFY(w);
  // The window a keyboard user works in is the active one (offscreen, a closed pop-up may leave
  // none active).
  if (!w->window()->isActiveWindow()) {
    w->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w->window()));
  }
  // The reason travels with the focus event, so a widget that treats arrival by Tab differently,
  // as QLineEdit does by selecting its text, behaves as it would for a keyboard user.
  w->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY(w->hasFocus());
  QTest::keyClick(w, key);
}

// Returns the first match that is visible, passing over hidden widgets with the same name, and
// null if there is none. A null name matches every child of type T, which editorTreeAudit uses to
// find whichever menu is open.
template <typename T = QWidget>
T* visibleChild(QWidget* root, const QString& name) {
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// The text must match exactly, including any mnemonic ampersand. Returns null when no visible
// button has it, which pressOn then reports.
QAbstractButton* buttonTitled(QWidget* root, const QString& text) {
  for (auto* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// Waits up to five seconds for the menu to show, then looks it up again. The result can still be
// null, so callers verify it before use.
widgets::PopupMenu* openMenu(QWidget* root, const QString& name) {
  testing::waitOrFail([&] { return visibleChild<widgets::PopupMenu>(root, name) != nullptr; }, 5000);
  return visibleChild<widgets::PopupMenu>(root, name);
}

// Arrows down the open menu to the row titled `text` and presses Enter.
bool pickByKeyboard(widgets::PopupMenu* menu, const QString& text) {
  // Down is pressed before each look at the current row, and at most rowCount() times, so a title
  // the menu doesn't reach ends in false rather than an endless loop.
  for (int i = 0; i < menu->rowCount(); ++i) {
    QTest::keyClick(menu, Qt::Key_Down);
    // Enter is pressed only once the menu's own highlight is on the wanted row; the row is never
    // chosen by index.
    if (menu->itemText(menu->currentIndex()) == text) {
      QTest::keyClick(menu, Qt::Key_Return);
      return true;
    }
  }
  return false;
}

}  // namespace

// initTestCase prepares one signed-up owner, workspace and record type that all the tests share,
// and each test then opens a screen of its own. Records stay in the workspace from one test to the
// next, so tests find theirs by id or document number and never by a fixed position in the list.
class RecordEditorAccessibilityTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_workspaceId;
  // Built on the raw client pointer of m_owner. Members are destroyed in reverse order of
  // declaration, so keeping it below m_owner lets it go first.
  std::unique_ptr<RecordsGateway> m_gateway;
  // Assigned by the backend in initTestCase and 0 until then; openScreen and insertRecord depend
  // on it.
  qint64 m_docType = 0;
  QList<qint64> m_fields;  // Descrição, Valor, Data
  NotificationService m_notifications;

  // Passes the record type with nothing but its id set, then waits until the screen has loaded the
  // type. The caller owns the screen, which closes when the pointer goes out of scope. It serves
  // only m_docType; the test with quotes and clients builds its screens itself.
  std::unique_ptr<RecordInstanceScreen> openScreen(int width = 1280, int height = 860) {
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = m_docType;
    auto screen = record_editor_testing::showEditor(args, std::make_shared<RecordEditorService>(m_owner.client.get()),
                                                    &m_notifications, m_owner.client.get(), m_owner.id, width, height);
    testing::waitOrFail([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, 30000);
    return screen;
  }

  // Asks the backend directly instead of the screen's state, so a check on the result proves that
  // the change was stored. A missing row gives an empty object, which is how
  // recordsByKeyboardAlone recognises a deleted record.
  QJsonObject stored(qint64 id) {
    const QJsonArray rows =
        await(m_owner.client->from("entity_instances").select("*").eq("id", id).execute()).toArray();
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
  }

  // Inserts behind the screen's back, so call it before opening the screen that should list the
  // record. The number shows up in the title: 901 becomes "OS-0901".
  qint64 insertRecord(const QString& description, int number) {
    // The values follow the order of the type's fields: description, amount, and an empty date.
    QJsonObject row = records_testing::recordRow(m_workspaceId, m_docType, QJsonArray{description, "10.0", ""});
    row.insert("document_number", number);
    return await(m_owner.client->from("entity_instances").insert(row).select("id").single())
        .toObject()
        .value("id")
        .toInteger();
  }

 private slots:
  // When this slot fails, Qt Test runs none of the test functions, so they can rely on everything
  // set here. The order matters: the gateway needs the owner's client, the type needs the
  // workspace, and the field ids need the type.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    // Points QStandardPaths at its test locations, so that a run doesn't mix with the files of the
    // user's real profile.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    widgets::installAccessibility();
    // No screen reader is attached during a test run, so accessibility is switched on by hand,
    // before any screen is built.
    QAccessible::setActive(true);
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Oficina Acessível"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    // The "OS" given last is the prefix of the document titles, which recordsByKeyboardAlone looks
    // for. The order of the three fields here fixes the order of m_fields and of the stored
    // values.
    m_docType = records_testing::createRecordType(
        *m_gateway, m_workspaceId,
        {"Ordem de Serviço", "documento", "documento",
         QJsonArray{fieldItem(QJsonObject{{"name", "Descrição"}, {"type", "texto"}, {"isRequired", true}}),
                    fieldItem(QJsonObject{{"name", "Valor"}, {"type", "valor"}}),
                    fieldItem(QJsonObject{{"name", "Data"}, {"type", "data"}})},
         QStringLiteral("OS")});
    // The backend gives out the field ids, so they are read back; the tests address fields by
    // position in this list.
    m_fields = records_testing::fieldIdsOf(*m_owner.client, m_docType);
    QCOMPARE(m_fields.size(), 3);
  }

  // Values set through the accessible text interface, and by setText, reach the saved record.
  void valuesSetByAssistiveTechnologyAreSaved() {
    auto screen = openScreen();
    RecordInstanceScreenState* state = screen->state();
    pressOn(screen->findChild<QWidget*>("newRecordButton"));
    // A shown form with no selected instance is a blank one for a new record; with only the first
    // condition an open record would pass too.
    QTRY_VERIFY(state->selection()->showForm() && !state->selectedInstance());

    QLineEdit* description = screen->formPanel()->inputFor(m_fields[0]);
    QLineEdit* value = screen->formPanel()->inputFor(m_fields[1]);
    QVERIFY(description && value);
    // Edits go through the interface that assistive technology uses, with no key events, so the
    // form has to pick them up from the change of text itself.
    QAccessibleEditableTextInterface* text =
        QAccessible::queryAccessibleInterface(description)->editableTextInterface();
    QVERIFY(text);
    text->insertText(0, QStringLiteral("Troca de óleo"));
    QCOMPARE(state->form()->text(m_fields[0]), QStringLiteral("Troca de óleo"));
    // Offsets count from 0 and the end is exclusive: in "Troca de óleo" the characters 9 to 12 are
    // "óleo", so replacing 9 to 13 swaps just that word.
    text->replaceText(9, 13, QStringLiteral("filtro"));
    QCOMPARE(state->form()->text(m_fields[0]), QStringLiteral("Troca de filtro"));
    QAccessibleEditableTextInterface* money = QAccessible::queryAccessibleInterface(value)->editableTextInterface();
    QVERIFY(money);
    // Replaces whatever the amount field shows at the moment, from its first character to its
    // last. The form keeps the amount in cents, so "R$ 1.234,56" must come out as 123456.
    money->replaceText(0, static_cast<int>(value->text().size()), QStringLiteral("R$ 1.234,56"));
    QCOMPARE(state->form()->amount(m_fields[1]), qint64(123456));
    QCOMPARE(value->text(), QStringLiteral("R$ 1.234,56"));

    pressOn(screen->formPanel()->saveButton());
    // Waits for the document number as well as the instance, so the id used below belongs to a
    // record that has been saved.
    QTRY_VERIFY_WITH_TIMEOUT(state->selectedInstance() && state->selectedInstance()->documentNumber, 10000);
    const QJsonArray saved = stored(state->selectedInstance()->id).value("field_values").toArray();
    QCOMPARE(saved.at(0).toString(), QStringLiteral("Troca de filtro"));
    // Amounts are stored as text, so the stored value is turned back into cents before comparing,
    // which leaves the check independent of how the text is written.
    QCOMPARE(money::readStoredCents(saved.at(1).toString()), qint64(123456));

    // A program's setText counts as much as typing (the saved record has its form anew).
    QTRY_VERIFY(screen->formPanel()->inputFor(m_fields[0]));
    // The input is looked up again because the pointer taken before the save may belong to a form
    // that has since been replaced.
    screen->formPanel()->inputFor(m_fields[0])->setText(QStringLiteral("Revisão geral"));
    QVERIFY(state->form()->hasUnsavedChanges());
    pressOn(screen->formPanel()->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(!state->form()->hasUnsavedChanges(), 10000);
    // Every retry sends a new query, so the check waits for the stored row and not just for the
    // form to report itself unchanged.
    QTRY_COMPARE(stored(state->selectedInstance()->id).value("field_values").toArray().at(0).toString(),
                 QStringLiteral("Revisão geral"));
  }

  // The picker opens by keyboard on the field's day, highlighted; arrows move the highlight
  // across month and year ends, and OK returns the highlighted day.
  void datePickedByKeyboard_data() {
    QTest::addColumn<QDate>("initial");  // invalid: the field is empty, the picker opens on today
    QTest::addColumn<int>("key");        // 0: none
    QTest::addColumn<QDate>("expected");
    // Left and Right move by one day and Up by one week. The dates sit at edges: 2024 is a leap
    // year, so 29 February lies between 28 February and 1 March, and 2 May less seven days is 25
    // April.
    QTest::newRow("kept") << QDate(2024, 3, 5) << 0 << QDate(2024, 3, 5);
    QTest::newRow("January's end to February") << QDate(2024, 1, 31) << int(Qt::Key_Right) << QDate(2024, 2, 1);
    QTest::newRow("leap day to March") << QDate(2024, 2, 29) << int(Qt::Key_Right) << QDate(2024, 3, 1);
    QTest::newRow("back into the leap day") << QDate(2024, 3, 1) << int(Qt::Key_Left) << QDate(2024, 2, 29);
    QTest::newRow("year's end") << QDate(2023, 12, 31) << int(Qt::Key_Right) << QDate(2024, 1, 1);
    QTest::newRow("a week back over a month end") << QDate(2024, 5, 2) << int(Qt::Key_Up) << QDate(2024, 4, 25);
    // An invalid expected date stands for the day the picker opened on, which the test fills in
    // once it knows it.
    QTest::newRow("empty field: today") << QDate() << 0 << QDate();
  }
  void datePickedByKeyboard() {
    QFETCH(QDate, initial);
    QFETCH(int, key);
    QFETCH(QDate, expected);
    auto screen = openScreen();
    RecordInstanceScreenState* state = screen->state();
    pressOn(screen->findChild<QWidget*>("newRecordButton"));
    QTRY_VERIFY(state->selection()->showForm());
    const qint64 field = m_fields[2];
    state->form()->setText(field, initial.isValid() ? dateText(initial) : QString());
    QLineEdit* input = screen->formPanel()->inputFor(field);
    QVERIFY(input);
    pressOn(input, Qt::Key_Return);
    auto* calendar = visibleChild<QCalendarWidget>(screen.get(), QStringLiteral("datePickerCalendar"));
    // The assignment inside the condition repeats the lookup on every retry, so calendar ends up
    // pointing at the visible picker even if the first lookup came too early.
    QTRY_VERIFY((calendar = visibleChild<QCalendarWidget>(screen.get(), QStringLiteral("datePickerCalendar"))));
    auto* grid = calendar->findChild<QTableView*>();
    QVERIFY(grid);
    // Kept for the row with the empty field: the later checks compare with the day the picker
    // really opened on, not with a second reading of the clock, so a run across midnight gives no
    // false failure.
    const QDate opened = calendar->selectedDate();
    if (initial.isValid()) QCOMPARE(opened, initial);
    // The highlighted cell is the selected day, to the eye and to assistive technology.
    const auto highlighted = [grid] {
      const QModelIndexList cells = grid->selectionModel()->selectedIndexes();
      return cells.size() == 1 ? cells.first().data().toInt() : -1;
    };
    QCOMPARE(highlighted(), opened.day());
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    QVERIFY(table);
    // The accessible table must tell the same story as the grid: a single selected cell, named by
    // its day number.
    QCOMPARE(table->selectedCellCount(), 1);
    QCOMPARE(table->selectedCells().first()->text(QAccessible::Name), QString::number(opened.day()));

    if (key) {
      // The arrows are handled by the calendar's inner grid, so the focus goes there and not to
      // the calendar widget around it.
      grid->setFocus(Qt::TabFocusReason);
      QTest::keyClick(grid, Qt::Key(key));
    }
    if (!expected.isValid()) expected = opened;
    QCOMPARE(calendar->selectedDate(), expected);
    // Checked along with selectedDate(), since the date could move to another month while the
    // highlight stayed on the old cell.
    QCOMPARE(highlighted(), expected.day());
    auto* dialog = visibleChild<widgets::AppDialog>(screen.get(), QStringLiteral("datePicker"));
    // The search for "OK" is limited to the picker, so a button with that text elsewhere on the
    // screen can't be pressed by mistake.
    pressOn(buttonTitled(dialog, QStringLiteral("OK")));
    QTRY_COMPARE(state->form()->text(field), dateText(expected));
  }

  // Records open from the list by Enter, Space and the accessible action; the archive tabs
  // switch by keyboard; "Finalizar" and "Excluir" run from "Mais ações"; no mouse event.
  void recordsByKeyboardAlone() {
    // Both records exist before the screen opens, so its first load of the list can include them.
    const qint64 first = insertRecord("Primeira ordem", 901);
    const qint64 second = insertRecord("Segunda ordem", 902);
    auto screen = openScreen();
    RecordInstanceScreenState* state = screen->state();
    // Gives 0 when no record is open, which the end of the test uses to see that deleting closed
    // the record.
    const auto open = [state] { return state->selectedInstance() ? state->selectedInstance()->id : 0; };
    // Finds the row afresh on every call, because archiving and switching tabs change which
    // records are listed and where. Returns -1 for a record that isn't in the current list, so
    // callers wait for a valid row before using it as an index.
    const auto rowOf = [state](qint64 id) {
      const QList<EntityInstance>& shown = state->list()->filteredInstances();
      for (int i = 0; i < shown.size(); ++i)
        if (shown[i].id == id) return i;
      return -1;
    };
    QListView* list = screen->listView();
    QTRY_VERIFY(rowOf(first) >= 0 && rowOf(second) >= 0);

    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(list->model()->index(rowOf(first), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(open(), first);
    list->setCurrentIndex(list->model()->index(rowOf(second), 0));
    QTest::keyClick(list, Qt::Key_Space);
    QTRY_COMPARE(open(), second);
    // Which record is open is held by the screen's state; the list's own selection stays empty
    // even after a record was opened by key.
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());

    // The accessible item: named by its title, opened by its action.
    QAccessibleInterface* items = QAccessible::queryAccessibleInterface(list);
    QAccessibleInterface* item = nullptr;
    // Stops at the first child whose name begins with the prefix and the number padded to four
    // digits. Only the beginning is compared, as the title may go on after the number.
    for (int i = 0; i < items->childCount() && !item; ++i)
      if (QAccessibleInterface* c = items->child(i); c && c->text(QAccessible::Name).startsWith("OS-0901")) item = c;
    QVERIFY(item);
    QAccessibleActionInterface* action = item->actionInterface();
    QVERIFY(action && !action->actionNames().isEmpty());
    // The action is taken by its position, not by name. The second record is open at this point,
    // so the wait below can succeed only if the action really opened the first.
    action->doAction(action->actionNames().first());
    QTRY_COMPARE(open(), first);
    QTRY_VERIFY(list->selectionModel()->selectedIndexes().isEmpty());

    // "Mais ações" › "Finalizar", the launch box turned off, confirmed: all by keyboard.
    m_notifications.removeToast(QString());
    pressOn(screen->findChild<QWidget*>("moreActionsButton"));
    widgets::PopupMenu* more = openMenu(screen.get(), QStringLiteral("moreActionsMenu"));
    QVERIFY(more);
    QVERIFY(pickByKeyboard(more, QStringLiteral("Finalizar")));
    QTRY_VERIFY(visibleChild(screen.get(), QStringLiteral("finalizeDialog")));
    auto* launch = visibleChild<QAbstractButton>(screen.get(), QStringLiteral("launchTransactionBox"));
    // The box starts out checked, so the key press has to turn it off; starting from unchecked,
    // the same press would turn it on.
    QVERIFY(launch && launch->isChecked());
    pressOn(launch);
    QVERIFY(!launch->isChecked());
    pressOn(visibleChild(screen.get(), QStringLiteral("confirmFinalize")));
    // Looks at the stored row, so it passes only when finalising has reached the backend. The tab
    // checks that follow depend on it.
    QTRY_VERIFY_WITH_TIMEOUT(stored(first).value("is_finalized").toBool(), 10000);

    // The tabs: "Arquivados" lists the finalised one, "Ativos" the other.
    QWidget* archived = visibleChild(screen.get(), QStringLiteral("archivedTab"));
    QWidget* active = visibleChild(screen.get(), QStringLiteral("activeTab"));
    QVERIFY(archived && active);
    // The two tabs are pressed with different keys, Space here and Return for the way back, so
    // both keys are covered.
    pressOn(archived);
    QTRY_VERIFY(state->list()->showArchived());
    // The checked state is what tells a screen reader which tab is current.
    QVERIFY(QAccessible::queryAccessibleInterface(archived)->state().checked);
    pressOn(active, Qt::Key_Return);
    QTRY_VERIFY(!state->list()->showArchived());
    // The list must contain the second record again before its row is used below, as rowOf gives
    // -1 until then.
    QTRY_VERIFY(rowOf(second) >= 0);

    // "Mais ações" › "Excluir" on the other record.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(rowOf(second), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(open(), second);
    pressOn(screen->findChild<QWidget*>("moreActionsButton"));
    // Fetched again because the pointer from the first opening needn't belong to the menu that is
    // open now.
    more = openMenu(screen.get(), QStringLiteral("moreActionsMenu"));
    QVERIFY(more);
    QVERIFY(pickByKeyboard(more, QStringLiteral("Excluir")));
    QTRY_VERIFY(visibleChild(screen.get(), QStringLiteral("deleteConfirmation")));
    pressOn(visibleChild(screen.get(), QStringLiteral("confirmDelete")));
    // An empty result means the row itself is gone, and not merely hidden from the list.
    QTRY_VERIFY_WITH_TIMEOUT(stored(second).isEmpty(), 10000);
    QTRY_COMPARE(open(), qint64(0));
  }

  // Nothing in the editor's tree that a reader would stumble on: the list, the form with a
  // record open, and the "Mais ações" and "Financeiro" menus open on the tree.
  // A quote's "Cliente" link and date, and the client form's "Observações", as a screen reader
  // meets them: named, the link opened by the accessible press as by a click, the linked
  // client and the date read as the fields' values and text.
  void linkDateAndNotesReadByAReader() {
    const qint64 clientType = await(m_gateway->createDefaultClientEntity(m_workspaceId));
    // The client comes first because the quote refers to it by id: the relationship field's value
    // is that id written as text.
    const qint64 client =
        await(m_owner.client->from("entity_instances")
                  .insert(records_testing::recordRow(m_workspaceId, clientType, QJsonArray{"Ana Lima"}))
                  .select("id")
                  .single())
            .toObject()
            .value("id")
            .toInteger();
    // The relationship allows a single choice and points at the client type, so that type must
    // exist before this one is created.
    const qint64 quoteType = records_testing::createRecordType(
        *m_gateway, m_workspaceId,
        {"Orçamento", "documento", "documento",
         QJsonArray{fieldItem(QJsonObject{{"name", "Cliente"},
                                          {"type", "relacionamento"},
                                          {"selectionType", "unica"},
                                          {"referencedEntityId", clientType}}),
                    fieldItem(QJsonObject{{"name", "Data"}, {"type", "data"}})},
         QStringLiteral("ORC")});
    const QList<qint64> quoteFields = records_testing::fieldIdsOf(*m_owner.client, quoteType);
    QCOMPARE(quoteFields.size(), 2);
    QJsonObject row = records_testing::recordRow(m_workspaceId, quoteType, QJsonArray{QString::number(client), ""});
    row.insert("document_number", 77);
    const qint64 quote =
        await(m_owner.client->from("entity_instances").insert(row).select("id").single()).toObject().value("id").toInteger();

    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = quoteType;
    // Built by hand because openScreen always uses the shared record type.
    auto screen = record_editor_testing::showEditor(args, std::make_shared<RecordEditorService>(m_owner.client.get()),
                                                    &m_notifications, m_owner.client.get(), m_owner.id, 1280, 860);
    RecordInstanceScreenState* state = screen->state();
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading() && !state->list()->filteredInstances().isEmpty(), 30000);
    for (const EntityInstance& r : state->list()->filteredInstances())
      if (r.id == quote) state->selectInstance(r);
    QTRY_VERIFY(state->selectedInstance() && state->selectedInstance()->id == quote);

    QWidget* link = nullptr;
    QTRY_VERIFY((link = visibleChild(screen.get(), QStringLiteral("SearchableRelationshipField"))));
    QAccessibleInterface* linkIface = QAccessible::queryAccessibleInterface(link);
    QCOMPARE(linkIface->text(QAccessible::Name), QStringLiteral("Cliente"));
    // The stored value is only an id, and the client's name is shown once it has been looked up,
    // so the value is waited for while the field's name is compared at once.
    QTRY_COMPARE(linkIface->text(QAccessible::Value), QStringLiteral("Ana Lima"));
    QVERIFY(linkIface->textInterface());
    // Reads the full range of characters through the text interface, a separate path from the
    // Value text, and both must give the same name.
    QCOMPARE(linkIface->textInterface()->text(0, linkIface->textInterface()->characterCount()),
             QStringLiteral("Ana Lima"));

    // The date field is read as its text, through the text interface too.
    state->form()->setText(quoteFields[1], dateText(QDate(2024, 3, 5)));
    QLineEdit* date = screen->formPanel()->inputFor(quoteFields[1]);
    QVERIFY(date);
    QAccessibleInterface* dateIface = QAccessible::queryAccessibleInterface(date);
    QCOMPARE(dateIface->text(QAccessible::Value), QStringLiteral("05/03/2024"));
    QVERIFY(dateIface->textInterface());
    QCOMPARE(dateIface->textInterface()->text(0, dateIface->textInterface()->characterCount()),
             QStringLiteral("05/03/2024"));

    // On a new quote the empty link's press opens the record picker as a click does.
    pressOn(screen->findChild<QWidget*>("newRecordButton"));
    QTRY_VERIFY(state->selection()->showForm() && !state->selectedInstance());
    // Waiting for an empty value as well keeps the previous quote's field, which still reads "Ana
    // Lima", from being taken for the new one.
    QTRY_VERIFY((link = visibleChild(screen.get(), QStringLiteral("SearchableRelationshipField"))) &&
                QAccessible::queryAccessibleInterface(link)->text(QAccessible::Value).isEmpty());
    // Queried again, since the interface above belongs to the previous form's widget.
    linkIface = QAccessible::queryAccessibleInterface(link);
    QVERIFY(linkIface->actionInterface());
    QVERIFY(linkIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    linkIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    relations::RelationshipSelectionDialog* picker = nullptr;
    // The picker is a window of its own, so it is searched for among the application's top-level
    // widgets. The cast on the null gives both returns of the lambda the same type, which its
    // deduced return type requires.
    QTRY_VERIFY((picker = [] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<relations::RelationshipSelectionDialog*>(top); d && d->isVisible()) return d;
      return static_cast<relations::RelationshipSelectionDialog*>(nullptr);
    }()));
    // Closes the picker without a choice. The quote's screen is then destroyed before the client's
    // is built.
    picker->reject();
    screen.reset();

    // The client form's long text is named by its field.
    RecordEditorArgs clientArgs;
    clientArgs.recordType = std::make_shared<CustomEntity>();
    clientArgs.recordType->id = clientType;
    auto clients = record_editor_testing::showEditor(
        clientArgs, std::make_shared<RecordEditorService>(m_owner.client.get()), &m_notifications,
        m_owner.client.get(), m_owner.id, 1280, 860);
    QTRY_VERIFY_WITH_TIMEOUT(!clients->state()->isLoading() && clients->state()->typeLoaded(), 30000);
    pressOn(clients->findChild<QWidget*>("newRecordButton"));
    QTRY_VERIFY(clients->state()->selection()->showForm());
    QStringList names;
    QTRY_VERIFY(!clients->formPanel()->findChildren<QPlainTextEdit*>().isEmpty());
    for (QPlainTextEdit* notes : clients->formPanel()->findChildren<QPlainTextEdit*>())
      names << QAccessible::queryAccessibleInterface(notes)->text(QAccessible::Name);
    QVERIFY2(names.contains(QStringLiteral("Observações")), qPrintable(names.join(", ")));
    // An empty name equals QString(), so this finds any long text field that a reader would meet
    // without a name.
    QVERIFY2(!names.contains(QString()), qPrintable(names.join(", ")));
  }

  // Audits the tree first with a record open and then again with each menu open, as a menu adds
  // nodes that the first pass can't see.
  void editorTreeAudit() {
    const qint64 id = insertRecord("Para auditar", 903);
    auto screen = openScreen();
    RecordInstanceScreenState* state = screen->state();
    QTRY_VERIFY(!state->list()->filteredInstances().isEmpty());
    for (const EntityInstance& r : state->list()->filteredInstances())
      if (r.id == id) state->selectInstance(r);
    // The loop above selects nothing if the record hasn't been listed, and this wait then fails
    // instead of auditing an empty form.
    QTRY_VERIFY(state->selectedInstance() && state->selectedInstance()->id == id);
    // The form has read what it shows (its relationship labels) and laid itself out.
    QTRY_VERIFY(testing::networkIdle(m_owner.client->network()));
    shelltest::flushLayouts();
    QStringList found = a11y_walk::problems(screen.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));

    for (const QString& name : {QStringLiteral("moreActionsButton"), QStringLiteral("financeChip")}) {
      QWidget* opener = visibleChild(screen.get(), name);
      if (!opener) continue;  // the finance chip shows for types that take part in finance
      pressOn(opener);
      // The null name accepts any visible popup, so one check serves both openers whatever their
      // menus are called.
      QTRY_VERIFY(visibleChild<widgets::PopupMenu>(screen.get(), QString()));
      widgets::PopupMenu* menu = visibleChild<widgets::PopupMenu>(screen.get(), QString());
      QAccessibleInterface* window = QAccessible::queryAccessibleInterface(screen.get());
      // The open menu must be a direct child of the window's accessible node, so that a reader
      // walking down from the window comes upon it.
      bool reachable = false;
      for (int i = 0; i < window->childCount(); ++i)
        reachable |= window->child(i) && window->child(i)->object() == menu;
      QVERIFY2(reachable, qPrintable(name));
      found = a11y_walk::problems(screen.get());
      QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
      QVERIFY(shelltest::saveShot(menu, QStringLiteral("record_editor_menu_%1").arg(name)));
      QTest::keyClick(menu, Qt::Key_Escape);
      // The menu has to be gone before the next opener is pressed; otherwise the search by null
      // name could find this one again.
      QTRY_VERIFY(!visibleChild<widgets::PopupMenu>(screen.get(), QString()));
    }
  }
};

QTEST_MAIN(RecordEditorAccessibilityTest)
#include "accessibility_test.moc"
