// Every screen as a user sees it: one sign-in against localbase into a workspace with data (a
// template applied, records, transactions, events, a run, a material in stock and a kit of it),
// then every side-menu view, every settings section, each record kind's editor and the dialogs
// their buttons open, in light and dark, at 1366 × 768 and at the main window's minimum size, and
// the calendar's own narrow layout below that. What it opens comes from the app: the views from
// the side menu, the sections from the settings' own list, and the dialogs each view opens from
// pressing its buttons one by one (those that only change or remove data left out); a few
// dialogs further in are reached by the paths of kDialogs. Each view is also seen with the theme
// switched while it shows. Each is grabbed once and its pixels checked (audit_checks.h); the
// pictures go to build/screenshots/audit/.
//
// With BRIVANTA_SHOTS_DIR set, each picture also goes there under a stable name
// (menu_inicio_light_1366x768.png), made the same from run to run, so that two captures of two
// trees compare pixel for pixel (scripts/compare-screenshots).
#include <QtTest>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

#include "accessibility_checks.h"
#include "audit_checks.h"
#include "backend_fixture.h"
#include "network_idle.h"
#include "screens/document_studio/document_studio_screen.h"
#include "screens/document_studio/studio_state.h"
#include "screens/financial_report/financial_report_screen.h"
#include "screens/financial_report/financial_report_state.h"
#include "screens/main_layout.h"
#include "screens/main_layout_menu.h"
#include "screens/settings/settings_screen.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/theme_service.h"
#include "services/workspace_creation.h"
#include "shell_test_support.h"
#include "services/templates/official_templates.h"
#include "shown_widgets.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"
#include "widgets/popup_menu.h"
#include "widgets/spinner.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace sync_test;

namespace {

constexpr int kBackendMs = 30000;

// The main window's smallest size (the host's minimum) and a common laptop screen.
const QList<QSize> kSizes{{1366, 768}, {1000, 640}};

// Texts the design shortens on purpose, each with why.
const QStringList kElisions{
    // Record rows and chips show as much of a user's free text as fits; the whole text is in
    // the record itself.
    QStringLiteral("#rowTitle"),
    // The dashboard's latest records: a record's number and client are free text; the row shows
    // what fits beside its type and age, the whole in its tooltip.
    QStringLiteral("#instanceLabel"),
};

// Findings known and not yet mended: a finding matches when it names the screen, the widget
// and the kind of figure given. Each says why it is left.
struct Known {
  QString screen, widget, figure;
};
const QList<Known> kKnownFindings{
    // Found once the walk met a material in stock and a kit of it; not mended yet.
    // The kit's record opens with unsaved changes (its components recomputed on load): the
    // notice overlaps the unit field, and the guard keeps the narrow calendar's walk from leaving.
    {QStringLiteral("record_Materiais"), QStringLiteral("unitInput"), QStringLiteral("overlaps")},
    {QStringLiteral("calendar_narrow_"), QStringLiteral("could not be reached"), QStringLiteral("(at ")},
    {QStringLiteral("calendar_narrow_"), QStringLiteral("menu entry did not open"), QString()},
    // The action bar's "Estoque" label on its tinted outline.
    {QStringLiteral("record_Materiais"), QStringLiteral("stockMovementButton"), QStringLiteral("text contrast")},
    // The kit's availability chip carries its icon glyph in its text; its quantity fields have no name.
    {QStringLiteral("record_Materiais"), QStringLiteral("availabilityChip"), QStringLiteral("icon glyph")},
    {QStringLiteral("record_Materiais"), QStringLiteral("quantityField"), QStringLiteral("name")},
    // The stock movement dialog's expense switch and note have no name.
    {QStringLiteral("materials_stock_movement"), QStringLiteral("expenseSwitch"), QStringLiteral("name")},
    {QStringLiteral("materials_stock_movement"), QStringLiteral("movementNote"), QStringLiteral("name")},
    // The record editor embedded in the quick dialog builds its save bar after the dialog opens.
    {QStringLiteral("dashboard_quick_client"), QStringLiteral("quickCreateDialog"), QStringLiteral("Enter presses")},
    // A new run's flow closes its picker before it asks for the client.
    {QStringLiteral("workflow_new_run"), QStringLiteral("newExecution"), QStringLiteral("focus after closing")},
    // The dashboard lists a running service in two cards (running, and its step's documents).
    {QStringLiteral("menu_Início"), QStringLiteral("controls named \"Cliente Exemplo"), QStringLiteral("passo")},
};

// Buttons the walk does not press to find a view's dialogs: they change or remove data, leave
// the account, or only move within the view (their dialogs, if any, are asked first and are
// reached by kDialogs where they matter).
const QStringList kNotPressed{
    QStringLiteral("Excluir"),   QStringLiteral("Apagar"),    QStringLiteral("Remover"),  QStringLiteral("Sair"),
    QStringLiteral("Arquivar"),  QStringLiteral("Finalizar"), QStringLiteral("Concluir"), QStringLiteral("Duplicar"),
    QStringLiteral("Salvar"),    QStringLiteral("Marcar"),    QStringLiteral("Ocultar"),  QStringLiteral("Mostrar"),
    QStringLiteral("Recolher"),  QStringLiteral("Expandir"),  QStringLiteral("Atualizar"), QStringLiteral("Tentar"),
    QStringLiteral("Próxim"),    QStringLiteral("Anterior"),  QStringLiteral("Hoje"),     QStringLiteral("Voltar"),
    QStringLiteral("Desfazer"),  QStringLiteral("Limpar"),    QStringLiteral("Copiar"),   QStringLiteral("Baixar"),
    QStringLiteral("Exportar"),  QStringLiteral("Importar"),  QStringLiteral("Enviar"),   QStringLiteral("Ajuda"),
    QStringLiteral("Gerar"),     QStringLiteral("Abrir no"),  QStringLiteral("Mover"),    QStringLiteral("Iniciar"),
};
// At most this many buttons of a view are pressed (the first ones in reading order).
constexpr int kPressesPerView = 18;

// How to reach a dialog or sheet: the menu entry, then the controls clicked in turn (a name
// starting with ">" picks that item of the pop-up menu just opened; "@at:name:x,y" clicks that
// point of a control that paints its own buttons, negative figures counting from the right or
// bottom; "@item:name:text" clicks the row of a list that shows the text; "@wheel:name" turns
// the mouse wheel over the scroll area holding that control until it is in view; "@type:text"
// clicks the first text field of the dialog on top and types the text; "@search:name:text"
// clicks the text field of that name and types the text; "@shows:name" waits until that
// control shows, for what opens only once a read has come back).
struct Reach {
  QString name;
  QString entry;
  QStringList clicks;
};

const QList<Reach> kDialogs{
    {QStringLiteral("dashboard_quick_transaction"), QStringLiteral("Início"), {QStringLiteral("Nova Transação")}},
    {QStringLiteral("dashboard_quick_event"), QStringLiteral("Início"), {QStringLiteral("Novo Evento")}},
    {QStringLiteral("dashboard_quick_client"), QStringLiteral("Início"), {QStringLiteral("Novo Cliente")}},
    // ... once edited: the unsaved-changes notice shows.
    {QStringLiteral("dashboard_quick_client_edited"), QStringLiteral("Início"),
     {QStringLiteral("Novo Cliente"), QStringLiteral("@type:Ana")}},
    {QStringLiteral("dashboard_new_service"), QStringLiteral("Início"), {QStringLiteral("Novo Atendimento")}},
    {QStringLiteral("ledger_field_report"), QStringLiteral("Transações"), {QStringLiteral("fieldReportButton"), QStringLiteral("@shows:fieldReportDialog")}},
    {QStringLiteral("ledger_history"), QStringLiteral("Transações"), {QStringLiteral("historyButton")}},
    {QStringLiteral("ledger_filter"), QStringLiteral("Transações"), {QStringLiteral("filterButton")}},
    {QStringLiteral("accounts_new"), QStringLiteral("Contas"), {QStringLiteral("@first:addAccountCard")}},
    {QStringLiteral("account_statement"), QStringLiteral("Contas"), {QStringLiteral("@first:accountCard")}},
    {QStringLiteral("workflow_new_run"), QStringLiteral("Fluxo de Trabalho"), {QStringLiteral("newExecution")}},
    {QStringLiteral("workflow_kanban"), QStringLiteral("Fluxo de Trabalho"), {QStringLiteral("viewKanban")}},
    {QStringLiteral("workflow_templates"), QStringLiteral("Fluxo de Trabalho"),
     {QStringLiteral("?viewList"), QStringLiteral("?manageTemplates")}},
    {QStringLiteral("workflow_template_editor"), QStringLiteral("Fluxo de Trabalho"),
     {QStringLiteral("?manageTemplates"), QStringLiteral("@first:templateList")}},
    {QStringLiteral("workflow_field_link"), QStringLiteral("Fluxo de Trabalho"),
     {QStringLiteral("?manageTemplates"), QStringLiteral("?@first:templateList"), QStringLiteral("@last:linkButton")}},
    {QStringLiteral("calendar_new_event"), QStringLiteral("Calendário"), {QStringLiteral("newEventButton")}},
    {QStringLiteral("calendar_link_records"), QStringLiteral("Calendário"), {QStringLiteral("@last:sectionAdd")}},
    {QStringLiteral("templates_detail"), QStringLiteral("Templates"), {QStringLiteral("@first:templateList")}},
    {QStringLiteral("quote_launch"), QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("financeChip"), QStringLiteral(">Lançar Financeiro")}},
    {QStringLiteral("quote_studio"), QStringLiteral("Orçamento"), {QStringLiteral("@row"), QStringLiteral("pdfChip")}},
    // The studio's free text block opened on its tile: the tile's editor and captions.
    {QStringLiteral("quote_studio_notes"), QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("pdfChip"), QStringLiteral("Bloco de Texto Livre"), QStringLiteral("@shows:notesEditor")}},
    {QStringLiteral("quote_designer"), QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("editTemplateButton")}},
    {QStringLiteral("quote_calendar_link"), QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("linkCalendarButton")}},
    {QStringLiteral("client_new"), QStringLiteral("Clientes"), {QStringLiteral("newRecordButton")}},
    // The ledger's own transaction dialog, from the "+" its income card paints.
    {QStringLiteral("ledger_new_income"), QStringLiteral("Transações"), {QStringLiteral("@at:tabCard1:-28,26")}},
    // A due transaction's detail, from the dashboard's overdue badge and its list.
    {QStringLiteral("dashboard_transaction_detail"), QStringLiteral("Início"),
     {QStringLiteral("overdueBadge"), QStringLiteral("@first:popupRowEdit")}},
    // ... marked paid, which shows the payment date below the summary.
    {QStringLiteral("dashboard_transaction_paid"), QStringLiteral("Início"),
     {QStringLiteral("overdueBadge"), QStringLiteral("@first:popupRowEdit"), QStringLiteral("@at:detailStatus:-60,-16")}},
    // The merge wizard: the applied template added again meets pages that already exist.
    {QStringLiteral("templates_merge_wizard"), QStringLiteral("Templates"),
     {QStringLiteral("@item:templateList:Reforma"), QStringLiteral("addTemplateButton")}},
    // The event editor's text areas, below its first screenful.
    {QStringLiteral("calendar_event_notes"), QStringLiteral("Calendário"),
     {QStringLiteral("newEventButton"), QStringLiteral("@wheel:editorNotes")}},
    // The report's own screen, from the ledger; its PDF is read too (checkPdf).
    {QStringLiteral("financial_report"), QStringLiteral("Transações"),
     {QStringLiteral("pdfReportButton"), QStringLiteral("@shows:reportGenerate")}},
    // Help search excerpts: one cut next to a link, one next to a callout's fence.
    {QStringLiteral("help_search_link"), QStringLiteral("Ajuda e Tutoriais"),
     {QStringLiteral("@search:wikiSearch:informe o número de parcelas"), QStringLiteral("@shows:wikiSnippet")}},
    {QStringLiteral("help_search_callout"), QStringLiteral("Ajuda e Tutoriais"),
     {QStringLiteral("@search:wikiSearch:Excluindo parcelas"), QStringLiteral("@shows:wikiSnippet")}},
    // A field of the designer, from its palette's first kind.
    {QStringLiteral("quote_designer_new_field"), QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("editTemplateButton"), QStringLiteral("@first:paletteTile")}},
    // Removing a field of the designer asks first, in a dialog built before it joins the window.
    {QStringLiteral("quote_designer_remove_field"), QStringLiteral("Orçamento"),
     {QStringLiteral("@row"), QStringLiteral("editTemplateButton"), QStringLiteral("@last:removeField")}},
    // A step of a workflow template, from its editor.
    {QStringLiteral("workflow_add_step"), QStringLiteral("Fluxo de Trabalho"),
     {QStringLiteral("?manageTemplates"), QStringLiteral("@first:templateList"), QStringLiteral("addStep")}},
    // The support form, from the help screen (a view of its own: last, as no dialog follows it).
    {QStringLiteral("support"), QStringLiteral("Ajuda e Tutoriais"), {QStringLiteral("wikiSupportButton")}},
};

// Dialogs over the seeded stock: a material's entry or exit of stock, and its stock block
// scrolled into view (sizes and themes as kDialogs). The kit's own record is the materials'
// first row, checked with the menu entry.
const QList<Reach> kStockDialogs{
    {QStringLiteral("materials_stock_movement"), QStringLiteral("Materiais"),
     {QStringLiteral("@item:recordList:Cimento"), QStringLiteral("stockMovementButton")}},
    {QStringLiteral("materials_stock_block"), QStringLiteral("Materiais"),
     {QStringLiteral("@item:recordList:Cimento"), QStringLiteral("@wheel:stockCard")}},
};

// The calendar below the width where it lays itself out for a phone: its sheet and its add
// button instead of the side panel and the toolbar.
const QSize kNarrowCalendar{680, 720};
const QList<Reach> kNarrowCalendarDialogs{
    {QStringLiteral("calendar_narrow_sheet"), QStringLiteral("Calendário"), {QStringLiteral("narrowSidebarButton")}},
    {QStringLiteral("calendar_narrow_new_event"), QStringLiteral("Calendário"), {QStringLiteral("newEventFab")}},
    {QStringLiteral("calendar_narrow_event_notes"), QStringLiteral("Calendário"),
     {QStringLiteral("newEventFab"), QStringLiteral("@wheel:editorNotes")}},
};

using testing::named;
using testing::shown;

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// A file name for a screen: lower-case ASCII letters, digits and "_", the same on any system
// ("menu_Início_light_1366x768" gives "menu_inicio_light_1366x768").
QString stableName(const QString& name) {
  QString out;
  for (const QChar c : name.normalized(QString::NormalizationForm_D)) {
    if (c.isMark()) continue;
    if (c.unicode() < 128 && c.isLetterOrNumber()) out += c.toLower();
    else if (!out.endsWith(QLatin1Char('_'))) out += QLatin1Char('_');
  }
  return out;
}

// Texts that differ between two runs of the same tree, painted over in the capture (a label, a
// button, or the row of a list that shows one), each with why. Dates are not among them: the
// rows are seeded relative to today, so two captures to compare are taken on the same day.
const QList<QRegularExpression> kVolatileTexts{
    // The age of a row this run created counts the run's own minutes.
    QRegularExpression(QStringLiteral("\\bhá \\d+(min|h|d)\\b")),
    // The greeting follows the hour of the day the run reaches the dashboard.
    QRegularExpression(QStringLiteral("^(Bom dia|Boa tarde|Boa noite), ")),
    // A row's creation stamp, to the minute of the run.
    QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4},? \\d\\d:\\d\\d")),
};
// Ids the backend draws at random (the workspace's, in an empty history).
const QRegularExpression kRandomId(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
// A new event starts at the current time: its time control shows the clock of the run.
const QRegularExpression kClockTime(QStringLiteral("^\\d\\d:\\d\\d$"));

bool isVolatile(const QString& text) {
  for (const QRegularExpression& re : kVolatileTexts)
    if (re.match(text).hasMatch()) return true;
  return kRandomId.match(text).hasMatch();
}

// The capture's own account: the audit's usual address is random, and the side menu shows it.
const QString kShotsEmail = QStringLiteral("renata.alves@example.com");

// Signs up the capture's account; the address is free as each capture runs on a backend of its
// own (scripts/test starts a new one).
QCoro::Task<User> signUpForShots(const Backend& backend) {
  User user;
  user.client = newClient(backend);
  co_await user.client->initialize();
  user.email = kShotsEmail;
  const QString password = QStringLiteral("Senha-Forte-123");
  auto response = co_await user.client->auth().signUp(user.email, password);
  if (response.session.isNull()) co_await user.client->auth().signInWithPassword(user.email, password);
  user.id = user.client->auth().user()->id;
  co_return user;
}

// Tells of every widget that takes the focus.
class FocusTracker : public QObject {
 public:
  explicit FocusTracker(std::function<void(QWidget*)> took) : m_took(std::move(took)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) m_took(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  std::function<void(QWidget*)> m_took;
};

}  // namespace

class ScreenAuditTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  std::optional<Backend> m_backend;
  User m_user;
  std::unique_ptr<QWidget> m_root;
  AppServices* m_services = nullptr;
  QPointer<MainLayout> m_layout;
  QStringList m_findings;
  QHash<QString, int> m_counts;  // findings per screen
  QString m_variant;             // "light_1366x768"
  QStringList m_entries;         // of the side menu
  QString m_shownEntry;          // the menu entry whose view is shown, "" after another view
  QHash<QString, qint64> m_spent;  // ms per screen, across variants
  // The whole walk (BRIVANTA_AUDIT_FULL=1): each view's buttons pressed for the dialogs they
  // open, and each view seen again with the theme switched while it shows. It takes well over
  // the suite's time-out on two cores, so the suite walks without it.
  const bool m_full = qEnvironmentVariableIntValue("BRIVANTA_AUDIT_FULL") == 1;
  // The capture to compare two trees by (BRIVANTA_SHOTS_DIR), "" when not asked for.
  const QString m_shotsDir = qEnvironmentVariable("BRIVANTA_SHOTS_DIR");
  QSet<QString> m_shotNames;
  QSet<QString> m_pdfsRead;  // the screens whose PDF was read this run
  // Where the keyboard was on the page before a dialog opened over it: the control it goes back
  // to when the dialog closes (FocusTracker keeps it).
  QPointer<QWidget> m_pageFocus;
  QPointer<QWidget> m_focusBeforeDialog;
  QString m_dialogShown;  // the name of the dialog checked last, "" for a page
  std::unique_ptr<QObject> m_focusTracker;

  // The themes this run walks. The suite runs the light and the dark walk as two tests side by
  // side (BRIVANTA_AUDIT_THEME), each well inside its time-out on two loaded cores; a capture
  // for comparison walks both in one run, under its one fixed account.
  QList<bool> themes() const {
    const QString only = qEnvironmentVariable("BRIVANTA_AUDIT_THEME");
    if (!m_shotsDir.isEmpty() || only.isEmpty()) return {false, true};
    return {only == QStringLiteral("dark")};
  }

  bool settle(int ms = kBackendMs) {
    const bool idle = QTest::qWaitFor(
        [&] {
          if (!testing::networkIdle(m_user.client->network())) return false;
          for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !shelltest::animationsSettled(w)) return false;
          return true;
        },
        ms);
    shelltest::flushLayouts();
    return idle;
  }

  void applyTheme() {
    theme::AppTheme::applyTo(m_root.get(), theme::AppTheme::of(m_services->theme()->isDark()), true);
  }

  // Grabs the window (or the dialog window on top) and checks what the user sees there now.
  void check(const QString& screen) {
    // In the capture, nothing is left under the pointer: whether a control shows hovered would
    // depend on when it appeared under the last click.
    if (!m_shotsDir.isEmpty()) QTest::mouseMove(m_root.get(), QPoint(-1, -1));
    settle();
    const QString name = screen + QLatin1Char('_') + m_variant;
    QWidget* window = m_root.get();
    // The page on top: the main layout, or a page pushed over it (the studio, the designer).
    QWidget* root = m_layout;
    if (auto* nav = m_root->findChild<widgets::Navigator*>(); nav && nav->top()) root = nav->top();
    QRect area = window->rect();
    // A window of its own on top (a dialog), else an in-window dialog over the page.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != window && top->isVisible() && (qobject_cast<QDialog*>(top) || qobject_cast<widgets::PopupMenu*>(top)))
        root = window = top;
    if (window == m_root.get()) {
      if (QWidget* overlay = topOverlay()) {
        if (auto* host = qobject_cast<widgets::ModalHost*>(overlay)) root = host->dialog();
        else if (auto* sheet = qobject_cast<widgets::BottomSheet*>(overlay)) root = sheet->panel();
      }
    } else {
      const QRect r(window->mapToGlobal(QPoint(0, 0)), window->size());
      const QRect screenArea(m_root->mapToGlobal(QPoint(0, 0)), m_root->size());
      if (!screenArea.contains(r))
        m_findings << QStringLiteral("%1: %2: window %3,%4 %5×%6 leaves the screen %7×%8")
                          .arg(name, audit::nameOf(window))
                          .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                          .arg(screenArea.width()).arg(screenArea.height());
    }
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/audit"));
    image.save(QStringLiteral(BRIVANTA_SCREENSHOT_DIR "/audit/%1.png").arg(name), "PNG", 90);  // light compression: fast
    if (!m_shotsDir.isEmpty()) saveShot(name, image, window);
    const qsizetype before = m_findings.size();
    audit::Context c{window, image, root, audit::floatingBars(root, window), window == m_root.get() ? area : window->rect(),
                     &m_findings, name};
    audit::run(c, kElisions);
    a11y_audit::check(root, name, &m_findings);
    auto* nav = m_root->findChild<widgets::Navigator*>();
    const bool dialog = root != m_layout && !(nav && root == nav->top());
    m_dialogShown = dialog ? name : QString();
    m_focusBeforeDialog = m_pageFocus;
    if (dialog && !name.contains(QStringLiteral("_dark_"))) a11y_audit::report(a11y_audit::dialogKeys(root, name), &m_findings);
    m_counts[screen] += int(m_findings.size() - before);
  }

  // Writes the picture of `window` to the capture, its volatile texts painted over.
  void saveShot(const QString& name, QImage image, QWidget* window) {
    const QString file = stableName(name);
    if (m_shotNames.contains(file)) {
      m_findings << QStringLiteral("%1: capture file %2.png taken twice").arg(name, file);
      return;
    }
    m_shotNames << file;
    QPainter painter(&image);
    // Within the widget's parents only: a row scrolled half out of view is not painted over its
    // frame. (Not its visible region: what covers it there varies with the order things painted.)
    auto mask = [&](QWidget* w, const QRect& part) {
      QRect r(w->mapTo(window, part.topLeft()), part.size());
      for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
      painter.fillRect(r, QColor(255, 0, 255));
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->visibleRegion().isEmpty()) continue;
      if (auto* label = qobject_cast<QLabel*>(w); label && isVolatile(label->text())) {
        // A random id sets its label's width (hex digits differ in advance): the whole line
        // it stands on is painted over, so that the mask is the same size in every run.
        if (kRandomId.match(label->text()).hasMatch() && w->parentWidget())
          mask(w->parentWidget(), QRect(0, w->y(), w->parentWidget()->width(), w->height()));
        else mask(w, w->rect());
      }
      // A busy indicator turns with the clock: where it stands in its turn is the moment of the
      // grab. Painted over, it still shows where it is.
      if (qobject_cast<widgets::Spinner*>(w)) mask(w, w->rect());
      if (auto* bar = qobject_cast<widgets::LinearProgress*>(w); bar && !bar->value()) mask(w, w->rect());
      if (auto* button = qobject_cast<widgets::AppButton*>(w); button && button->isBusy()) {
        const int d = 24;
        mask(w, QRect(w->width() / 2 - d / 2, w->height() / 2 - d / 2, d, d));
      }
      if (auto* button = qobject_cast<QAbstractButton*>(w);
          button && (isVolatile(button->text()) || kClockTime.match(button->text()).hasMatch()))
        mask(w, w->rect());
      // A control that paints its value itself gives it to screen readers.
      if (!qobject_cast<QLabel*>(w))
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
          const QString value = a->text(QAccessible::Value);
          if (isVolatile(value) || kClockTime.match(value).hasMatch()) mask(w, w->rect());
        }
      if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
        // A delegate paints the row's texts: any of its roles holding one masks the row.
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < std::min(model->rowCount(), 500); ++row) {
          const QModelIndex index = model->index(row, 0);
          const QRect at = view->visualRect(index);
          if (!at.intersects(view->viewport()->rect())) continue;
          QList<int> roles{Qt::DisplayRole, Qt::ToolTipRole};
          for (int role = Qt::UserRole; role < Qt::UserRole + 40; ++role) roles << role;
          for (int role : roles) {
            const QVariant value = model->data(index, role);
            if (value.canConvert<QString>() && isVolatile(value.toString())) {
              mask(view->viewport(), QRect(0, at.top(), view->viewport()->width(), at.height()));
              break;
            }
          }
        }
      }
    }
    painter.end();
    if (!image.save(QDir(m_shotsDir).filePath(file + QStringLiteral(".png")), "PNG"))
      m_findings << QStringLiteral("%1: could not write to %2").arg(name, m_shotsDir);
  }

  // The in-window dialog or sheet on top, if any: what the user looks at and works in.
  QWidget* topOverlay() const {
    QWidget* top = nullptr;
    for (QWidget* w : m_root->findChildren<QWidget*>()) {
      auto* host = qobject_cast<widgets::ModalHost*>(w);
      if (w->isVisible() && ((host && host->dialog()) || qobject_cast<widgets::BottomSheet*>(w))) top = w;
    }
    return top;
  }

  // Closes what a reach opened: Escape to the dialog, else a click outside the pop-up.
  void closeAll() {
    for (int i = 0; i < 4; ++i) {
      QWidget* top = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_root.get() && w->isVisible() && (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w) ||
                                                    qobject_cast<widgets::PopupMenu*>(w)))
          top = w;
      if (!top) top = topOverlay();
      if (!top) {
        // The studio and other pages pushed over the layout go back.
        checkFocusAfterDialog();
        if (auto* nav = m_root->findChild<widgets::Navigator*>(); nav && nav->top() != m_layout) {
          nav->pop();
          continue;
        }
        return;
      }
      QPointer<QWidget> gone(top);
      auto* host = qobject_cast<widgets::ModalHost*>(top);
      const bool guarded = host && host->dialog() && host->dialog()->hasChanges();
      QTest::keyClick(top->focusWidget() ? top->focusWidget() : top, Qt::Key_Escape);
      const bool closed = QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 1500);
      // Escape closes every dialog, but a form that keeps what was typed from a stray key.
      if (!closed && !guarded && !m_dialogShown.isEmpty() && !m_dialogShown.contains(QStringLiteral("_dark_")))
        a11y_audit::report({m_dialogShown + QStringLiteral(": Escape does not close ") + audit::nameOf(top)}, &m_findings);
      // A dialog that Escape does not dismiss (a wizard) is left by its own "Cancelar".
      if (!closed)
        for (QAbstractButton* b : gone->findChildren<QAbstractButton*>())
          if (b->isVisible() && b->text() == QLatin1String("Cancelar")) {
            click(b);
            if (!QTest::qWaitFor([&] { return !gone || !gone->isVisible(); }, 1500) && gone) gone->close();
            break;
          }
      if (gone && gone->isVisible()) gone->close();
      settle(5000);
    }
  }

  // Once the dialog checked last has closed, the keyboard is back where it was on the page.
  void checkFocusAfterDialog() {
    const QString name = m_dialogShown;
    m_dialogShown.clear();
    if (name.isEmpty() || name.contains(QStringLiteral("_dark_")) || !m_focusBeforeDialog ||
        !m_focusBeforeDialog->isVisible() || !m_focusBeforeDialog->isEnabled())
      return;
    QWidget* now = QApplication::focusWidget();
    if (now == m_focusBeforeDialog) return;
    a11y_audit::report({QStringLiteral("%1: focus after closing on %2, not back on %3")
                            .arg(name, now ? audit::nameOf(now) : QStringLiteral("nothing"),
                                 audit::nameOf(m_focusBeforeDialog))},
                       &m_findings);
  }

  // Clicks a side-menu entry; at the narrow size the menu is a rail, opened first.
  bool openEntry(const QString& entry) {
    // Looked up afresh after each wait: the menu rebuilds its entries when its lists reload.
    auto shownEntry = [&]() -> MenuEntry* {
      if (MenuEntry* e = m_layout->menu()->entry(entry); e && e->isVisible()) return e;
      auto* panel = m_layout->findChild<SideMenu*>(QStringLiteral("sideMenuPanel"));
      MenuEntry* e = panel ? panel->entry(entry) : nullptr;
      return e && e->isVisible() ? e : nullptr;
    };
    m_shownEntry.clear();
    MenuEntry* e = shownEntry();
    if (!e) {
      QWidget* expand = named(QStringLiteral("expandMenu"));
      if (!expand) return false;
      click(expand);
      settle();
      e = shownEntry();
    }
    if (!e) return false;
    click(e);
    const bool settled = settle();
    // The narrow menu's panel stays out over the page after a choice: closed as a user would.
    if (auto* panel = m_layout->findChild<SideMenu*>(QStringLiteral("sideMenuPanel"));
        panel && panel->isVisible() && panel->geometry().right() > 0)
      if (auto* collapse = panel->findChild<QWidget*>(QStringLiteral("collapseMenu")); collapse && collapse->isVisible()) {
        click(collapse);
        settle();
      }
    m_shownEntry = entry;
    return settled;
  }

  // Clicks the first row of the shown record list.
  bool openFirstRecord() {
    QAbstractItemView* list = nullptr;
    if (!QTest::qWaitFor(
            [&] {
              for (auto* v : shown<QAbstractItemView>())
                if (v->objectName() == QLatin1String("recordList") && v->model() && v->model()->rowCount() > 0)
                  list = v;
              return list != nullptr;
            },
            kBackendMs))
      return false;
    const QModelIndex first = list->model()->index(0, 0);
    list->scrollTo(first);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    return settle();
  }

  // Follows the reach; gives the step that failed, or "" when all went.
  QString follow(const Reach& r) {
    // Reaches from the same view follow one another: it is opened once for them.
    if (m_shownEntry != r.entry && !openEntry(r.entry)) return r.entry;
    for (const QString& written : r.clicks) {
      // "?step": taken when its control shows (the view may already be where it leads).
      const bool optional = written.startsWith(QLatin1Char('?'));
      const QString step = optional ? written.mid(1) : written;
      const int wait = optional ? 1500 : 5000;
      if (step == QLatin1String("@row")) {
        if (!openFirstRecord()) return written;
        continue;
      }
      if (step.startsWith(QLatin1String("@first:")) || step.startsWith(QLatin1String("@last:"))) {
        // The first (or last) shown widget of that name; of a list, its first row.
        const QString name = step.section(QLatin1Char(':'), 1);
        QWidget* w = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
              QList<QWidget*> hits;
              for (QWidget* c : shown<QWidget>())
                if (c->objectName() == name && c->isEnabled()) hits << c;
              if (hits.isEmpty()) return false;
              w = step.startsWith(QLatin1String("@first:")) ? hits.first() : hits.last();
              auto* v = qobject_cast<QAbstractItemView*>(w);
              return !v || (v->model() && v->model()->rowCount() > 0);
            },
            wait);
        if (!found) {
          if (optional) continue;
          return written;
        }
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
          const QModelIndex first = v->model()->index(0, 0);
          v->scrollTo(first);
          QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(first).center());
        } else {
          click(w);
        }
        settle();
        continue;
      }
      if (step.startsWith(QLatin1String("@at:"))) {
        const QString name = step.section(QLatin1Char(':'), 1, 1);
        const QStringList xy = step.section(QLatin1Char(':'), 2).split(QLatin1Char(','));
        QWidget* w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = named(name)) && w->isEnabled(); }, wait)) return written;
        int x = xy.value(0).toInt(), y = xy.value(1).toInt();
        if (x < 0) x += w->width();
        if (y < 0) y += w->height();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, y));
        settle();
        continue;
      }
      if (step.startsWith(QLatin1String("@item:"))) {
        const QString name = step.section(QLatin1Char(':'), 1, 1);
        const QString text = step.section(QLatin1Char(':'), 2);
        QAbstractItemView* view = nullptr;
        QModelIndex hit;
        const bool found = QTest::qWaitFor(
            [&] {
              for (auto* v : shown<QAbstractItemView>())
                if (v->objectName() == name && v->model())
                  for (int row = 0; row < v->model()->rowCount() && !hit.isValid(); ++row)
                    if (v->model()->index(row, 0).data().toString().contains(text)) {
                      view = v;
                      hit = v->model()->index(row, 0);
                    }
              return hit.isValid();
            },
            wait);
        if (!found) return written;
        view->scrollTo(hit);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(hit).center());
        settle();
        continue;
      }
      if (step.startsWith(QLatin1String("@type:"))) {
        // Clicks the first text field of the dialog on top and types, as a user editing it.
        QLineEdit* field = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
              QWidget* top = topOverlay();
              if (!top) return false;
              for (QLineEdit* e : top->findChildren<QLineEdit*>())
                if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && !e->visibleRegion().isEmpty()) {
                  field = e;
                  break;
                }
              return field != nullptr;
            },
            wait);
        if (!found) return written;
        click(field);
        QTest::keyClicks(field, step.mid(6));
        settle();
        continue;
      }
      if (step.startsWith(QLatin1String("@search:"))) {
        const QString name = step.section(QLatin1Char(':'), 1, 1);
        QLineEdit* field = nullptr;
        if (!QTest::qWaitFor([&] { return (field = qobject_cast<QLineEdit*>(named(name))) != nullptr; }, wait))
          return written;
        click(field);
        field->selectAll();
        // Accented letters as a keyboard gives them: Qt's key table knows only ASCII.
        for (const QChar c : step.section(QLatin1Char(':'), 2)) {
          if (c.unicode() < 128) QTest::keyClick(field, c.toLatin1());
          else QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        settle();
        continue;
      }
      if (step.startsWith(QLatin1String("@shows:"))) {
        if (!QTest::qWaitFor([&] { return named(step.mid(7)) != nullptr; }, kBackendMs)) return written;
        settle();
        continue;
      }
      if (step.startsWith(QLatin1String("@wheel:"))) {
        // Turns the wheel over the scroll area holding the control until it is in view.
        const QString name = step.mid(7);
        QWidget* target = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->isVisible())
            for (QWidget* w : top->findChildren<QWidget*>(name))
              if (w->isVisible()) target = w;
        QAbstractScrollArea* area = nullptr;
        for (QWidget* p = target ? target->parentWidget() : nullptr; p && !area; p = p->parentWidget())
          area = qobject_cast<QAbstractScrollArea*>(p);
        if (!area) return written;
        QWidget* viewport = area->viewport();
        auto inView = [&] {
          const QRect r(target->mapTo(viewport, QPoint(0, 0)), target->size());
          return viewport->rect().contains(r);
        };
        for (int turns = 0; turns < 60 && !inView(); ++turns) {
          const QPointF at = QRectF(viewport->rect()).center();
          QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
          QApplication::sendEvent(viewport, &wheel);
          QCoreApplication::processEvents();
        }
        if (!inView()) return written;
        settle();
        continue;
      }
      if (step.startsWith(QLatin1Char('>'))) {
        if (!QTest::qWaitFor([&] { return !(shown<widgets::PopupMenu>()).isEmpty(); }, wait)) return written;
        widgets::PopupMenu* menu = shown<widgets::PopupMenu>().last();
        int steps = 0;
        bool found = false;
        for (int i = 0; i < menu->rowCount() && !found; ++i) {
          if (menu->itemText(i).isEmpty()) continue;
          ++steps;
          found = menu->itemText(i) == step.mid(1);
        }
        if (!found) return written;
        for (int k = 0; k < steps; ++k) QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        settle();
        continue;
      }
      QWidget* w = nullptr;
      if (!QTest::qWaitFor([&] { return (w = named(step)) && w->isEnabled(); }, wait)) {
        if (optional) continue;
        return written;
      }
      click(w);
      settle();
    }
    return QString();
  }

  // The screen seen again with the theme switched while it shows (the user's toggle), then
  // switched back: what keeps the colours it was built with shows here.
  void checkSwitched(const QString& screen) {
    const QString variant = m_variant;
    const bool dark = m_services->theme()->isDark();
    m_services->theme()->toggleTheme();
    settle();
    m_variant = QStringLiteral("%1_from_%2").arg(dark ? "light" : "dark", variant);
    check(screen);
    m_variant = variant;
    m_services->theme()->toggleTheme();
    settle();
  }

  // How a button is told apart on its view: what a reader calls it, else its object name.
  static QString buttonKey(QAbstractButton* b) {
    QString key;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b)) key = a->text(QAccessible::Name);
    if (key.trimmed().isEmpty()) key = b->objectName();
    return key.simplified();
  }

  // What a press opened over the view: a dialog, a sheet, a pop-up menu or a page pushed over it.
  bool somethingOpened() const {
    if (topOverlay()) return true;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != m_root.get() && top->isVisible() &&
          (qobject_cast<QDialog*>(top) || qobject_cast<widgets::PopupMenu*>(top) || qobject_cast<QMenu*>(top)))
        return true;
    auto* nav = m_root->findChild<widgets::Navigator*>();
    return nav && nav->top() != m_layout;
  }

  // The dialogs a view opens, found by pressing its buttons one at a time in reading order (those
  // of kNotPressed left out), each checked as a dialog of kDialogs is and closed again.
  void discoverDialogs(const QString& entry) {
    QStringList pressed;
    const QString key = m_layout->contentKey();
    for (int n = 0; n < kPressesPerView; ++n) {
      QWidget* page = m_layout->content();
      if (!page) return;
      QList<QAbstractButton*> buttons;
      for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && !b->isCheckable() && !b->visibleRegion().isEmpty()) buttons << b;
      std::stable_sort(buttons.begin(), buttons.end(), [page](QAbstractButton* a, QAbstractButton* b) {
        const QPoint pa = a->mapTo(page, QPoint(0, 0)), pb = b->mapTo(page, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
      });
      QAbstractButton* next = nullptr;
      QString name;
      for (QAbstractButton* b : buttons) {
        name = buttonKey(b);
        if (name.isEmpty() || pressed.contains(name)) continue;
        bool denied = false;
        for (const QString& word : kNotPressed) denied = denied || name.contains(word, Qt::CaseInsensitive);
        if (denied) continue;
        next = b;
        break;
      }
      if (!next) return;
      pressed << name;
      QElapsedTimer spent;
      spent.start();
      click(next);
      settle();
      if (somethingOpened()) {
        const QString screen = QStringLiteral("found_%1_%2").arg(stableName(entry), stableName(name));
        check(screen);
        closeAll();
        m_spent[screen] += spent.elapsed();
      }
      // A press that went to another view: back to this one for the next.
      if (m_layout->contentKey() != key || !m_layout->content()) {
        if (!openEntry(entry)) return;
      }
      m_shownEntry.clear();
    }
  }

  // Whether this walk presses the views' buttons for their dialogs: at one size per theme, the
  // first size in light and the last in dark, so that both themes and both sizes are met.
  bool discovering() const {
    if (!m_full) return false;
    const bool dark = m_services->theme()->isDark();
    return m_root->size() == (dark ? kSizes.last() : kSizes.first());
  }

  void walk() {
    SideMenu* menu = m_layout->menu();
    const bool firstSize = m_full && m_root->size() == kSizes.first();
    // The entries the wide menu shows; the narrow one shows the same once opened.
    if (m_entries.isEmpty())
      for (MenuEntry* e : menu->allEntries())
        if (e->isVisible()) m_entries << e->text();
    for (const QString& entry : m_entries) {
      QElapsedTimer spent;
      spent.start();
      if (!openEntry(entry)) {
        m_findings << QStringLiteral("%1_%2: menu entry did not open").arg(entry, m_variant);
        continue;
      }
      check(QStringLiteral("menu_") + entry);
      if (firstSize) checkSwitched(QStringLiteral("menu_") + entry);
      if (discovering()) discoverDialogs(entry);
      if (named(QStringLiteral("recordList"))) {
        if (openFirstRecord()) check(QStringLiteral("record_") + entry);
      }
      m_spent[QStringLiteral("menu_") + entry] += spent.elapsed();
    }
    // The narrow menu's panel, left out by the last entry, goes back before the settings open.
    if (auto* panel = m_layout->findChild<SideMenu*>(QStringLiteral("sideMenuPanel"));
        panel && panel->isVisible() && panel->geometry().right() > 0)
      if (auto* collapse = panel->findChild<QWidget*>(QStringLiteral("collapseMenu")); collapse && collapse->isVisible()) {
        click(collapse);
        settle();
      }
    m_shownEntry.clear();
    click(menu->settingsButton());
    settle();
    SettingsScreen* settings = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (settings = m_layout->findChild<SettingsScreen*>()) != nullptr; }, kBackendMs));
    QStringList sections;
    for (SettingsNavItem* item : settings->navItems())
      if (item->isVisible() && !sections.contains(item->text())) sections << item->text();
    for (const QString& section : sections) {
      QElapsedTimer spent;
      spent.start();
      for (SettingsNavItem* item : settings->navItems())
        if (item->isVisible() && item->text() == section) {
          click(item);
          break;
        }
      check(QStringLiteral("settings_") + section);
      if (firstSize) checkSwitched(QStringLiteral("settings_") + section);
      m_spent[QStringLiteral("settings_") + section] += spent.elapsed();
    }
    reachAll(kDialogs);
    reachAll(kStockDialogs);
  }

  // The PDF a screen gives (the report, the document studio), written once per run and read
  // back with pdftotext: its texts are checked as the screens' are.
  void checkPdfOf(const QString& screen) {
    if (m_pdfsRead.contains(screen)) return;
    QString path;
    if (screen == QLatin1String("financial_report")) {
      auto* report = m_layout->findChild<FinancialReportScreen*>();
      if (!report) return;
      m_pdfsRead << screen;
      report->state()->setDocumentsDir(m_dir.filePath(QStringLiteral("pdf")));
      click(named(QStringLiteral("reportGenerate")));
      QVERIFY(QTest::qWaitFor(
          [&] { return !report->state()->generating() && !report->state()->lastWrittenPath().isEmpty(); }, kBackendMs));
      path = report->state()->lastWrittenPath();
    } else if (screen == QLatin1String("quote_studio")) {
      DocumentStudioScreen* studio = nullptr;
      for (auto* s : shown<DocumentStudioScreen>()) studio = s;
      if (!studio) return;
      m_pdfsRead << screen;
      studio->state()->setDocumentsDir(m_dir.filePath(QStringLiteral("pdf")));
      path = await(studio->state()->exportPdf());
    } else {
      return;
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (path.isEmpty() || !text.waitForFinished(60000) || text.exitCode() != 0) {
      m_findings << QStringLiteral("%1_pdf: could not be written and read (%2)").arg(screen, path);
      return;
    }
    for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n')))
      for (const QString& fault : audit::textFaults(line))
        m_findings << QStringLiteral("%1_pdf: line \"%2\": %3").arg(screen, line.simplified(), fault);
  }

  // Each dialog or sheet of `reaches`, checked and closed again.
  void reachAll(const QList<Reach>& reaches) {
    m_shownEntry.clear();
    for (const Reach& r : reaches) {
      QElapsedTimer spent;
      spent.start();
      if (const QString failed = follow(r); !failed.isEmpty()) {
        m_findings << QStringLiteral("%1_%2: could not be reached (at %3)").arg(r.name, m_variant, failed);
      } else {
        check(r.name);
        checkPdfOf(r.name);
      }
      closeAll();
      m_spent[r.name] += spent.elapsed();
    }
  }

 private slots:
  void initTestCase() {
    if (!m_shotsDir.isEmpty() && qEnvironmentVariable("BRIVANTA_AUDIT_THEME") == QStringLiteral("dark"))
      QSKIP("a capture walks both themes in the light run");
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    shelltest::loadFonts();
    widgets::installAccessibility();  // as the app does at start, before any screen is built
    m_focusTracker = std::make_unique<FocusTracker>([this](QWidget* w) {
      // The page's own controls: not a dialog's, a sheet's or a pop-up's.
      if (!m_root || w->window() != m_root.get()) return;
      for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<widgets::ModalHost*>(p) || qobject_cast<widgets::BottomSheet*>(p)) return;
      m_pageFocus = w;
    });
    qApp->installEventFilter(m_focusTracker.get());
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(templates::loadOfficialTemplates());
    if (!m_shotsDir.isEmpty()) {
      QVERIFY2(QDir().mkpath(m_shotsDir), qPrintable(m_shotsDir));
      // The caret stays drawn rather than blinking, so a focused field looks the same in every run.
      QApplication::setCursorFlashTime(0);
    }
    m_user = await(m_shotsDir.isEmpty() ? signUp(*m_backend) : signUpForShots(*m_backend));
    // The workspace as a new user leaves it: a template applied, then a few records of money,
    // time and work on top.
    std::optional<templates::WorkspaceTemplate> chosen;
    for (const auto& t : templates::kOfficialTemplates())
      if (t.name.contains(QStringLiteral("Reforma"))) chosen = t;
    QVERIFY(chosen);
    WorkspaceCreation creation(m_user.client.get());
    const QString ws = await(creation.run(ProfileInput{QStringLiteral("Renata Alves"), std::nullopt},
                                          QStringLiteral("Alves Reformas"), std::nullopt, chosen));
    // The account's statement lists the rows paid from it.
    const QJsonObject account{{"workspace_id", ws}, {"name", QStringLiteral("Conta Corrente")}, {"initial_balance", 1500}};
    const QJsonValue accountId =
        await(m_user.client->from("financial_accounts").insert(account).select("id").single()).toObject().value("id");
    QJsonArray transactions;
    for (int n = 0; n < 6; ++n) {
      QJsonObject t = transaction(ws, n);
      t["due_date"] = QDate::currentDate().addDays(n - 3).toString(Qt::ISODate);
      t["is_paid"] = n % 3 == 0;
      t["from_account_id"] = accountId;
      transactions << t;
    }
    await(m_user.client->from("financial_transactions").insert(transactions).execute());
    const QDateTime start = QDateTime(QDate::currentDate(), QTime(14, 0)).toUTC();
    const QJsonObject event{{"workspace_id", ws},
                            {"title", QStringLiteral("Visita técnica")},
                            {"start_time", start.toString(Qt::ISODateWithMs)},
                            {"end_time", start.addSecs(3600).toString(Qt::ISODateWithMs)}};
    await(m_user.client->from("calendar_events").insert(event).execute());
    // A material in stock with figures as long as a business's get, and a kit made of it: the
    // stock block, the kit's components and the stock movement dialog have figures to show.
    const QJsonValue materials = await(m_user.client->from("custom_entities")
                                           .select("id")
                                           .eq("workspace_id", ws)
                                           .eq("name", QStringLiteral("Materiais"))
                                           .single())
                                     .toObject()
                                     .value("id");
    QVERIFY(materials.toInteger() > 0);
    const QJsonObject cement{{"workspace_id", ws},
                             {"template_id", materials},
                             {"field_values", QJsonArray{QStringLiteral("Cimento CP-II 50 kg")}},
                             {"stock_info", QJsonObject{{"quantityAvailable", 1234.56},
                                                        {"acquisitionCost", 999999.99},
                                                        {"saleValue", 9999999.99},
                                                        {"unit", QStringLiteral("un")}}}};
    const QJsonValue cementId =
        await(m_user.client->from("entity_instances").insert(cement).select("id").single()).toObject().value("id");
    const QJsonObject kit{
        {"workspace_id", ws},
        {"template_id", materials},
        {"field_values", QJsonArray{QStringLiteral("Kit Banheiro Completo")}},
        {"stock_info",
         QJsonObject{{"isKit", true},
                     {"quantityAvailable", 82},
                     {"saleValue", 9999999.99},
                     {"kitComponents",
                      QJsonArray{QJsonObject{{"instanceId", cementId}, {"quantity", 15}, {"capturedCost", 666666.99}}}}}}};
    await(m_user.client->from("entity_instances").insert(kit).execute());
    const QJsonArray workflows = await(m_user.client->from("workflows").select("id").eq("workspace_id", ws).execute()).toArray();
    if (!workflows.isEmpty()) {
      const QJsonObject run{{"workspace_id", ws},
                            {"workflow_id", workflows.first()["id"]},
                            {"client_name", QStringLiteral("Cliente Exemplo")}};
      await(m_user.client->from("workflow_executions").insert(run).execute());
    }
    if (!m_shotsDir.isEmpty()) {
      // Lists show when a record was made and a run started, to the minute: in the capture
      // they all date from early today, whatever the hour of the run.
      const QString early = QDateTime(QDate::currentDate(), QTime(0, 30)).toUTC().toString(Qt::ISODateWithMs);
      const QJsonObject created{{"created_at", early}};
      await(m_user.client->from("entity_instances").update(created).eq("workspace_id", ws).execute());
      const QJsonObject started{{"started_at", early}, {"created_at", early}};
      await(m_user.client->from("workflow_executions").update(started).eq("workspace_id", ws).execute());
    }

    // One window, signed in, the app's services and its main layout.
    m_root = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(m_root.get());
    box->setContentsMargins(0, 0, 0, 0);
    m_services = new AppServices(m_root.get());
    const QString prefs = m_dir.filePath("prefs.ini");
    m_services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    m_services->setBackend(m_user.client.get(), nullptr);
    m_services->attachTo(m_root.get());
    QObject::connect(m_services->theme(), &ThemeService::changed, m_root.get(), [this] { applyTheme(); });
    auto* navigator = new widgets::Navigator(m_root.get());
    box->addWidget(navigator);
    RealtimeSyncService::instance().setClient(m_user.client.get());
    m_layout = new MainLayout({}, &RealtimeSyncService::instance(), prefs);
    navigator->push(m_layout);
    applyTheme();
    m_root->move(0, 0);
    m_root->resize(kSizes.first());
    m_root->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    QVERIFY(QTest::qWaitFor([&] { return m_layout->menu()->entry(QStringLiteral("Orçamento")) != nullptr; }, 2 * kBackendMs));
  }

  void everyScreenReadableAndWhole() {
    QElapsedTimer timer;
    timer.start();
    for (const QSize& size : kSizes) {
      m_root->resize(size);
      for (const bool dark : themes()) {
        if (m_services->theme()->isDark() != dark) m_services->theme()->toggleTheme();
        m_variant = QStringLiteral("%1_%2x%3").arg(dark ? "dark" : "light").arg(size.width()).arg(size.height());
        settle();
        walk();
      }
    }
    m_root->resize(kNarrowCalendar);
    for (const bool dark : themes()) {
      if (m_services->theme()->isDark() != dark) m_services->theme()->toggleTheme();
      m_variant = QStringLiteral("%1_%2x%3").arg(dark ? "dark" : "light").arg(kNarrowCalendar.width()).arg(kNarrowCalendar.height());
      settle();
      if (openEntry(QStringLiteral("Calendário"))) check(QStringLiteral("calendar_narrow"));
      else m_findings << QStringLiteral("calendar_narrow_%1: menu entry did not open").arg(m_variant);
      reachAll(kNarrowCalendarDialogs);
    }
    QList<QPair<qint64, QString>> slowest;
    for (auto it = m_spent.cbegin(); it != m_spent.cend(); ++it) slowest << qMakePair(it.value(), it.key());
    std::sort(slowest.begin(), slowest.end(), std::greater<>());
    QStringList figures;
    for (const auto& [ms, name] : slowest.mid(0, 8)) figures << QStringLiteral("%1 %2 ms").arg(name).arg(ms);
    qInfo().noquote() << QStringLiteral("[audit] slowest: ") + figures.join(QStringLiteral(", "));
    qInfo().noquote() << QStringLiteral("[audit] %1 screens, %2 findings in %3 ms")
                             .arg(m_counts.size()).arg(m_findings.size()).arg(timer.elapsed());
    QStringList unexpected, knownHits;
    for (const QString& f : m_findings) {
      bool isKnown = false;
      for (const Known& k : kKnownFindings) {
        const QString screen = f.section(QStringLiteral(": "), 0, 0);
        isKnown = isKnown || (screen.contains(k.screen) && f.contains(k.widget) && f.contains(k.figure));
      }
      (isKnown ? knownHits : unexpected) << f;
    }
    // The known ones too: what is left to mend, with its figures.
    if (!knownHits.isEmpty())
      qInfo().noquote() << QStringLiteral("[audit] known:\n  ") + knownHits.join(QStringLiteral("\n  "));
    if (!unexpected.isEmpty())
      qInfo().noquote() << QStringLiteral("[audit] findings:\n  ") + unexpected.join(QStringLiteral("\n  "));
    QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("%1 findings (%2 known)").arg(unexpected.size()).arg(knownHits.size())));
  }

  void cleanupTestCase() {
    if (m_focusTracker) qApp->removeEventFilter(m_focusTracker.get());
    if (m_root) m_root->close();
    m_root.reset();
  }
};

QTEST_MAIN(ScreenAuditTest)
#include "screen_audit_ui_test.moc"
