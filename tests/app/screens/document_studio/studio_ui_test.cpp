// The document studio offscreen against the local backend, wide and narrow: loading, the load
// error, the editor; saving (with edits during a save and a failed save); zoom; the property
// controls; the structure panel; clicks on the page; reopening; and the export.
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <supabase/client.h>

#include "widgets/number_field.h"
#include "accessibility_walk.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "engine/platform_channels.h"
#include "screens/record_editor/record_list_logic.h"
#include "screens/document_studio/document_studio_screen.h"
#include "screens/document_studio/section_tile.h"
#include "screens/document_studio/studio_canvas.h"
#include "screens/document_studio/studio_left_panel.h"
#include "screens/document_studio/studio_right_panel.h"
#include "screens/document_studio/studio_state.h"
#include "screens/document_studio/studio_toolbar.h"
#include "screens/document_studio/studio_widgets.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/pdf/pdf_settings_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "theme/luminance.h"
#include "widgets/accessibility.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// The point is in the widget's own coordinates, as the QTest mouse functions expect.
QPoint centreOf(QWidget* w) { return w->rect().center(); }

// Sends the press and release straight to the widget, with no move of the cursor first.
void clickOn(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, centreOf(w)); }

// `w`'s ground where the window shows it: the most common pixel of its rectangle.
QImage seenIn(const QImage& shot, QWidget* window, const QWidget* w) {
  // mapTo needs `window` to be an ancestor of `w`. The rectangle is in widget units but is cut out
  // of pixels, so `shot` must be a grab of that same window at one pixel per unit.
  return shot.copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
}
// Counts each colour of the part and returns the most frequent one. Text covers less of a field or
// label than its background does, so the winner is the background.
QColor groundOf(const QImage& part) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x) ++counts[part.pixel(x, y)];
  // Zero is the starting key; if that colour is absent its count reads as 0, so the first entry
  // met replaces it. An empty image leaves it in place and yields black.
  QRgb ground = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > counts.value(ground)) ground = it.key();
  return QColor::fromRgb(ground);
}

// How well `w`'s text reads on its ground. A label: the colour it draws its text in. Anything
// else (a field styled by a sheet): its strongest pixel, that of the glyphs where they are solid.
double inkContrast(const QImage& shot, QWidget* window, const QWidget* w) {
  // Ground and ink are both taken from this one cut-out of the grab, so the contrast is that of
  // the widget as it was painted at that moment.
  const QImage part = seenIn(shot, window, w);
  const QColor ground = groundOf(part);
  // Small antialiased glyphs may not hold a single pixel of the full text colour, so a label's ink
  // is taken from its palette. The ground still comes from the shot, because that is where the
  // parent's background shows.
  if (const auto* label = qobject_cast<const QLabel*>(w))
    return theme::contrastRatio(label->palette().color(label->foregroundRole()), ground);
  // A ratio of 1 is a colour against itself, the lowest possible, so a field that shows no text at
  // all comes out as 1 and fails any threshold.
  double best = 1;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x)
      best = std::max(best, theme::contrastRatio(QColor::fromRgb(part.pixel(x, y)), ground));
  return best;
}

}  // namespace

// Drives a real studio window against records seeded once in initTestCase. Each slot opens its own
// studio, but all share the backend rows, and Qt Test runs slots in the order they are declared.
// savingAndReopening stores a layout for the shared document type, so slots that expect the
// initial layout must stand before it: editorWideAndNarrow, for example, expects the "Oficina
// Central" profile, which that save replaces with "Filial Sul".
class StudioUiTest : public QObject {
  Q_OBJECT

 private:
  // Filled in by initTestCase. The helpers below dereference it without a check, so none of them
  // may run before the sign-up.
  std::optional<User> m_owner;
  QString m_workspace;
  qint64 m_docType = 0;
  qint64 m_document = 0;
  // Field ids of the document type. The four dates are keyed by their label, the other fields by a
  // short key such as "title" or "client".
  QHash<QString, qint64> m_fields;
  // Addresses the app asked to open, recorded by the handler set in initTestCase. It is shared by
  // all slots, so a slot that checks it clears it first.
  QStringList m_opened;

  // Asks for the inserted row back as a single object, so that callers can read the id the backend
  // gave it.
  QJsonObject insert(const QString& table, const QJsonObject& values) {
    return await(m_owner->client->from(table).insert(values).select("*").single()).toObject();
  }
  // `extra` is merged last: a key that repeats one of the base values replaces it.
  qint64 newField(qint64 entity, const QString& name, const QString& kind, const QJsonObject& extra = {}) {
    QJsonObject values{{"entity_id", entity}, {"name", name}, {"type", kind}};
    for (auto it = extra.begin(); it != extra.end(); ++it) values.insert(it.key(), it.value());
    return insert("custom_fields", values).value("id").toInteger();
  }
  // `values` are positional: the place in the list decides which field a string belongs to, so the
  // caller must follow the slot order noted in initTestCase.
  qint64 record(qint64 type, const QStringList& values, const QJsonObject& extra = {}) {
    QJsonObject row{
        {"workspace_id", m_workspace}, {"template_id", type}, {"field_values", QJsonArray::fromStringList(values)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row.insert(it.key(), it.value());
    return insert("entity_instances", row).value("id").toInteger();
  }
  // Reads the record with the select used by the PDF service, which brings the document type along
  // as customEntity. Every call returns a fresh copy, so a slot can alter its own without touching
  // the stored row.
  EntityInstanceRow readDocument() {
    return EntityInstanceRow::fromJson(await(m_owner->client->from("entity_instances")
                                                .select(PdfGeneratorService::kRecordSelect)
                                                .eq("id", m_document)
                                                .single())
                                          .toObject());
  }

  // One studio window and what it lives on. `screen` is a plain pointer owned by `root` through
  // its layout. Members are destroyed in reverse order, so the services go first and then the
  // window with the screen in it.
  struct Opened {
    std::unique_ptr<QWidget> root;
    std::unique_ptr<AppServices> services;
    DocumentStudioScreen* screen = nullptr;
  };
  // Builds the window, attaches the services to it, puts the screen inside and shows it. With
  // `waitReady` false it returns without waiting, which lets a slot look at the loading state or
  // at a load that is meant to fail.
  Opened open(const EntityInstanceRow& document, QSize size = {1440, 900}, bool waitReady = true) {
    Opened o;
    o.root = std::make_unique<QWidget>();
    o.services = std::make_unique<AppServices>();
    o.services->attachTo(o.root.get());
    auto* layout = new QVBoxLayout(o.root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; addWidget below makes it a child of `root`, which then owns it.
    o.screen = new DocumentStudioScreen(document, m_workspace, testing::servicesOver(m_owner->client.get(), qApp));
    layout->addWidget(o.screen);
    o.root->resize(size);
    o.root->show();
    // The QTRY macros leave the enclosing function with a bare return on failure, which would not
    // compile in a function returning Opened. The lambda takes that return, so a timeout is
    // recorded as a failure and `o` is still handed back.
    if (waitReady) [&] { QTRY_COMPARE_WITH_TIMEOUT(o.screen->state()->status, StudioLoadStatus::ready, 15000); }();
    return o;
  }
  // Runs the pending canvas check, the layouts it queued and any check those asked for.
  void settle(DocumentStudioScreen* screen) {
    // There is no canvas after a failed load, as unreadableRecordFailsTheLoad asserts, hence the
    // null checks here and below.
    if (screen->canvas()) screen->canvas()->flush();
    shelltest::flushLayouts();
    if (screen->canvas()) screen->canvas()->flush();
  }

 private slots:
  // Runs once before the other slots and seeds what they share: an owner, a workspace, client,
  // product and vehicle types, one document type, one document that refers to records of all
  // three, and two company profiles.
  void initTestCase() {
    // Also declares `backend`, which the sign-up below dereferences.
    SYNC_REQUIRE_BACKEND(backend);
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    // Answers the URL launcher channel in place of the desktop: the address is noted and the call
    // reports success, so no viewer opens during the run. exportUnderTheCleanedName reads the
    // list.
    engine::PlatformChannels::instance().setSyncHandler(
        QStringLiteral("brivanta/url_launcher"), [this](const QString&, const QJsonValue& args) -> QJsonValue {
          m_opened << args.toObject().value(QStringLiteral("url")).toString();
          return true;
        });
    m_owner = await(signUp(*backend));
    m_workspace = await(createWorkspace(*m_owner, "Estúdio"));

    // Adds the workspace id to every type it creates and returns the new id, which later fields
    // and records refer to.
    const auto entity = [&](const QJsonObject& extra) {
      QJsonObject row{{"workspace_id", m_workspace}};
      for (auto it = extra.begin(); it != extra.end(); ++it) row.insert(it.key(), it.value());
      return insert("custom_entities", row).value("id").toInteger();
    };
    // editorWideAndNarrow expects the document's clientInstance to be the record of this type that
    // is seeded below.
    const qint64 clients = entity({{"name", "Clientes"}, {"system_code", "CLIENTE_PADRAO"}});
    newField(clients, "Nome", "texto", {{"is_identifier", true}});
    newField(clients, "Cidade", "texto");
    // A type with stock. Its records become the item lines of the document, and these are stored
    // apart from the ordinary field values.
    const qint64 products = entity({{"name", "Produtos"}, {"has_stock", true}});
    newField(products, "Produto", "texto", {{"is_identifier", true}});
    const qint64 vehicles = entity({{"name", "Veículos"}});
    newField(vehicles, "Placa", "texto", {{"is_identifier", true}});
    newField(vehicles, "Modelo", "texto");
    // The abbreviation "orc" is what the slots pass to editorDocumentLabel, together with the
    // document number, to work out the expected title and the expected file name. Changing it here
    // means changing it there.
    m_docType = entity({{"name", "Orçamento"}, {"template_type", "documento"}, {"sigla", "orc"}});
    m_fields["title"] = newField(m_docType, "Título", "texto", {{"is_identifier", true}});
    // Four dates, one more than the page header takes, so that structurePanel can find the fourth
    // switch disabled.
    for (const QString& d : QStringList{"Emissão", "Validade", "Entrega", "Garantia"})
      m_fields[d] = newField(m_docType, d, "data");
    m_fields["client"] = newField(m_docType, "Cliente", "relacionamento",
                                  {{"selection_type", "unica"}, {"referenced_entity_id", clients}});
    // Unlike the client field, this one names no referenced type. The record id in its slot is
    // what ties it to the vehicle, and structurePanel later selects that vehicle's two fields.
    m_fields["vehicle"] = newField(m_docType, "Veículo", "relacionamento", {{"selection_type", "unica"}});
    // The selection of several records takes no slot in the field values; its lines go into
    // stockable_relationship_values further down.
    m_fields["items"] = newField(m_docType, "Itens", "relacionamento", {{"selection_type", "multipla"}});
    // An ordinary text field despite its key. It is shown in the "fields" section and has nothing
    // to do with the "notes" section of the layout.
    m_fields["notes"] = newField(m_docType, "Descrição", "texto");
    // The order holds field ids, so it can be written only once the fields exist. It is the order
    // they were created in.
    QJsonArray order;
    for (const QString& key :
         QStringList{"title", "Emissão", "Validade", "Entrega", "Garantia", "client", "vehicle", "items", "notes"})
      order.append(m_fields[key]);
    await(m_owner->client->from("custom_entities").update({{"field_order", order}}).eq("id", m_docType).execute());

    // The name carries a cedilla, an ampersand and a final dot on purpose:
    // exportUnderTheCleanedName checks what becomes of them in the file name.
    const qint64 client = record(clients, {"Mercado Boa Esperança & Cia.", "Campinas"});
    const qint64 car = record(vehicles, {"ABC1D23", "Gol"});
    QJsonArray lines;
    // Three products, two of each, at 25.5, 26.5 and 27.5, so that the item table and its quantity
    // column have something to show.
    for (int i = 0; i < 3; ++i)
      lines.append(QJsonObject{{"instanceId", record(products, {QStringLiteral("Filtro %1").arg(i + 1)})},
                               {"capturedPrice", 25.5 + i},
                               {"quantity", 2}});
    // The lines are filed under the id of the field they belong to, since one document may have
    // several such fields.
    const QJsonArray stock{QJsonObject{{"fieldId", m_fields["items"]}, {"items", lines}}};
    // Slots: the type's field ids ascending, without the stockable one.
    m_document = record(m_docType,
                        {"Revisão completa", "2024-03-05", "2024-04-05", "2024-03-20", "2025-03-05",
                         QString::number(client), QString::number(car), "Troca de óleo e filtros"},
                        {{"stockable_relationship_values", stock}, {"document_number", 42}});
    // Marked as default, and the profile editorWideAndNarrow expects to be selected when no layout
    // has been saved yet.
    insert("company_profiles", {{"workspace_id", m_workspace},
                                {"header_name", "Matriz"},
                                {"company_name", "Oficina Central"},
                                {"city", "Campinas"},
                                {"state", "SP"},
                                {"email", "contato@oficina.test"},
                                {"is_default", true}});
    // The second profile, not marked as default. propertyControls switches to it, and
    // savingAndReopening stores it as the letterhead.
    insert("company_profiles", {{"workspace_id", m_workspace}, {"header_name", ""}, {"company_name", "Filial Sul"}});
  }

  void loadingAndError() {
    // Only this copy loses its type; the stored row keeps it. The two studios opened in the loop
    // therefore differ in nothing but that.
    EntityInstanceRow noType = readDocument();
    noType.customEntity.reset();
    // One width on each side of 700, the limit below which the studio hides its side panels.
    for (const QSize size : {QSize(1280, 800), QSize(600, 800)}) {
      // Opened without waiting, since the next line needs the load to be still under way.
      Opened o = open(readDocument(), size, false);
      QCOMPARE(o.screen->state()->status, StudioLoadStatus::loading);
      QVERIFY(o.screen->currentBody()->findChild<QLabel*>() != nullptr);
      QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_loading_%1").arg(size.width())));
      // Lets the load run to its end before the pass is over and the window is destroyed.
      QTRY_COMPARE_WITH_TIMEOUT(o.screen->state()->status, StudioLoadStatus::ready, 15000);

      Opened broken = open(noType, size, false);
      QTRY_COMPARE(broken.screen->state()->status, StudioLoadStatus::error);
      auto* message = broken.screen->findChild<QLabel*>("errorMessage");
      QCOMPARE(message->text(), QStringLiteral("Exception: Template nulo"));
      QVERIFY(message->isVisible());
      // The toolbar stays: back, save and export are there after a failed load.
      QVERIFY(broken.screen->toolbar()->exportButton()->isVisible());
      QVERIFY(shelltest::saveShot(broken.root.get(), QStringLiteral("studio_error_%1").arg(size.width())));
      // The spy has to exist before the click, because it records only signals emitted after it
      // was connected.
      QSignalSpy closed(broken.screen, &DocumentStudioScreen::closed);
      clickOn(broken.screen->findChild<QToolButton*>("errorBack"));
      QCOMPARE(closed.count(), 1);
    }
  }

  // A record the document names whose row does not read (a stock entry that is no object): the
  // load ends on the error card, not on a studio laid out without that record.
  void unreadableRecordFailsTheLoad() {
    // The array holds the number 1 where an object is expected, so reading this row must fail. The
    // record is of the document type, but all that matters is that the document points at it.
    const qint64 broken =
        record(m_docType, {"Cliente com estoque ilegível"}, {{"stockable_relationship_values", QJsonArray{1}}});
    EntityInstanceRow doc = readDocument();
    // Counted out: title 0, the four dates 1 to 4, client 5.
    const qsizetype clientSlot = 5;  // field ids ascending, the stockable one left out
    // Stops the slot before the index below could run past the end, should the stored document
    // have fewer values.
    QVERIFY(doc.fieldValues.size() > clientSlot);
    // Changes the copy in memory only, so the other slots still find the real client.
    doc.fieldValues[clientSlot] = QString::number(broken);
    Opened o = open(doc, {1280, 800}, false);
    QTRY_COMPARE_WITH_TIMEOUT(o.screen->state()->status, StudioLoadStatus::error, 15000);
    auto* message = o.screen->findChild<QLabel*>("errorMessage");
    QVERIFY(message && message->isVisible());
    // Only the start of the message is fixed; what follows it is left open.
    QVERIFY2(message->text().startsWith(QStringLiteral("Resposta inválida do servidor")), qPrintable(message->text()));
    QVERIFY(!o.screen->canvas());
  }

  void editorWideAndNarrow() {
    // Opens at the default 1440 by 900, where both side panels fit.
    Opened o = open(readDocument());
    DocumentStudioScreen* s = o.screen;
    settle(s);
    QVERIFY(s->leftPanel()->isVisible() && s->rightPanel()->isVisible());
    // The document's number as the record list shows it.
    QCOMPARE(s->toolbar()->titleLabel()->toolTip(),
             QStringLiteral("Orçamento · ") + record_editor::editorDocumentLabel(QStringLiteral("orc"), readDocument().documentNumber));
    // A studio just opened has nothing to save: the button reads "Salvo" and is disabled.
    QCOMPARE(s->toolbar()->saveButton()->accessibleName(), QStringLiteral("Salvo"));
    QVERIFY(!s->toolbar()->saveButton()->isEnabled());
    QVERIFY(s->toolbar()->zoomPill()->isVisible());
    QVERIFY(!s->toolbar()->structureButton()->isVisible());
    QCOMPARE(s->state()->document()->clientInstance()->fieldValues.first(),
             QStringLiteral("Mercado Boa Esperança & Cia."));
    QCOMPARE(s->state()->selectedProfile()->companyName, QStringLiteral("Oficina Central"));
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_editor_wide")));

    // One pixel below the limit. The resize to 700 at the end of the slot checks the other side of
    // it.
    o.root->resize(699, 900);
    QTRY_VERIFY(!s->leftPanel()->isVisible());
    QVERIFY(!s->rightPanel()->isVisible());
    QVERIFY(s->toolbar()->structureButton()->isVisible());
    QVERIFY(!s->toolbar()->zoomPill()->isVisible());
    // The narrow title leaves out the document number that the wide one carries.
    QCOMPARE(s->toolbar()->titleLabel()->toolTip(), QStringLiteral("Orçamento"));
    QVERIFY(s->canvas()->pagesView()->viewerMode());
    settle(s);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_editor_narrow")));
    // Ctrl+wheel scales the narrow viewer within its bounds.
    StudioPagesView* view = s->canvas()->pagesView();
    // Each event turns the wheel back by 1200, which is ten notches of 120. Twenty of them go far
    // past the lower bound, so the scale must end exactly on it.
    for (int i = 0; i < 20; ++i) {
      QWheelEvent wheel(QPointF(300, 300), view->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, -1200),
                        Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &wheel);
    }
    QCOMPARE(view->viewerScale(), StudioPagesView::kMinViewerScale);

    clickOn(s->toolbar()->structureButton());
    QTRY_VERIFY(o.root->findChild<QWidget*>("panelSheet") != nullptr);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_sheet_structure")));
    // An edit in the sheet reaches the page behind it.
    auto* sheetPanel = o.root->findChild<QWidget*>("panelSheet")->findChild<StudioLeftPanel*>();
    // The notes section starts hidden, so a single click on its eye shows it. The check reads the
    // shared layout state, which proves that the panel in the sheet edits the same layout as the
    // page.
    clickOn(sheetPanel->tile(StudioSections::notes)->eye());
    QVERIFY(s->state()->layout()->settings().isSectionVisible(StudioSections::notes));
    QVERIFY(s->state()->layout()->isDirty());
    // The close button is found by its tooltip among the tool buttons of the sheet.
    for (QToolButton* b : o.root->findChild<QWidget*>("panelSheet")->findChildren<QToolButton*>())
      if (b->toolTip() == QStringLiteral("Fechar")) clickOn(b);
    // The sheet goes away only once events have run, and the next one must not be mistaken for it.
    QTRY_VERIFY(o.root->findChild<QWidget*>("panelSheet") == nullptr);
    clickOn(s->toolbar()->propertiesButton());
    QTRY_VERIFY(o.root->findChild<QWidget*>("panelSheet") != nullptr);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_sheet_properties")));
    // Widened with the properties sheet still open: the side panels have to come back all the
    // same.
    o.root->resize(700, 900);
    QTRY_VERIFY(s->leftPanel()->isVisible());
  }

  void zoom() {
    Opened o = open(readDocument());
    DocumentStudioScreen* s = o.screen;
    StudioToolbar* bar = s->toolbar();
    settle(s);
    // Kept for the end of the slot, where the count must be unchanged after all the zooming.
    const int measured = s->canvas()->measureCount();
    clickOn(bar->zoomIn());
    QCOMPARE(bar->zoomPill()->text(), QStringLiteral("110%"));
    // Ten more steps of 0.1 would lead from 1.1 to 2.1; the zoom has to stop at its upper bound of
    // 1.5.
    for (int i = 0; i < 10; ++i) clickOn(bar->zoomIn());
    QCOMPARE(s->state()->view()->zoom(), 1.5);
    // A long press on the pill returns to 100 %.
    QTest::mousePress(bar->zoomPill(), Qt::LeftButton);
    QTRY_COMPARE(s->state()->view()->zoom(), 1.0);  // reset while still held, once the long press fires
    // The release that ends a long press must not count as a click or change the zoom again.
    QTest::mouseRelease(bar->zoomPill(), Qt::LeftButton);
    QCOMPARE(s->state()->view()->zoom(), 1.0);
    // Zoom belongs to the view, not to the layout, so it leaves nothing to save.
    QVERIFY(!s->state()->layout()->isDirty());

    clickOn(bar->zoomPill());
    auto* dialog = o.root->findChild<ZoomDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->percent()->text(), QStringLiteral("100%"));
    QVERIFY(dialog->chips()[1]->isChecked());
    dialog->slider()->setValue(11);  // 0.3 + 11 × 0.05
    QCOMPARE(dialog->percent()->text(), QStringLiteral("85%"));
    // 85 % lies between the presets, so neither the 100 % chip checked before nor the first one
    // may stay checked.
    QVERIFY(!dialog->chips()[0]->isChecked() && !dialog->chips()[1]->isChecked());
    QVERIFY(shelltest::saveShot(dialog, QStringLiteral("studio_zoom_dialog")));
    // Cancelling drops the 85 % chosen on the slider: the zoom remains what it was before the
    // dialog opened.
    clickOn(dialog->cancelButton());
    QCOMPARE(s->state()->view()->zoom(), 1.0);
    // The old dialog has to be gone before the next lookup, otherwise findChild could return it
    // instead of the new one.
    QTRY_VERIFY(!o.root->findChild<ZoomDialog*>());
    clickOn(bar->zoomPill());
    dialog = o.root->findChild<ZoomDialog*>();
    QTRY_VERIFY(dialog && dialog->isVisible());
    // Choosing a chip only prepares the value, here 150 %; the button below applies it.
    clickOn(dialog->chips()[3]);
    clickOn(dialog->applyButton());
    QCOMPARE(s->state()->view()->zoom(), 1.5);
    settle(s);
    QCOMPARE(s->canvas()->measureCount(), measured);  // zoom never remeasures
    QCOMPARE(s->canvas()->pagesView()->indicatorText(), QStringLiteral("Página 1 · Zoom 150%"));
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_zoom_150")));
  }

  void propertyControls() {
    Opened o = open(readDocument());
    DocumentStudioScreen* s = o.screen;
    StudioState* st = s->state();
    StudioRightPanel* p = s->rightPanel();
    QCOMPARE(p->profileChooser()->count(), 2);
    QCOMPARE(p->profileChooser()->itemText(1), QStringLiteral("Perfil sem nome"));
    // QComboBox emits activated for a choice made by the user but not for setCurrentIndex, so the
    // signal is emitted by hand to stand for the user's choice.
    p->profileChooser()->setCurrentIndex(1);
    emit p->profileChooser()->activated(1);
    QCOMPARE(st->selectedProfile()->companyName, QStringLiteral("Filial Sul"));

    // The slider counts steps, not pixels: step 8 is a logo of 160 px. The other sliders work
    // alike, with step 9 giving a spacing of 40 and step 2 a font scale of 0.9.
    p->logoSlider()->slider()->setValue(8);
    QCOMPARE(st->layout()->settings().logoSize, 160.0);
    QCOMPARE(p->logoSlider()->box()->text(), QStringLiteral("160px"));
    clickOn(p->paperChoice()->segments()[1]);
    QCOMPARE(st->layout()->settings().paperSize, StudioPaperSize::a3);
    clickOn(p->orientationChoice()->segments()[1]);
    QCOMPARE(st->layout()->settings().orientation, StudioOrientation::landscape);

    // Field 0 is the top margin, as the checks on marginTop show.
    QLineEdit* top = p->marginField(0)->edit();
    QCOMPARE(top->text(), QStringLiteral("10"));
    // Out of the page's range: refused under the field, in words, the margin kept.
    auto* rule = widgets::NumberField::of(top);
    QVERIFY(rule);
    // One value beyond each end of the range from 0 to 35. The margin must still be the 10 it
    // started with, and the same message must appear for both.
    for (const QString& outside : QStringList{"40", "-1"}) {
      top->setText(outside);
      // Return commits the text, and that is when the range is checked.
      QTest::keyClick(top, Qt::Key_Return);
      QCOMPARE(st->layout()->settings().marginTop, 10.0);
      QCOMPARE(rule->error(), QStringLiteral("Margem entre 0 e 35 mm."));
      QVERIFY(rule->refusalLabel() && rule->refusalLabel()->isVisible());
    }
    // No number: the text is refused as it comes in.
    top->setText("abc");
    QVERIFY(!rule->error().isEmpty());
    QCOMPARE(st->layout()->settings().marginTop, 10.0);
    // The Brazilian comma and a pasted point both read.
    for (const auto& [typed, margin] : {std::pair{"12,5", 12.5}, std::pair{"7.5", 7.5}}) {
      top->setText(typed);
      QTest::keyClick(top, Qt::Key_Return);
      QCOMPARE(st->layout()->settings().marginTop, margin);
      QVERIFY(rule->error().isEmpty());
    }
    // Only the top margin was edited; the left one shows that the fields do not affect each other.
    QCOMPARE(st->layout()->settings().marginLeft, 10.0);
    // On losing the focus the field writes its value again in Brazilian form, so the "7.5" entered
    // last turns into "7,5".
    top->clearFocus();
    QCOMPARE(top->text(), QStringLiteral("7,5"));

    p->spacingSlider()->slider()->setValue(9);
    QCOMPARE(st->layout()->settings().contentSpacing, 40.0);
    p->fontSlider()->slider()->setValue(2);
    QCOMPARE(st->layout()->settings().fontScale, 0.9);
    QCOMPARE(p->fontSlider()->box()->text(), QStringLiteral("90%"));

    // Signatures: a hint while the section is hidden.
    QVERIFY(p->signaturesHint()->isVisible());
    // The section starts hidden. One click on its eye shows it, and the hint in the other panel
    // goes away.
    clickOn(s->leftPanel()->tile(StudioSections::signatures)->eye());
    QVERIFY(!p->signaturesHint()->isVisible());
    // The second segment places the signatures on all pages.
    clickOn(p->signaturePosition()->segments()[1]);
    QVERIFY(st->layout()->settings().signaturesOnAllPages);
    QCOMPARE(p->signatureEdits().size(), 2);
    // The layout starts with two signature lines and holds at most four, so two clicks fill it and
    // the button disappears.
    clickOn(p->addSignatureButton());
    clickOn(p->addSignatureButton());
    QCOMPARE(st->layout()->settings().signatureFields.size(), 4);
    QCOMPARE(st->layout()->settings().signatureFields.last().label, QStringLiteral("Assinatura"));
    QVERIFY(!p->addSignatureButton()->isVisible());
    QCOMPARE(p->signatureEdits().size(), 4);
    // This editor is used through all the edits that follow, so typing must not rebuild the list
    // of editors: the pointer would no longer be valid.
    QLineEdit* second = p->signatureEdits()[1];
    second->setFocus();
    second->selectAll();
    QTest::keyClicks(second, "Tecnico");
    QCOMPARE(st->layout()->settings().signatureFields[1].label, QStringLiteral("Tecnico"));
    // clear() does not count as typing, because QLineEdit emits textEdited only for user input.
    // Typing an X and deleting it empties the line the way a user would.
    second->clear();
    QTest::keyClicks(second, "X");
    QTest::keyClick(second, Qt::Key_Backspace);
    QCOMPARE(st->layout()->settings().signatureFields[1].label, QString());  // an emptied line stays
    QCOMPARE(st->layout()->settings().signatureFields.size(), 4);

    // The quantity column of the item table.
    QVERIFY(p->stockTableGroup()->isVisible());
    // The control carries the id of its item field in its object name, as each such field has its
    // own setting.
    auto* quantity = p->findChild<studio::SegmentedChoice*>(QStringLiteral("quantity_%1").arg(m_fields["items"]));
    QVERIFY(quantity);
    // The second segment turns the quantity column off.
    clickOn(quantity->segments()[1]);
    QVERIFY(!st->layout()->settings().fieldShowQuantity(m_fields["items"]));
    settle(s);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_properties_edited")));
  }

  // The panels' titles, captions and margin fields read in either theme, and the page's whole
  // width can be reached in the canvas, the widest paper included.
  void themesAndWidePaper_data() {
    // The enumerations travel through the table as int and are cast back in the test.
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("width");
    QTest::newRow("light A4") << false << int(StudioPaperSize::a4) << int(StudioOrientation::portrait) << 1440;
    QTest::newRow("dark A4") << true << int(StudioPaperSize::a4) << int(StudioOrientation::portrait) << 1440;
    QTest::newRow("dark A3 landscape") << true << int(StudioPaperSize::a3) << int(StudioOrientation::landscape)
                                       << 1440;
    // 1000 is still a wide window, since the panels go only below 700, but it leaves much less
    // room between them for the widest page.
    QTest::newRow("light A3 landscape, narrow wide window")
        << false << int(StudioPaperSize::a3) << int(StudioOrientation::landscape) << 1000;
  }
  void themesAndWidePaper() {
    QFETCH(bool, dark);
    QFETCH(int, paper);
    QFETCH(int, orientation);
    QFETCH(int, width);
    Opened o = open(readDocument(), QSize(width, 900));
    DocumentStudioScreen* s = o.screen;
    const theme::ThemeData& t = dark ? theme::AppTheme::dark() : theme::AppTheme::light();
    // Applied after the studio was built, so the widgets must follow a change of theme and not
    // just pick the theme up when they are created.
    theme::AppTheme::applyTo(o.root.get(), t);
    s->state()->layout()->setPaperSize(StudioPaperSize(paper));
    s->state()->layout()->setOrientation(StudioOrientation(orientation));
    // Paper and orientation have just changed; without this the shot and the scroll range below
    // could still belong to the old page.
    settle(s);
    const QString name = QStringLiteral("studio_%1_%2_%3")
                             .arg(dark ? "dark" : "light", paperSizeName(StudioPaperSize(paper)))
                             .arg(width);
    QVERIFY(shelltest::saveShot(o.root.get(), name));

    // One grab of the whole window serves all the colour checks below, so they all judge the same
    // state.
    const QImage shot = o.root->grab().toImage();
    QList<std::pair<QString, QWidget*>> texts;
    for (QWidget* panel : {static_cast<QWidget*>(s->leftPanel()), static_cast<QWidget*>(s->rightPanel())}) {
      texts.append({panel->objectName() + " title", panel->findChild<QLabel*>(QStringLiteral("panelTitle"))});
      texts.append({panel->objectName() + " subtitle", panel->findChild<QLabel*>(QStringLiteral("panelSubtitle"))});
    }
    // The margin editors are not labels, so inkContrast looks for their strongest pixel in the
    // shot.
    for (int side = 0; side < 4; ++side)
      texts.append({QStringLiteral("margin %1").arg(side), s->rightPanel()->marginField(side)->edit()});
    for (const auto& [what, w] : texts) {
      // Must come first: a null widget would be dereferenced below, and a hidden one has no pixels
      // of its own in the shot.
      QVERIFY2(w && w->isVisible(), qPrintable(what));
      const double contrast = inkContrast(shot, o.root.get(), w);
      // 4.5 is the minimum contrast WCAG asks of normal text at level AA.
      QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(what).arg(contrast)));
    }
    // The fields, value boxes and switches take the theme the studio is shown in, though it was
    // built before the theme came (as when the theme is switched with the studio open): their
    // grounds lie on the theme's side of the middle grey.
    StudioRightPanel* right = s->rightPanel();
    QList<std::pair<QString, QWidget*>> grounds;
    for (int side = 0; side < 4; ++side) grounds.append({QStringLiteral("margin %1").arg(side), right->marginField(side)->edit()});
    grounds.append({QStringLiteral("logo size box"), right->logoSlider()->box()});
    // The sample is taken from a segment that is not the current one, because that is where the
    // track itself shows. With A4 chosen, segment 0 is current and segment 1 is sampled; with A3
    // it is the other way round.
    for (studio::SegmentedChoice* choice : {right->paperChoice(), right->orientationChoice()})
      grounds.append({choice->segments().first()->text() + QStringLiteral(" track"),
                      choice->segments()[choice->current() == 0 ? 1 : 0]});
    for (const auto& [what, w] : grounds) {
      const QColor ground = groundOf(seenIn(shot, o.root.get(), w));
      // Around a luminance of 0.18, white and black contrast about equally with a ground: 1.05 /
      // 0.23 and 0.23 / 0.05 are both near 4.6. Comparing with `dark` covers both themes: dark
      // grounds must lie below it, light ones must not.
      QVERIFY2((theme::relativeLuminance(ground) < 0.18) == dark,
               qPrintable(QStringLiteral("%1: %2").arg(what, ground.name())));
    }

    // Scrolled to either end, the page's edge on that side lies inside the canvas.
    auto* scroll = s->canvas()->findChild<QScrollArea*>();
    StudioPagesView* view = s->canvas()->pagesView();
    QVERIFY(scroll && !view->viewerMode());
    QScrollBar* bar = scroll->horizontalScrollBar();
    // Gives the first page's rectangle in the coordinates of the visible part of the canvas. It is
    // worked out anew on each call, because scrolling moves the view under the viewport.
    const auto pageIn = [&] {
      return QRectF(view->mapTo(scroll->viewport(), view->pageRect(0).topLeft().toPoint()), view->pageRect(0).size());
    };
    // If the page fits, the bar has no range and both checks look at the same position. Otherwise
    // each end of the range must bring its own edge of the page into sight.
    bar->setValue(bar->minimum());
    QVERIFY2(pageIn().left() >= 0, qPrintable(QString::number(pageIn().left())));
    bar->setValue(bar->maximum());
    QVERIFY2(pageIn().right() <= scroll->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(pageIn().right()).arg(scroll->viewport()->width())));
  }

  void structurePanel() {
    Opened o = open(readDocument());
    DocumentStudioScreen* s = o.screen;
    StudioState* st = s->state();
    StudioLeftPanel* left = s->leftPanel();
    settle(s);
    QStringList titles;
    // The list holds section ids, in the order in which the tiles stand in the panel.
    for (SectionTile* t : left->tilesInOrder()) titles << t->sectionId();
    QCOMPARE(titles,
             (QStringList{"header", "doc_info", "client", "fields", "stock_table", "notes", "totals", "signatures"}));
    // The item table offers no eye on its tile; its quantity column is set in the right panel, as
    // propertyControls does.
    QVERIFY(!left->tile("stock_table")->eye()->isVisible());

    // Dragging by the header moves nothing; by the handle it reorders.
    SectionTile* notes = left->tile("notes");
    // Press, a long way up and release, all on the header. Counting from 0, "notes" is at index 5
    // of the order checked above and must still be there afterwards.
    QTest::mousePress(notes->header(), Qt::LeftButton, {}, QPoint(150, 10));
    QTest::mouseMove(notes->header(), QPoint(150, -300));
    QTest::mouseRelease(notes->header(), Qt::LeftButton, {}, QPoint(150, -300));
    QCOMPARE(st->layout()->settings().orderedSections()[5].sectionId, QStringLiteral("notes"));
    notes->setExpanded(false);  // that press and release was a tap: it opened the tile
    QWidget* handle = notes->handle();
    // The drop point lies 2 px below the top edge of the first tile, so that "notes" lands before
    // it. It is converted to the handle's coordinates, since the handle receives the whole drag.
    const QPoint top = handle->mapFromGlobal(left->tile("header")->mapToGlobal(QPoint(20, 2)));
    QTest::mousePress(handle, Qt::LeftButton, {}, centreOf(handle));
    // Built by hand so that the move carries a held left button and a global position that matches
    // the drop point.
    QMouseEvent move(QEvent::MouseMove, QPointF(top), handle->mapToGlobal(QPointF(top)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, top);
    QCOMPARE(st->layout()->settings().orderedSections().first().sectionId, QStringLiteral("notes"));
    // The layout has its new order at the release; the tiles may follow a little later, hence the
    // wait.
    QTRY_COMPARE(left->tilesInOrder().first(), notes);

    // Eyes.
    clickOn(left->tile("client")->eye());
    QVERIFY(!st->layout()->settings().isSectionVisible("client"));
    // Shows the section again, so that the rest of the slot works with the full page.
    clickOn(left->tile("client")->eye());

    // Opening "fields", renaming a field and restoring its name.
    SectionTile* fields = left->tile("fields");
    // One click does two things: it selects the section in the view state and opens the tile.
    clickOn(fields->header());
    QCOMPARE(st->view()->selectedSectionId(), std::optional<QString>("fields"));
    QVERIFY(fields->isExpanded());
    // Rows are looked up by field id; this is the row of the "Descrição" field.
    studio::FieldRow* row = fields->body()->row(m_fields["notes"]);
    QVERIFY(row);
    row->startEditing();
    // The blanks around the name are there to be trimmed when Return commits it.
    row->editor()->setText("  Serviços executados  ");
    QTest::keyClick(row->editor(), Qt::Key_Return);
    QCOMPARE(st->layout()->settings().fieldLabel(m_fields["notes"], {}), QStringLiteral("Serviços executados"));
    QVERIFY(row->badge()->isVisible());
    settle(s);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_structure_renamed")));
    // The restore button belongs to the editing state of the row, so the editor is opened again
    // first.
    row->startEditing();
    clickOn(row->restoreButton());
    // Restoring removes the custom label altogether and does not store the original name as a
    // custom one, so a later renaming of the field itself would show.
    QCOMPARE(st->layout()->settings().fieldConfigs.value(m_fields["notes"]).customLabel, std::nullopt);
    QVERIFY(!row->badge()->isVisible());
    clickOn(row->eye());
    QVERIFY(!st->layout()->settings().isFieldVisible(m_fields["notes"]));
    // Undoes the click above, leaving the field visible.
    clickOn(row->eye());

    // Related records: "Mostrar todos" is one measurement.
    settle(s);
    const int measured = s->canvas()->measureCount();
    auto* related = fields->findChild<QToolButton*>(QStringLiteral("related_%1").arg(m_fields["vehicle"]));
    QVERIFY(related);
    QVERIFY(related->text().contains("Nenhum campo visível"));
    clickOn(related);
    QToolButton* all = nullptr;
    // The button appears only after the list has opened, so it is looked for again on each try. It
    // must also be laid out within the tile, or the click could miss it.
    QTRY_VERIFY((all = [&]() -> QToolButton* {
      for (QToolButton* b : fields->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Mostrar todos") && shelltest::laidOut(b, fields)) return b;
      return nullptr;
    }()));
    clickOn(all);
    // Both fields of the vehicle type, "Placa" and "Modelo".
    QCOMPARE(st->layout()->relatedSelections().value(m_fields["vehicle"]).size(), 2);
    QTRY_COMPARE(s->canvas()->measureCount(), measured + 1);
    s->canvas()->flush();  // a further check would measure again now
    QCOMPARE(s->canvas()->measureCount(), measured + 1);
    clickOn(fields->header());  // closes, stays selected
    QVERIFY(!fields->isExpanded());
    QCOMPARE(st->view()->selectedSectionId(), std::optional<QString>("fields"));

    // Header dates: at most three.
    SectionTile* info = left->tile("doc_info");
    clickOn(info->header());
    QTRY_VERIFY(info->isExpanded());
    // Three of the four dates are chosen from the start, so the limit is already reached.
    QCOMPARE(st->layout()->settings().headerDateFieldIds.size(), 3);
    // The tile may build its rows again while it opens: look the switch up on each try.
    widgets::Switch* fourth = nullptr;
    // Text for the failure message only: the state of every date switch at the moment the wait
    // gave up. A body value of -1 means the tile has no body yet.
    const auto describeDates = [&] {
      QStringList out;
      out << QStringLiteral("ids=%1").arg(st->layout()->settings().headerDateFieldIds.size());
      for (widgets::Switch* sw : info->findChildren<widgets::Switch*>())
        out << QStringLiteral("%1 en=%2 vis=%3 pvis=%4 chk=%5 body=%6")
                   .arg(sw->objectName())
                   .arg(sw->isEnabled())
                   .arg(sw->isVisible())
                   .arg(sw->parentWidget()->isVisibleTo(info))
                   .arg(sw->isChecked())
                   .arg(info->body() ? info->body()->isVisible() : -1);
      return out.join(QStringLiteral(" | "));
    };
    QTRY_VERIFY2((fourth = info->findChild<widgets::Switch*>(QStringLiteral("date_%1").arg(m_fields["Garantia"]))) &&
                !fourth->isEnabled(), qPrintable(describeDates()));
    auto* first = info->findChild<widgets::Switch*>(QStringLiteral("date_%1").arg(m_fields["Emissão"]));
    // Turning "Emissão" off takes the count from three to two, which frees a place and must enable
    // the switch of "Garantia".
    clickOn(first);
    QCOMPARE(st->layout()->settings().headerDateFieldIds.size(), 2);
    QTRY_VERIFY((fourth = info->findChild<widgets::Switch*>(QStringLiteral("date_%1").arg(m_fields["Garantia"]))) &&
                fourth->isEnabled());
    settle(s);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_structure_dates")));

    // A click on a field block of the page selects it and opens its closed tile after the frame.
    QVERIFY(!fields->isExpanded());
    QCOMPARE(st->view()->selectedSectionId(), std::optional<QString>("doc_info"));
    settle(s);
    StudioPagesView* view = s->canvas()->pagesView();
    std::optional<QPoint> target;
    // Goes down the middle of the first page in steps of 4 px and asks the view what lies there,
    // until it meets the block of the title field. The test thus does not depend on exact
    // positions in the layout.
    for (int y = int(view->pageRect(0).top()); y < view->pageRect(0).bottom() && !target; y += 4) {
      const QPoint at(int(view->pageRect(0).center().x()), y);
      const auto key = view->blockAt(at);
      if (key && key->first == "fields" && key->second == m_fields["title"]) target = at;
    }
    // The blocks found along the same line, listed only to explain a failure if the title is not
    // among them.
    QStringList seen;
    for (int y = int(view->pageRect(0).top()); y < view->pageRect(0).bottom(); y += 8)
      if (const auto key = view->blockAt(QPoint(int(view->pageRect(0).center().x()), y)))
        seen << key->first + QLatin1Char(':') + QString::number(key->second.value_or(0));
    seen.removeDuplicates();
    QVERIFY2(target, qPrintable(seen.join(", ") + QStringLiteral(" title=%1").arg(m_fields["title"])));
    QTest::mouseClick(view, Qt::LeftButton, {}, *target);
    QCOMPARE(st->view()->selectedSectionId(), std::optional<QString>("fields"));
    QCOMPARE(st->view()->selectedFieldId(), std::optional<qint64>(m_fields["title"]));
    // The selection is there at once, while the tile opens later, hence the wait.
    QTRY_VERIFY(fields->isExpanded());
    settle(s);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_page_click")));

    // Typing notes.
    clickOn(left->tile("notes")->eye());
    clickOn(left->tile("notes")->header());
    // The tile may get its body only after it has opened, so the editor cannot be asked for before
    // that.
    QTRY_VERIFY(left->tile("notes")->body());
    QPlainTextEdit* editor = left->tile("notes")->body()->notesEditor();
    editor->setFocus();
    QTest::keyClicks(editor, "Garantia de 90 dias");
    QCOMPARE(st->layout()->settings().notesText, QStringLiteral("Garantia de 90 dias"));
  }

  void savingAndReopening() {
    // A layout saved for the type, with its letterhead, is what the studio opens with.
    await(PdfSettingsService(m_owner->client.get()).saveSettings(m_docType, PdfSettingsRow()));
    Opened o = open(readDocument());
    DocumentStudioScreen* s = o.screen;
    StudioState* st = s->state();
    QToolButton* save = s->toolbar()->saveButton();
    // With no edits the click must start nothing, which the next line checks before any event has
    // run.
    clickOn(save);  // nothing to save
    QVERIFY(!st->isSaving);
    st->layout()->setPaperSize(StudioPaperSize::letter);
    // Index 1 is "Filial Sul", as the reopened studio confirms at the end.
    st->layout()->setSelectedProfile(st->document()->profiles()[1].id);
    QCOMPARE(save->accessibleName(), QStringLiteral("Salvar layout"));
    clickOn(save);
    // No events are processed between the click and this check, so the save cannot have finished
    // yet.
    QCOMPARE(save->accessibleName(), QStringLiteral("Salvando..."));
    st->layout()->setNotesText(QStringLiteral("Editado durante o salvamento"));  // an edit while the save runs
    QVERIFY(st->isSaving);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_saving")));
    QTRY_VERIFY(!st->isSaving);
    // The save covers the layout as it was when the save began. The notes came later, so the
    // layout must stay dirty and the button must offer saving again.
    QVERIFY(st->layout()->isDirty());
    QCOMPARE(save->accessibleName(), QStringLiteral("Salvar layout"));
    clickOn(save);
    QTRY_COMPARE(save->accessibleName(), QStringLiteral("Salvo"));
    QVERIFY(!st->layout()->isDirty());
    settle(s);
    QVERIFY(shelltest::saveShot(o.root.get(), QStringLiteral("studio_saved")));

    // A second studio with a state of its own: what it shows can only have come from the backend.
    // The notes prove that the second save carried the late edit.
    Opened again = open(readDocument());
    QCOMPARE(again.screen->state()->layout()->settings().paperSize, StudioPaperSize::letter);
    QCOMPARE(again.screen->state()->layout()->settings().notesText, QStringLiteral("Editado durante o salvamento"));
    QCOMPARE(again.screen->state()->selectedProfile()->companyName, QStringLiteral("Filial Sul"));
    // Applying a saved layout while loading must not count as an edit.
    QVERIFY(!again.screen->state()->layout()->isDirty());
  }

  void failedSave() {
    EntityInstanceRow gone = readDocument();
    gone.customEntity->id += 1000000;  // a type nobody can update
    Opened o = open(gone);
    DocumentStudioScreen* s = o.screen;
    // Any edit will do here; without one the save button would be disabled.
    s->state()->layout()->setFontScale(1.2);
    clickOn(s->toolbar()->saveButton());
    QTRY_VERIFY(!s->state()->isSaving);
    // A failed save keeps the edit and leaves the button enabled, so that the user can try again.
    QVERIFY(s->state()->layout()->isDirty());
    QCOMPARE(s->toolbar()->saveButton()->accessibleName(), QStringLiteral("Salvar layout"));
    QVERIFY(s->toolbar()->saveButton()->isEnabled());
    const auto toasts = o.services->notifications()->toasts();
    // Exactly one message for one failed save.
    QCOMPARE(toasts.size(), 1);
    QVERIFY2(toasts.first().message.startsWith(QStringLiteral("Erro ao salvar layout: ")),
             qPrintable(toasts.first().message));
  }

  // A screen reader reads the tree while the studio opens, again and again, and asks later for
  // children it counted earlier (scroll bars come and go as the panels fill).
  // Several openings, wide and narrow; then the audit of the opened studio.
  void accessibilityTreeWhileOpening() {
    widgets::installAccessibility();
    // One visit of a reader: it reads the whole tree, asks again for the children counted on the
    // visit before, then counts afresh for the next one. That order matters, because the
    // interesting requests are those made after the tree has changed. Returns how many reads were
    // made.
    const auto readTree = [](QWidget* root, a11y_walk::StaleReader& stale) {
      int read = a11y_walk::readAll(QAccessible::queryAccessibleInterface(root));
      read += stale.askAgain();
      stale.count(QAccessible::queryAccessibleInterface(root));
      return read;
    };
    // Rounds 0 and 2 use the large window, rounds 1 and 3 a width of 700, the smallest that keeps
    // the side panels.
    for (int round = 0; round < 4; ++round) {
      const QSize size = round % 2 ? QSize(700, 800) : QSize(1440, 900);
      Opened o = open(readDocument(), size, false);
      a11y_walk::StaleReader stale;
      int reads = 0;
      // An error also ends the waiting, so the loop cannot hang on a failed load; the comparison
      // after it insists on ready.
      const auto opened = [&] { return o.screen->state()->status != StudioLoadStatus::loading; };
      // A read at least every 5 ms until the studio has opened, so reads land while it opens.
      while (!opened()) {
        reads += readTree(o.root.get(), stale);
        // Runs the event loop, which lets the load proceed, and returns early once the studio has
        // opened.
        if (QTest::qWaitFor(opened, 5)) break;
      }
      QCOMPARE(o.screen->state()->status, StudioLoadStatus::ready);
      // The panels fill and resize after the load: keep reading through it, then narrow the
      // window so scroll bars hide between a count and the reads that follow it.
      for (int i = 0; i < 20; ++i) {
        reads += readTree(o.root.get(), stale);
        // 1440 by 900 shrinks to 920 by 450 and 700 by 800 to 550 by 400. Five reads later the
        // first size is restored, so widgets both go and come back between reads.
        if (i == 10) o.root->resize(size.width() / 2 + 200, size.height() / 2);
        if (i == 15) o.root->resize(size);
        QCoreApplication::processEvents();  // the panels' relayouts run between reads
      }
      // Guards against a run that passes because it read nothing.
      QVERIFY(reads > 0);
    }

    Opened o = open(readDocument());
    settle(o.screen);
    const QStringList found = a11y_walk::problems(o.root.get());
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
  }

  // Every "Voltar" a reader finds in the studio is a named button whose press leaves as a
  // click does.
  void backPressedThroughItsAction() {
    widgets::installAccessibility();
    Opened o = open(readDocument());
    settle(o.screen);
    QList<QAccessibleInterface*> backs;
    // A std::function because the walk calls itself. It skips subtrees that are invalid or
    // invisible, as a reader would, and the depth limit of 60 ends it even if the tree should
    // loop.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface, int depth) {
      if (!iface || !iface->isValid() || depth > 60 || iface->state().invisible) return;
      if (iface->text(QAccessible::Name) == QStringLiteral("Voltar")) backs << iface;
      for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(o.root.get()), 0);
    // Without this the loop below would pass on an empty list.
    QVERIFY(!backs.isEmpty());
    for (QAccessibleInterface* back : backs) {
      QCOMPARE(back->role(), QAccessible::Button);
      QVERIFY(back->actionInterface());
      QVERIFY(back->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    QSignalSpy left(o.screen->toolbar(), &StudioToolbar::backRequested);
    QAccessibleInterface* toolbarBack = QAccessible::queryAccessibleInterface(o.screen->toolbar()->backButton());
    // Ties the two halves together: the button pressed here is one of those a reader finds by
    // name.
    QVERIFY(backs.contains(toolbarBack));
    toolbarBack->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(left.size(), 1);
  }

  void exportUnderTheCleanedName() {
    Opened o = open(readDocument());
    DocumentStudioScreen* s = o.screen;
    QTemporaryDir dir;
    // Sends the export into a temporary folder that is removed when the slot ends.
    s->state()->setDocumentsDir(dir.path());
    settle(s);
    // The list is shared by all slots; cleared here, it can be compared as a whole further down.
    m_opened.clear();
    // The export may finish within the click (nothing to fetch): watch what the button showed.
    QStringList shown;
    // Notes the button's name at every change of state, with "(off)" added when it is disabled.
    // The passing "Gerando PDF..." is thus caught even if it is over before the click returns.
    connect(s->state(), &StudioState::changed, this, [&] {
      QToolButton* b = s->toolbar()->exportButton();
      shown << b->accessibleName() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
    });
    clickOn(s->toolbar()->exportButton());
    QTRY_VERIFY_WITH_TIMEOUT(!s->state()->isExporting, 15000);
    QVERIFY2(shown.contains(QStringLiteral("Gerando PDF... (off)")), qPrintable(shown.join(", ")));
    QCOMPARE(s->toolbar()->exportButton()->accessibleName(), QStringLiteral("Exportar PDF"));
    // Named by the document's number as the record list shows it.
    const QString label = record_editor::editorDocumentLabel(QStringLiteral("orc"), readDocument().documentNumber);
    // "Mercado Boa Esperança & Cia." loses the cedilla, the ampersand and the dot, and its blanks
    // become underscores. The two blanks around the ampersand leave the double underscore.
    const QString path = dir.filePath(label + "_Mercado_Boa_Esperana__Cia.pdf");
    QVERIFY(QFile::exists(path));
    // The finished file is opened exactly once, by its local file address.
    QCOMPARE(m_opened, QStringList{QUrl::fromLocalFile(path).toString()});
    QVERIFY(!s->state()->layout()->isDirty());
    // Draws page 1 at 96 dpi next to the other screenshots. With -singlefile no page number is
    // added to the name, so the file checked below has a fixed one.
    QProcess::execute("pdftoppm", {"-r", "96", "-f", "1", "-l", "1", "-png", "-singlefile", path,
                                   QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/studio_export_page1")});
    QVERIFY(QFile::exists(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/studio_export_page1.png")));

    // A documents folder that is not there is made; one that cannot be made (a file stands in
    // its path) fails with a message and writes nothing.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "blocker" is a plain file, so no folder can be created beneath it.
    s->state()->setDocumentsDir(dir.filePath("blocker/docs"));
    clickOn(s->toolbar()->exportButton());
    QTRY_VERIFY(!s->state()->isExporting);
    const auto toasts = o.services->notifications()->toasts();
    QVERIFY(!toasts.isEmpty());
    QVERIFY(toasts.last().message.startsWith(QStringLiteral("Erro ao exportar PDF: ")));
  }
};

// Provides main with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(StudioUiTest)
#include "studio_ui_test.moc"
