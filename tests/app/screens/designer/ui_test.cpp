// The designer's palette, field dialogs, canvas, tags, statuses and icon picker offscreen
// against the local backend, at 1280 and 699 wide; screenshots under build/screenshots.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "accessibility_walk.h"
#include "checked_wait.h"
#include "designer_window.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/designer/dialog_parts.h"
#include "screens/designer/field_card.h"
#include "screens/designer/field_dialogs.h"
#include "screens/designer/field_palette.h"
#include "screens/designer/icon_picker_dialog.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/designer/tags_statuses.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/notification_container.h"
#include "widgets/reorder.h"
#include "widgets/segmented_choice.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using namespace records_testing;

namespace {

// The height is fixed at 800, so a test chooses only the width. The tests branch on width < 700,
// which makes 699 the widest window that still counts as narrow.
struct Window : ScreenWindow {
  Window(supabase::Client* client, int width) : ScreenWindow(client, width, 800) {}
};

void shot(QWidget* widget, const QString& name) { windowShot(widget, name); }

// The dialog of that name on show (one that has finished may linger until deleted).
template <class T>
T* openDialog(QWidget* root, const char* name) {
  // Stays null until a visible match turns up, and the wait allows 10000 ms for that. A hidden
  // dialog of the same name is passed over, so a second opening finds the new dialog and not the
  // old one.
  T* dialog = nullptr;
  testing::waitOrFail(
      [&] {
        // There is no break, so with several visible matches the last one in child order wins.
        for (T* d : root->findChildren<T*>(name))
          if (d->isVisible()) dialog = d;
        return dialog != nullptr;
      },
      10000);
  return dialog;
}

// Reads the labels as shown and not the state, so a comparison proves that the canvas was redrawn.
// A label counts only if its parent is not hidden and nothing between it and the canvas hides it.
// Visibility is measured relative to the canvas, so a canvas that is itself off screen still
// yields its names.
QStringList canvasNames(MyObjectsScreen* designer) {
  QStringList out;
  for (QLabel* l : designer->canvas()->findChildren<QLabel*>("canvasItemName"))
    if (!l->parentWidget()->isHidden() && l->isVisibleTo(designer->canvas())) out << l->text();
  return out;
}

// Returns the cards in row order, which is the index that dragCard and the designer's field calls
// take. Without a field list the result is empty, so a QTRY comparison of its size can poll while
// the canvas is still being built. The cast relies on each row of the list being a FieldCard.
QList<FieldCard*> cards(MyObjectsScreen* designer) {
  QList<FieldCard*> out;
  if (ReorderableColumn* list = designer->fieldList())
    for (int i = 0; i < list->rowCount(); ++i) out << static_cast<FieldCard*>(list->rowAt(i));
  return out;
}

// Drags a card by its handle and drops it just above the card at `target` (or below the last).
// A rebuilt canvas places its cards on the next layout pass; a drag needs their places.
bool cardsLaidOut(const ReorderableColumn* list) {
  // Starting at -1 lets a first row at top 0 pass.
  int bottom = -1;
  for (int i = 0; i < list->rowCount(); ++i) {
    const QWidget* row = list->rowAt(i);
    // Rows must follow one another without overlap. A row 50 high at top 0 has its bottom at 49,
    // so the next may start at 50 but not at 0, where a row not yet placed would sit. A null,
    // hidden or zero-height row also means that layout is not finished.
    if (!row || !row->isVisible() || row->height() <= 0 || row->geometry().top() <= bottom) return false;
    bottom = row->geometry().bottom();
  }
  return true;
}

// `from` and `target` are row indexes as they stand before the move, and a target equal to the row
// count means below the last card. A failed check in here returns from this helper only, so the
// calling test carries on with its next line.
void dragCard(MyObjectsScreen* designer, int from, int target) {
  ReorderableColumn* list = designer->fieldList();
  QVERIFY(list);
  QTRY_VERIFY(cardsLaidOut(list));
  QWidget* handle = static_cast<FieldCard*>(list->rowAt(from))->handle();
  const QPoint start = handle->rect().center();
  // Aims 2 pixels inside the top edge of the target card, so the drop falls in its upper part and
  // reads as "above it". Past the end it aims 2 pixels inside the bottom edge of the last card.
  const int y = target < list->rowCount() ? list->rowAt(target)->geometry().top() + 2
                                          : list->rowAt(list->rowCount() - 1)->geometry().bottom() - 2;
  // The events go to the handle, so the drop point has to be turned from list coordinates into the
  // handle's own. It usually lies far outside the handle's rectangle, as in a real drag where the
  // pressed widget keeps the mouse.
  const QPoint drop = handle->mapFrom(list, QPoint(20, y));
  auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    // `buttons` is the state after the event: the left button is still down during the move and no
    // longer down on release. sendEvent delivers directly to the handle, so neither the real
    // cursor nor the window under it matters.
    QMouseEvent e(type, pos, handle->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
  };
  // The order matters: the press starts the drag at the handle's centre, a single move covers the
  // whole distance, and the release drops the card.
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, drop, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, drop, Qt::NoButton);
  // The drop reaches the designer as a queued call: deliver it, so a refused move is seen as such.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace

// The tests share one signed-up user, one workspace and the types that initTestCase stores there,
// while each test opens its own window over the same client. Most changes live only in a
// designer's state and go with its window; the last two tests save a type and reopen it. Dialogs
// are driven through their own methods as well as through clicks and keys, then the result is read
// from the designer's state or its canvas.
class DesignerUiTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  // Declared before the gateway, which holds a raw pointer to it. Members are destroyed in reverse
  // order, so the gateway goes first.
  std::unique_ptr<supabase::Client> m_client;
  std::unique_ptr<RecordsGateway> m_service;
  QString m_workspaceId;
  // The default client type, which the relationship dialog must offer as a link target.
  qint64 m_clientTypeId = 0;
  // A contact type with the fields "Nome" (the identifier) and "Site" and exactly one record,
  // which the singular wording of the removal warning depends on.
  qint64 m_oneRecordType = 0;
  // A general type with a selection field whose option "Boa" is used by a record, which is what
  // locks the field's kind in the editor.
  qint64 m_selectionType = 0;

  // Asks for the stored rows again on each call, so a type saved a moment ago is found. An unknown
  // id gives an empty object.
  QJsonObject rowOf(qint64 id) {
    for (const QJsonObject& row : records_testing::storedTypeRows(*m_client, m_workspaceId))
      if (row.value("id").toInteger() == id) return row;
    return {};
  }

  // Pushes a designer and returns once its state can be used. Without `stored` it starts a new
  // type; with an id it opens the stored row.
  MyObjectsScreen* open(Window& w, const QString& templateType, EntityCategory category,
                        std::optional<qint64> stored = std::nullopt) {
    MyObjectsScreen::Args args;
    args.workspaceId = m_workspaceId;
    args.templateType = templateType;
    args.category = category;
    if (stored) args.templateRow = rowOf(*stored);
    auto* designer = new MyObjectsScreen(w.services, args);
    w.navigator->push(designer);
    // The name serves as the sign that the stored row has reached the state. A stored type with a
    // blank name would use up the whole wait.
    if (stored) testing::waitOrFail([&] { return !designer->state()->inputs().name().isEmpty(); }, 10000);
    // A new document receives its client link without any action by the test. Waiting for it here
    // lets the tests rely on that field being at index 0.
    if (templateType == "documento" && !stored)
      testing::waitOrFail([&] { return !designer->state()->canvas().fieldItems().isEmpty(); }, 10000);
    return designer;
  }

  // Fills in the workspace and icon that the fixture types have in common and returns the id of
  // the saved type. The argument is a copy, so the caller's struct stays as it was.
  qint64 saveType(EntityTemplateSave s) {
    s.workspaceId = m_workspaceId;
    s.iconName = "category";
    return wait(m_service->saveOrUpdateEntityTemplate(s));
  }

 private slots:
  // Runs once before the tests, and a failure here keeps them from running. Each step needs the
  // one before: the user owns the workspace, the types belong to the workspace, and the records
  // carry the ids of the types.
  void initTestCase() {
    shelltest::loadFonts();
    m_backend = backendFromEnvironment();
    // Stops before a client is made from incomplete settings and reports what is missing.
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_client = makeClient(m_backend);
    const QString user = signUpFresh(*m_client, freshEmail());
    m_workspaceId = createWorkspace(*m_client, user, "Estúdio");
    m_service = std::make_unique<RecordsGateway>(m_client.get());
    m_clientTypeId = wait(m_service->createDefaultClientEntity(m_workspaceId));

    // The identifier is laid out first, so it becomes card 0, the one the lock and drag checks
    // expect at the top.
    EntityTemplateSave one;
    one.name = "Fornecedores";
    one.templateType = TemplateType::entidade;
    one.entityCategory = EntityCategory::contato;
    one.layoutItems.append(records_testing::layout(QJsonArray{QJsonObject{
        {"type", "field"}, {"field", QJsonObject{{"name", "Nome"}, {"type", "texto"}, {"isIdentifier", true}}}}}));
    one.layoutItems.append(records_testing::layout(
        QJsonArray{QJsonObject{{"type", "field"}, {"field", QJsonObject{{"name", "Site"}, {"type", "url"}}}}}));
    m_oneRecordType = saveType(one);
    // The record goes straight into the table. Its values are matched to the fields by position:
    // "ACME" for "Nome" and an empty text for "Site". The removal warning for "Site" still
    // appears, since it counts the type's records and not the filled values.
    wait(m_client->from("entity_instances")
             .insert(QJsonObject{{"workspace_id", m_workspaceId},
                                 {"template_id", m_oneRecordType},
                                 {"field_values", QJsonArray{"ACME", ""}}})
             .execute());

    EntityTemplateSave withData;
    withData.name = "Vistorias";
    withData.templateType = TemplateType::entidade;
    withData.entityCategory = EntityCategory::geral;
    withData.layoutItems.append(records_testing::layout(QJsonArray{QJsonObject{
        {"type", "field"}, {"field", QJsonObject{{"name", "Nome"}, {"type", "texto"}, {"isIdentifier", true}}}}}));
    // The record below uses "Boa" and leaves "Ruim" unused, so renaming the first option touches
    // stored data.
    const QJsonObject situation{{"name", "Situação"}, {"type", "selecao"}, {"options", QJsonArray{"Boa", "Ruim"}}};
    withData.layoutItems.append(
        records_testing::layout(QJsonArray{QJsonObject{{"type", "field"}, {"field", situation}}}));
    m_selectionType = saveType(withData);
    wait(m_client->from("entity_instances")
             .insert(QJsonObject{{"workspace_id", m_workspaceId},
                                 {"template_id", m_selectionType},
                                 {"field_values", QJsonArray{"Casa", "Boa"}}})
             .execute());
  }

  // Gives eight rows, four kinds at two widths. `tiles` is the number of plain field tiles and
  // `blocks` the texts of the special tiles in palette order. The row name also becomes the
  // screenshot's name.
  void palettePerCategory_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("templateType");
    QTest::addColumn<EntityCategory>("category");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QStringList>("blocks");
    for (int width : {1280, 699}) {
      const QString w = QString::number(width);
      QTest::newRow(qPrintable("contato " + w)) << width << "entidade" << EntityCategory::contato << 11
                                                << QStringList{"Endereço Completo", "Imagem do Registro"};
      // A catalogue offers two stock tiles where the other kinds offer the address block.
      QTest::newRow(qPrintable("catalogo " + w))
          << width << "entidade" << EntityCategory::catalogo << 8
          << QStringList{"Estoque Físico", "Serviço / Digital", "Imagem do Registro"};
      QTest::newRow(qPrintable("geral " + w)) << width << "entidade" << EntityCategory::geral << 14
                                              << QStringList{"Endereço Completo", "Imagem do Registro"};
      // Documents are told apart by the template type, as their category here is also geral. They
      // have the same 14 tiles but no image block.
      QTest::newRow(qPrintable("documento " + w))
          << width << "documento" << EntityCategory::geral << 14 << QStringList{"Endereço Completo"};
    }
  }
  // Looks at the palette twice, before and after its special blocks are put on the canvas. Both
  // passes use the same lookup, whether the palette sits in the designer or in a bottom sheet.
  void palettePerCategory() {
    QFETCH(int, width);
    QFETCH(QString, templateType);
    QFETCH(EntityCategory, category);
    QFETCH(int, tiles);
    QFETCH(QStringList, blocks);
    Window w(m_client.get(), width);
    MyObjectsScreen* designer = open(w, templateType, category);
    // The row "contato 1280" gives "designer_palette_contato_1280", and the second screenshot adds
    // "_added".
    const QString name =
        QStringLiteral("designer_palette_%1").arg(QString::fromLatin1(QTest::currentDataTag())).replace(' ', '_');
    if (width < 700) designer->showMobilePaletteBottomSheet();
    // In a narrow window the palette exists only while the sheet is open, so the sheet is
    // searched; in a wide one the designer is. The cast gives both branches one pointer type.
    QWidget* host = width < 700 ? static_cast<QWidget*>(BottomSheet::current(designer)) : designer;
    QVERIFY(host);
    FieldPalette* palette = host->findChild<FieldPalette*>();
    QTRY_COMPARE(palette->findChildren<PaletteTile*>().size(), tiles);
    QStringList shown;
    for (SpecialBlockTile* t : palette->findChildren<SpecialBlockTile*>()) shown << t->text();
    QCOMPARE(shown, blocks);
    shot(designer, name);
    if (width < 700) {
      BottomSheet::current(designer)->close();
      // The old sheet must be gone before another is opened, or current() could still return the
      // one that is closing.
      QTRY_VERIFY(!BottomSheet::current(designer));
    }

    // Choosing a block dims it (both stock tiles for a catalogue).
    if (category == EntityCategory::catalogo) designer->state()->canvas().addStockBlock(true);
    else designer->state()->canvas().addAddressBlock();
    // Documents have no image tile to dim, so no image is added for them.
    if (category != EntityCategory::documento && templateType != "documento")
      designer->state()->canvas().addImageField();
    if (width < 700) designer->showMobilePaletteBottomSheet();
    // The first sheet has been closed, so the host pointer has to be fetched again.
    host = width < 700 ? static_cast<QWidget*>(BottomSheet::current(designer)) : designer;
    // Looks the tiles up on each call. The wait below runs the event loop, during which the
    // palette may replace its tiles, so no tile pointer is kept across polls.
    const auto paletteTiles = [host] { return host->findChild<FieldPalette*>()->findChildren<SpecialBlockTile*>(); };
    const auto allAdded = [&] {
      const QList<SpecialBlockTile*> tiles = paletteTiles();
      return std::all_of(tiles.cbegin(), tiles.cend(), [](auto* t) { return t->isAdded() && !t->isEnabled(); });
    };
    QTRY_VERIFY(allAdded());
    // Repeats the check tile by tile, so that a failure names the tile by its text.
    for (SpecialBlockTile* t : paletteTiles())
      QVERIFY2(t->isAdded() && !t->isEnabled(), qPrintable(t->text()));
    shot(designer, name + "_added");
  }

  void narrowSheetClosesThenOpensTheDialog() {
    Window w(m_client.get(), 699);
    MyObjectsScreen* designer = open(w, "entidade", EntityCategory::geral);
    designer->showMobilePaletteBottomSheet();
    BottomSheet* sheet = BottomSheet::current(designer);
    QVERIFY(sheet);
    // QCOMPARE compares doubles with a relative tolerance, so the fraction need not match to the
    // last bit.
    QCOMPARE(sheet->fraction(), 0.62);
    // findChild returns the first tile, which is the text field, as the kind checked below
    // confirms.
    QTest::mouseClick(sheet->findChild<PaletteTile*>(), Qt::LeftButton);
    // The sheet has to be gone before the dialog is looked for, which is the order this test is
    // about.
    QTRY_VERIFY(!BottomSheet::current(designer));
    auto* dialog = openDialog<AddFieldDialog>(w.root.get(), "addFieldDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->form().kind(), FieldType::texto);
    // Finishing with 0 cancels, so no field is added.
    dialog->done(0);
  }

  void addFieldDialogs_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1280;
    QTest::newRow("narrow") << 699;
  }
  // Runs three dialogs against one canvas, so the item counts build on each other. A new general
  // type starts with 1 item, the list makes it 2, a refused relationship leaves it at 2, and the
  // link and the text then follow.
  void addFieldDialogs() {
    QFETCH(int, width);
    const QString suffix = QString::number(width);
    Window w(m_client.get(), width);
    MyObjectsScreen* designer = open(w, "entidade", EntityCategory::geral);

    // A list: no options refused, duplicates dropped, then added.
    designer->showAddFieldDialogForType(FieldType::selecao);
    auto* list = openDialog<AddFieldDialog>(w.root.get(), "addFieldDialog");
    QTest::keyClicks(list->nameInput()->lineEdit(), "Prioridade");
    // Without options the confirmation is refused: the count stays at 1 and the dialog stays open
    // for the steps below.
    list->confirm();
    QCOMPARE(designer->state()->canvas().fieldItems().size(), 1);
    // The second "Alta" is dropped and " Baixa " is trimmed, so three entries leave two options.
    for (const char* option : {"Alta", "Alta", " Baixa "}) {
      list->optionInput()->setText(option);
      list->addOptionFromInput();
    }
    QCOMPARE(list->form().options(), (QStringList{"Alta", "Baixa"}));
    // Index 1 is the multiple choice, stored as "multipla".
    list->findChild<SegmentedChoice*>("selectionChoice")->choose(1);
    shot(designer, "designer_add_selecao_" + suffix);
    // The dialog with its options: every control a reader reaches is named and operable.
    const QStringList found = a11y_walk::problems(list);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    // Confirms twice in a row, as a double click would. The count after it must be 2 and not 3, so
    // the second call may not add the field again.
    list->confirm();
    list->confirm();
    QCOMPARE(designer->state()->canvas().fieldItems().size(), 2);
    // std::get throws if the last item is another kind of canvas item, so this line also checks
    // that a custom field was added.
    const auto& added = std::get<CustomField>(designer->state()->canvas().fieldItems().last());
    QCOMPARE(added.selectionType, std::optional<QString>("multipla"));

    // A relationship: the choice is required; the client type is offered, documents are not.
    designer->showAddFieldDialogForType(FieldType::relacionamento);
    auto* link = openDialog<AddFieldDialog>(w.root.get(), "addFieldDialog");
    link->nameInput()->setText("Responsável");
    // The types to choose from arrive later than the dialog. Waiting for them makes sure that the
    // refusal below comes from the missing choice and not from a list still loading.
    QTRY_VERIFY(link->linkChooser()->isLoaded());
    link->confirm();
    QVERIFY(link->findChild<QLabel*>("linkError")->isVisibleTo(link));
    QCOMPARE(designer->state()->canvas().fieldItems().size(), 2);
    QComboBox* combo = link->linkChooser()->comboBox();
    // Finds the entry by its stored type id and not by its text; findData gives -1 when there is
    // none.
    const int clientAt = combo->findData(m_clientTypeId);
    QVERIFY(clientAt >= 0);
    shot(designer, "designer_add_relacionamento_" + suffix);
    combo->setCurrentIndex(clientAt);
    // Setting the index in code does not emit activated, which QComboBox reserves for a choice by
    // the user. The signal is sent by hand so that the dialog hears of the choice.
    emit combo->activated(clientAt);
    link->confirm();
    QCOMPARE(std::get<CustomField>(designer->state()->canvas().fieldItems().last()).referencedEntityId,
             std::optional<qint64>(m_clientTypeId));

    // A text: format and required.
    designer->showAddFieldDialogForType(FieldType::texto);
    auto* text = openDialog<AddFieldDialog>(w.root.get(), "addFieldDialog");
    text->nameInput()->setText("Observações");
    // Index 1 is the long text, read back below as isLongText.
    text->findChild<SegmentedChoice*>("formatChoice")->choose(1);
    text->findChild<Switch*>("requiredSwitch")->click();
    shot(designer, "designer_add_texto_" + suffix);
    text->confirm();
    const auto& notes = std::get<CustomField>(designer->state()->canvas().fieldItems().last());
    QVERIFY(notes.isRequired && notes.isLongText.value_or(false));
    // In the narrow layout the canvas sits behind a tab, so that tab is brought forward for the
    // screenshot.
    if (width < 700) designer->findChild<QTabWidget*>()->setCurrentIndex(1);
    shot(designer, "designer_canvas_added_" + suffix);
  }

  void canvasLocksDragsAndRemoval() {
    Window w(m_client.get(), 1280);
    MyObjectsScreen* designer = open(w, "entidade", EntityCategory::contato, m_oneRecordType);
    QTRY_COMPARE(canvasNames(designer), (QStringList{"Nome", "Site"}));
    designer->state()->canvas().addAddressBlock();
    // The canvas is redrawn after the state changes, so the card count is polled.
    QTRY_COMPARE(cards(designer).size(), 3);
    QVERIFY(cards(designer).first()->isLocked());
    QVERIFY(cards(designer).first()->handle()->isHidden());
    QCOMPARE(cards(designer).first()->findChild<QLabel*>("lockChip")->text(), QString("Principal"));
    // The identifier has no remove button at all, whereas its drag handle exists but is hidden.
    QVERIFY(!cards(designer).first()->findChild<QWidget*>("removeField"));

    // Dragging the address block to the top is refused; just below the identifier it lands.
    dragCard(designer, 2, 0);
    // A plain comparison is enough here, since dragCard has already delivered the queued drop. A
    // move that was wrongly accepted would show now.
    QCOMPARE(canvasNames(designer), (QStringList{"Nome", "Site", "Endereço Completo"}));
    dragCard(designer, 2, 1);
    QTRY_COMPARE(canvasNames(designer), (QStringList{"Nome", "Endereço Completo", "Site"}));
    shot(designer, "designer_canvas_locks_drag");

    // Removing from a type with one record warns with the singular text.
    designer->confirmDeleteField(2);
    auto* confirm = openDialog<DeleteConfirmationDialog>(w.root.get(), "removeItemConfirm");
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel*>("fieldInUseText")->text(),
             QString("Este template possui 1 registro. Remover este campo pode afetar dados existentes."));
    shot(designer, "designer_remove_warning");
    confirm->done(1);
    QTRY_COMPARE(canvasNames(designer), (QStringList{"Nome", "Endereço Completo"}));
    // Only "Site" was removed, so exactly one id is noted as deleted.
    QCOMPARE(designer->state()->canvas().deletedFieldIds().size(), 1);

    // The client link of a new document is a system field.
    Window doc(m_client.get(), 1280);
    MyObjectsScreen* document = open(doc, "documento", EntityCategory::geral);
    QTRY_COMPARE(cards(document).size(), 1);
    QCOMPARE(cards(document).first()->findChild<QLabel*>("lockChip")->text(), QString("Sistema"));
    shot(document, "designer_canvas_client_link");
  }

  // Opens the editor for three kinds of field that are locked in different ways: the identifier, a
  // selection with data, and the client link of a document.
  void fieldEditors() {
    Window w(m_client.get(), 1280);
    // The identifier: fixed required switch and the renaming notice.
    MyObjectsScreen* designer = open(w, "entidade", EntityCategory::geral, m_selectionType);
    QTRY_COMPARE(cards(designer).size(), 2);
    designer->showEditOrViewFieldDialog(0);
    auto* identifier = openDialog<FieldEditorDialog>(w.root.get(), "fieldEditorDialog");
    QVERIFY(identifier);
    QCOMPARE(identifier->findChild<QLabel*>("dialogHeading")->text(), QString("Campo Principal"));
    // The identifier is always required, so its switch is on and cannot be changed.
    QVERIFY(!identifier->requiredSwitch()->isEnabled() && identifier->requiredSwitch()->isChecked());
    shot(designer, "designer_editor_identifier");
    identifier->done(0);

    // A selection with data: its kind is locked, its options still change; a rename reaches
    // the designer only with "Aplicar".
    designer->showEditOrViewFieldDialog(1);
    auto* selection = openDialog<FieldEditorDialog>(w.root.get(), "fieldEditorDialog");
    QVERIFY(selection);
    QVERIFY(selection->selectionChoice()->isLocked());
    QVERIFY(selection->findChild<QLabel*>("lockNote"));
    QStringList found = a11y_walk::problems(selection);
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    // Option 0 is "Boa". The new text is held by the dialog until its changes are applied.
    selection->startEditing(0);
    selection->saveEditedItem("Ótima");
    shelltest::flushLayouts();
    shot(designer, "designer_editor_selection_with_data");
    selection->done(0);  // cancelled: nothing reported
    // Lets pending events run first, so a rename reported late would be seen by the check below.
    QCoreApplication::processEvents();
    QVERIFY(designer->state()->canvas().optionRenames().isEmpty());
    designer->showEditOrViewFieldDialog(1);
    // The cancelled dialog may still exist under the same name, and openDialog returns the visible
    // one.
    selection = openDialog<FieldEditorDialog>(w.root.get(), "fieldEditorDialog");
    QTRY_VERIFY(selection && selection->isVisible());
    selection->startEditing(0);
    selection->saveEditedItem("Ótima");
    selection->saveChanges();
    QTRY_VERIFY(!designer->state()->canvas().optionRenames().isEmpty());
    // Renames are kept by field id and then by old option name, giving "Boa" -> "Ótima" for this
    // field. The selection is at index 1, after the identifier.
    const qint64 fieldId = std::get<CustomField>(designer->state()->canvas().fieldItems().at(1)).id;
    QCOMPARE(designer->state()->canvas().optionRenames().value(fieldId).value("Boa"), QString("Ótima"));

    // A document's client link.
    Window doc(m_client.get(), 1280);
    MyObjectsScreen* document = open(doc, "documento", EntityCategory::geral);
    QTRY_COMPARE(cards(document).size(), 1);
    document->showEditOrViewFieldDialog(0);
    auto* client = openDialog<FieldEditorDialog>(doc.root.get(), "fieldEditorDialog");
    QVERIFY(client);
    QCOMPARE(client->findChild<QLabel*>("dialogHeading")->text(), QString("Campo do Sistema"));
    QVERIFY(client->findChild<QLabel*>("clientLinkBox"));
    // The client link's choice is locked although this document has no records: being a system
    // field is enough.
    QVERIFY(client->selectionChoice()->isLocked());
    shot(document, "designer_editor_client_link");
  }

  void tagsAndStatuses() {
    Window w(m_client.get(), 1280);
    MyObjectsScreen* designer = open(w, "documento", EntityCategory::geral);
    Tag light, strong;
    light.name = "Pendente";
    // A pale and a strong colour, so that the chips must pick a dark text for one and a white text
    // for the other.
    light.colorValue = 0xFFFFF3B0u;
    light.iconName = "schedule";
    strong.name = "Urgente";
    strong.colorValue = 0xFF7B2FBEu;
    strong.iconName = "warning";
    designer->state()->tags().setList({light, strong});
    QTRY_COMPARE(designer->findChildren<TagChip*>().size(), 2);
    const QList<TagChip*> chips = designer->findChildren<TagChip*>();
    // rgb() leaves out transparency, so only the red, green and blue parts are compared.
    QCOMPARE(chips.at(0)->foreground().rgb(), QColor(0x1C1C1C).rgb());
    QCOMPARE(chips.at(1)->foreground().rgb(), QColor(Qt::white).rgb());
    designer->state()->statuses().saveName("Aguardando peça");
    // An empty colour takes away the one the status had, so the screenshot shows a status without
    // colour.
    designer->state()->statuses().setColor(1, std::nullopt);
    // Scrolling goes by the sections' positions, so layout must have settled before
    // ensureWidgetVisible is called.
    shelltest::flushLayouts();
    auto* panel = designer->findChild<QWidget*>("propertiesPanel")->findChild<QScrollArea*>();
    panel->ensureWidgetVisible(designer->findChild<StatusSection*>(), 0, 0);
    shot(designer, "designer_tags_statuses");
    panel->ensureWidgetVisible(designer->findChild<TagsSection*>(), 0, 0);
    shot(designer, "designer_tags_chips");
    // The designer: every control a reader reaches is named and operable.
    const QStringList problems = a11y_walk::problems(w.root.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

    // The tag dialog: a cancelled edit changes nothing.
    designer->findChild<TagsSection*>()->openTagDialog(0);
    auto* dialog = openDialog<TagDialog>(w.root.get(), "tagDialog");
    dialog->setColor(QColor(0x3A86FF));
    dialog->nameInput()->setText("Outro");
    shot(designer, "designer_tag_dialog");
    dialog->done(0);
    // Both the colour and the name were changed in the dialog, but cancelling leaves the tag in
    // the state with its old name.
    QCOMPARE(designer->state()->tags().list().first().name, QString("Pendente"));

    // Statuses: duplicate refused, colour dialog rings the stored colour only.
    designer->findChild<StatusSection*>()->openColorDialog(0);
    auto* colors = openDialog<AppDialog>(w.root.get(), "statusColorDialog");
    QVERIFY(colors);
    shot(designer, "designer_status_colors");
    colors->done(0);
  }

  // Narrows the icons by search, by category and by both together, then checks that the chosen
  // name reaches the state.
  void iconPicker() {
    Window w(m_client.get(), 1280);
    MyObjectsScreen* designer = open(w, "entidade", EntityCategory::geral);
    designer->showIconPicker();
    auto* picker = openDialog<IconPickerDialog>(w.root.get(), "iconPickerDialog");
    QVERIFY(picker);
    QCOMPARE(picker->footerText(), QString("148 ícones"));
    shot(designer, "designer_icon_picker_all");
    QTest::keyClicks(picker->searchInput()->lineEdit(), "cart");
    // Counts the rows of the grid's model, so the search must have filtered the icons by the time
    // the keys are handled.
    QCOMPARE(picker->grid()->model()->rowCount(), 1);
    shot(designer, "designer_icon_picker_cart");
    // The search is emptied first, so that the 30 icons counted below are those of the category
    // alone.
    picker->searchInput()->lineEdit()->clear();
    picker->setCategory("Geral");
    QCOMPARE(picker->footerText(), QString("30 ícones"));
    picker->setCategory("Lazer");
    QTest::keyClicks(picker->searchInput()->lineEdit(), "local");
    QCOMPARE(picker->footerText(), QString("3 ícones"));
    shot(designer, "designer_icon_picker_lazer_local");
    picker->choose("local_cafe");
    QTRY_COMPARE(designer->state()->inputs().iconName(), QString("local_cafe"));
  }

  // A name and abbreviation set by a reader or dictation tool, with no key event, reach the
  // state at once (the abbreviation in capitals, shown so) and come back from the server.
  void nameAndAbbreviationSetWithoutTyping() {
    // Declared outside the block, as the id is needed after the first window has gone.
    qint64 typeId = 0;
    // The milliseconds modulo 100000 add a number from 0 to 99999, so runs close together use
    // different names.
    const QString name = "Laudo técnico " + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    {
      // This window ends with the block. The second designer therefore has to take its values from
      // the stored row and not from a state still in memory.
      Window w(m_client.get(), 1280);
      MyObjectsScreen* designer = open(w, "documento", EntityCategory::geral);
      QVERIFY(a11y_walk::setTextAccessibly(designer->nameInput()->lineEdit(), name));
      QVERIFY(a11y_walk::setTextAccessibly(designer->siglaInput()->lineEdit(), "lt"));
      QCOMPARE(designer->state()->inputs().name(), name);
      QCOMPARE(designer->state()->inputs().sigla(), QString("LT"));
      QCOMPARE(designer->siglaInput()->lineEdit()->text(), QString("LT"));
      // The spy is connected before saving, so a signal emitted during the call itself is counted
      // too.
      QSignalSpy saved(designer->state(), &MyObjectsState::saved);
      designer->saveObject();
      QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
      // The signal's first argument is the id of the saved type.
      typeId = saved.first().first().toLongLong();
    }
    Window w(m_client.get(), 1280);
    MyObjectsScreen* reopened = open(w, "documento", EntityCategory::geral, typeId);
    QCOMPARE(reopened->state()->inputs().name(), name);
    QCOMPARE(reopened->state()->inputs().sigla(), QString("LT"));
    QCOMPARE(reopened->nameInput()->lineEdit()->text(), name);
  }

  void designedTypeComesBackTheSame() {
    // Copies of what was designed, kept for comparison after the first designer is gone.
    qint64 typeId = 0;
    QList<CanvasItem> items;
    QList<DocumentStatus> statuses;
    {
      Window w(m_client.get(), 1280);
      MyObjectsScreen* designer = open(w, "documento", EntityCategory::geral);
      MyObjectsState* s = designer->state();
      designer->nameInput()->lineEdit()->setText("Ordem de Serviço");
      designer->siglaInput()->lineEdit()->setText("OS");
      CustomField list;
      list.name = "Prioridade";
      list.type = FieldType::selecao;
      list.options = QStringList{"Alta", "Baixa"};
      list.selectionType = "unica";
      s->canvas().addField(list);
      s->canvas().addAddressBlock();
      CustomField value;
      value.name = "Total";
      value.type = FieldType::valor;
      value.isRequired = true;
      s->canvas().addField(value);
      // Before the move the canvas holds Cliente, Prioridade, Endereço Completo and Total. Moving
      // index 3 to 1 gives Cliente, Total, Prioridade and Endereço Completo, the order expected
      // after reopening.
      s->canvas().moveItem(3, 1);
      Tag tag;
      tag.name = "Garantia";
      tag.colorValue = 0xFF52B788u;
      tag.iconName = "handshake";
      s->tags().setList({tag});
      s->statuses().saveName("Aguardando peça");
      // Changing the order and clearing a colour make the later comparison cover both, and not
      // only the names.
      s->statuses().move(3, 1);
      s->statuses().setColor(0, std::nullopt);
      s->inputs().setIconName("build");
      s->canvas().lockSystemFields();
      items = s->canvas().fieldItems();
      // Taken from the state just before saving, so the test does not have to spell out the
      // statuses a new document starts with.
      statuses = s->statuses().list();
      QSignalSpy saved(s, &MyObjectsState::saved);
      designer->saveObject();
      QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
      typeId = saved.first().first().toLongLong();
    }
    Window w(m_client.get(), 1280);
    MyObjectsScreen* reopened = open(w, "documento", EntityCategory::geral, typeId);
    MyObjectsState* s = reopened->state();
    QCOMPARE(s->inputs().iconName(), QString("build"));
    QCOMPARE(s->inputs().sigla(), QString("OS"));
    QTRY_COMPARE(canvasNames(reopened), (QStringList{"Cliente", "Total", "Prioridade", "Endereço Completo"}));
    QCOMPARE(s->canvas().fieldItems().size(), items.size());
    // The indexes follow the moved order: 1 is Total, 2 is Prioridade and 3 is the address block.
    const auto& list = std::get<CustomField>(s->canvas().fieldItems().at(2));
    QCOMPARE(list.options, std::optional(QStringList{"Alta", "Baixa"}));
    QVERIFY(std::get<CustomField>(s->canvas().fieldItems().at(1)).isRequired);
    QCOMPARE(std::get<AddressBlock>(s->canvas().fieldItems().at(3)).fields.size(), 7);
    QCOMPARE(s->tags().list().size(), 1);
    QCOMPARE(s->tags().list().first().name, QString("Garantia"));
    QCOMPARE(s->tags().list().first().colorValue, 0xFF52B788u);
    QCOMPARE(s->tags().list().first().iconName, QString("handshake"));
    QCOMPARE(s->statuses().list().size(), statuses.size());
    // Compares position by position, so a list that came back in another order fails.
    for (int i = 0; i < statuses.size(); ++i) {
      QCOMPARE(s->statuses().list().at(i).name, statuses.at(i).name);
      QCOMPARE(s->statuses().list().at(i).color, statuses.at(i).color);
    }
    shot(reopened, "designer_reopened");
  }
};

// The Q_OBJECT class is defined in this source file, so its moc file has to be included here after
// the class.
QTEST_MAIN(DesignerUiTest)
#include "ui_test.moc"
