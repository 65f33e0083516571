// The record list's tools and the picture and masked inputs of the form, offscreen against the
// local backend: document titles with their clients in one batch, the sort menu, the filter
// dialog, thumbnails through signed addresses, the image field with its viewer, and the
// CPF/CNPJ and phone masks as typed.
#include <algorithm>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <supabase/storage.h>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "editor_window.h"
#include "models/value_text.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_filter_dialog.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_image_field.h"
#include "screens/record_editor/record_image_viewer.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_list_view.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_image_cache.h"
#include "services/records/record_image_service.h"
#include "services/records/records_gateway.h"
#include "services/records/signed_url_cache.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/popup_menu.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::record_editor;
using records_testing::fieldItem;
using sync_test::await;

namespace {

// Runs the real record screen and its form widgets against a live backend and checks both what the
// widgets show and what the services did. initTestCase signs up one user and fills one workspace
// with clients, documents that point at them and a type with pictures; the other slots find this
// data through the ids kept in the test's members. Most slots open their own screen, wait for its
// type and rows to load, act through clicks and keys, then read the screen's state. Screenshots
// are taken once the network has settled. The picture slots also go through the process-wide image
// cache, so they compare fetch counts as differences.
QByteArray pngOf(const QColor& colour, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before encoding.
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // QImage only writes to an open device; the buffer puts the PNG straight into bytes.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Counts the client-name reads a document list makes.
class CountingService : public RecordEditorService {
 public:
  using RecordEditorService::RecordEditorService;
  int nameReads = 0;
  // -1 means no read yet. A plain 0 would win every later comparison and hide the real minimum.
  qsizetype smallestRead = -1;
  // Notes the size of the batch, then hands the ids to the real read, so the titles still come
  // from the backend.
  QCoro::Task<QHash<qint64, QString>> readClientNames(QList<qint64> ids) override {
    ++nameReads;
    // The first read replaces -1 and later ones can only lower it: a batch of 300 followed by a
    // read of one client leaves 1, which exposes a per-card read.
    smallestRead = smallestRead < 0 ? ids.size() : std::min(smallestRead, ids.size());
    co_return co_await RecordEditorService::readClientNames(ids);
  }
};

}  // namespace

// Holds the account, the workspace and the ids that initTestCase creates once for all slots. Slots
// that need fresh rows add them to the picture type; the 300 documents are never added to, because
// several slots wait for exactly that number.
class ListToolsTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_workspaceId;
  // Uses the client owned by m_owner through a plain pointer. Being declared later, it is
  // destroyed first.
  std::unique_ptr<RecordsGateway> m_gateway;
  qint64 m_clientType = 0;
  qint64 m_docType = 0;
  qint64 m_photoType = 0;
  // Ids in insertion order: index i is "Cliente i" for 0 to 299, and the last entry is the client
  // without a name.
  QList<qint64> m_clients;
  // Two ids, Urgente at 0 and Retorno at 1.
  QList<qint64> m_tags;
  NotificationService m_notifications;
  QTemporaryDir m_files;

  // Derives the category from the template: "documento" keeps its own, and anything else, such as
  // "entidade", becomes "catalogo". The prefix is left out unless the caller gives one.
  qint64 createType(const QString& name, const QString& templateType, const QJsonArray& items,
                    const std::optional<QString>& sigla = std::nullopt) {
    const QString category =
        templateType == QLatin1String("documento") ? QStringLiteral("documento") : QStringLiteral("catalogo");
    return records_testing::createRecordType(*m_gateway, m_workspaceId, {name, templateType, category, items, sigla});
  }

  // Reads the ids from the backend on each call. Callers index the result by the order in which
  // the fields were passed to createType.
  QList<qint64> fieldIds(qint64 typeId) { return records_testing::fieldIdsOf(*m_owner.client, typeId); }

  // Returns the rows as stored; initTestCase reads the new ids from them.
  QJsonArray insertRows(const QJsonArray& rows) {
    return records_testing::insertInPages(*m_owner.client, QStringLiteral("entity_instances"), rows);
  }

  // Values are positional: each must sit at the index of its field in the type.
  QJsonObject row(qint64 typeId, const QJsonArray& values) {
    return records_testing::recordRow(m_workspaceId, typeId, values);
  }

  // Opens a screen from nothing but the type's id and lets it load the rest. It returns once the
  // type is there, though the list may still be filling, so callers that need rows wait for them
  // separately. Without a service of their own they get a plain one over the owner's client.
  std::unique_ptr<RecordInstanceScreen> openScreen(qint64 typeId, int width,
                                                   std::shared_ptr<RecordEditorService> service = {}, int height = 820,
                                                   bool dark = false) {
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    if (!service) service = std::make_shared<RecordEditorService>(m_owner.client.get());
    auto screen = std::make_unique<RecordInstanceScreen>(args, service, &m_notifications, m_owner.id);
    // The app's services over the same client, as the main layout gives its content.
    testing::attachAppServices(screen.get(), m_owner.client.get());
    // Applied before the first show, so that the screen is never painted in another theme.
    theme::AppTheme::applyTo(screen.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    screen->resize(width, height);
    screen->show();
    // Both conditions matter: a screen that has stopped loading without a type would be no use to
    // callers that read its info.
    testing::waitOrFail([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, 30000);
    return screen;
  }

  // Waits for the owner's network traffic to calm down before a screenshot. A failed QVERIFY
  // returns from this helper only: the slot is marked as failed but its next lines still run.
  void settle() { QVERIFY(record_editor_testing::settle({m_owner.client->network()})); }

  // The local QFile closes when the function returns, so the bytes are on disk before a caller
  // uses the path.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_files.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }

  // Presses the filter button and polls until the dialog exists as a child of the screen. The
  // search is by object name, so an earlier dialog must be gone before this is called again;
  // callers wait for that.
  static widgets::AppDialog* openDialog(RecordInstanceScreen* screen) {
    QTest::mouseClick(screen->filterButton(), Qt::LeftButton);
    widgets::AppDialog* dialog = nullptr;
    testing::waitOrFail([&] { return (dialog = screen->findChild<widgets::AppDialog*>("filterDialog")) != nullptr; },
                        5000);
    return dialog;
  }

  // Reads the menu straight after the click, without waiting, and returns null if there is none,
  // which callers check before triggering an entry.
  static widgets::PopupMenu* openSortMenu(RecordInstanceScreen* screen) {
    QTest::mouseClick(screen->sortButton(), Qt::LeftButton);
    // A closed menu lingers until deleted: the newest one is the open one.
    const auto menus = screen->findChildren<widgets::PopupMenu*>("sortMenu");
    return menus.isEmpty() ? nullptr : menus.last();
  }

  // Finds a button by its object name and clicks its centre. If the name is missing, QVERIFY2
  // records the failure and leaves only this helper, so the caller carries on.
  static void click(QWidget* root, const QString& name) {
    auto* button = root->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
  }

 private slots:
  // Builds the shared data in dependency order: account, workspace, client type and clients, then
  // the document type that refers to the client type, then tags and documents that need its id. If
  // this slot fails, Qt Test runs none of the others.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    QVERIFY(m_files.isValid());
    // Points the standard locations at test folders, so caches written during the run stay apart
    // from the user's own. It has to come before anything asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Oficina das Listas"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    m_clientType = await(m_gateway->createDefaultClientEntity(m_workspaceId));

    QJsonArray clients;
    for (int i = 0; i < 300; ++i) clients.append(row(m_clientType, QJsonArray{QStringLiteral("Cliente %1").arg(i)}));
    clients.append(row(m_clientType, QJsonArray{"", " "}));  // a client without a name
    // The order of the returned rows matters: document i is linked to m_clients.at(i) and later
    // expected to carry the name "Cliente i".
    for (const QJsonValue& v : insertRows(clients)) m_clients << v.toObject().value("id").toInteger();

    // Cliente is field 0 and Serviços field 1. The rows below and the filter test rely on this
    // order.
    m_docType =
        createType("Orçamentos", "documento",
                   QJsonArray{fieldItem(QJsonObject{{"name", "Cliente"},
                                                    {"type", "relacionamento"},
                                                    {"selectionType", "unica"},
                                                    {"referencedEntityId", m_clientType}}),
                              fieldItem(QJsonObject{{"name", "Serviços"},
                                                    {"type", "selecao"},
                                                    {"selectionType", "multipla"},
                                                    {"options", QJsonArray{"Pintura", "Lavagem", "Polimento"}}})},
                   QStringLiteral("ORC"));
    // Both colour values exceed the range of a signed 32-bit integer, hence the LL suffix.
    for (const auto& [name, colour] :
         {std::pair{QStringLiteral("Urgente"), 4294940672LL}, std::pair{QStringLiteral("Retorno"), 4280391411LL}}) {
      // Tags belong to a type, so they can only be inserted once m_docType is known.
      const QJsonValue tag = await(m_owner.client->from("tags")
                                       .insert(QJsonObject{{"entity_id", m_docType},
                                                           {"workspace_id", m_workspaceId},
                                                           {"name", name},
                                                           {"color_value", colour},
                                                           {"icon_name", "label"}})
                                       .select("id")
                                       .single());
      m_tags << tag.toObject().value("id").toInteger();
    }
    // 300 documents of 300 clients; the first three carry services and tags.
    const QStringList services{R"(["Pintura","Lavagem"])", R"(["Polimento"])", R"(["Lavagem"])"};
    QJsonArray docs;
    for (int i = 0; i < 300; ++i) {
      // A relation is stored as the client's id in text form. Only the first three rows get
      // services: the filter test depends on documents 1 to 3 being the only ones with a value
      // there.
      QJsonObject doc = row(m_docType, QJsonArray{QString::number(m_clients.at(i)), i < 3 ? services.at(i) : ""});
      // Numbers start at 1 while clients start at 0, so document 1 belongs to "Cliente 0".
      doc.insert("document_number", i + 1);
      // Document 1 gets Urgente and document 2 gets Retorno; the third has services but no tag.
      if (i < 2) doc.insert("tag_id", m_tags.at(i));
      docs.append(doc);
    }
    insertRows(docs);

    // Field order is used by index elsewhere: Nome 0, Fotos 1, CPF/CNPJ 2, Telefone 3.
    m_photoType = createType("Peças com foto", "entidade",
                             QJsonArray{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}),
                                        fieldItem(QJsonObject{{"name", "Fotos"}, {"type", "imagem"}}),
                                        fieldItem(QJsonObject{{"name", "CPF/CNPJ"}, {"type", "cpfCnpj"}}),
                                        fieldItem(QJsonObject{{"name", "Telefone"}, {"type", "telefone"}})});
  }

  // Counts at two levels: the service override shows how many ids each read asks for, and the
  // network listener shows how many requests really go out for them.
  void documentsAreTitledWithTheirClientsInOneBatch() {
    int nameRequests = 0;
    const QMetaObject::Connection counting =
        connect(m_owner.client->network(), &QNetworkAccessManager::finished, this, [&](QNetworkReply* reply) {
          // Decoded first, because the filter's punctuation may be percent-encoded in the address
          // and the plain text search would then miss it.
          const QString url = QUrl::fromPercentEncoding(reply->url().toEncoded());
          if (url.contains("entity_instances") && url.contains("id=in.")) ++nameRequests;
        });
    auto service = std::make_shared<CountingService>(m_owner.client.get());
    auto screen = openScreen(m_docType, 1280, service);
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->list()->instances().size(), 300, 20000);
    // The listener writes to a local of this slot, so it is cut off before later slots use the
    // same network manager.
    disconnect(counting);
    QVERIFY2(nameRequests <= 2, qPrintable(QString::number(nameRequests)));
    // A realtime refresh on a loaded machine may read the list again, but every read is the
    // whole list's batch, never one client at a time.
    QVERIFY(service->nameReads >= 1);
    // The 300 documents refer to 300 different clients, so a full batch has exactly 300 ids and
    // any partial read would lower this number.
    QCOMPARE(service->smallestRead, qsizetype(300));
    const auto& names = screen->state()->list()->documentDisplayNames();
    for (const EntityInstance& r : screen->state()->list()->instances()) {
      // Takes the client's index back from the document number, which makes the check independent
      // of the list's order.
      const int i = int(*r.documentNumber) - 1;
      // The number is padded to four digits: document 12 must read "ORC-0012 — Cliente 11".
      QCOMPARE(names.value(r.id),
               QStringLiteral("ORC-%1 — Cliente %2").arg(*r.documentNumber, 4, 10, QChar('0')).arg(i));
    }
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_titles_light"));
  }

  // A card the batch did not title reads its client alone; slots that hold no client id make
  // no request, and a client without a first value leaves the bare label.
  void oneDocumentTitle_data() {
    // "client0" and "blank" are placeholders that the test swaps for real ids; the other slots are
    // used as written.
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("reads");
    QTest::newRow("client") << "client0"
                            << " — Cliente 0" << 1;
    // The id is valid, so one read is made, but the client's first value is empty and no suffix
    // follows.
    QTest::newRow("blank client") << "blank"
                                  << "" << 1;
    // Zero parses as a number but is no client id, so it must be turned away before any read.
    QTest::newRow("zero") << "0"
                          << "" << 0;
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("not a number") << "abc"
                                  << "" << 0;
  }
  void oneDocumentTitle() {
    QFETCH(QString, slot);
    QFETCH(QString, suffix);
    QFETCH(int, reads);
    auto service = std::make_shared<CountingService>(m_owner.client.get());
    auto screen = openScreen(m_docType, 1280, service);
    // Opening the screen may already have read names for the whole list; only reads from here on
    // should count.
    service->nameReads = 0;
    EntityInstance r;
    r.id = 1;
    r.documentNumber = 7;
    if (slot == "client0") slot = QString::number(m_clients.at(0));
    if (slot == "blank") slot = QString::number(m_clients.last());
    // Field 0 holds the client and field 1 the services, as in the document type whose info is
    // passed below.
    r.fieldValues = {slot, QString()};
    const QString title = await(documentDisplayName(service, screen->state()->info(), r));
    QCOMPARE(title, "ORC-0007" + suffix);
    QCOMPARE(service->nameReads, reads);
  }

  void sortMenu() {
    auto screen = openScreen(m_docType, 1280);
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->list()->instances().size(), 300, 20000);
    RecordInstanceScreenState* state = screen->state();
    auto* menu = openSortMenu(screen.get());
    QVERIFY(menu);
    // The divider is not counted as an item here, although it does take up an index in trigger().
    QCOMPARE(menu->itemCount(), 4);
    settle();
    QVERIFY(shelltest::saveShot(menu, "list_tools_sort_menu_light"));

    // The current order again changes nothing.
    QSignalSpy changed(state->list(), &record_editor::RecordList::listChanged);
    menu->trigger(0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(state->list()->sortOption(), SortOption::dateNewest);

    menu = openSortMenu(screen.get());
    QVERIFY(menu);
    menu->trigger(1);  // "Mais antigos"
    QCOMPARE(state->list()->sortOption(), SortOption::dateOldest);
    // Oldest first brings document 1 to the top, and the spy must have seen one change in all,
    // counting the silent trigger before it.
    QCOMPARE(*state->list()->filteredInstances().first().documentNumber, 1);
    QCOMPARE(changed.count(), 1);
    menu = openSortMenu(screen.get());
    QVERIFY(menu);
    menu->trigger(4);  // "Nome (Z-A)", past the divider
    // Four items and one divider take indexes 0 to 4, so the last order sits at 4.
    QCOMPARE(state->list()->sortOption(), SortOption::nameZA);
  }

  // Walks one screen through applying, cancelling and removing filters. Each step starts from the
  // filters the previous one left, so the order of the steps matters. A second screen then repeats
  // the dialog in the dark theme.
  void filterDialog() {
    auto screen = openScreen(m_docType, 1280);
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->list()->instances().size(), 300, 20000);
    RecordInstanceScreenState* state = screen->state();
    const QList<qint64> fields = fieldIds(m_docType);
    const qint64 clientField = fields.at(0);
    const qint64 servicesField = fields.at(1);

    widgets::AppDialog* dialog = openDialog(screen.get());
    QVERIFY(dialog);
    auto* body = dialog->findChild<FilterDialogBody*>();
    QVERIFY(body);
    // Each field loads its options on its own, and the option buttons looked up below exist only
    // after that.
    QTRY_VERIFY_WITH_TIMEOUT(body->optionsLoaded(clientField) && body->optionsLoaded(servicesField), 10000);
    // Sections of the date, both fields and the tags, none expanded while nothing is chosen.
    QVERIFY(body->section("Data de Criação") && body->section("Cliente") && body->section("Serviços") &&
            body->section("Tags"));
    QVERIFY(!body->section("Serviços")->isExpanded());
    // Sections start collapsed; they are opened so that their options are on show and can take the
    // clicks.
    body->section("Serviços")->setExpanded(true);
    body->section("Tags")->setExpanded(true);
    // A client without a name is offered by its id.
    QVERIFY(dialog->findChild<QAbstractButton*>(
        QStringLiteral("filterOption_%1_%2").arg(clientField).arg(m_clients.last())));
    QCOMPARE(
        dialog->findChild<QAbstractButton*>(QStringLiteral("filterOption_%1_%2").arg(clientField).arg(m_clients.last()))
            ->text(),
        QStringLiteral("Registro #%1").arg(m_clients.last()));
    // Option buttons are named after the field id and the option's key, which for a selection
    // field is its text.
    click(dialog, QStringLiteral("filterOption_%1_Lavagem").arg(servicesField));
    click(dialog, QStringLiteral("filterOption_%1_Polimento").arg(servicesField));
    // Passing false sets the lower bound. All the documents were created after the year 2000, so
    // the date is counted as a filter but removes nothing.
    body->setBound(false, QDate(2000, 1, 1));
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_filter_dialog_light"));
    click(dialog, "applyFiltersButton");
    // The closed dialog must be gone, or the next openDialog would find it by name instead of the
    // new one.
    QTRY_VERIFY(!screen->findChild<widgets::AppDialog*>("filterDialog"));
    // Two options of one field count once, the date once.
    QCOMPARE(screen->filterButton()->text(), QStringLiteral("Filtro (2)"));
    QList<qint64> numbers;
    for (const EntityInstance& r : state->list()->filteredInstances()) numbers << *r.documentNumber;
    // Sorted because only the set matters here, not the list's current order.
    std::sort(numbers.begin(), numbers.end());
    // Documents 1 and 3 hold Lavagem and document 2 holds Polimento, so either option is enough to
    // keep a row.
    QCOMPARE(numbers, (QList<qint64>{1, 2, 3}));

    // "Limpar Filtros" then "Cancelar" keeps them.
    dialog = openDialog(screen.get());
    QVERIFY(dialog);
    body = dialog->findChild<FilterDialogBody*>();
    QVERIFY(body->section("Serviços")->isExpanded());  // it holds a selection
    click(dialog, "clearFiltersButton");
    QVERIFY(screen->findChild<widgets::AppDialog*>("filterDialog"));
    // Clearing empties the dialog's working copy while the dialog stays open; the list and the
    // button change only on apply.
    QCOMPARE(body->working().activeCount(), 0);
    click(dialog, "cancelFiltersButton");
    QTRY_VERIFY(!screen->findChild<widgets::AppDialog*>("filterDialog"));
    QCOMPARE(screen->filterButton()->text(), QStringLiteral("Filtro (2)"));

    // A tag alone, then "Limpar Filtros" and "Aplicar" removes everything.
    dialog = openDialog(screen.get());
    body = dialog->findChild<FilterDialogBody*>();
    // The dialog opens with the filters applied earlier, so they are cleared first to leave the
    // tag as the only one.
    click(dialog, "clearFiltersButton");
    body->section("Tags")->setExpanded(true);
    click(dialog, QStringLiteral("filterTag_%1").arg(m_tags.at(1)));
    click(dialog, "applyFiltersButton");
    QTRY_VERIFY(!screen->findChild<widgets::AppDialog*>("filterDialog"));
    QCOMPARE(screen->filterButton()->text(), QStringLiteral("Filtro (1)"));
    QCOMPARE(state->list()->filteredInstances().size(), 1);
    // Tag index 1 is Retorno, which only document 2 carries.
    QCOMPARE(*state->list()->filteredInstances().first().documentNumber, 2);
    dialog = openDialog(screen.get());
    click(dialog, "clearFiltersButton");
    click(dialog, "applyFiltersButton");
    QTRY_VERIFY(!screen->findChild<widgets::AppDialog*>("filterDialog"));
    QCOMPARE(screen->filterButton()->text(), QStringLiteral("Filtro"));
    QCOMPARE(state->list()->filteredInstances().size(), 300);

    // Dark.
    screen = openScreen(m_docType, 1280, {}, 820, true);
    // Replacing the screen destroyed the first one, so the state pointer taken from it must not be
    // used from here on.
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->list()->instances().size(), 300, 20000);
    dialog = openDialog(screen.get());
    body = dialog->findChild<FilterDialogBody*>();
    QTRY_VERIFY_WITH_TIMEOUT(body->optionsLoaded(servicesField), 10000);
    body->section("Serviços")->setExpanded(true);
    body->section("Tags")->setExpanded(true);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_filter_dialog_dark"));
    dialog->done(0);
  }

  // The picture field of a new record: uploads, refusals, moves, removal, the viewer; then the
  // saved record's card shows its cover.
  void imageField() {
    const QList<qint64> fields = fieldIds(m_photoType);
    const qint64 nameField = fields.at(0);
    const qint64 photoField = fields.at(1);
    auto screen = openScreen(m_photoType, 1280, {}, 900);
    RecordInstanceScreenState* state = screen->state();
    QTest::mouseClick(screen->findChild<QWidget*>("newRecordButton"), Qt::LeftButton);
    // The new record's form replaces the first one: the shown control is the one to use.
    QPointer<ImageFieldWidget> field;
    // Asked for by field id on every try, since the form is swapped after the click and an earlier
    // match may be the one going away.
    QTRY_VERIFY((field = screen->findChild<ImageFieldWidget*>(QStringLiteral("input_%1").arg(photoField))) &&
                field->isVisible());
    settle();
    // The form can still be rebuilt while the network settles. QPointer turns null if that deletes
    // the widget, so it is checked again before use.
    QVERIFY(field && field->isVisible());
    QVERIFY(field);
    // Taken in this order, one per click: a valid PNG, a file one byte over the limit, text with a
    // .png name, a PNG named .JPG and a PNG without an extension. A new pick has to be inserted at
    // the matching step below.
    QStringList picks{writeFile("vermelha.png", pngOf(QColor(0xD3, 0x2F, 0x2F), QSize(320, 240))),
                      writeFile("grande.jpg", QByteArray(RecordImageService::kMaxBytes + 1, 'x')),
                      writeFile("nota.png", "isto é texto, não uma imagem\n"),
                      writeFile("verde.JPG", pngOf(QColor(0x38, 0x8E, 0x3C), QSize(200, 300))),
                      writeFile("azul", pngOf(QColor(0x19, 0x76, 0xD2), QSize(300, 200)))};
    // Replaces the file dialog for every image field. An empty list answers like a cancelled
    // choice. It refers to the local list, so picks must outlive each pick made through it.
    ImageFieldWidget::picker() = [&picks](QWidget*) -> QCoro::Task<std::optional<QString>> {
      if (picks.isEmpty()) co_return std::nullopt;
      co_return picks.takeFirst();
    };
    // Clicks the add tile and waits until a path has been added and the upload is over. Waiting
    // for the idle state alone could succeed before the upload has begun. On failure it logs the
    // snack bar's text, which holds the reason.
    auto uploadNext = [&] {
      const qsizetype before = field->paths().size();
      QTest::mouseClick(field->addTile(), Qt::LeftButton);
      const bool done = QTest::qWaitFor([&] { return !field->isUploading() && field->paths().size() > before; }, 15000);
      if (!done && widgets::SnackBar::current(screen.get()))
        qWarning() << "upload:" << widgets::SnackBar::current(screen.get())->text();
      return done;
    };
    QVERIFY(uploadNext());
    const QString red = field->paths().first();
    // The record has no id yet, so "new" takes its place in the object's path.
    QVERIFY(red.startsWith(m_workspaceId + QStringLiteral("/records/%1/new/image_").arg(m_photoType)));
    QVERIFY(red.endsWith(".png"));
    QVERIFY(state->form()->hasUnsavedChanges());
    // The form's value follows the widget as soon as the upload ends, without a save.
    QCOMPARE(std::get<QStringList>(state->form()->value(photoField)), QStringList{red});

    QTest::mouseClick(field->addTile(), Qt::LeftButton);
    // The oversized file brings up the first message of this screen; the next check replaces it
    // with another.
    QTRY_VERIFY(widgets::SnackBar::current(screen.get()));
    QCOMPARE(widgets::SnackBar::current(screen.get())->text(),
             QStringLiteral("Imagem muito grande. O limite é 1 MB por imagem."));
    QTest::mouseClick(field->addTile(), Qt::LeftButton);
    // Retried because the size message may still be showing. The .png name does not help the file:
    // its content decides.
    QTRY_COMPARE(widgets::SnackBar::current(screen.get())->text(),
                 QStringLiteral("Erro ao fazer upload: O arquivo não é uma imagem JPG, PNG ou WEBP."));
    // Neither refusal may leave an entry behind, so only the red picture remains.
    QCOMPARE(field->paths().size(), 1);

    QVERIFY(uploadNext());
    QVERIFY(field->paths().at(1).endsWith(".png"));  // named .JPG, stored as what it is
    // The file without an extension is accepted too, again because of its content.
    QVERIFY(uploadNext());
    QCOMPARE(field->paths().size(), 3);
    // Three pictures are the limit, so the add tile disappears.
    QVERIFY(!field->addTile());
    // With three pictures a pick does nothing.
    picks << writeFile("mais.png", pngOf(Qt::black, QSize(10, 10)));
    // Called directly because there is no tile left to click.
    await(field->pickAndUpload());
    // The extra file is still in the list, so the limit is checked before the picker is asked.
    QCOMPARE(picks.size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(field->slotWidgets().cbegin(), field->slotWidgets().cend(),
                                         [](ImageSlot* s) { return s->pictureState() == PictureState::Ready; }),
                             15000);
    const QList<ImageSlot*> tiles = field->slotWidgets();
    // The end tiles can only move inwards: the first has no left button and the last no right
    // button.
    QVERIFY(!tiles.first()->leftButton() && tiles.first()->rightButton());
    QVERIFY(tiles.last()->leftButton() && !tiles.last()->rightButton());
    QTest::keyClicks(screen->formPanel()->inputFor(nameField), QStringLiteral("Para-choque"));
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_image_field_light"));
    {
      // The same three pictures in the dark theme, from the memory cache.
      RecordImageService uploader(m_owner.client.get());
      QWidget dark;
      theme::AppTheme::applyTo(&dark, theme::AppTheme::dark());
      dark.setAutoFillBackground(true);
      auto* column = new QVBoxLayout(&dark);
      column->addWidget(new ImageFieldWidget(field->paths(), {}, std::nullopt, m_photoType, m_workspaceId,
                                             defaultImageSources(&uploader), &dark));
      dark.resize(640, 220);
      dark.show();
      settle();
      QVERIFY(shelltest::saveShot(&dark, "list_tools_image_field_dark"));
    }

    // The viewer from the third tile: the third picture, three marks, the third one wide.
    QTest::mouseClick(field->slotWidgets().at(2), Qt::LeftButton, {}, QPoint(30, 60));
    // Looked up without waiting: the click itself opens the viewer.
    auto* viewer = screen->findChild<ImageViewer*>();
    QVERIFY(viewer);
    QCOMPARE(viewer->currentIndex(), 2);
    QCOMPARE(viewer->pageCount(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(viewer->page(2)->pictureState() == PictureState::Ready, 10000);
    QCOMPARE(viewer->markWidths(), (QList<qreal>{8, 8, 20}));
    // A scale below the minimum is raised to it rather than refused. The scale then goes back to
    // 1.0 for the screenshot.
    viewer->page(2)->setScale(0.1);
    QCOMPARE(viewer->page(2)->scale(), ImageViewer::kMinScale);
    viewer->page(2)->setScale(1.0);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_viewer"));
    // The left key goes back one page, from index 2 to 1.
    QTest::keyClick(viewer, Qt::Key_Left);
    QCOMPARE(viewer->currentIndex(), 1);
    QTest::keyClick(viewer, Qt::Key_Escape);
    QTRY_VERIFY(!screen->findChild<ImageViewer*>());

    // Moving the first picture right makes the second the cover; removing the cover keeps the
    // object in the bucket.
    const QStringList three = field->paths();
    QTest::mouseClick(field->slotWidgets().at(0)->rightButton(), Qt::LeftButton);
    QCOMPARE(field->paths(), (QStringList{three.at(1), three.at(0), three.at(2)}));
    QTest::mouseClick(field->slotWidgets().at(2)->leftButton(), Qt::LeftButton);
    QCOMPARE(field->paths(), (QStringList{three.at(1), three.at(2), three.at(0)}));
    QTest::mouseClick(field->slotWidgets().at(0)->removeButton(), Qt::LeftButton);
    QCOMPARE(field->paths(), (QStringList{three.at(2), three.at(0)}));
    QCOMPARE(std::get<QStringList>(state->form()->value(photoField)), field->paths());
    const auto bucket = m_owner.client->storage().from(RecordImageService::kBucket);
    // The object of the removed picture B can still be downloaded, so removing it from the field
    // touches only the list of paths.
    QVERIFY(!await(bucket.download(three.at(1))).isEmpty());

    // Saved, the record's card shows its cover.
    const auto saved = await(state->saving()->saveInstance());
    QVERIFY(saved.id);
    // The cover is the first path left after the moves, which is C. It is retried because the list
    // picks up the saved record on its own time.
    QTRY_COMPARE(state->list()->instanceThumbnailPaths().value(*saved.id), three.at(2));
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_saved_with_cover"));
  }

  // A card's cover comes from its signed address on first sight.
  void thumbnailsThroughSignedAddresses() {
    RecordImageService uploader(m_owner.client.get());
    // Uploaded without a widget, so nothing has displayed this picture and it can serve as a first
    // sight for the cache.
    const QString path = await(
        uploader.upload(m_workspaceId, m_photoType, std::nullopt, pngOf(QColor(0xF5, 0x7C, 0x00), QSize(160, 120))));
    // Values follow the type's fields: name, pictures, CPF/CNPJ, phone. The second record has no
    // picture and so must cause no fetch.
    insertRows(QJsonArray{row(m_photoType, QJsonArray{"Retrovisor", value_text::imagePaths({path}), "", ""}),
                          row(m_photoType, QJsonArray{"Sem foto", "", "", ""})});
    // The cache is shared by the whole process and earlier slots may have used it, so the count is
    // compared with this starting point.
    const int fetchesBefore = RecordImageCache::instance().fetchCount();
    // Guards the premise: uploading alone must not put the picture into the cache.
    QVERIFY(!RecordImageCache::instance().cached(path));
    auto screen = openScreen(m_photoType, 1280);
    QTRY_VERIFY_WITH_TIMEOUT(RecordImageCache::instance().cached(path).has_value(), 15000);
    // One fetch for the one new cover. A second would mean that the card asked again for a picture
    // already on its way or held.
    QCOMPARE(RecordImageCache::instance().fetchCount(), fetchesBefore + 1);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "list_tools_thumbnails_light"));
    auto dark = openScreen(m_photoType, 1280, {}, 820, true);
    QTRY_VERIFY(dark->state()->list()->instances().size() >= 2);
    settle();
    QVERIFY(shelltest::saveShot(dark.get(), "list_tools_thumbnails_dark"));
  }

  // Signing fails: the tile shows the broken picture and can still be removed.
  void brokenPictureCanBeRemoved() {
    SignedUrlCache failing;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine, so the
    // exception travels inside the task and surfaces where the signer's result is awaited.
    failing.setSigner([](QString, int) -> QCoro::Task<QString> {
      throw std::runtime_error("sem assinatura");
      co_return QString();
    });
    // A cache with its own folder, so neither the shared pictures nor the failed one affect each
    // other.
    RecordImageCache pictures(m_files.filePath("broken-cache"));
    RecordImageService uploader(m_owner.client.get());
    QStringList reported;
    // The three sources are passed by address and declared before the field, so they outlive it.
    // The path names no uploaded object; signing fails before that could matter.
    ImageFieldWidget field(
        {m_workspaceId + "/records/1/new/image_1.png"}, [&](const QStringList& paths) { reported = paths; },
        std::nullopt, 1, m_workspaceId, ImageSources{&uploader, &failing, &pictures});
    theme::AppTheme::applyTo(&field, theme::AppTheme::light());
    field.resize(500, 200);
    field.show();
    QTRY_COMPARE(field.slotWidgets().first()->pictureState(), PictureState::Broken);
    QVERIFY(shelltest::saveShot(&field, "list_tools_broken_picture"));
    QTest::mouseClick(field.slotWidgets().first()->removeButton(), Qt::LeftButton);
    QVERIFY(reported.isEmpty());
    QVERIFY(field.paths().isEmpty());
    // With the only entry gone there is room again, so the add tile is back.
    QVERIFY(field.addTile());
  }

  void masksAsTyped_data() {
    QTest::addColumn<int>("field");  // index among the type's fields
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Eleven digits are grouped as a CPF, 3-3-3-2.
    QTest::newRow("cpf") << 2 << "12345678901"
                         << "123.456.789-01";
    // One more digit regroups the whole text as 2-3-3-4, so the separators already shown have to
    // move.
    QTest::newRow("twelfth digit takes cnpj") << 2 << "123456789012"
                                              << "12.345.678/9012";
    // Letters are accepted in the first twelve places and turned into capitals.
    QTest::newRow("alphanumeric cnpj") << 2 << "12abc34501de35"
                                       << "12.ABC.345/01DE-35";
    // The x arrives when only the last place is open. The last two places take digits only, so it
    // is skipped and the 5 after it fills the gap.
    QTest::newRow("letter in the check digits dropped") << 2 << "12abc34501de3x5"
                                                        << "12.ABC.345/01DE-35";
    // Ten digits split 4-4 after the area code; an eleventh shifts the split to 5-4.
    QTest::newRow("ten-digit phone") << 3 << "1134567890"
                                     << "(11) 3456-7890";
    QTest::newRow("eleven-digit phone") << 3 << "11934567890"
                                        << "(11) 93456-7890";
    QTest::newRow("twelfth phone digit dropped") << 3 << "119345678901"
                                                 << "(11) 93456-7890";
  }
  // Types key by key into a real form input, so the mask works on every intermediate text,
  // including the moment when a longer number changes its grouping.
  void masksAsTyped() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    auto screen = openScreen(m_photoType, 1280);
    const qint64 id = fieldIds(m_photoType).at(field);
    QLineEdit* edit = screen->formPanel()->inputFor(id);
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    // Reformatting replaces the text at each key. The cursor has to end up behind the last
    // character, or the next key would land inside the number.
    QCOMPARE(edit->cursorPosition(), int(shown.size()));
    // The form keeps the masked text, separators included, not the bare digits.
    QCOMPARE(screen->state()->form()->text(id), shown);
  }
};

// Creates the application object that the widgets need before any slot runs.
QTEST_MAIN(ListToolsTest)
#include "list_tools_test.moc"
