// The workspace settings driven offscreen against localbase as owner, admin and employee:
// the general tab and its dialogs, headers, fees, the cost strategy and hourly rate, members
// and invites, and the danger zone. Screenshots go to build/screenshots/workspace_settings_*.png.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <supabase/storage.h>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "designer_window.h"
#include "network_idle.h"
#include "screens/create_workspace_screen.h"
#include "screens/workspace_settings/fee_list.h"
#include "screens/workspace_settings/general_tab.h"
#include "screens/workspace_settings/header_grid.h"
#include "screens/workspace_settings/member_list.h"
#include "screens/workspace_settings/settings_dialogs.h"
#include "screens/workspace_settings/strategy_list.h"
#include "screens/workspace_settings/workspace_settings_screen.h"
#include "screens/workspace_settings/workspace_settings_state.h"
#include "services/backend/app_error.h"
#include "services/workspace/company_profile_service.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_deletion_service.h"
#include "services/workspace/workspace_fee_service.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/input_field.h"
#include "widgets/join_workspace_dialog.h"
#include "widgets/network_image.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::screens;
using sync_test::await;

namespace {

// The screen in a window of its own, with what it hands to its host recorded.
struct Harness {
  records_testing::ScreenWindow window;
  WorkspaceSettingsScreen* screen;
  int reloads = 0;
  QStringList switched;

  Harness(supabase::Client* client, const QString& workspaceId, int tab = 0, bool dark = false)
      : window(client, 1100, 900) {
    // Application-wide, so widgets made before they join the window take it too.
    theme::AppTheme::applyTo(window.root.get(), theme::AppTheme::of(dark), true);
    screen = new WorkspaceSettingsScreen(
        workspaceId, [this] { ++reloads; }, [this](QString id) { switched << id; }, tab);
    window.navigator->push(screen);
  }
  WorkspaceSettingsState* state() const { return screen->state(); }
  GeneralTab* tab() const { return screen->generalTab(); }
};

bool settled(const Harness& h) {
  const WorkspaceSettingsState* s = h.state();
  if (!s || s->loading()) return false;
  if (s->activeTab() != 0) return true;
  return s->workspaces().loaded && s->headers()->list().loaded && s->team()->list().loaded &&
         s->fees()->list().loaded && h.tab();
}

#define WAIT_SETTLED(h) QTRY_VERIFY_WITH_TIMEOUT(settled(h), 20000)

template <typename T>
T* openDialog(QWidget* root) {
  T* found = nullptr;
  testing::waitOrFail([&] { return (found = root->findChild<T*>()) != nullptr; }, 10000);
  return found;
}

QAbstractButton* buttonNamed(QWidget* root, const QString& text) {
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

QString snackText(QWidget* anchor) {
  widgets::SnackBar* bar = widgets::SnackBar::current(anchor);
  return bar ? bar->text() : QString();
}

// A real click at the centre of a button the list paints.
void clickAction(widgets::ActionRowView* list, int row, const QString& name) {
  const QRect r = list->actionRect(row, name);
  QVERIFY(!r.isNull());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

int badges(const HeaderGrid* grid) {
  int shown = 0;
  for (int i = 0; i < grid->rowCount(); ++i) shown += grid->showsBadge(i);
  return shown;
}

void shot(QWidget* widget, const QString& name) { records_testing::windowShot(widget, "workspace_settings_" + name); }

// The whole scrolling page of the screen, below the fold included.
void pageShot(WorkspaceSettingsScreen* screen, const QString& name) {
  QVERIFY(QTest::qWaitFor([screen] { return shelltest::animationsStopped(screen->window()); }, 3000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* page = screen->scrollArea()->widget();
  // This may be a fresh build's first picture: the folder is made here too.
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
  QVERIFY(page->grab().save(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/workspace_settings_") + name + ".png"));
}

// A JPEG on disk, as a user would pick it.
QString jpegFile(const QTemporaryDir& dir, const QString& name, QColor colour) {
  QImage image(1600, 900, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path, "JPEG");
  return path;
}

ImageFilePicker pickerOf(QString path) {
  return [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
}

QJsonObject row(supabase::Client& client, const QString& table, const QString& id) {
  return await(client.from(table).select("*").eq("id", id).maybeSingle()).toObject();
}

// Whether an object is still stored (read as someone who may read it).
bool stored(supabase::Client& client, const QString& bucket, const QString& path) {
  try {
    await(client.storage().from(bucket).download(path));
    return true;
  } catch (const supabase::BackendError&) {
    return false;
  }
}

}  // namespace

class WorkspaceSettingsUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;

  sync_test::User user() { return await(sync_test::signUp(*m_backend)); }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    shelltest::loadFonts();
  }

  // The owner's page in both themes; typing follows in the panel; drawing and resizing ask the
  // backend for nothing; a blank name is refused and a real one saved once.
  void ownerGeneralTab() {
    sync_test::User owner = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Oficina Aurora"));
    await(sync_test::createWorkspace(owner, "Filial Norte"));
    for (const bool dark : {true, false}) {
      Harness h(owner.client.get(), ws, 0, dark);
      WAIT_SETTLED(h);
      GeneralTab* tab = h.tab();
      QVERIFY2(h.state()->team()->list().error.isEmpty(), qPrintable(h.state()->team()->list().error));
      QCOMPARE(tab->identitySubtitle()->text(), QStringLiteral("Edite os dados principais do espaço atual."));
      QCOMPARE(tab->nameField()->text(), QStringLiteral("Oficina Aurora"));
      QVERIFY(tab->saveNameButton() && tab->newHeaderButton() && tab->inviteButton() && tab->newFeeButton());
      QCOMPARE(tab->workspaceGrid()->tiles().size(), 2);
      QCOMPARE(tab->memberBadge()->text(), QStringLiteral("1/5"));
      QCOMPARE(tab->hourlyField(Salary)->text(), QStringLiteral("3000"));
      QCOMPARE(tab->resultValue(4)->text(), QStringLiteral("R$ 31,96"));
      pageShot(h.screen, dark ? "owner_general_dark" : "owner_general_light");
      // Each hourly-rate box is wide enough for its label at rest (the larger size, inside it).
      auto hourlyLabelsFit = [tab] {
        const QFont resting = theme::AppTheme::textTheme().bodyMedium.font();
        for (int f = 0; f < HourlyFieldCount; ++f) {
          widgets::InputField* field = tab->hourlyField(HourlyField(f));
          const int needed = QFontMetrics(resting).horizontalAdvance(field->label()) + 2 * 14;
          if (field->width() < needed) {
            qWarning().noquote() << field->label() << field->width() << "px for" << needed;
            return false;
          }
        }
        return true;
      };
      QTRY_VERIFY(hourlyLabelsFit());
      // In a narrower window the result panel goes under the boxes instead of squeezing them.
      h.window.root->resize(760, 800);
      QTRY_VERIFY(hourlyLabelsFit());
      QTRY_VERIFY(tab->hourlyResultPanel()->y() > tab->hourlyField(Margin)->y());
      // Both take their full height once the page has grown to hold them.
      QTRY_VERIFY(tab->hourlyField(Margin)->height() >= tab->hourlyField(Margin)->sizeHint().height() &&
                  tab->hourlyResultPanel()->height() >= tab->hourlyResultPanel()->minimumSizeHint().height());
      pageShot(h.screen, dark ? "owner_general_narrow_dark" : "owner_general_narrow_light");
      h.window.root->resize(1180, 800);
      QTRY_VERIFY(tab->hourlyResultPanel()->x() > tab->hourlyField(DaysPerMonth)->x());
      QTRY_VERIFY(hourlyLabelsFit());
      if (dark) continue;

      // 20 redraws and resizes: no request.
      int rest = 0;
      auto counter =
          QObject::connect(owner.client->network(), &QNetworkAccessManager::finished, [&](QNetworkReply* reply) {
            if (reply->url().path().contains("/rest/v1/")) ++rest;
          });
      for (int i = 0; i < 20; ++i) {
        h.window.root->resize(700 + (i % 5) * 120, 700 + (i % 3) * 100);
        h.screen->repaint();
        QCoreApplication::processEvents();
      }
      // Any request they set off has been answered, and counted, once none is in flight.
      QTRY_VERIFY(testing::networkIdle(owner.client->network()));
      QCOMPARE(rest, 0);
      QObject::disconnect(counter);
      // The grid follows the width: one column when narrow, more when wide.
      QCOMPARE(tab->workspaceGrid()->columnsFor(250), 1);
      QCOMPARE(tab->workspaceGrid()->columnsFor(1000), 4);

      // The panel follows the typing.
      tab->hourlyField(FixedCosts)->lineEdit()->selectAll();
      QTest::keyClicks(tab->hourlyField(FixedCosts)->lineEdit(), "1.500,50");
      QCOMPARE(tab->resultValue(1)->text(), QStringLiteral("R$ 8,53"));
      tab->hourlyField(Margin)->lineEdit()->selectAll();
      QTest::keyClicks(tab->hourlyField(Margin)->lineEdit(), "-10");
      // The cost is the two shares as shown (17,05 + 8,53 = 25,58): 25,58 / 1,1 = 23,25, so -2,33.
      QCOMPARE(tab->resultValue(3)->text(), QStringLiteral("-R$ 2,33"));
      // Letters are refused as they are typed, in words under the field, and nothing is stored.
      tab->hourlyField(Salary)->lineEdit()->selectAll();
      QTest::keyClicks(tab->hourlyField(Salary)->lineEdit(), "3 mil");
      QVERIFY(tab->hourlyField(Salary)->errorText().startsWith("Valor não reconhecido"));
      QVERIFY(row(*owner.client, "workspaces", ws).value("hourly_rate_config").isNull());
      tab->hourlyField(Salary)->lineEdit()->selectAll();
      QTest::keyClicks(tab->hourlyField(Salary)->lineEdit(), "3.000,00");
      tab->saveHourlyButton()->click();
      QTRY_COMPARE(snackText(tab), QStringLiteral("Configuração de hora salva!"));
      const QJsonObject config = row(*owner.client, "workspaces", ws).value("hourly_rate_config").toObject();
      QCOMPARE(config.value("salary").toDouble(), 3000.0);
      QCOMPARE(config.value("fixed_costs").toDouble(), 1500.5);
      QCOMPARE(config.value("margin").toDouble(), -10.0);

      // Name: blank refused; a real one written once even when clicked twice.
      tab->nameField()->lineEdit()->selectAll();
      QTest::keyClicks(tab->nameField()->lineEdit(), "   ");
      tab->saveNameButton()->click();
      QVERIFY(snackText(tab).startsWith("Erro: "));
      QCOMPARE(row(*owner.client, "workspaces", ws).value("name").toString(), QStringLiteral("Oficina Aurora"));
      tab->nameField()->lineEdit()->selectAll();
      QTest::keyClicks(tab->nameField()->lineEdit(), "Oficina Aurora Ltda");
      int updates = 0;
      counter = QObject::connect(owner.client->network(), &QNetworkAccessManager::finished, [&](QNetworkReply* r) {
        if (r->url().path().endsWith("/rest/v1/workspaces")) ++updates;
      });
      tab->saveNameButton()->click();
      tab->saveNameButton()->click();
      QTRY_COMPARE(snackText(tab), QStringLiteral("Nome atualizado!"));
      QObject::disconnect(counter);
      QCOMPARE(updates, 1);
      QCOMPARE(h.reloads, 1);
      QCOMPARE(row(*owner.client, "workspaces", ws).value("name").toString(), QStringLiteral("Oficina Aurora Ltda"));

      // The logo: a picked JPEG is stored as a PNG of at most 1024 px. A button "Alterar logo"
      // on the Tab path, pressed here by Space as a click would.
      QTemporaryDir dir;
      h.screen->setImagePicker(pickerOf(jpegFile(dir, "logo.jpg", Qt::darkCyan)));
      LogoPicker* logo = h.tab()->logo();
      QVERIFY(logo->isEditable() && (logo->focusPolicy() & Qt::TabFocus));
      QAccessibleInterface* logoRead = QAccessible::queryAccessibleInterface(logo);
      QCOMPARE(logoRead->role(), QAccessible::Button);
      QCOMPARE(logoRead->text(QAccessible::Name), QStringLiteral("Alterar logo"));
      QVERIFY(logoRead->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
      logo->setFocus(Qt::TabFocusReason);
      QTest::keyClick(logo, Qt::Key_Space);
      QTRY_VERIFY_WITH_TIMEOUT(!h.state()->identity()->logoUrl().isEmpty(), 10000);
      const QString url = row(*owner.client, "workspaces", ws).value("logo_url").toString();
      const auto path = WorkspaceDeletionService::extractStoragePath(url, owner.client->url());
      QVERIFY(path && path->endsWith(".png") && path->startsWith(owner.id + "/logos/" + ws + "_"));
      const QImage stored =
          QImage::fromData(await(owner.client->storage().from("company-logos").download(*path)), "PNG");
      QVERIFY(!stored.isNull());
      QCOMPARE(stored.width(), 1024);
    }
  }

  // An employee sees everything read-only; switching, creating and joining still work.
  void employeeReadOnly() {
    sync_test::User owner = user();
    sync_test::User employee = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Mercado Central"));
    const QString second = await(sync_test::createWorkspace(employee, "Meu Negócio"));
    await(sync_test::join(owner, employee, ws));
    CompanyProfileService headers(owner.client.get());
    CompanyProfile p;
    p.workspaceId = ws;
    p.headerName = "Matriz";
    p.cnpj = "12.ABC.345/01DE-35";
    p.city = "Recife";
    await(headers.saveProfile(p, owner.id, std::nullopt));
    WorkspaceFeeService fees(owner.client.get());
    WorkspaceFee fee;
    fee.workspaceId = ws;
    fee.name = "ISS";
    fee.percent = 5;
    await(fees.createFee(fee));

    for (const bool dark : {false, true}) {
      Harness h(employee.client.get(), ws, 0, dark);
      WAIT_SETTLED(h);
      GeneralTab* tab = h.tab();
      QCOMPARE(tab->identitySubtitle()->text(), QStringLiteral("Modo Leitura. Apenas administradores podem editar."));
      QVERIFY(!tab->nameField()->isEnabled());
      QVERIFY(!tab->saveNameButton() && !tab->newHeaderButton() && !tab->inviteButton() && !tab->newFeeButton());
      QVERIFY(!tab->saveHourlyButton());
      QVERIFY(!tab->logo()->isEditable());
      QVERIFY(!tab->hourlyField(Salary)->isEnabled());
      // The lists show their rows without buttons, and Tab passes them by.
      for (widgets::ActionRowView* list : std::initializer_list<widgets::ActionRowView*>{
               tab->headerGrid(), tab->feeList(), tab->strategyList()}) {
        QVERIFY(list->rowCount() >= 1);
        QVERIFY(list->rowActions(0).isEmpty() && list->actions().isEmpty());
        QCOMPARE(list->focusPolicy(), Qt::NoFocus);
      }
      // The team: no role choices or removals, only the leave on the reader's own row.
      MemberList* members = tab->memberList();
      QCOMPARE(members->rowCount(), 2);
      for (int i = 0; i < members->rowCount(); ++i) {
        QVERIFY(!members->choosesRole(i));
        QVERIFY(members->actionRect(i, "removeButton").isNull());
      }
      QVERIFY(!members->actionRect(members->indexOf(employee.id), "leaveButton").isNull());
      // Readers hear each list by its section's title.
      QCOMPARE(QAccessible::queryAccessibleInterface(members)->text(QAccessible::Name),
               QStringLiteral("Equipe do Workspace"));
      QCOMPARE(QAccessible::queryAccessibleInterface(tab->strategyList())->text(QAccessible::Name),
               QStringLiteral("Estratégia de Custo de Aquisição"));
      pageShot(h.screen, dark ? "employee_general_dark" : "employee_general_light");
      if (dark) break;

      // A strategy card does not react.
      StrategyList* strategies = tab->strategyList();
      QTest::mouseClick(strategies->viewport(), Qt::LeftButton, {},
                        strategies->visualRect(strategies->model()->index(2, 0)).center());
      QCOMPARE(h.state()->pricing()->costStrategy(), QStringLiteral("weighted_average"));

      // Tiles: the current one does nothing, another switches.
      for (QWidget* t : tab->workspaceGrid()->tiles()) {
        auto* tile = qobject_cast<ClickableCard*>(t);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
      }
      QCOMPARE(h.switched, QStringList{second});
      // By keyboard and by a reader the same: a radio button per workspace named by it, the
      // current one ticked; Space and the accessible press switch to another, not to it.
      h.switched.clear();
      for (QWidget* t : tab->workspaceGrid()->tiles()) {
        const bool current = t->property("workspaceId").toString() == ws;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(t);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        const QString name = current ? QStringLiteral("Mercado Central") : QStringLiteral("Meu Negócio");
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Workspace ") + name);
        QCOMPARE(bool(iface->state().checked), current);
        QVERIFY(t->focusPolicy() & Qt::TabFocus);
        t->setFocus(Qt::TabFocusReason);
        QTest::keyClick(t, Qt::Key_Space);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      }
      QCOMPARE(h.switched, (QStringList{second, second}));
      // The logo only shows here: no Tab stop, nothing to press.
      QCOMPARE(tab->logo()->focusPolicy(), Qt::NoFocus);
      QAccessibleActionInterface* logoActions = QAccessible::queryAccessibleInterface(tab->logo())->actionInterface();
      QVERIFY(!logoActions || !logoActions->actionNames().contains(QAccessibleActionInterface::pressAction()));

      // "Entrar" opens the join dialog; "Criar" the creation page.
      tab->joinButton()->click();
      auto* join = openDialog<widgets::JoinWorkspaceDialog>(h.window.root.get());
      QVERIFY(join);
      join->done(0);
      tab->createButton()->click();
      QTRY_VERIFY(qobject_cast<CreateWorkspaceScreen*>(h.window.navigator->top()));
    }
  }

  // Headers: the first is the default, a new default leaves one, deleting it leaves none; the
  // form masks CNPJ and phone, typed and pasted.
  void headers() {
    sync_test::User owner = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Estúdio Lume"));
    Harness h(owner.client.get(), ws);
    WAIT_SETTLED(h);
    QTemporaryDir dir;

    // Escape closes the untouched form, and keeps one holding typed text.
    h.tab()->newHeaderButton()->click();
    auto* form = openDialog<HeaderFormDialog>(h.window.root.get());
    QVERIFY(form);
    QTest::keyClick(form->headerName()->lineEdit(), Qt::Key_Escape);
    QTRY_VERIFY(!h.window.root->findChild<HeaderFormDialog*>());
    h.tab()->newHeaderButton()->click();
    form = openDialog<HeaderFormDialog>(h.window.root.get());
    QVERIFY(form);
    QTest::keyClicks(form->city()->lineEdit(), "Recife");
    QSignalSpy closed(form, &widgets::AppDialog::finished);
    QTest::keyClick(form->city()->lineEdit(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(form->city()->text(), QStringLiteral("Recife"));
    form->city()->lineEdit()->clear();
    // A blank internal name does nothing.
    form->saveButton()->click();
    // The form checks its fields as the click is handled: a save would have started by now.
    QCoreApplication::sendPostedEvents();
    QVERIFY(h.window.root->findChild<HeaderFormDialog*>());
    QTest::keyClicks(form->headerName()->lineEdit(), "Zeta Filial");
    form->companyName()->lineEdit()->insert("Lume Estúdio ME");  // typed text beyond ASCII
    QTest::keyClicks(form->cnpj()->lineEdit(), "12abc34501de35");
    QCOMPARE(form->cnpj()->text(), QStringLiteral("12.ABC.345/01DE-35"));
    QTest::keyClicks(form->city()->lineEdit(), "Olinda");
    QTest::keyClicks(form->phone()->lineEdit(), "81987654321");
    QCOMPARE(form->phone()->text(), QStringLiteral("(81) 98765-4321"));
    shot(h.window.root.get(), "header_dialog_light");
    // The write is awaited, then the list it reloads: backend work, not a widget's change.
    await(form->save());
    QTRY_VERIFY(!h.window.root->findChild<HeaderFormDialog*>());
    WAIT_SETTLED(h);
    QCOMPARE(h.state()->headers()->list().items.size(), 1);
    QVERIFY(h.state()->headers()->list().items[0].isDefault);

    h.tab()->newHeaderButton()->click();
    form = openDialog<HeaderFormDialog>(h.window.root.get());
    QTest::keyClicks(form->headerName()->lineEdit(), "Alfa Marca");
    QApplication::clipboard()->setText("11.222.333/0001-81");
    form->cnpj()->lineEdit()->paste();
    QCOMPARE(form->cnpj()->text(), QStringLiteral("11.222.333/0001-81"));
    QApplication::clipboard()->setText("81 3456 7890");
    form->phone()->lineEdit()->paste();
    QCOMPARE(form->phone()->text(), QStringLiteral("(81) 34567-890"));
    await(form->save());
    QTRY_VERIFY(!h.window.root->findChild<HeaderFormDialog*>());
    WAIT_SETTLED(h);
    QCOMPARE(h.state()->headers()->list().items.size(), 2);
    // Z before A; only the first is the default, and its card says so.
    QCOMPARE(h.state()->headers()->list().items[0].headerName.value(), QStringLiteral("Zeta Filial"));
    QVERIFY(h.state()->headers()->list().items[0].isDefault);
    QVERIFY(!h.state()->headers()->list().items[1].isDefault);
    HeaderGrid* grid = h.tab()->headerGrid();
    QCOMPARE(badges(grid), 1);
    QVERIFY(grid->showsBadge(0));
    shot(h.window.root.get(), "headers_light");

    const QString alfa = h.state()->headers()->list().items[1].id;
    const QString zeta = h.state()->headers()->list().items[0].id;
    // The default's star does nothing; another's makes that one the default.
    const widgets::RowAction zetaStar = grid->rowActions(grid->indexOf(zeta)).value(0);
    QCOMPARE(zetaStar.name, QStringLiteral("defaultButton"));
    QVERIFY(!zetaStar.enabled);
    QCOMPARE(zetaStar.text, QStringLiteral("Cabeçalho Padrão"));
    clickAction(grid, grid->indexOf(zeta), "defaultButton");
    clickAction(grid, grid->indexOf(alfa), "defaultButton");
    QTRY_VERIFY_WITH_TIMEOUT(
        h.state()->headers()->list().loaded && grid->indexOf(alfa) >= 0 && grid->showsBadge(grid->indexOf(alfa)),
        10000);
    QCOMPARE(badges(grid), 1);
    QCOMPARE(
        await(
            owner.client->from("company_profiles").select("id").eq("workspace_id", ws).eq("is_default", true).execute())
            .toArray()
            .size(),
        1);
    QVERIFY(row(*owner.client, "company_profiles", alfa).value("is_default").toBool());

    // The card's pencil opens its form.
    clickAction(grid, grid->indexOf(zeta), "editHeader");
    auto* opened = openDialog<HeaderFormDialog>(h.window.root.get());
    QVERIFY(opened);
    QCOMPARE(opened->headerName()->text(), QStringLiteral("Zeta Filial"));
    opened->done(0);
    QTRY_VERIFY(!h.window.root->findChild<HeaderFormDialog*>());

    // Editing keeps the logo, and a picked logo is stored.
    auto* edit = new HeaderFormDialog(h.state(), h.state()->headers()->list().items[0],
                                      pickerOf(jpegFile(dir, "header.jpg", Qt::darkRed)));
    widgets::showAppDialog(h.tab(), edit, false);
    await(edit->pickLogo());
    shot(h.window.root.get(), "header_edit_light");
    await(edit->save());
    QTRY_VERIFY(!h.window.root->findChild<HeaderFormDialog*>());
    QVERIFY(row(*owner.client, "company_profiles", zeta).value("logo_url").toString().contains("/header-logos/"));
    // Its card shows the stored logo.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          const auto pictures = grid->findChildren<widgets::NetworkImage*>();
          return pictures.size() == 1 && pictures[0]->hasImage();
        }(),
        10000);

    // Deleting the default leaves none.
    clickAction(grid, grid->indexOf(alfa), "deleteHeader");
    auto* confirm = openDialog<widgets::AppDialog>(h.window.root.get());
    QVERIFY(confirm);
    shot(h.window.root.get(), "header_delete_light");
    buttonNamed(confirm, "Apagar")->click();
    QTRY_COMPARE(h.state()->headers()->list().items.size(), 1);
    QVERIFY(!h.state()->headers()->list().items[0].isDefault);
    QCOMPARE(badges(grid), 0);
  }

  // The dialogs in the dark theme.
  void dialogsDark() {
    sync_test::User owner = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Noite Clara"));
    Harness h(owner.client.get(), ws, 0, true);
    WAIT_SETTLED(h);
    h.tab()->newHeaderButton()->click();
    auto* header = openDialog<HeaderFormDialog>(h.window.root.get());
    QVERIFY(header);
    QTest::keyClicks(header->cnpj()->lineEdit(), "11222333000181");
    shot(h.window.root.get(), "header_dialog_dark");
    header->done(0);
    QTRY_VERIFY(!h.window.root->findChild<HeaderFormDialog*>());
    h.tab()->newFeeButton()->click();
    auto* fee = openDialog<FeeFormDialog>(h.window.root.get());
    QVERIFY(fee);
    shot(h.window.root.get(), "fee_dialog_dark");
    fee->done(0);
    QTRY_VERIFY(!h.window.root->findChild<FeeFormDialog*>());
    h.tab()->invite();
    auto* invite = openDialog<InviteCodeDialog>(h.window.root.get());
    QVERIFY(invite);
    shot(h.window.root.get(), "invite_dialog_dark");
    invite->done(1);
    QTRY_VERIFY(!h.window.root->findChild<InviteCodeDialog*>());
    Harness danger(owner.client.get(), ws, 2, true);
    QTRY_VERIFY_WITH_TIMEOUT(danger.screen->dangerZone(), 20000);
    danger.screen->deleteButton()->click();
    auto* confirm = openDialog<DeleteWorkspaceDialog>(danger.window.root.get());
    QVERIFY(confirm);
    shot(danger.window.root.get(), "delete_dialog_dark");
    confirm->done(0);
    QTRY_VERIFY(danger.screen->deleteButton()->isEnabled());
    QVERIFY(!row(*owner.client, "workspaces", ws).isEmpty());
  }

  // An admin's strategy save that the backend no longer accepts comes back after the reload.
  void strategyRevertsAfterFailedSave() {
    sync_test::User owner = user();
    sync_test::User admin = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Ateliê Vento"));
    await(sync_test::join(owner, admin, ws));
    TeamService team(owner.client.get());
    await(team.changeRole(ws, admin.id, "admin"));
    Harness h(admin.client.get(), ws);
    WAIT_SETTLED(h);
    StrategyList* strategies = h.tab()->strategyList();
    QTest::mouseClick(strategies->viewport(), Qt::LeftButton, {},
                      strategies->visualRect(strategies->model()->index(1, 0)).center());
    QTRY_COMPARE(snackText(h.tab()), QStringLiteral("Estratégia de custo atualizada!"));
    QCOMPARE(row(*owner.client, "workspaces", ws).value("acquisition_cost_strategy").toString(),
             QStringLiteral("last_price"));

    await(team.changeRole(ws, admin.id, "employee"));
    await(h.state()->pricing()->saveCostStrategy("manual"));
    QVERIFY(snackText(h.screen).startsWith("Erro: "));
    WAIT_SETTLED(h);
    QCOMPARE(h.state()->pricing()->costStrategy(), QStringLiteral("last_price"));
    QCOMPARE(strategies->chosenRow(), 1);
    QCOMPARE(h.state()->identity()->role(), QStringLiteral("employee"));
    // The page turns read-only in place.
    QCOMPARE(h.tab()->identitySubtitle()->text(), QStringLiteral("Modo Leitura. Apenas administradores podem editar."));
    QVERIFY(!h.tab()->nameField()->isEnabled() && !strategies->editing());
    QVERIFY(!h.tab()->saveNameButton() && !h.tab()->newHeaderButton() && !h.tab()->newFeeButton());
  }

  // Fees: "2,5" as "%" is stored as 2.5 and listed as such; a refused write keeps the dialog.
  void fees() {
    sync_test::User owner = user();
    sync_test::User admin = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Clínica Sol"));
    await(sync_test::join(owner, admin, ws));
    TeamService team(owner.client.get());
    await(team.changeRole(ws, admin.id, "admin"));
    Harness h(admin.client.get(), ws);
    WAIT_SETTLED(h);

    h.tab()->newFeeButton()->click();
    auto* form = openDialog<FeeFormDialog>(h.window.root.get());
    QVERIFY(form);
    QCOMPARE(form->valueField()->label(), QStringLiteral("Valor (%)"));
    form->nameField()->lineEdit()->insert("  Taxa de cartão ");  // typed text beyond ASCII
    QTest::keyClicks(form->valueField()->lineEdit(), "2,5x");
    QCOMPARE(form->valueField()->text(), QStringLiteral("2,5"));
    shot(h.window.root.get(), "fee_dialog_light");
    // One round trip (the insert); the dialog closes when it ends, and the list reloads after.
    await(form->save());
    QTRY_VERIFY(!h.window.root->findChild<FeeFormDialog*>());
    WAIT_SETTLED(h);
    QCOMPARE(h.state()->fees()->list().items.size(), 1);
    const WorkspaceFee stored = h.state()->fees()->list().items[0];
    QCOMPARE(stored.name, QStringLiteral("Taxa de cartão"));
    QCOMPARE(stored.percent, 2.5);
    QCOMPARE(stored.feeType, FeeType::percentual);
    FeeList* list = h.tab()->feeList();
    const int feeRow = list->indexOf(stored.id);
    QVERIFY(feeRow >= 0);
    // Read as its name and subtitle.
    QAccessibleInterface* rowRead = QAccessible::queryAccessibleInterface(list)->child(feeRow);
    QCOMPARE(rowRead->text(QAccessible::Name), QStringLiteral("Taxa de cartão"));
    QCOMPARE(rowRead->text(QAccessible::Description), QStringLiteral("2,50% sobre o custo"));

    // The bin asks first; declined, the fee stays.
    clickAction(list, feeRow, "deleteFee");
    auto* confirm = openDialog<widgets::AppDialog>(h.window.root.get());
    QVERIFY(confirm && buttonNamed(confirm, "Excluir"));
    confirm->done(0);
    QTRY_VERIFY(!h.window.root->findChild<widgets::AppDialog*>());
    QCOMPARE(h.state()->fees()->list().items.size(), 1);

    // From the keyboard: Tab from "Nova Taxa" reaches the list on its row, Enter opens its form.
    h.window.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.root.get()));
    h.tab()->newFeeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), feeRow);
    QTest::keyClick(list, Qt::Key_Return);

    // A percentage of 100 is refused in Portuguese before anything is written.
    form = openDialog<FeeFormDialog>(h.window.root.get());
    QVERIFY(form);
    QCOMPARE(form->valueField()->text(), QStringLiteral("2,50"));
    form->valueField()->lineEdit()->selectAll();
    QTest::keyClicks(form->valueField()->lineEdit(), "100");
    await(form->save());
    QVERIFY(h.window.root->findChild<FeeFormDialog*>());
    QCOMPARE(snackText(form), QStringLiteral("Uma taxa percentual deve ser menor que 100%."));

    // Demoted meanwhile: the backend refuses, the dialog stays with what was typed.
    await(team.changeRole(ws, admin.id, "employee"));
    form->valueField()->lineEdit()->selectAll();
    QTest::keyClicks(form->valueField()->lineEdit(), "12,5");
    form->typeChoice()->choose(1);
    QCOMPARE(form->valueField()->label(), QStringLiteral("Valor (R$)"));
    await(form->save());
    QVERIFY(h.window.root->findChild<FeeFormDialog*>() == form);
    QVERIFY(snackText(form).startsWith("Erro: "));
    QCOMPARE(form->valueField()->text(), QStringLiteral("12,5"));
    QVERIFY(form->saveButton()->isEnabled());
    shot(h.window.root.get(), "fee_dialog_refused_light");
    form->done(0);
    QCOMPARE(row(*owner.client, "workspace_fees", stored.id).value("value").toDouble(), 2.5);
  }

  // Members: an admin changes and removes others but never the owner; invites up to five;
  // leaving hands over to the host.
  void membersAndInvites() {
    sync_test::User owner = user();
    sync_test::User admin = user();
    sync_test::User admin2 = user();
    sync_test::User employee = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Padaria Trigo"));
    for (sync_test::User* u : {&admin, &admin2, &employee}) await(sync_test::join(owner, *u, ws));
    TeamService team(owner.client.get());
    await(team.changeRole(ws, admin.id, "admin"));
    await(team.changeRole(ws, admin2.id, "admin"));

    Harness h(admin.client.get(), ws);
    WAIT_SETTLED(h);
    QCOMPARE(h.tab()->memberBadge()->text(), QStringLiteral("4/5"));
    MemberList* list = h.tab()->memberList();
    const int ownerRow = list->indexOf(owner.id);
    QVERIFY(ownerRow >= 0);
    QCOMPARE(list->roleText(ownerRow), QStringLiteral("Dono"));
    QVERIFY(!list->choosesRole(ownerRow));
    QVERIFY(list->rowActions(ownerRow).isEmpty());
    const int ownRow = list->indexOf(admin.id);
    QCOMPARE(list->roleText(ownRow), QStringLiteral("Administrador"));
    QVERIFY(!list->choosesRole(ownRow));
    QVERIFY(!list->actionRect(ownRow, "leaveButton").isNull());

    // Demote the other admin: a click opens the choices on the current one, Down and Enter pick.
    const int other = list->indexOf(admin2.id);
    QCOMPARE(list->roleText(other), QStringLiteral("Administrador"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(other, "roleDropdown").center());
    QMenu* menu = list->roleMenu();
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Administrador"));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(list->roleText(list->indexOf(admin2.id)), QStringLiteral("Funcionário"));
    QTRY_COMPARE(snackText(h.tab()), QStringLiteral("Cargo atualizado com sucesso."));
    QCOMPARE(await(owner.client->from("workspace_members")
                       .select("role")
                       .eq("workspace_id", ws)
                       .eq("profile_id", admin2.id)
                       .single())
                 .toObject()
                 .value("role")
                 .toString(),
             QStringLiteral("employee"));

    // Invite: a code of 8 characters, copied.
    h.tab()->invite();  // completes when its dialog closes
    auto* inviteDialog = openDialog<InviteCodeDialog>(h.window.root.get());
    QVERIFY(inviteDialog);
    shot(h.window.root.get(), "invite_dialog_light");
    inviteDialog->copyButton()->click();
    QCOMPARE(QApplication::clipboard()->text(), inviteDialog->codeLabel()->text());
    QCOMPARE(QApplication::clipboard()->text().size(), 8);
    inviteDialog->done(1);

    // Remove the employee; the owner's row has no action, and the backend refuses anyway.
    QTRY_VERIFY(h.state()->team()->list().loaded);
    list = h.tab()->memberList();
    QVERIFY(list->trigger(list->indexOf(employee.id), "removeButton"));
    QTRY_COMPARE(h.state()->team()->memberCount().value_or(0), 3);
    QTRY_COMPARE(h.tab()->memberBadge()->text(), QStringLiteral("3/5"));
    await(h.state()->team()->remove(owner.id));
    QVERIFY(snackText(h.screen).startsWith("Erro: "));
    QVERIFY(await(owner.client->from("workspace_members")
                      .select("id")
                      .eq("workspace_id", ws)
                      .eq("profile_id", owner.id)
                      .maybeSingle())
                .isObject());

    // Fill up to five: the button goes off, and the backend refuses an invite anyway.
    sync_test::User fourth = user();
    sync_test::User fifth = user();
    await(sync_test::join(owner, fourth, ws));
    await(sync_test::join(owner, fifth, ws));
    Harness full(admin.client.get(), ws);
    WAIT_SETTLED(full);
    QCOMPARE(full.tab()->memberBadge()->text(), QStringLiteral("5/5"));
    QCOMPARE(full.tab()->teamSubtitle()->text(),
             QStringLiteral("Limite atingido. Remova um membro para convidar outro."));
    QVERIFY(!full.tab()->inviteButton()->isEnabled());
    shot(full.window.root.get(), "team_full_light");
    QVERIFY(!await(full.state()->team()->createInvite()));
    QCOMPARE(snackText(full.screen),
             QStringLiteral("Limite de 5 membros atingido. Remova um membro para convidar outro."));
    QVERIFY_THROWS_EXCEPTION(AppError, await(TeamService(admin.client.get()).createInvite(ws)));

    // Leaving: asked first, then the host reloads.
    Harness leaving(fifth.client.get(), ws);
    WAIT_SETTLED(leaving);
    MemberList* leavingList = leaving.tab()->memberList();
    QTest::mouseClick(leavingList->viewport(), Qt::LeftButton, {},
                      leavingList->actionRect(leavingList->indexOf(fifth.id), "leaveButton").center());
    auto* ask = openDialog<widgets::AppDialog>(leaving.window.root.get());
    QVERIFY(ask);
    shot(leaving.window.root.get(), "leave_dialog_light");
    buttonNamed(ask, "Sim, Sair")->click();
    QTRY_COMPARE(leaving.reloads, 1);
    QVERIFY(await(owner.client->from("workspace_members")
                      .select("id")
                      .eq("workspace_id", ws)
                      .eq("profile_id", fifth.id)
                      .maybeSingle())
                .isNull());
  }

  // The danger zone: an admin's direct call is refused with every file kept; the owner's
  // deletion removes the row, then the logos, header logos and record images.
  void deletion() {
    sync_test::User owner = user();
    sync_test::User admin = user();
    const QString ws = await(sync_test::createWorkspace(owner, "Loja Maré"));
    await(sync_test::join(owner, admin, ws));
    TeamService team(owner.client.get());
    await(team.changeRole(ws, admin.id, "admin"));

    QTemporaryDir dir;
    QFile jpeg(jpegFile(dir, "l.jpg", Qt::darkGreen));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    const QByteArray picked = jpeg.readAll();
    WorkspaceSettingsService settings(owner.client.get());
    const QString logoUrl = await(settings.updateLogo(ws, owner.id, picked));
    CompanyProfileService headers(owner.client.get());
    CompanyProfile p;
    p.workspaceId = ws;
    p.headerName = "Matriz";
    const CompanyProfile header = await(headers.saveProfile(p, owner.id, picked));
    const QString imagePath = ws + "/records/1/new/image_1.png";
    supabase::UploadOptions options;
    options.contentType = "image/png";
    await(
        owner.client->storage()
            .from("record-images")
            .upload(
                imagePath,
                QByteArray::fromBase64(
                    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
                options));
    QCOMPARE(await(owner.client->storage().from("record-images").list(ws + "/records/1/new")).size(), 1);
    const QString logoPath = *WorkspaceDeletionService::extractStoragePath(logoUrl, owner.client->url());
    const QString headerPath = *WorkspaceDeletionService::extractStoragePath(header.logoAddress(), owner.client->url());

    // An admin calling the deletion directly is refused; nothing goes.
    WorkspaceDeletionService asAdmin(admin.client.get());
    QVERIFY_THROWS_EXCEPTION(AppError, await(asAdmin.deleteWorkspace(ws)));
    QVERIFY(!row(*owner.client, "workspaces", ws).isEmpty());
    QVERIFY(stored(*owner.client, "company-logos", logoPath));
    QVERIFY(stored(*owner.client, "company-logos", headerPath));
    QVERIFY(stored(*owner.client, "record-images", imagePath));

    for (const bool dark : {false, true}) {
      Harness h(owner.client.get(), ws, 2, dark);
      QTRY_VERIFY_WITH_TIMEOUT(h.screen->dangerZone(), 20000);
      shot(h.window.root.get(), dark ? "danger_zone_dark" : "danger_zone_light");
    }
    Harness h(owner.client.get(), ws, 2);
    QTRY_VERIFY_WITH_TIMEOUT(h.screen->dangerZone(), 20000);
    // The name asked for is the one stored now, not the one loaded with the screen.
    await(settings.updateName(ws, "Loja Maré Centro"));
    h.screen->deleteButton()->click();
    auto* confirm = openDialog<DeleteWorkspaceDialog>(h.window.root.get());
    QVERIFY(confirm);
    QVERIFY(!h.screen->deleteButton()->isEnabled());
    confirm->nameField()->lineEdit()->insert("loja maré centro");  // typed text beyond ASCII
    confirm->confirmButton()->click();
    QCOMPARE(snackText(confirm), QStringLiteral("O nome não confere."));
    QVERIFY(h.window.root->findChild<DeleteWorkspaceDialog*>());
    confirm->nameField()->lineEdit()->selectAll();
    confirm->nameField()->lineEdit()->insert("  Loja Maré Centro ");  // typed text beyond ASCII
    shot(h.window.root.get(), "delete_dialog_light");
    confirm->confirmButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(h.reloads, 1, 20000);
    QVERIFY(row(*owner.client, "workspaces", ws).isEmpty());
    QVERIFY(!stored(*owner.client, "company-logos", logoPath));
    QVERIFY(!stored(*owner.client, "company-logos", headerPath));
    const QJsonArray left = await(owner.client->storage().from("record-images").list(ws + "/records/1/new"));
    QCOMPARE(left.size(), 0);
  }
};

QTEST_MAIN(WorkspaceSettingsUiTest)
#include "ui_test.moc"
