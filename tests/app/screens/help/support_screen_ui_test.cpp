// The support page offscreen against localbase: form validation, a submission through the
// proxy, the ticket list with its status badges and the warning banner, light and dark.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>

#include "../../screen_audit/audit_checks.h"
#include "app_services_host.h"
#include "backend_fixture.h"
#include "screens/help/support_screen.h"
#include "screens/help/support_screen_state.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"

using namespace brivanta;
using screens::SupportScreen;
using sync_test::await;

namespace {

// Puts the support screen in a bare themed window and drives it as a user would, by clicks and
// keys on widgets found by object name, then compares the screen's state with what its labels
// show. Each test signs up its own user and opens its own window over that user's client, so the
// tickets of one test don't show in another. Work that goes to the backend ends later, so the
// tests wait on the state's flags before they read the list.
struct Window {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  SupportScreen* screen = nullptr;
  Window(supabase::Client* client, bool dark, const QString& prefs) {
    widgets::markOverlayHost(root.get());
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true);
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    SupportScreen::Args args;
    args.workspaceId = QStringLiteral("ws-teste");
    args.settingsFile = prefs;
    // The screen is a child of the root, which owns it; the pointer kept here is valid only as
    // long as the window.
    screen = new SupportScreen(testing::servicesOver(client, root.get()), std::move(args), root.get());
    layout->addWidget(screen);
    root->resize(1000, 760);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
  // Searches all descendants and gives null when none has the name, which the tests also use to
  // check that a banner is absent.
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return root->findChild<T*>(name);
  }
  // A missing label and an empty one both read as an empty string, so comparing with a text also
  // proves the label is there.
  QString text(const QString& name) const {
    auto* l = find<QLabel>(name);
    return l ? l->text() : QString();
  }
};

// What the screen audit finds of the ticket's status badges: their text read on the pixels
// against their fill.
QStringList badgeFindings(QWidget* root) {
  QStringList findings;
  // One picture of the whole root serves all the badges. RGB32 has no alpha, so the colours read
  // are those on screen. The ticket tab must be the current one when this runs.
  const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
  audit::Context c{root, image, root, {}, root->rect(), &findings, QStringLiteral("support")};
  // With no badge at all the list stays empty as well, so the callers compare a badge's text
  // first.
  for (QWidget* text : root->findChildren<QWidget*>(QStringLiteral("supportStatusText"))) audit::checkContrast(c, text);
  return findings;
}

// Presses the centre of the widget; a null one fails the test and returns before the press.
void click(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace

class SupportScreenUiTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;

 private slots:
  // Runs once before the tests, so the fonts and assets are in place when the first window is
  // built and its picture taken.
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  }

  void fileAndFollowATicket() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    // Each test names its own settings file in the shared temporary folder, so nothing stored by
    // one is read by another.
    Window w(ana.client.get(), false, m_dir.filePath(QStringLiteral("a.ini")));
    auto* state = w.screen->state();
    // The first listing must have ended before its empty result means anything.
    QTRY_VERIFY(!state->loadingTickets());
    QVERIFY(w.find(QStringLiteral("supportNoTickets")));
    // Blank title: its message, nothing sent.
    QTest::keyClicks(w.screen->titleField(), QStringLiteral("   "));
    // Three spaces count as blank, and the description was never touched: one press must bring up
    // both messages.
    click(w.screen->submitButton());
    QCOMPARE(w.screen->titleErrorLabel()->text(), QStringLiteral("Informe um título"));
    QVERIFY(w.screen->titleErrorLabel()->isVisibleTo(w.root.get()));
    QCOMPARE(w.screen->descriptionErrorLabel()->text(), QStringLiteral("Informe uma descrição"));
    QVERIFY(!state->submitting());
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("support_form_invalid_light")));
    // A bug report goes through.
    click(w.find(QStringLiteral("supportChip:bug")));
    QCOMPARE(state->selectedType(), SupportTicketType::bug);
    QCOMPARE(w.screen->titleField()->placeholderText(), QStringLiteral("Ex: Ao gerar PDF, a logo não aparece"));
    // The three spaces of the first try are still in the field and typed keys add to them, so the
    // summary compared below could begin with blanks.
    w.screen->titleField()->clear();
    QTest::keyClicks(w.screen->titleField(), QStringLiteral("A logo some do PDF"));
    w.screen->descriptionField()->setPlainText(QStringLiteral("Gero o PDF do orçamento e a logo não aparece."));
    click(w.screen->submitButton());
    // The success message is the signal that the submission is over. The cleared fields, the reset
    // kind and the move to the ticket tab are then checked without a further wait.
    QTRY_VERIFY_WITH_TIMEOUT(state->submitSuccess(), 10000);
    QVERIFY(state->submitSuccess()->startsWith(QStringLiteral("Ticket criado com sucesso: SUP-")));
    QVERIFY(w.screen->titleField()->text().isEmpty());
    QVERIFY(w.screen->descriptionField()->toPlainText().isEmpty());
    QCOMPARE(state->selectedType(), SupportTicketType::support);
    QCOMPARE(w.screen->tabBar()->currentIndex(), 1);
    // Not loading is also true before the list is read again, so the count is needed too; it also
    // makes the index below valid.
    QTRY_VERIFY_WITH_TIMEOUT(!state->loadingTickets() && state->tickets().size() == 1, 10000);
    QCOMPARE(state->tickets()[0].summary, QStringLiteral("A logo some do PDF"));
    QCOMPARE(w.text(QStringLiteral("supportStatusText")), QStringLiteral("Em andamento"));
    // No banner here means the status was read from the desk, unlike in the warning test, where
    // the same badge text stands for a missing one.
    QVERIFY(!w.find(QStringLiteral("supportWarningBanner")));
    // The badge reads on its own fill (the warning yellow on its tint read at 1.3:1).
    QVERIFY2(badgeFindings(w.root.get()).isEmpty(), qPrintable(badgeFindings(w.root.get()).join(u'\n')));
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("support_tickets_light")));
    // The success banner stays on the form until a chip is tapped, the selected one too.
    w.screen->tabBar()->setCurrentIndex(0);
    // Changing tabs alone must not clear the message.
    QVERIFY(w.find(QStringLiteral("supportSuccessBanner")));
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("support_form_sent_light")));
    click(w.find(QStringLiteral("supportChip:support")));
    QVERIFY(!state->submitSuccess());
    QVERIFY(!w.find(QStringLiteral("supportSuccessBanner")));
  }

  // The title and description are named by their headings; the example each placeholder
  // gives follows the chosen kind as the field's description, not the first kind's.
  void fieldsNamedByTheirHeadings() {
    SYNC_REQUIRE_BACKEND(backend);
    auto ana = await(sync_test::signUp(*backend));
    Window w(ana.client.get(), false, m_dir.filePath(QStringLiteral("names.ini")));
    auto* state = w.screen->state();
    // Both interfaces are fetched once, before the loop, so each pass reads the names and
    // descriptions as they are after that click.
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(w.screen->titleField());
    QAccessibleInterface* description = QAccessible::queryAccessibleInterface(w.screen->descriptionField());
    // Support comes first and last: the second time the example has to change back from another
    // kind's.
    for (const SupportTicketType type :
         {SupportTicketType::support, SupportTicketType::bug, SupportTicketType::feature, SupportTicketType::support}) {
      click(w.find(QStringLiteral("supportChip:") + support::typeName(type)));
      QCOMPARE(state->selectedType(), type);
      QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Título"));
      QCOMPARE(title->text(QAccessible::Description), screens::SupportScreenState::titleHint(type));
      QCOMPARE(description->text(QAccessible::Name), QStringLiteral("Descrição"));
      QCOMPARE(description->text(QAccessible::Description), screens::SupportScreenState::descriptionHint(type));
    }
  }

  void listWithoutStatusesShowsTheWarning() {
    SYNC_REQUIRE_BACKEND(backend);
    auto bia = await(sync_test::signUp(*backend));
    // A reference the proxy never created: listed, but the desk gives no status.
    const QJsonObject row{{"issue_key", "SUP-880001"}, {"user_id", bia.id}, {"type", "nada"}, {"summary", "Antigo"}};
    // Inserted before the window is built, so the screen's first listing already finds the row.
    await(bia.client->from(QStringLiteral("support_ticket_refs")).insert(row).execute());
    Window w(bia.client.get(), true, m_dir.filePath(QStringLiteral("b.ini")));
    w.screen->tabBar()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!w.screen->state()->loadingTickets(), 10000);
    QCOMPARE(w.text(QStringLiteral("supportWarningBannerText")),
             QStringLiteral("Não foi possível sincronizar o status com o Jira."));
    // The stored type "nada" is no known kind and reads as support.
    QCOMPARE(w.screen->state()->tickets()[0].type, SupportTicketType::support);
    // A ticket without a status is shown as in progress, not with an empty badge.
    QCOMPARE(w.text(QStringLiteral("supportStatusText")), QStringLiteral("Em andamento"));
    QVERIFY2(badgeFindings(w.root.get()).isEmpty(), qPrintable(badgeFindings(w.root.get()).join(u'\n')));
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("support_tickets_warning_dark")));
    w.screen->tabBar()->setCurrentIndex(0);
    QVERIFY(shelltest::saveShot(w.root.get(), QStringLiteral("support_form_dark")));
  }
};

QTEST_MAIN(SupportScreenUiTest)
#include "support_screen_ui_test.moc"
