// The record editor's actions offscreen against the local backend, with screenshots: the
// floating and bottom bars by width and record, their menus and the actions sheet, finalising
// with the write-off notice, deleting and the workflow guard, the hooks a workflow host calls
// and the PDF preview of the stored record.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "checked_wait.h"
#include "form_fit.h"
#include "network_idle.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/document_studio/document_studio_screen.h"
#include "screens/document_studio/studio_state.h"
#include "screens/record_editor/checkout_summary.h"
#include "screens/record_editor/record_action_bars.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/backend/app_error.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/luminance.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/notification_container.h"
#include "widgets/popup_menu.h"

using namespace brivanta;
using namespace brivanta::record_editor;
using records_testing::fieldItem;
using sync_test::await;
using Outcome = RecordInstanceScreenState::SaveOutcome;

namespace {

// The editor's backend with faults on demand.
class FaultyService : public RecordEditorService {
 public:
  using RecordEditorService::RecordEditorService;
  // The flags are read when a call starts, so a test that keeps the shared pointer can switch a
  // fault on or off between two actions of the same open screen. All start off, which leaves the
  // real service's behaviour.
  bool failSave = false;
  bool failFinalize = false;
  bool failDelete = false;
  bool failStudioRead = false;
  bool failListAfterFinalize = false;
  // Set after the first finalisation that went through and never cleared. It lets
  // `failListAfterFinalize` be armed early without breaking the list reads that come before the
  // finalisation.
  bool finalized = false;

  QCoro::Task<qint64> saveRecord(RecordInstanceSave save) override {
    // The body is a coroutine, so the exception is not thrown at the call: it is kept in the task
    // and comes out where the caller awaits it, as a real network error would. The base class is
    // not reached, so nothing is stored.
    if (failSave) throw AppError(AppError::Kind::Network, QStringLiteral("Sem conexão."));
    co_return co_await RecordEditorService::saveRecord(std::move(save));
  }
  QCoro::Task<void> finalizeRecord(qint64 id) override {
    if (failFinalize) throw AppError(AppError::Kind::Network, QStringLiteral("Servidor indisponível."));
    // The flag follows the awaited base call on purpose: if the backend refuses, the exception
    // leaves here and `finalized` stays false, so the list keeps loading.
    co_await RecordEditorService::finalizeRecord(id);
    finalized = true;
  }
  QCoro::Task<void> deleteRecord(qint64 id) override {
    if (failDelete) throw AppError(AppError::Kind::Backend, QStringLiteral("Permissão negada."));
    co_await RecordEditorService::deleteRecord(id);
  }
  QCoro::Task<std::optional<EntityInstanceRow>> readDocumentForStudio(qint64 id) override {
    if (failStudioRead) throw AppError(AppError::Kind::Network, QStringLiteral("Tempo esgotado."));
    co_return co_await RecordEditorService::readDocumentForStudio(id);
  }

 protected:
  QCoro::Task<QJsonArray> readListPages(qint64 typeId, bool reduced) override {
    // Needs both the armed fault and a finished finalisation. The list therefore loads normally
    // when the screen opens, and fails only when it is read again after the document was
    // finalised.
    if (failListAfterFinalize && finalized) throw AppError(AppError::Kind::Network, QStringLiteral("Sem conexão."));
    co_return co_await RecordEditorService::readListPages(typeId, reduced);
  }
};

// What a workflow run does with the editor of a step: save, then finalise, then advance.
class FakeWorkflowHost {
 public:
  explicit FakeWorkflowHost(RecordInstanceScreenState* editor) : m_editor(editor) {}
  // The results stay from one run of `concludeStep` to the next: a run that stops at the save
  // leaves `finalised`, `error` and `advanced` as they were. A test that reuses the host must
  // allow for that, or clear `error` itself.
  std::optional<Outcome> saved;
  std::optional<bool> finalised;
  QString error;
  bool advanced = false;

  QCoro::Task<void> concludeStep() {
    QPointer<RecordInstanceScreenState> editor = m_editor;
    saved = co_await editor->saveData();
    // Only these two outcomes stop the step. `NothingToSave` goes on like `Saved`, because a form
    // without edits may still be finalised.
    if (*saved == Outcome::Invalid || *saved == Outcome::Failed) co_return;
    try {
      // False covers a cancelled dialog, an uncompleted launch and a failure the editor has
      // already reported. The catch below is there for an `AppError` that does leave the editor,
      // so the tests can tell the two apart by `error`.
      finalised = co_await editor->showFinalizeForWorkflow(false);
    } catch (const AppError& e) {
      error = e.message();
      co_return;
    }
    advanced = *finalised;
  }

 private:
  QPointer<RecordInstanceScreenState> m_editor;
};

// Keeps the order of the service's list. Tests that compare the whole list also prove that no
// other toast is up, which is why they call `clearToasts` before the action.
QStringList toastTexts(const NotificationService& n) {
  QStringList out;
  for (const ToastInfo& t : n.toasts()) out << t.message;
  return out;
}

// Searches the whole tree below `root` and also returns hidden widgets; use `visibleIn` when being
// shown matters. A null root gives null, so lookups can be chained onto a dialog that may not have
// opened.
template <typename T = QWidget>
T* find(QWidget* root, const QString& name) {
  return root ? root->findChild<T*>(name) : nullptr;
}

// The checks inside return from this helper only: the test is marked as failed, but its next line
// still runs.
void click(QWidget* w) {
  QVERIFY(w);
  // The click goes to whatever the window has at that point: the control must be on top.
  QWidget* top = w->window()->childAt(w->window()->mapFromGlobal(w->mapToGlobal(w->rect().center())));
  // `childAt` returns the deepest child at the point, so for a tile or chip with a label inside it
  // is the label that is found. A descendant of `w` is therefore accepted as well as `w` itself.
  QVERIFY2(top == w || w->isAncestorOf(top), qPrintable(w->objectName() + QStringLiteral(" is covered")));
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// True only if the widget and its parents are all shown. It says nothing about being covered or
// scrolled out of view; `click` checks for covering.
bool visibleIn(QWidget* root, const QString& name) {
  auto* w = find(root, name);
  return w && w->isVisible();
}

// The screen with a pop-up (its own top-level window) painted where it stands.
bool saveWithPopup(QWidget* screen, QWidget* popup, const QString& name) {
  // Both are waited for together: the pop-up is a window of its own, so its animations are not
  // found among the screen's children.
  if (!QTest::qWaitFor([&] { return shelltest::animationsSettled(screen) && shelltest::animationsSettled(popup); },
                       3000))
    return false;
  shelltest::flushLayouts();
  QPixmap base = screen->grab();
  QPainter p(&base);
  // Grabbing the screen leaves the pop-up out, so it is drawn in at its global position mapped
  // into the screen. Whatever reaches beyond the screen's edge is cut off in the picture.
  p.drawPixmap(screen->mapFromGlobal(popup->pos()), popup->grab());
  // The painter would otherwise stay active on the pixmap until the function returns, that is,
  // while the pixmap is being saved.
  p.end();
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
  // The result of the save is handed back, so a folder that cannot be written fails the calling
  // test instead of silently leaving no picture.
  return base.save(QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png")));
}

// A toast keeps its countdown running: grabbed as it stands rather than when settled.
bool saveNow(QWidget* w, const QString& name) {
  // The toasts' own countdowns are no children of theirs: only the page's animations are waited for.
  if (!QTest::qWaitFor([w] { return shelltest::animationsStopped(w); }, 3000)) return false;
  shelltest::flushLayouts();
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
  return w->grab().save(QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png")));
}

widgets::AppDialog* openDialog(QWidget* root, const QString& name) {
  // Actions that show a real dialog are started without `await`, since their task ends only once
  // the dialog is answered and the test has yet to click. The dialog may thus appear a little
  // later, and this polls for it for up to 5 seconds.
  testing::waitOrFail([&] { return find<widgets::AppDialog>(root, name) != nullptr; }, 5000);
  return find<widgets::AppDialog>(root, name);
}

// In screen coordinates, so widgets with different parents, such as a toast and a button of the
// bar, can be tested for overlap directly.
QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The strongest contrast a pixel of `image` has with `background`: that of the text's own
// colour where its glyphs are solid.
double textContrast(const QImage& image, const QColor& background) {
  // Starts at 1, the ratio of a colour with itself, so a box without any visible text gives 1 and
  // fails a 4.5 limit. Blended pixels at the edges of the glyphs have less contrast and do not
  // count, as the highest value wins.
  double best = 1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      best = std::max(best, theme::contrastRatio(image.pixelColor(x, y), background));
  return best;
}

// `w` as the window shows it, with what lies behind it.
QImage seenIn(QWidget* window, const QImage& shot, const QWidget* w) {
  // `shot` must be a grab of the same `window`. The rectangle is in the window's coordinates and
  // is used as image pixels, so the two must have the same scale.
  return shot.copy(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
}

QAbstractButton* buttonTitled(QWidget* root, const QString& text) {
  // Matches the exact text and skips hidden buttons, so a button of the same title in a hidden
  // part of the form is not returned. Null when there is none, which `click` reports as a failure.
  for (auto* b : root->findChildren<widgets::AppButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

}  // namespace

// Qt Test runs `initTestCase` first and then the slots in the order they are declared. They share
// one workspace, so documents pile up and stock goes down as tests finalise: each test makes its
// own document with its own number and reads stock levels before it changes them.
class ActionsUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_workspaceId;
  // Holds a plain pointer to the client in `m_owner`. Members are destroyed in reverse order, so
  // it has to stay declared after `m_owner` to go first.
  std::unique_ptr<RecordsGateway> m_gateway;
  qint64 m_clientType = 0, m_productType = 0, m_serviceType = 0, m_docType = 0;
  // Row ids of the sample data: the client every document refers to, then products with 10 and 1
  // in stock, a kit and a service. The amounts matter to the write-off test, which asks for more
  // brake pads than there are.
  qint64 m_client = 0, m_filter = 0, m_pads = 0, m_kit = 0, m_service = 0;
  QList<qint64> m_docFields;  // client, description, items, value
  // Shared by every screen of the run, so toasts of an earlier test can still be listed when the
  // next one starts.
  NotificationService m_notifications;

  // The defaults describe a plain type without a document prefix and without stock; a service type
  // sets both `hasStock` and `isService`. Returns the id of the new type.
  qint64 createType(const QString& name, const QString& templateType, const QString& category, const QJsonArray& items,
                    std::optional<QString> sigla = std::nullopt, bool hasStock = false, bool isService = false) {
    return records_testing::createRecordType(*m_gateway, m_workspaceId,
                                             {name, templateType, category, items, sigla, hasStock, isService});
  }
  // A workflow run of the workspace.
  qint64 newRun() {
    return await(m_owner.client->from("workflow_executions")
                     .insert(QJsonObject{{"workspace_id", m_workspaceId}})
                     .select("id")
                     .single())
        .toObject()
        .value("id")
        .toInteger();
  }
  qint64 insert(QJsonObject row) {
    // The workspace is added here, so callers leave it out. `row` is a copy, and the caller's
    // object is not changed.
    row.insert("workspace_id", m_workspaceId);
    return records_testing::insertInPages(*m_owner.client, QStringLiteral("entity_instances"), QJsonArray{row})
        .at(0)
        .toObject()
        .value("id")
        .toInteger();
  }
  qint64 catalogueItem(qint64 typeId, const QString& name, double quantity, bool kit = false) {
    // The name is the first and only field value, matching the one text field of the product and
    // service types. A kit differs from a product only by `isKit`.
    return insert(QJsonObject{
        {"template_id", typeId},
        {"field_values", QJsonArray{name}},
        {"stock_info",
         QJsonObject{
             {"quantityAvailable", quantity}, {"unit", "Unidade (un)"}, {"isKit", kit}, {"acquisitionCost", 10.0}}}});
  }
  // A document of the client with items (catalogue id, quantity) and, optionally, a run.
  qint64 document(const QString& description, QList<std::pair<qint64, double>> items, qint64 number,
                  std::optional<qint64> run = std::nullopt) {
    // Each item carries a fixed price of 25.00, apart from the catalogue's own cost of 10. The
    // catalogue rows are not checked here, so a document can refer to an item that is removed
    // later.
    QJsonArray list;
    for (const auto& [id, q] : items)
      list.append(QJsonObject{{"instanceId", id}, {"quantity", q}, {"capturedPrice", 25.0}});
    // Three values for four fields: the items are not among them but sit in
    // `stockable_relationship_values` under their field's id, and the value follows the
    // description directly. With two items the total is 100.00 + 2 × 25.00 = 150.00, the 15000
    // cents the sheet test expects.
    QJsonObject row{
        {"template_id", m_docType},
        {"field_values", QJsonArray{QString::number(m_client), description, "100.0"}},
        {"stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", m_docFields.at(2)}, {"items", list}}}},
        {"document_number", number}};
    // The key is left out altogether when there is no run. With it the document belongs to a
    // workflow: the editor then offers no finalising and refuses to delete it.
    if (run) row.insert("workflow_execution_id", *run);
    return insert(row);
  }
  QJsonObject stored(qint64 id) {
    // Reads the row from the backend, past anything the screen holds. A deleted row comes back as
    // an empty object, which is how the tests check for deletion.
    return await(m_owner.client->from("entity_instances").select("*").eq("id", id).maybeSingle()).toObject();
  }
  // A missing row or missing stock data also reads as 0, so a result of 0 alone does not prove
  // that the item exists.
  double stockOf(qint64 id) { return stored(id).value("stock_info").toObject().value("quantityAvailable").toDouble(); }

  std::unique_ptr<RecordInstanceScreen> open(RecordEditorArgs args, int width, bool dark = false,
                                             std::shared_ptr<RecordEditorService> service = {}) {
    // Tests that need faults pass a `FaultyService` and keep a pointer to it; the others get the
    // plain service over the owner's client.
    if (!service) service = std::make_shared<RecordEditorService>(m_owner.client.get());
    auto screen = std::make_unique<RecordInstanceScreen>(std::move(args), service, &m_notifications, m_owner.id);
    // The app's services over the same client, as the main layout gives its content.
    testing::attachAppServices(screen.get(), m_owner.client.get());
    // Applied to this screen only. `openInShell` passes true as a third argument and changes the
    // whole application, and its tests have to end on the light theme for that reason.
    theme::AppTheme::applyTo(screen.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    screen->resize(width, 820);
    screen->show();
    // Waits for the type as well as for the end of loading, because the tests go on to use the
    // form and the bars, which depend on the type's fields.
    testing::waitOrFail([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, 30000);
    return screen;
  }
  std::unique_ptr<RecordInstanceScreen> openType(qint64 typeId, int width, bool dark = false,
                                                 std::shared_ptr<RecordEditorService> service = {}) {
    // Only the id is filled in; the screen reads the rest of the type itself, and `open` returns
    // once that is done.
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    return open(args, width, dark, std::move(service));
  }
  bool select(RecordInstanceScreen* screen, qint64 id) {
    // Returns false when the record does not turn up in the list within 10 seconds, for example
    // because it is finalised and the archived view is off. Callers wrap it in QVERIFY so that the
    // test stops there.
    RecordInstanceScreenState* s = screen->state();
    if (!QTest::qWaitFor(
            [&] {
              return std::any_of(s->list()->instances().cbegin(), s->list()->instances().cend(),
                                 [id](const EntityInstance& r) { return r.id == id; });
            },
            10000))
      return false;
    for (const EntityInstance& r : s->list()->instances())
      if (r.id == id) s->selectInstance(r);
    // Selected, and the reads the form made for it answered.
    return QTest::qWaitFor(
        [&] {
          // The selection alone is not enough: the form still reads the labels and items of the
          // record, and checks made before these answers arrive would see a half-filled form.
          return s->selectedInstance() && s->selectedInstance()->id == id &&
                 testing::networkIdle(m_owner.client->network());
        },
        10000);
  }
  // The editor as the main layout shows it in a 1280 x 800 window: beside the open side menu
  // (248 px), under the window's toasts.
  struct Shell {
    // Owns everything below it through the Qt parent chain. The plain pointers are valid only as
    // long as this window lives; moving the struct out of `openInShell` does not move the widgets.
    std::unique_ptr<QWidget> window;
    QWidget* menu = nullptr;
    RecordInstanceScreen* screen = nullptr;
    widgets::NotificationContainer* toasts = nullptr;
  };
  Shell openInShell(qint64 typeId, bool dark) {
    Shell shell;
    shell.window = std::make_unique<QWidget>();
    testing::attachAppServices(shell.window.get(), m_owner.client.get());  // the fields read their labels
    // Application-wide, as the app applies its theme.
    theme::AppTheme::applyTo(shell.window.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light(), true);
    auto* row = new QHBoxLayout(shell.window.get());
    // No margins and no spacing, so the widths add up exactly: with the menu open the editor gets
    // 1280 − 248 = 1032 px, with it hidden the full 1280.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    shell.menu = new QWidget(shell.window.get());
    shell.menu->setFixedWidth(248);
    row->addWidget(shell.menu);
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    shell.screen = new RecordInstanceScreen(args, testing::servicesOver(m_owner.client.get(), shell.window.get()),
                                            &m_notifications, m_owner.id, shell.window.get());
    // The stretch lets the editor take all the width the menu leaves, including the menu's own 248
    // px once it is hidden.
    row->addWidget(shell.screen, 1);
    // Made after the menu and the editor, and so stacked above them, and kept out of the layout so
    // that it takes no room from the row.
    shell.toasts = new widgets::NotificationContainer(&m_notifications, shell.window.get());
    shell.window->resize(1280, 800);
    shell.window->show();
    testing::waitOrFail([&] { return !shell.screen->state()->isLoading() && shell.screen->state()->typeLoaded(); },
                        30000);
    return shell;
  }
  // The open record's form has read its items and stopped moving.
  bool settled(Shell& shell) {
    // Both must hold at the same moment: an answer that arrives can still change the form and
    // start an animation, so checking one after the other could miss it.
    return QTest::qWaitFor(
        [&] {
          return testing::networkIdle(m_owner.client->network()) && shelltest::animationsStopped(shell.window.get());
        },
        10000);
  }
  void clearToasts() {
    // Goes over a copy, because each removal changes the list of the service.
    const QList<ToastInfo> shown = m_notifications.toasts();
    for (const ToastInfo& t : shown) m_notifications.removeToast(t.id);
  }
  // The toast with detail lines is the write-off notice in these tests; null when none is up. Read
  // what you need from it before toasts are added or removed.
  const ToastInfo* richToast() {
    for (const ToastInfo& t : m_notifications.toasts())
      if (t.detailLines) return &t;
    return nullptr;
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // A failure here keeps all tests from running, and `problem` tells what is missing to reach
    // the backend.
    if (!m_backend) QFAIL(qPrintable(problem));
    // Moves the standard folders to test locations, so that settings and caches written during the
    // run do not mix with those of an installed app.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Oficina das Ações"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    m_clientType = await(m_gateway->createDefaultClientEntity(m_workspaceId));
    // The name turns up again in the labels the tests compare, as in "ORC-0008 — Ana Lima", so
    // changing it here means changing those texts too.
    m_client = insert(QJsonObject{{"template_id", m_clientType}, {"field_values", QJsonArray{"Ana Lima"}}});
    // One text field for the name and the block that holds the stock data. Products and services
    // share it; they differ only in the flags passed to `createType`.
    const QJsonArray named{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}),
                           QJsonObject{{"type", "stock_block"}}};
    m_productType = createType("Produtos", "entidade", "catalogo", named, std::nullopt, true);
    m_serviceType = createType("Serviços", "entidade", "catalogo", named, std::nullopt, true, true);
    // Ten filters cover every write-off of the tests here, while a single brake pad is fewer than
    // the three that one document asks for, which produces the partial line of the notice.
    m_filter = catalogueItem(m_productType, "Filtro de óleo", 10);
    m_pads = catalogueItem(m_productType, "Pastilha de freio", 1);
    m_kit = catalogueItem(m_productType, "Kit revisão", 0, true);
    m_service = catalogueItem(m_serviceType, "Alinhamento", 0);
    // The order of the fields fixes the indexes used with `m_docFields`. The description is the
    // required one, and tests empty it to make the form invalid. "ORC" is the prefix of the
    // document labels.
    m_docType =
        createType("Orçamento", "documento", "documento",
                   QJsonArray{fieldItem(QJsonObject{{"name", "Cliente"},
                                                    {"type", "relacionamento"},
                                                    {"selectionType", "unica"},
                                                    {"referencedEntityId", m_clientType}}),
                              fieldItem(QJsonObject{{"name", "Descrição"}, {"type", "texto"}, {"isRequired", true}}),
                              fieldItem(QJsonObject{{"name", "Itens"},
                                                    {"type", "relacionamento"},
                                                    {"selectionType", "multipla"},
                                                    {"referencedEntityId", m_productType}}),
                              fieldItem(QJsonObject{{"name", "Valor"}, {"type", "valor"}})},
                   QStringLiteral("ORC"));
    // The backend gives the ids, so they are read back after the type is created. The size check
    // covers the later `at(1)` and `at(2)`, which would otherwise stop the whole program on a
    // short list.
    m_docFields = records_testing::fieldIdsOf(*m_owner.client, m_docType);
    QCOMPARE(m_docFields.size(), 4);
  }

  // A dark editor keeps a dark page behind the list and the form, also in a short window.
  void darkEditorInAShortWindow() {
    const qint64 doc = document("Troca de óleo", {{m_filter, 2}}, 40);
    auto screen = openType(m_docType, 1280, true);
    screen->resize(1280, 700);
    QVERIFY(select(screen.get(), doc));
    QVERIFY(saveNow(screen.get(), "record_editor_dark_1280x700"));
    const QImage shot = screen->grab().toImage();
    // A point 6 px in from the lower left corner, taken as plain page. Relative luminance goes
    // from 0 for black to 1 for white, so a limit of 0.05 lets only a very dark colour pass.
    const QColor page = shot.pixelColor(6, shot.height() - 6);
    QVERIFY2(theme::relativeLuminance(page) < 0.05, qPrintable(page.name()));
  }

  // Both bars by width and record, light and dark.
  // Beside the open side menu the editor has about 1,030 of the window's 1,280 px: the value
  // summary stands beside the form only where the form keeps its narrowest width, else it waits
  // behind "Ver resumo"; no input is cut and nothing of the form lies under the panel. With the
  // menu closed there is room for both again.
  void theFormAndTheSummaryShareTheRoomBesideTheMenu() {
    const qint64 doc = document("Revisão de freios", {{m_pads, 2}, {m_filter, 1}}, 42);
    for (const bool dark : {false, true}) {
      const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
      Shell shell = openInShell(m_docType, dark);
      QVERIFY(select(shell.screen, doc));
      QVERIFY(settled(shell));
      RecordFormPanel* panel = shell.screen->formPanel();
      CheckoutSummary* summary = panel->summary();
      // The subtotal stays 0 until the items have been read, and the summary has its full content
      // only after that.
      QTRY_VERIFY(summary->figures().subtotal > 0);
      QScrollArea* scroll = nullptr;
      for (auto* area : panel->findChildren<QScrollArea*>())
        if (area->accessibleName() == QStringLiteral("Formulário do registro")) scroll = area;
      QVERIFY(scroll);
      QWidget* content = find(panel, "recordFormContent");
      QWidget* side = find(panel, "summarySidePanel");
      // The open menu comes first and the closed one last: the check after this loop relies on the
      // menu being closed by then.
      for (const bool menuOpen : {true, false}) {
        shell.menu->setVisible(menuOpen);
        // Retried, because the layout follows the change of the menu only after events have run.
        // An empty list means that no input is cut off at the edge of the visible area.
        QTRY_COMPARE(formfit::cutInputs(content, scroll->viewport()), QStringList());
        QVERIFY2(content->width() <= scroll->viewport()->width(), "the form scrolls sideways");
        // Whether the panel fits depends on the form's narrowest width, so with the menu open
        // either outcome is accepted. What is checked is that the mode, the panel and the button
        // agree, and that the panel overlaps neither the form nor the window's edge.
        if (side->isVisible()) {
          QCOMPARE(summary->mode(), CheckoutSummary::Mode::Side);
          QVERIFY(globalRect(shell.window.get()).contains(globalRect(side)));
          QVERIFY(!globalRect(scroll->viewport()).intersects(globalRect(side)));
        } else {
          QCOMPARE(summary->mode(), CheckoutSummary::Mode::Overlay);
          QVERIFY(visibleIn(panel, "showSummaryButton"));
        }
        QVERIFY(shelltest::saveShot(shell.window.get(), QStringLiteral("record_editor_menu_%1_1280x800_%2")
                                                            .arg(menuOpen ? QStringLiteral("open") : QStringLiteral("closed"), theme)));
      }
      // The menu closed leaves room for the panel beside the form.
      QCOMPARE(summary->mode(), CheckoutSummary::Mode::Side);
    }
    QWidget lightAgain;  // the application's palette back to light for the tests after
    theme::AppTheme::applyTo(&lightAgain, theme::AppTheme::light(), true);
  }

  // Switched to dark at run time with a quote open: the item table's quantity boxes turn dark,
  // and their numbers, the bar's PDF and Financeiro chips and the save button read at 4.5 : 1
  // or more on what lies behind them; and back to light the same.
  void aThemeSwitchReachesTheItemsAndTheBar() {
    const qint64 doc = document("Troca de filtro", {{m_filter, 2}, {m_pads, 1}}, 43);
    Shell shell = openInShell(m_docType, false);
    shell.menu->hide();  // room for the summary too
    QVERIFY(select(shell.screen, doc));
    QVERIFY(settled(shell));
    RecordFormPanel* panel = shell.screen->formPanel();
    // Looked up afresh at each use, so no pointer is kept from before a theme switch, when the
    // item table may have been built again.
    auto quantities = [&] { return panel->findChildren<QLineEdit*>(QStringLiteral("quantityInput")); };
    QTRY_COMPARE(quantities().size(), 2);
    // The shell starts out light, so dark comes first: that way both rounds are real switches and
    // not a theme applied over itself.
    for (const bool dark : {true, false}) {
      const theme::ThemeData& t = dark ? theme::AppTheme::dark() : theme::AppTheme::light();
      theme::AppTheme::applyTo(shell.window.get(), t, true);
      QVERIFY(settled(shell));
      // Declared outside the lambda so that the failure message can name what was wrong. Each
      // attempt clears it first, and the message therefore tells of the last look only.
      QStringList faults;
      auto check = [&] {
        faults.clear();
        // A new grab for every attempt; checking an old image again would never see the colours
        // arrive.
        const QImage shot = shell.window->grab().toImage();
        for (QLineEdit* quantity : quantities()) {
          const QImage box = seenIn(shell.window.get(), shot, quantity);
          // Samples the fill 6 px from the left edge at half height, in the padding before the
          // number. The sampled colour is the background for the contrast check, so the point must
          // not fall on a digit.
          const QColor fill = box.pixelColor(6, box.height() / 2);
          // Catches the wrong colour both ways. In the dark theme a box of luminance 0.9 gives
          // false != true, a fault; in the light theme a box of 0.05 gives true != false, also a
          // fault.
          if ((theme::relativeLuminance(fill) < 0.2) != dark) faults << QStringLiteral("quantity box %1").arg(fill.name());
          if (textContrast(box, fill) < 4.5) faults << QStringLiteral("quantity text on %1").arg(fill.name());
        }
        for (const char* name : {"pdfChip", "financeChip"}) {
          QWidget* chip = find(panel->floatingBar(), name);
          // A missing chip is noted and skipped, so that the attempt still reports on the others.
          if (!chip) {
            faults << QStringLiteral("no %1").arg(name);
            continue;
          }
          const QImage seen = seenIn(shell.window.get(), shot, chip);
          const QColor fill = seen.pixelColor(5, seen.height() / 2);
          if (textContrast(seen, fill) < 4.5) faults << QStringLiteral("%1 on %2").arg(name, fill.name());
        }
        QWidget* save = panel->saveButton();
        const QImage seen = seenIn(shell.window.get(), shot, save);
        const QColor fill = seen.pixelColor(8, seen.height() / 2);
        if (textContrast(seen, fill) < 4.5) faults << QStringLiteral("save button on %1").arg(fill.name());
        return faults.isEmpty();
      };
      // Repeats the whole check until it passes or times out, as repainting after the switch may
      // take some events.
      QTRY_VERIFY2(check(), qPrintable(faults.join(QStringLiteral("; "))));
      QVERIFY(shelltest::saveShot(shell.window.get(),
                                  dark ? QStringLiteral("record_editor_switched_dark_1280x800")
                                       : QStringLiteral("record_editor_switched_light_1280x800")));
    }
  }

  // Saves in a row replace the editor's message instead of piling up, and the window's toasts,
  // the editor's and any other, rise above the action bar: none covers the save button or the
  // bar's chips, in a wide window and in a narrow one with the bottom bar.
  void toastsStayClearOfTheSaveButton() {
    const qint64 doc = document("Alinhamento e balanceamento", {{m_filter, 1}}, 44);
    Shell shell = openInShell(m_docType, false);
    QVERIFY(select(shell.screen, doc));
    QVERIFY(settled(shell));
    RecordFormPanel* panel = shell.screen->formPanel();
    clearToasts();
    for (const QString& text : {QStringLiteral("Alinhamento"), QStringLiteral("Alinhamento e pneus")}) {
      // Each text differs from the stored one, so both rounds have something to save and can end
      // in `Saved`.
      shell.screen->state()->form()->setText(m_docFields.at(1), text);
      QCOMPARE(await(shell.screen->state()->saving()->saveInstance()).outcome, Outcome::Saved);
    }
    // Two saves and only one message: the comparison with the whole list is what shows that the
    // second replaced the first.
    QCOMPARE(toastTexts(m_notifications), QStringList{QStringLiteral("Registro salvo com sucesso!")});
    for (const int width : {1280, 690}) {
      if (width < 700) {
        // As the app narrows: the menu folds, the summary leaves the side, the form replaces the list.
        shell.menu->hide();
        shell.screen->state()->list()->setListPanelVisible(false);
        shell.window->resize(1000, 800);
        QTRY_COMPARE(shell.window->width(), 1000);
      }
      // The layout can keep a window from getting narrower than its contents, so the width
      // actually reached is compared before anything is measured.
      shell.window->resize(width, 800);
      QTRY_COMPARE(shell.window->width(), width);
      // Messages from elsewhere in the app still stack, above the bar.
      m_notifications.showToast(QStringLiteral("Backup concluído."));
      m_notifications.showToast(QStringLiteral("Convite enviado."));
      // The two bars are of different types, and the cast gives both branches of the conditional
      // the common type `QWidget*`.
      QWidget* bar = width < 700 ? static_cast<QWidget*>(panel->mobileBar()) : panel->floatingBar();
      QTRY_VERIFY(bar->isVisible());
      // Collected in each round, since the save button and the controls belong to the bar in use.
      // Names that this bar lacks or hides are skipped, which lets one list of names serve both
      // widths.
      QList<QWidget*> kept{panel->saveButton()};
      for (const char* name : {"pdfChip", "financeChip", "actionsSheetButton"})
        if (QWidget* w = find(bar, name); w && w->isVisible()) kept << w;
      // Returns readable pairs of toast and control instead of a bool, so that a failed comparison
      // says which toast lies over what.
      const auto covered = [&] {
        QStringList out;
        for (widgets::CustomToastWidget* toast : shell.toasts->toastViewsInOrder())
          for (QWidget* w : kept)
            if (toast->isVisible() && globalRect(toast).intersects(globalRect(w)))
              out << toast->message() + QStringLiteral(" over ") + w->objectName();
        return out;
      };
      // Without toasts on screen the next check would pass and prove nothing.
      QVERIFY(shell.toasts->toastViewsInOrder().size() >= 2);
      QTRY_COMPARE(covered(), QStringList());
      QVERIFY(saveNow(shell.window.get(), QStringLiteral("record_editor_toasts_%1x800").arg(width)));
    }
    clearToasts();
  }

  void theBarsFollowTheWidthAndTheRecord() {
    const qint64 doc = document("Revisão completa", {{m_filter, 1}}, 7);
    for (const bool dark : {false, true}) {
      const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
      // 700 px is the narrowest width with the floating bar. The same screen is later set to 699
      // px, where the bottom bar takes over.
      auto screen = openType(m_docType, 700, dark);
      RecordFormPanel* panel = screen->formPanel();
      // Nothing selected: "Cancelar" and "Salvar Registro" only.
      QTRY_VERIFY(panel->floatingBar()->isVisible());
      QVERIFY(!panel->mobileBar()->isVisible());
      QVERIFY(visibleIn(panel->floatingBar(), "cancelSelectionButton"));
      QCOMPARE(static_cast<QAbstractButton*>(panel->saveButton())->text(), QStringLiteral("Salvar Registro"));
      // Checks that the controls do not exist, not just that they are hidden: these actions all
      // need a record, and none is selected yet.
      for (const char* absent : {"pdfChip", "financeChip", "moreActionsButton", "stockMovementButton"})
        QVERIFY2(!find(panel->floatingBar(), absent), absent);

      QVERIFY(select(screen.get(), doc));
      for (const char* present : {"pdfChip", "financeChip", "moreActionsButton"})
        QVERIFY2(visibleIn(panel->floatingBar(), present), present);
      QVERIFY(!find(panel->floatingBar(), "stockMovementButton"));
      QCOMPARE(static_cast<QAbstractButton*>(panel->saveButton())->text(), QStringLiteral("Salvar Alterações"));
      QVERIFY(!panel->floatingBar()->saveButton()->isUnsaved());
      // The bar floats over the bottom of the content, laid out around all its controls and
      // clear of the summary's "Ver resumo" button.
      QWidget* host = panel->floatingBar()->parentWidget();
      const QRect bar = panel->floatingBar()->geometry();
      QVERIFY(host->rect().contains(bar));
      QVERIFY(bar.bottom() > host->height() - 80);  // at the bottom, or just above "Ver resumo"
      for (const char* control : {"pdfChip", "financeChip", "moreActionsButton", "cancelSelectionButton"}) {
        QWidget* w = find(panel->floatingBar(), control);
        // `geometry()` is relative to the parent, so the comparison holds for controls that are
        // direct children of the bar.
        QVERIFY2(!w->size().isEmpty() && panel->floatingBar()->rect().contains(w->geometry()), control);
      }
      // The button is there only while the summary is not shown beside the form; if it is absent
      // there is nothing to collide with.
      if (QAbstractButton* open = buttonTitled(screen.get(), QStringLiteral("Ver resumo"))) {
        const QRect openRect(open->mapToGlobal(QPoint(0, 0)), open->size());
        // The bar's widget has a 12 px edge around the visible pill. It is taken off on each side,
        // so a bar of 400 × 80 counts as 376 × 56 and the button may reach into the edge.
        const QRect pill(panel->floatingBar()->mapToGlobal(QPoint(12, 12)), bar.size() - QSize(24, 24));
        QVERIFY(!openRect.intersects(pill));
      }
      screen->state()->form()->setText(m_docFields.at(1), QStringLiteral("Revisão completa e troca"));
      QTRY_VERIFY(panel->floatingBar()->saveButton()->isUnsaved());
      QVERIFY(shelltest::saveShot(screen.get(), "record_actions_document_700_" + theme));

      // One pixel narrower: the bottom strip.
      screen->resize(699, 820);
      screen->state()->list()->setListPanelVisible(false);  // narrow: the open record replaces the list
      QTRY_VERIFY(panel->mobileBar()->isVisible());
      QVERIFY(!panel->floatingBar()->isVisible());
      // `saveButton()` of the panel returns the button of the bar now in use, which is why the
      // same call gives a shorter text after the change of width.
      QCOMPARE(static_cast<QAbstractButton*>(panel->saveButton())->text(), QStringLiteral("Salvar"));
      QVERIFY(visibleIn(panel->mobileBar(), "actionsSheetButton"));
      QVERIFY(!find(panel->mobileBar(), "stockMovementButton"));
      // The edit was made while the floating bar was up, so this shows that the unsaved mark
      // belongs to the form and carries over to the other bar.
      QVERIFY(panel->mobileBar()->saveButton()->isUnsaved());
      QVERIFY(shelltest::saveShot(screen.get(), "record_actions_document_699_" + theme));
      // Drops the mark without saving. The stored description stays as it was, and the second
      // round starts from the same document.
      screen->state()->form()->setUnsavedChanges(false);
    }
  }

  void aKitGreysTheStockControlAndAServiceHasNone() {
    auto screen = openType(m_productType, 700);
    RecordFormPanel* panel = screen->formPanel();
    QVERIFY(select(screen.get(), m_filter));
    auto* stock = find(panel->floatingBar(), "stockMovementButton");
    QVERIFY(stock && stock->isVisible());
    QCOMPARE(stock->toolTip(), QStringLiteral("Registrar entrada ou saída de estoque"));
    // In the floating bar a blocked control stays enabled and is only marked "inert", so it still
    // shows its tooltip and takes clicks. The bottom bar disables it instead, which is why the two
    // are checked differently below.
    QVERIFY(!stock->property("inert").toBool());
    QVERIFY(!find(panel->floatingBar(), "pdfChip"));

    QVERIFY(select(screen.get(), m_kit));
    // Looked up again, because the bar may have made new controls for the newly selected record.
    stock = find(panel->floatingBar(), "stockMovementButton");
    QVERIFY(stock);
    QCOMPARE(stock->toolTip(), QStringLiteral("Kits não permitem entrada/saída manual"));
    QVERIFY(stock->property("inert").toBool());
    click(stock);  // does nothing
    // Lets anything the click may have queued run first; otherwise the missing dialog could just
    // be one that has not opened yet.
    QCoreApplication::processEvents();
    QVERIFY(!find(screen.get(), "quickStockDialog"));
    QVERIFY(shelltest::saveShot(screen.get(), "record_actions_kit_700_light"));
    screen->resize(699, 820);
    screen->state()->list()->setListPanelVisible(false);
    QTRY_VERIFY(panel->mobileBar()->isVisible());
    stock = find(panel->mobileBar(), "stockMovementButton");
    QVERIFY(stock && !stock->isEnabled());
    QCOMPARE(stock->toolTip(), QStringLiteral("Kit: sem entrada/saída manual"));
    QVERIFY(shelltest::saveShot(screen.get(), "record_actions_kit_699_light"));

    // A service type keeps stock but never offers movements.
    auto services = openType(m_serviceType, 700);
    QVERIFY(select(services.get(), m_service));
    QVERIFY(!find(services->formPanel()->floatingBar(), "stockMovementButton"));
    QVERIFY(visibleIn(services->formPanel()->floatingBar(), "moreActionsButton"));
    QVERIFY(shelltest::saveShot(services.get(), "record_actions_service_700_light"));
    services->resize(699, 820);
    services->state()->list()->setListPanelVisible(false);
    QTRY_VERIFY(services->formPanel()->mobileBar()->isVisible());
    QVERIFY(!find(services->formPanel()->mobileBar(), "stockMovementButton"));
    QVERIFY(shelltest::saveShot(services.get(), "record_actions_service_699_light"));
  }

  void menusOpenAboveTheBarAndTheSheetRunsItsTiles() {
    const qint64 doc = document("Troca de pastilhas", {{m_pads, 2}}, 8);
    for (const bool dark : {false, true}) {
      const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
      auto screen = openType(m_docType, 1280, dark);
      RecordFormPanel* panel = screen->formPanel();
      QVERIFY(select(screen.get(), doc));
      widgets::PopupMenu* more = panel->floatingBar()->openMoreMenu();
      QVERIFY(more && more->isVisible());
      QCOMPARE(more->itemText(0), QStringLiteral("Finalizar"));
      QCOMPARE(more->itemText(2), QStringLiteral("Duplicar"));
      QCOMPARE(more->itemText(4), QStringLiteral("Excluir"));
      // The menu's panel ends above the pill (its transparent edge holds only the shadow).
      const int barTop = panel->floatingBar()->mapToGlobal(QPoint(0, 12)).y();
      // The menu's window may reach up to 10 px below the top of the pill, because its outer edge
      // is transparent. The centre must lie above it too, so a menu that drops downwards fails.
      QVERIFY2(more->geometry().center().y() < barTop && more->geometry().bottom() <= barTop + 10,
               "the menu rises above the bar");
      QVERIFY(saveWithPopup(screen.get(), more, "record_actions_more_menu_1280_" + theme));
      more->close();
      widgets::PopupMenu* finance = panel->floatingBar()->openFinanceMenu();
      QVERIFY(finance && finance->isVisible());
      QCOMPARE(finance->itemText(0), QStringLiteral("Lançar Financeiro"));
      QCOMPARE(finance->itemText(1), QStringLiteral("Ver Transações"));
      QVERIFY(finance->geometry().center().y() < barTop && finance->geometry().bottom() <= barTop + 10);
      QVERIFY(saveWithPopup(screen.get(), finance, "record_actions_finance_menu_1280_" + theme));
      finance->close();

      screen->resize(600, 820);
      screen->state()->list()->setListPanelVisible(false);
      QTRY_VERIFY(panel->mobileBar()->isVisible());
      click(find(panel->mobileBar(), "actionsSheetButton"));
      QWidget* sheet = find(screen.get(), "recordActionsSheet");
      QVERIFY(sheet);
      for (const char* tile :
           {"sheetPdf", "sheetLaunch", "sheetHistory", "sheetFinalize", "sheetDuplicate", "sheetDelete"})
        QVERIFY2(find(sheet, tile), tile);
      QVERIFY(shelltest::saveShot(screen.get(), "record_actions_sheet_600_" + theme));
      // A tile closes the sheet, then runs its action.
      std::optional<std::tuple<qint64, QString, QString, qint64>> shown;
      // Takes the place of the real transactions dialog and records what it would have been given.
      // It ends at once, so the action is finished as soon as it has called the prompt.
      screen->state()->prompts.showDocumentTransactions = [&shown](qint64 id, QString ws, QString title,
                                                                   qint64 total) -> QCoro::Task<void> {
        shown = std::make_tuple(id, ws, title, total);
        co_return;
      };
      click(find(sheet, "sheetHistory"));
      QTRY_VERIFY(!find(screen.get(), "recordActionsSheet"));
      QVERIFY(shown);
      QCOMPARE(std::get<0>(*shown), doc);
      QCOMPARE(std::get<1>(*shown), m_workspaceId);
      // The label is made of the type's prefix, the number filled up to four digits and the
      // client's name: number 8 becomes "ORC-0008".
      QCOMPARE(std::get<2>(*shown), QStringLiteral("ORC-0008 — Ana Lima"));
      QCOMPARE(std::get<3>(*shown), qint64(15000));  // the value and two items of 25
    }
  }

  void finishedOrWorkflowDocumentsOfferNoFinalising() {
    const qint64 run = newRun();
    const qint64 inRun = document("Etapa do atendimento", {}, 9, run);
    const qint64 done = document("Já finalizado", {}, 10);
    // Set directly in the backend before the screen opens, so that its list reads the document as
    // finalised from the start.
    await(
        m_owner.client->from("entity_instances").update(QJsonObject{{"is_finalized", true}}).eq("id", done).execute());
    auto screen = openType(m_docType, 1280);
    for (const qint64 id : {inRun, done}) {
      // Finalised documents are listed only in the archived view; without the switch `select`
      // would wait in vain for the record.
      if (id == done) screen->state()->list()->setShowArchived(true);
      QVERIFY(select(screen.get(), id));
      QVERIFY(!screen->state()->actions()->canFinalize());
      widgets::PopupMenu* more = screen->formPanel()->floatingBar()->openMoreMenu();
      // Without "Finalizar" the other entries move up: "Duplicar" from index 2 to 0 and "Excluir"
      // from 4 to 2.
      QCOMPARE(more->itemText(0), QStringLiteral("Duplicar"));
      QCOMPARE(more->itemText(2), QStringLiteral("Excluir"));
      more->close();
    }
  }

  void finalisingWithAShortAndAFailedItem() {
    const qint64 gone = catalogueItem(m_productType, "Peça removida", 5);
    const qint64 doc = document("Serviço com peças", {{m_filter, 2}, {m_pads, 3}, {gone, 1}}, 11);
    // Removed only after the document was stored, so the document keeps an item id that no longer
    // has a row. This gives the third case of the notice, beside the full and the partial
    // write-off.
    await(m_owner.client->from("entity_instances").remove().eq("id", gone).execute());
    // Read and not assumed to be 10, as other tests write off filters too. The brake pads below
    // are compared with fixed numbers, so no test before this one may write them off.
    const double filterBefore = stockOf(m_filter);
    auto screen = openType(m_docType, 1280);
    auto* toasts = new widgets::NotificationContainer(&m_notifications, screen.get());
    Q_UNUSED(toasts);
    QVERIFY(select(screen.get(), doc));

    // Cancelling the dialog leaves the document as it was.
    screen->state()->actions()->showFinalizeDialog();
    widgets::AppDialog* dialog = openDialog(screen.get(), "finalizeDialog");
    QVERIFY(dialog);
    QVERIFY(find(dialog, "writeOffStockBox"));
    QCOMPARE(find<QLabel>(dialog, "writeOffStockBoxSubtitle")->text(),
             QStringLiteral("Subtrai as quantidades vendidas do estoque de cada produto: 2 un, 3 un, 1 un…"));
    QVERIFY(shelltest::saveShot(screen.get(), "record_actions_finalize_dialog_1280_light"));
    click(buttonTitled(dialog, QStringLiteral("Cancelar")));
    QTRY_VERIFY(!find(screen.get(), "finalizeDialog"));
    QVERIFY(!stored(doc).value("is_finalized").toBool());

    // Launch off, write-off on.
    clearToasts();
    screen->state()->actions()->showFinalizeDialog();
    dialog = openDialog(screen.get(), "finalizeDialog");
    // The box starts out ticked, so this click turns the launch off; the write-off box is left
    // alone and stays on.
    click(find(dialog, "launchTransactionBox"));
    click(find(dialog, "confirmFinalize"));
    QTRY_VERIFY_WITH_TIMEOUT(toastTexts(m_notifications).contains(QStringLiteral("Documento finalizado e arquivado.")),
                             10000);
    QVERIFY(stored(doc).value("is_finalized").toBool());
    QCOMPARE(stockOf(m_filter), filterBefore - 2);
    // Stock does not go below zero: 3 were asked for and 1 was there, so 1 is taken, 0 is left and
    // the notice says "-1 (solicitado: 3)".
    QCOMPARE(stockOf(m_pads), 0.0);
    const ToastInfo* notice = richToast();
    QVERIFY(notice);
    QCOMPARE(notice->message, QStringLiteral("Baixa no estoque — alguns itens não foram baixados"));
    QVERIFY(notice->warning);
    // One line for each item in the document's order. The removed item has no name left to read,
    // so it is given by its id.
    QCOMPARE(*notice->detailLines, (QStringList{QStringLiteral("• Filtro de óleo: -2"),
                                                QStringLiteral("• Pastilha de freio: -1 (solicitado: 3)"),
                                                QStringLiteral("• Item #%1: não baixado").arg(gone)}));
    QVERIFY(screen->state()->list()->showArchived());
    QTRY_VERIFY(!screen->state()->selectedInstance());
    QVERIFY(saveNow(screen.get(), "record_actions_finalize_notice_1280_light"));
    theme::AppTheme::applyTo(screen.get(), theme::AppTheme::dark());
    QVERIFY(saveNow(screen.get(), "record_actions_finalize_notice_1280_dark"));
  }

  void finalisingSavesEditsFirstAndStopsWhenTheyFail() {
    const qint64 doc = document("Antes da edição", {{m_filter, 1}}, 12);
    // The screen and the test share this object, so the flags set below act on the screen that is
    // already open.
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = openType(m_docType, 1280, false, service);
    QVERIFY(select(screen.get(), doc));
    int asked = 0;
    FinalizeRequest seen;
    screen->state()->prompts.askFinalize = [&](FinalizeRequest r) -> QCoro::Task<std::optional<FinalizeOptions>> {
      ++asked;
      seen = r;
      // The first value is the launch and the second the stock write-off: here no launch, but the
      // stock is taken.
      co_return FinalizeOptions{false, true};
    };

    // A failed save stops before the dialog.
    screen->state()->form()->setText(m_docFields.at(1), QStringLiteral("Depois da edição"));
    service->failSave = true;
    clearToasts();
    // Can be awaited here, unlike with the real dialog, because the prompt above answers by
    // itself.
    await(screen->state()->actions()->showFinalizeDialog());
    QCOMPARE(asked, 0);
    QVERIFY(toastTexts(m_notifications).contains(QStringLiteral("Erro ao salvar: Sem conexão.")));
    QVERIFY(!stored(doc).value("is_finalized").toBool());
    QVERIFY(screen->state()->form()->hasUnsavedChanges());

    // An invalid form stops too, with its field messages.
    screen->state()->form()->setText(m_docFields.at(1), QString());
    // The save fault is lifted first, so that only the empty required field can be what stops this
    // attempt.
    service->failSave = false;
    await(screen->state()->actions()->showFinalizeDialog());
    QCOMPARE(asked, 0);
    QVERIFY(screen->state()->selection()->invalidFieldIds().contains(m_docFields.at(1)));

    // A dirty form is saved first; the write-off uses the saved items.
    const double before = stockOf(m_filter);
    screen->state()->form()->setText(m_docFields.at(1), QStringLiteral("Depois da edição"));
    // Reports new items as the form's own item control would: 4 filters at 2500 cents in place of
    // the stored 1.
    screen->formPanel()->reportFromControl(m_docFields.at(2),
                                           QList<RelatedItemWithValue>{RelatedItemWithValue{m_filter, 4.0, money::Money::fromCents(2500)}});
    QVERIFY(screen->state()->form()->hasUnsavedChanges());
    await(screen->state()->actions()->showFinalizeDialog());
    QCOMPARE(asked, 1);
    // Shows 4 and not the 1 the document was created with, so the dialog is filled after the edits
    // are taken in. The stock then also falls by 4.
    QCOMPARE(seen.itemsSummary, QStringLiteral("4 un…"));
    const QJsonObject row = stored(doc);
    QCOMPARE(row.value("field_values").toArray().at(1).toString(), QStringLiteral("Depois da edição"));
    QVERIFY(row.value("is_finalized").toBool());
    QCOMPARE(stockOf(m_filter), before - 4);
  }

  void aFailureAroundFinalisingSaysWhatHappened() {
    const qint64 first = document("Falha ao finalizar", {}, 13);
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = openType(m_docType, 1280, false, service);
    screen->state()->prompts.askFinalize = [](FinalizeRequest) -> QCoro::Task<std::optional<FinalizeOptions>> {
      co_return FinalizeOptions{true, false};
    };
    // Counted over both attempts. The 1 expected at the end shows that the failed finalisation did
    // not ask for a launch.
    int launches = 0;
    screen->state()->prompts.launchTransaction = [&launches]() -> QCoro::Task<bool> {
      ++launches;
      co_return false;
    };

    // Finalising itself fails: nothing changes.
    QVERIFY(select(screen.get(), first));
    const auto listBefore = screen->state()->list()->filteredInstances().size();
    service->failFinalize = true;
    clearToasts();
    await(screen->state()->actions()->showFinalizeDialog());
    QCOMPARE(toastTexts(m_notifications), QStringList{QStringLiteral("Erro ao finalizar: Servidor indisponível.")});
    QVERIFY(!screen->state()->list()->showArchived());
    QCOMPARE(screen->state()->list()->filteredInstances().size(), listBefore);
    QVERIFY(!screen->state()->selectedInstance()->isFinalized);

    // The list cannot be read afterwards: the document is finalised all the same, and said so.
    service->failFinalize = false;
    // Works through `FaultyService::finalized`: the finalisation passes, sets that flag, and the
    // list read that follows it is the one that fails.
    service->failListAfterFinalize = true;
    clearToasts();
    await(screen->state()->actions()->showFinalizeDialog());
    QVERIFY(stored(first).value("is_finalized").toBool());
    QCOMPARE(toastTexts(m_notifications),
             QStringList{QStringLiteral("Documento finalizado e arquivado, mas não foi possível atualizar a lista.")});
    QVERIFY(screen->state()->list()->showArchived());
    // Launch on: the finalised document stays selected for the launch.
    QCOMPARE(launches, 1);
    // The launch prompt answered false, yet the document is finalised: here the launch comes after
    // finalising and does not undo it. In the workflow variant the launch comes first and its
    // result decides.
    QVERIFY(screen->state()->selectedInstance() && screen->state()->selectedInstance()->id == first);
  }

  void deletingConfirmsAndReportsFailures() {
    const qint64 doc = document("Para apagar", {}, 14);
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    for (const bool dark : {false, true}) {
      auto screen = openType(m_docType, 1280, dark, service);
      QVERIFY(select(screen.get(), doc));
      screen->state()->actions()->showDeleteConfirmationDialog();
      widgets::AppDialog* dialog = openDialog(screen.get(), "deleteConfirmation");
      QVERIFY(dialog);
      // A document is named by its label, not by the client id its first field holds.
      bool named = false;
      for (auto* l : dialog->findChildren<QLabel*>())
        named |= l->text() == QStringLiteral("Tem certeza que deseja apagar o registro \"ORC-0014 — Ana Lima\"?");
      QVERIFY(named);
      QVERIFY(shelltest::saveShot(
          screen.get(), dark ? "record_actions_delete_confirm_1280_dark" : "record_actions_delete_confirm_1280_light"));
      click(buttonTitled(dialog, QStringLiteral("Cancelar")));
      QTRY_VERIFY(!find(screen.get(), "deleteConfirmation"));
      QVERIFY(!stored(doc).isEmpty());
    }

    // A refused delete keeps the record and the form.
    auto screen = openType(m_docType, 1280, false, service);
    QVERIFY(select(screen.get(), doc));
    // An unsaved edit, so that the refused delete can be seen to leave the form's text alone as
    // well as the selection.
    screen->state()->form()->setText(m_docFields.at(1), QStringLiteral("Editado"));
    service->failDelete = true;
    clearToasts();
    screen->state()->actions()->showDeleteConfirmationDialog();
    click(find(openDialog(screen.get(), "deleteConfirmation"), "confirmDelete"));
    QTRY_VERIFY(toastTexts(m_notifications).contains(QStringLiteral("Erro ao apagar: Permissão negada.")));
    QVERIFY(screen->state()->selectedInstance() && screen->state()->selectedInstance()->id == doc);
    QCOMPARE(screen->state()->form()->text(m_docFields.at(1)), QStringLiteral("Editado"));

    service->failDelete = false;
    clearToasts();
    screen->state()->actions()->showDeleteConfirmationDialog();
    click(find(openDialog(screen.get(), "deleteConfirmation"), "confirmDelete"));
    QTRY_VERIFY(toastTexts(m_notifications).contains(QStringLiteral("Registro apagado.")));
    QTRY_VERIFY(!screen->state()->selectedInstance());
    QVERIFY(stored(doc).isEmpty());
    // Retried, because the list is brought up to date on its own and may still show the row for a
    // moment after the toast.
    QTRY_VERIFY(std::none_of(screen->state()->list()->instances().cbegin(), screen->state()->list()->instances().cend(),
                             [doc](const EntityInstance& r) { return r.id == doc; }));
  }

  void aRecordWithoutANameIsConfirmedByItsId() {
    const qint64 nameless = insert(QJsonObject{{"template_id", m_productType}, {"field_values", QJsonArray{""}}});
    auto screen = openType(m_productType, 1280);
    QVERIFY(select(screen.get(), nameless));
    QString asked;
    // Declines, so the test learns which name would be shown while the record stays stored.
    screen->state()->prompts.confirmDelete = [&asked](QString name) -> QCoro::Task<bool> {
      asked = name;
      co_return false;
    };
    await(screen->state()->actions()->showDeleteConfirmationDialog());
    QCOMPARE(asked, QStringLiteral("Registro #%1").arg(nameless));
    QVERIFY(!stored(nameless).isEmpty());
  }

  void aRecordOfARunIsGuarded() {
    const qint64 run = newRun();
    const qint64 doc = document("Do atendimento", {}, 15, run);
    for (const bool withCallback : {false, true}) {
      RecordEditorArgs args;
      args.recordType = std::make_shared<CustomEntity>();
      args.recordType->id = m_docType;
      std::optional<qint64> opened;
      if (withCallback) args.onOpenWorkflow = [&opened](qint64 id) { opened = id; };
      // The third argument is the dark theme: the callback flag is used for it as well, so that
      // the two screenshots cover both themes.
      auto screen = open(args, 1280, withCallback);
      QVERIFY(select(screen.get(), doc));
      screen->state()->actions()->showDeleteConfirmationDialog();
      widgets::AppDialog* dialog = openDialog(screen.get(), "workflowBlockedDialog");
      QVERIFY(dialog);
      QVERIFY(!find(screen.get(), "deleteConfirmation"));
      QCOMPARE(
          find<QLabel>(dialog, "workflowBlockedText")->text(),
          QStringLiteral("Este documento pertence ao Atendimento #%1. A exclusão só pode ser feita a partir da tela "
                         "de Atendimentos.")
              .arg(run));
      // The button depends on whether the host gave a way to open the run; without
      // `onOpenWorkflow` the dialog can only be closed.
      QCOMPARE(find(dialog, "openWorkflowButton") != nullptr, withCallback);
      QVERIFY(shelltest::saveShot(
          screen.get(), withCallback ? "record_actions_guard_open_1280_dark" : "record_actions_guard_1280_light"));
      if (withCallback) {
        click(find(dialog, "openWorkflowButton"));
        QTRY_COMPARE(opened, std::optional<qint64>(run));
      } else {
        click(buttonTitled(dialog, QStringLiteral("Fechar")));
      }
      QTRY_VERIFY(!find(screen.get(), "workflowBlockedDialog"));
      QVERIFY(!stored(doc).isEmpty());
    }
  }

  void aWorkflowHostSavesThenFinalises() {
    const qint64 doc = document("Etapa 1", {{m_filter, 1}}, 16);
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = m_docType;
    // The record is named in the arguments, so the screen selects it by itself and the test only
    // waits for it without calling `select`.
    args.recordId = doc;
    args.formOnly = true;
    args.header = false;
    args.embedded = true;
    args.workflow = true;
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = open(args, 1280, false, service);
    RecordInstanceScreenState* editor = screen->state();
    QTRY_VERIFY(editor->selectedInstance() && editor->selectedInstance()->id == doc);
    QVERIFY(!screen->formPanel()->floatingBar());  // embedded: the host owns the actions

    std::optional<FinalizeRequest> asked;
    // Empty stands for a cancelled dialog. The prompt captures it by reference, so changing it
    // between runs changes the next answer.
    std::optional<FinalizeOptions> answer;
    editor->prompts.askFinalize = [&](FinalizeRequest r) -> QCoro::Task<std::optional<FinalizeOptions>> {
      asked = r;
      co_return answer;
    };
    bool launch = false;
    int launches = 0;
    editor->prompts.launchTransaction = [&]() -> QCoro::Task<bool> {
      ++launches;
      co_return launch;
    };

    // An invalid form: the host learns it and goes no further, without an exception.
    screen->state()->form()->setText(m_docFields.at(1), QString());
    // One host for all the runs below, so its fields carry over from one to the next as for a step
    // that is tried again.
    FakeWorkflowHost host(editor);
    await(host.concludeStep());
    QCOMPARE(host.saved, std::optional(Outcome::Invalid));
    QVERIFY(!asked && !host.advanced);

    // Saved, then the user cancels the dialog.
    screen->state()->form()->setText(m_docFields.at(1), QStringLiteral("Etapa 1 revisada"));
    await(host.concludeStep());
    QCOMPARE(host.saved, std::optional(Outcome::Saved));
    QVERIFY(asked);
    QCOMPARE(asked->variant, FinalizeVariant::Workflow);
    QVERIFY(asked->hasStockItems);
    QCOMPARE(host.finalised, std::optional(false));

    // Launch on, and the launch is not completed: nothing is finalised.
    answer = FinalizeOptions{true, true};
    await(host.concludeStep());
    // The run before stored the edit even though its dialog was cancelled, so there is nothing
    // left to save; the host must go on all the same.
    QCOMPARE(host.saved, std::optional(Outcome::NothingToSave));
    QCOMPARE(launches, 1);
    QCOMPARE(host.finalised, std::optional(false));
    QVERIFY(!stored(doc).value("is_finalized").toBool());

    // A backend failure is told by the editor, with what was kept; the host does not advance.
    launch = true;
    // The launch now succeeds and the finalisation after it fails. The editor reports this with a
    // toast and answers false without throwing, so the host's `error` stays empty.
    service->failFinalize = true;
    clearToasts();
    await(host.concludeStep());
    QCOMPARE(host.error, QString());
    QCOMPARE(host.finalised, std::optional(false));
    QVERIFY(!host.advanced);
    QVERIFY2(toastTexts(m_notifications).join(u'|').contains(QStringLiteral("Erro ao finalizar: Servidor indisponível.")),
             qPrintable(toastTexts(m_notifications).join(u'|')));

    // Launched: finalised, stock written off, and the host advances.
    service->failFinalize = false;
    host.error.clear();
    const double before = stockOf(m_filter);
    clearToasts();
    await(host.concludeStep());
    QCOMPARE(host.finalised, std::optional(true));
    QVERIFY(host.advanced);
    QVERIFY(stored(doc).value("is_finalized").toBool());
    QCOMPARE(stockOf(m_filter), before - 1);
    QVERIFY(richToast());
    // The workflow variant leaves the list, the tab and the selection to the host.
    QVERIFY(!toastTexts(m_notifications).contains(QStringLiteral("Documento finalizado e arquivado.")));
    QVERIFY(editor->selectedInstance() && editor->selectedInstance()->id == doc);
  }

  void noSelectionAnswersFalseWithoutADialog() {
    auto screen = openType(m_docType, 1280);
    int asked = 0;
    screen->state()->prompts.askFinalize = [&asked](FinalizeRequest) -> QCoro::Task<std::optional<FinalizeOptions>> {
      ++asked;
      co_return FinalizeOptions{};
    };
    // Both hooks may be called by a host before any record is open: they answer at once, and
    // `asked` shows that no dialog was opened.
    QCOMPARE(await(screen->state()->showFinalizeForWorkflow(false)), false);
    QCOMPARE(await(screen->state()->saveData()), Outcome::NothingToSave);
    QCOMPARE(asked, 0);
  }

  void thePdfPreviewOpensTheStoredRecord() {
    const qint64 doc = document("Valor guardado", {}, 17);
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = openType(m_docType, 1280, false, service);
    QVERIFY(select(screen.get(), doc));
    std::unique_ptr<DocumentStudioScreen> studio;
    // Builds the real studio from what the editor hands over, so the checks below look at the
    // document as the studio holds it.
    screen->state()->prompts.openStudio = [&](EntityInstanceRow document, QString workspaceId) {
      studio = std::make_unique<DocumentStudioScreen>(document, workspaceId,
                                                      testing::servicesOver(m_owner.client.get(), qApp));
    };
    // Differs from the stored text and is not saved, so the field value found in the studio shows
    // which of the two was used.
    screen->state()->form()->setText(m_docFields.at(1), QStringLiteral("Valor ainda não salvo"));
    clearToasts();
    click(find(screen->formPanel()->floatingBar(), "pdfChip"));
    // The chip reads the record from the backend before the studio opens, hence the retry. If it
    // never opens, the message lists the toasts, which hold the editor's reason.
    QTRY_VERIFY2(studio, qPrintable(toastTexts(m_notifications).join(" | ")));
    QCOMPARE(studio->state()->document()->instance().id, doc);
    QCOMPARE(studio->state()->document()->instance().fieldValues.at(1), QStringLiteral("Valor guardado"));
    QVERIFY(studio->state()->document()->instance().customEntity.has_value());
    // Emptied so that the last check of this test can show that neither of the two failing
    // attempts opened a studio.
    studio.reset();

    // A failed read and a record deleted meanwhile open nothing and say why.
    service->failStudioRead = true;
    clearToasts();
    await(screen->state()->actions()->openPdfPreview());
    QCOMPARE(toastTexts(m_notifications), QStringList{QStringLiteral("Erro ao abrir o PDF: Tempo esgotado.")});
    service->failStudioRead = false;
    // Deleted behind the editor's back: the record is still selected on the screen, and the editor
    // learns that it is gone only when it reads it for the PDF.
    await(m_owner.client->from("entity_instances").remove().eq("id", doc).execute());
    clearToasts();
    await(screen->state()->actions()->openPdfPreview());
    QCOMPARE(toastTexts(m_notifications),
             QStringList{QStringLiteral("Documento não encontrado. Ele pode ter sido apagado.")});
    QVERIFY(!studio);
  }
};

// Makes the QApplication the widgets need and runs the slots. The test class with Q_OBJECT is
// defined in this .cpp, so moc's output has to be included below, after the class.
QTEST_MAIN(ActionsUiTest)
#include "actions_ui_test.moc"
