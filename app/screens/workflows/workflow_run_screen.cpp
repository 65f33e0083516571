/*
 * Shows one workflow run as a stack of pages (loading, error, missing, no document, no template,
 * editor) with a bar of actions under it. The run itself lives in WorkflowRunScreenState: on its
 * `changed` signal sync() picks the page, builds or drops the embedded editor and rebuilds the
 * bar. Clicks go back to the state's coroutines, which may signal `changed` again. The editor
 * travels the other way: the screen creates it and passes its state object to setEditor(), and
 * saving and finalising then work on that object.
 */
#include "screens/workflows/workflow_run_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>

#include <memory>

#include "screens/document_studio/document_studio_screen.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/workflows/workflow_widgets.h"
#include "services/app_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/popup_menu.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/retry_panel.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;
using brivanta::widgets::AppButton;
using brivanta::widgets::IconButton;

namespace brivanta::workflows {

namespace {

constexpr char32_t kFinanceGlyph = theme::icons::kWallet;
constexpr char32_t kLaunchGlyph = theme::icons::kMoney;
constexpr char32_t kHistoryGlyph = theme::icons::kReceipt;
constexpr char32_t kCopyGlyph = theme::icons::kCopy;
constexpr char32_t kPrevGlyph = theme::icons::kCaretLeft;
constexpr char32_t kEyeGlyph = theme::icons::kVisibility;
constexpr char32_t kErrorGlyph = theme::icons::kError;

// Builds a page with a text and an optional button. `text` receives the page's label, which
// belongs to the page, so the caller can fill it in now or on a later sync. An empty `button`
// hides the button and leaves `action` unconnected. The button's object name is derived from the
// page's: "error" gives "errorButton".
QWidget* messagePage(QWidget* parent, QLabel** text, const QString& button, std::function<void()> action,
                     const char* name, char32_t glyph = 0) {
  widgets::RetryPanel::Look look;
  look.buttonText = button;
  look.glyph = glyph;
  auto* page = new widgets::RetryPanel(parent, look);
  page->setObjectName(QLatin1String(name));
  *text = page->message();
  if (button.isEmpty()) {
    page->setButtonVisible(false);
  } else {
    page->button()->setObjectName(QLatin1String(name) + u"Button"_s);
    QObject::connect(page, &widgets::RetryPanel::retryRequested, page, std::move(action));
  }
  return page;
}

}  // namespace

WorkflowRunScreen::WorkflowRunScreen(AppServices* services, RunPanelArgs args, QWidget* parent,
                                                     RunPanelUi ui)
    : QWidget(parent) {
  setObjectName(u"WorkflowRunScreen"_s);
  // The defaults come first and each member the caller has set replaces its own default, so a
  // caller can pass a single hook and keep the panel's dialogs for the rest.
  RunPanelUi merged = defaultUi();
  if (ui.snack) merged.snack = ui.snack;
  if (ui.confirm) merged.confirm = ui.confirm;
  if (ui.pickClient) merged.pickClient = ui.pickClient;
  if (ui.openStudio) merged.openStudio = ui.openStudio;
  if (ui.configureEditor) merged.configureEditor = ui.configureEditor;
  m_state = new WorkflowRunScreenState(services, std::move(args), std::move(merged), this);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  m_pages = new QStackedWidget(this);
  auto* loading = new QWidget(m_pages);
  loading->setObjectName(u"loading"_s);
  auto* lc = new QVBoxLayout(loading);
  lc->addWidget(new widgets::Spinner(loading, 32), 0, Qt::AlignCenter);
  m_pages->addWidget(loading);
  // The label pointer is kept in a member because the text is known only when a load fails; sync()
  // writes it just before showing the page.
  m_pages->addWidget(messagePage(m_pages, &m_errorText, u"Tentar novamente"_s, [this] { m_state->loadExecution(); },
                                 "error", kErrorGlyph));
  QLabel* missing = nullptr;
  m_pages->addWidget(messagePage(m_pages, &missing, QString(), {}, "missing"));
  missing->setText(u"Atendimento não encontrado."_s);
  QLabel* noDocument = nullptr;
  m_pages->addWidget(messagePage(m_pages, &noDocument, u"Recarregar"_s, [this] { m_state->loadExecution(); },
                                 "noDocument"));
  noDocument->setText(u"Nenhum documento foi criado para esta etapa.\nO template do fluxo pode conter etapas inválidas."_s);
  m_pages->addWidget(messagePage(m_pages, &m_noTemplateText, u"Tentar novamente"_s,
                                 [this] { m_state->loadExecution(); }, "noTemplate"));
  m_editorPage = new QWidget(m_pages);
  m_editorPage->setObjectName(u"editor"_s);
  m_editorHost = new QVBoxLayout(m_editorPage);
  m_editorHost->setContentsMargins(0, 0, 0, 0);
  m_editorHost->setSpacing(0);
  m_banner = new QWidget(m_editorPage);
  m_banner->setObjectName(u"readOnlyBanner"_s);
  // A plain QWidget paints its palette's Window colour only with this flag on; without it the
  // banner would show its parent's background.
  m_banner->setAutoFillBackground(true);
  {
    const auto& s = AppTheme::current(this).scheme;
    QPalette pal = m_banner->palette();
    pal.setColor(QPalette::Window, s.tertiaryContainer);
    pal.setColor(QPalette::WindowText, s.onTertiaryContainer);
    m_banner->setPalette(pal);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(theme::decorativeIcon(kEyeGlyph, 16, m_banner));
    row->addWidget(new QLabel(u"Visualização — Reabra o fluxo para editar"_s, m_banner), 1);
  }
  m_editorHost->addWidget(m_banner);
  m_pages->addWidget(m_editorPage);
  col->addWidget(m_pages, 1);
  m_barHost = new QWidget(this);
  m_barHost->setObjectName(u"barHost"_s);
  auto* barCol = new QVBoxLayout(m_barHost);
  barCol->setContentsMargins(0, 0, 0, 0);
  col->addWidget(m_barHost);

  connect(m_state, &WorkflowRunScreenState::changed, this, [this] { sync(); });
  // The signal arrives while the state is still being destroyed, so the panel hides at once and
  // leaves its own deletion to the event loop.
  connect(m_state, &QObject::destroyed, this, [this] {
    hide();
    deleteLater();
  });
  // This first pass gives the pages and the bar a defined look. loadExecution() then runs up to
  // its first suspension within this call and signals `changed`, so the connection and all the
  // widgets above have to exist by now.
  sync();
  m_state->loadExecution();
}

// The hooks are stored in the state object and may run late, so they hold a QPointer to the screen
// instead of `this`. With the screen gone, confirm answers no, pickClient returns nothing and
// openStudio does nothing.
RunPanelUi WorkflowRunScreen::defaultUi() {
  QPointer<WorkflowRunScreen> self(this);
  RunPanelUi ui;
  ui.snack = snackOver(this);
  ui.confirm = [self](QString title, QString message, QString cancel, QString yes,
                      bool destructive) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto* dialog = new widgets::AppDialog(title);
    dialog->setObjectName(u"runPanelConfirm"_s);
    dialog->setMessage(message);
    dialog->addAction(cancel, 0);
    AppButton* ok = dialog->addAction(yes, 1, true);
    if (destructive) ok->setColors(ScreenColors::get().light, ScreenColors::get().failure);
    const int answer = co_await widgets::showAppDialog(self, dialog);
    // The two actions were added with the results 0 (cancel) and 1 (yes); any other answer counts
    // as no.
    co_return answer == 1;
  };
  ui.pickClient = [self](qint64 typeId) -> QCoro::Task<std::optional<qint64>> {
    if (!self) co_return std::nullopt;
    auto* note = new QWidget;
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(theme::decorativeIcon(theme::icons::kInfo, 16, note));
    auto* text = new QLabel(u"O cliente selecionado será aplicado a todos os documentos deste atendimento."_s, note);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    co_return co_await relations::RelationshipSelectionDialog::pick(self, typeId, note);
  };
  ui.openStudio = [self](EntityInstanceRow record, QString workspaceId) {
    if (self) DocumentStudioScreen::open(self, record, workspaceId);
  };
  return ui;
}

// The object names given in the constructor double as page identifiers: sync() finds the pages by
// them and this method returns them, so renaming one means changing both uses.
QString WorkflowRunScreen::page() const { return m_pages->currentWidget()->objectName(); }

// The limit itself belongs to the pill: a panel 860 wide gets it, one 859 wide gets the strip.
bool WorkflowRunScreen::usesPill() const { return width() >= kPillFrom; }

// Brings the whole screen in line with the state. The tests run in order of precedence: loading
// hides an old error, an error hides the execution, and formArea() is asked only once an execution
// exists. The page is chosen before syncEditor() runs, so a new editor is created on the page
// already showing.
void WorkflowRunScreen::sync() {
  // Building the editor calls back into the state and its hooks. A `changed` raised during that
  // work returns here instead of starting a second pass over half-built widgets.
  if (m_syncing || !m_state) return;
  m_syncing = true;
  using Area = WorkflowRunScreenState::FormArea;
  const bool loading = m_state->loading();
  QWidget* target = m_pages->widget(0);
  if (loading) target = m_pages->findChild<QWidget*>(u"loading"_s);
  else if (m_state->error()) {
    m_errorText->setText(*m_state->error());
    target = m_pages->findChild<QWidget*>(u"error"_s);
  } else if (!m_state->execution()) target = m_pages->findChild<QWidget*>(u"missing"_s);
  else {
    switch (m_state->formArea()) {
      case Area::NoDocument: target = m_pages->findChild<QWidget*>(u"noDocument"_s); break;
      case Area::NoTemplate:
        // Steps count from 0 in the state and from 1 in the text: displayStep 0 reads "etapa 1".
        m_noTemplateText->setText(
            u"Não foi possível carregar o template da etapa %1."_s.arg(m_state->displayStep() + 1));
        target = m_pages->findChild<QWidget*>(u"noTemplate"_s);
        break;
      case Area::Editor: target = m_editorPage; break;
    }
  }
  m_pages->setCurrentWidget(target);
  // The banner sits inside the editor page, so this flag has a visible effect on that page alone.
  m_banner->setVisible(m_state->args().readOnly);
  syncEditor();
  buildBar();
  m_syncing = false;
}

// Keeps at most one embedded editor, and only while a loaded run shows the editor page. `wanted`
// is false during a load, so the pass at its start removes the editor and the pass after it
// creates a new one. With an editor still in place and an unchanged form key the method changes
// nothing.
void WorkflowRunScreen::syncEditor() {
  const bool wanted = !m_state->loading() && !m_state->error() && m_state->execution() &&
                      m_state->formArea() == WorkflowRunScreenState::FormArea::Editor;
  // A reload keeps the editor; a new key (another step, a reopen, copied data) replaces it.
  if (m_editorWidget && (!wanted || m_editorKey != m_state->formKey())) {
    // The state lets go first, while the editor's state object still exists, so that its signals
    // can be disconnected. The widget goes through deleteLater() because an action started from
    // inside the editor, such as changing the client, can lead here.
    m_state->setEditor(nullptr);
    m_editorWidget->hide();
    m_editorWidget->deleteLater();
    m_editorWidget = nullptr;
  }
  if (!wanted || m_editorWidget) return;
  const int step = m_state->displayStep();
  RecordEditorArgs args;
  // formArea() returned Editor, so the template map has an entry for this step. The editor gets
  // its own copy, which later loads that write to the map don't touch.
  args.recordType = std::make_shared<CustomEntity>(m_state->stepTemplates().value(step));
  args.recordId = m_state->shownDocumentId();
  args.formOnly = true;
  args.header = false;
  args.dialog = false;
  args.embedded = true;
  args.workflow = true;
  // The callback is handed to the editor, which outlives this call and, after deleteLater(), its
  // own replacement too; the QPointer turns a late call into a no-op.
  QPointer<WorkflowRunScreenState> state(m_state);
  args.onChangeClient = [state] {
    if (state) state->changeClient();
  };
  m_editorWidget = RecordInstanceScreen::create(std::move(args), m_editorPage);
  m_editorWidget->setObjectName(u"runEditor"_s);
  // Records which key this editor was built for; the comparison above replaces the editor once
  // recreateEditor() has raised the state's key.
  m_editorKey = m_state->formKey();
  m_editorHost->addWidget(m_editorWidget, 1);
  // Handing over the editor's state comes last, with the widget already in the layout. From here
  // on the state can save through it, and its readyChanged signal goes out.
  m_state->setEditor(m_editorWidget->state());
}

// Replaces the bar from scratch on each call, so enabled states, step arrows and menus' anchor
// buttons follow the current arguments and step without separate updates. While loading, after an
// error or without a run there is no bar and its host is hidden.
void WorkflowRunScreen::buildBar() {
  if (m_bar) {
    // A button of the old bar may still be inside the click that led here, for instance a step
    // arrow, so the bar is not deleted directly. Hiding it keeps both bars from being visible
    // until the event loop removes it.
    m_bar->hide();
    m_bar->deleteLater();
    m_bar = nullptr;
  }
  const bool show = !m_state->loading() && !m_state->error() && m_state->execution().has_value();
  m_barHost->setVisible(show);
  if (!show) return;
  // Remembers the layout this bar was built for. resizeEvent() compares against it, and the
  // finance menu picks its wording by it.
  m_pill = usesPill();
  if (m_state->args().readOnly) m_bar = buildReadOnlyBar(m_barHost);
  else m_bar = m_pill ? buildPill(m_barHost) : buildStrip(m_barHost);
  m_barHost->layout()->addWidget(m_bar);
}

// The wide layout: a card centred between two stretches. It stores its finance and more buttons in
// the members that the menus use as anchors.
QWidget* WorkflowRunScreen::buildPill(QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  auto* outer = new QWidget(parent);
  outer->setObjectName(u"actionPill"_s);
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* pill = new widgets::Card(outer);
  auto* row = new QHBoxLayout(pill);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(6);
  auto* pdf = new AppButton(u"PDF"_s, AppButton::Variant::Text, pill);
  pdf->setObjectName(u"pdfButton"_s);
  pdf->setIcon(glyphs::kDocument);
  // The state is the connection's context object, so the connection ends with it and the slot
  // can't run with an empty m_state.
  connect(pdf, &QAbstractButton::clicked, m_state, [this] {
    // The pointer is passed as a parameter because parameters are copied into the coroutine frame.
    // The lambda object is gone once this statement ends, so a capture would dangle after the
    // first co_await. The preview reads the stored record, hence the save first; a failed save
    // opens nothing.
    [](QPointer<WorkflowRunScreenState> st) -> QCoro::Task<void> {
      const bool saved = co_await st->saveCurrentForm();
      if (st && saved) co_await st->openPdfPreview();
    }(m_state);
  });
  row->addWidget(pdf);
  auto* finance = new AppButton(u"Financeiro"_s, AppButton::Variant::Text, pill);
  finance->setObjectName(u"financeButton"_s);
  finance->setToolTip(u"Financeiro"_s);
  finance->setIcon(kFinanceGlyph);
  finance->setTrailingIcon(glyphs::kCaretDown);
  connect(finance, &QAbstractButton::clicked, this, [this] { openFinanceMenu(); });
  m_financeButton = finance;
  row->addWidget(finance);
  auto* more = new AppButton(u"Mais"_s, AppButton::Variant::Text, pill);
  more->setObjectName(u"moreButton"_s);
  more->setToolTip(u"Mais ações"_s);
  more->setIcon(glyphs::kMore);
  more->setTrailingIcon(glyphs::kCaretDown);
  connect(more, &QAbstractButton::clicked, this, [this] { openMoreMenu(); });
  m_moreButton = more;
  row->addWidget(more);
  auto* divider = new QFrame(pill);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(24);
  row->addWidget(divider);
  auto* cancel = new AppButton(u"Cancelar"_s, AppButton::Variant::Text, pill);
  cancel->setObjectName(u"cancelButton"_s);
  // Without an onClose callback there is nowhere to go, so the button is disabled. The slot tests
  // again because the arguments can be replaced after the bar was built.
  cancel->setEnabled(bool(m_state->args().onClose));
  connect(cancel, &QAbstractButton::clicked, m_state, [this] {
    if (m_state->args().onClose) m_state->args().onClose();
  });
  row->addWidget(cancel);
  auto* save = new AppButton(u"Salvar"_s, AppButton::Variant::Filled, pill);
  save->setObjectName(u"saveButton"_s);
  save->setColors(ScreenColors::get().light, ScreenColors::get().dark);
  connect(save, &QAbstractButton::clicked, m_state, [this] { m_state->saveProgress(); });
  row->addWidget(save);
  Q_UNUSED(s);
  centre->addStretch();
  centre->addWidget(pill);
  centre->addStretch();
  return outer;
}

// The narrow layout: compact chips in a row that scrolls sideways when they don't fit. It offers
// the pill's actions except "Cancelar" and fills the same anchor members.
QWidget* WorkflowRunScreen::buildStrip(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(u"actionStrip"_s);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* strip = new QWidget;
  // A panel 400 wide gives a strip of at least 376, where the trailing stretch keeps the chips to
  // the left. Below 24 the subtraction would go negative, so a panel 20 wide gives 0.
  strip->setMinimumWidth(std::max(0, width() - 24));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(6);
  const auto chip = [&](const QString& text, const char* name, char32_t glyph, bool caret) {
    auto* b = new AppButton(text, AppButton::Variant::Outlined, strip);
    b->setObjectName(QLatin1String(name));
    b->setCompact(true);
    b->setIcon(glyph);
    if (caret) b->setTrailingIcon(glyphs::kCaretDown);
    row->addWidget(b);
    return b;
  };
  auto* pdf = chip(u"PDF"_s, "pdfButton", glyphs::kDocument, false);
  connect(pdf, &QAbstractButton::clicked, m_state, [this] {
    [](QPointer<WorkflowRunScreenState> st) -> QCoro::Task<void> {
      const bool saved = co_await st->saveCurrentForm();
      if (st && saved) co_await st->openPdfPreview();
    }(m_state);
  });
  auto* finance = chip(u"Financeiro"_s, "financeButton", kFinanceGlyph, true);
  connect(finance, &QAbstractButton::clicked, this, [this] { openFinanceMenu(); });
  m_financeButton = finance;
  auto* more = chip(u"Mais"_s, "moreButton", glyphs::kMore, true);
  connect(more, &QAbstractButton::clicked, this, [this] { openMoreMenu(); });
  m_moreButton = more;
  auto* divider = new QFrame(strip);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(22);
  row->addWidget(divider);
  auto* save = new AppButton(u"Salvar"_s, AppButton::Variant::Filled, strip);
  save->setObjectName(u"saveButton"_s);
  save->setCompact(true);
  connect(save, &QAbstractButton::clicked, m_state, [this] { m_state->saveProgress(); });
  row->addWidget(save);
  row->addStretch();
  // QScrollArea takes ownership of the strip and expects its layout to be in place before this
  // call.
  scroll->setWidget(strip);
  // The height comes from the finished row, so it is read after the last button was added: a hint
  // of 36 gives 50.
  scroll->setFixedHeight(strip->sizeHint().height() + 14);
  return scroll;
}

// The bar of a run that is only viewed: stepping, PDF, transactions and reopening, with nothing
// that edits the document.
QWidget* WorkflowRunScreen::buildReadOnlyBar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(u"readOnlyBar"_s);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 4, 8, 4);
  const int step = m_state->displayStep();
  const int documents = m_state->execution() ? int(m_state->execution()->documentInstanceIds.size()) : 0;
  // The arrows appear only where a step exists. With 3 documents, step 0 has next, step 1 has both
  // and step 2 has previous. With 0 documents the next test is 0 < -1, so there is none.
  if (step > 0) {
    auto* prev = new IconButton(kPrevGlyph, bar);
    prev->setObjectName(u"previousStep"_s);
    prev->setToolTip(u"Etapa anterior"_s);
    connect(prev, &QAbstractButton::clicked, m_state, [this] { m_state->moveDisplayStep(-1); });
    row->addWidget(prev);
  }
  if (step < documents - 1) {
    auto* next = new IconButton(glyphs::kCaretRight, bar);
    next->setObjectName(u"nextStep"_s);
    next->setToolTip(u"Próxima etapa"_s);
    connect(next, &QAbstractButton::clicked, m_state, [this] { m_state->moveDisplayStep(1); });
    row->addWidget(next);
  }
  row->addStretch();
  auto* pdf = new AppButton(u"PDF"_s, AppButton::Variant::Outlined, bar);
  pdf->setObjectName(u"pdfButton"_s);
  pdf->setIcon(glyphs::kDocument);
  // Unlike in the other two bars, no save comes before the preview.
  connect(pdf, &QAbstractButton::clicked, m_state, [this] { m_state->openPdfPreview(); });
  row->addWidget(pdf);
  auto* history = new AppButton(u"Ver Transações"_s, AppButton::Variant::Outlined, bar);
  history->setObjectName(u"historyButton"_s);
  history->setIcon(kHistoryGlyph);
  connect(history, &QAbstractButton::clicked, m_state, [this] { m_state->showTransactions(); });
  row->addWidget(history);
  auto* reopen = new AppButton(u"Reabrir Fluxo"_s, AppButton::Variant::Filled, bar);
  reopen->setObjectName(u"reopenFlowButton"_s);
  reopen->setIcon(glyphs::kReopen);
  connect(reopen, &QAbstractButton::clicked, m_state, [this] { m_state->reopenFlow(); });
  row->addWidget(reopen);
  return bar;
}

// The returned menu deletes itself on closing, so a caller must not keep the pointer beyond that.
widgets::PopupMenu* WorkflowRunScreen::openFinanceMenu() {
  auto* menu = new widgets::PopupMenu(this);
  menu->setObjectName(u"financeMenu"_s);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addItem(u"Lançar Financeiro"_s, u"Registrar receita ou despesa"_s, [this] { m_state->launchFinance(); },
                kLaunchGlyph);
  menu->addItem(u"Ver Transações"_s,
                m_pill ? u"Histórico de lançamentos do documento"_s : u"Histórico de lançamentos"_s,
                [this] { m_state->showTransactions(); }, kHistoryGlyph);
  // The button belongs to a bar that may have been replaced and deleted; its QPointer is then
  // empty and the menu opens at the panel's own corner.
  QWidget* anchor = m_financeButton ? m_financeButton.data() : this;
  menu->popupAbove(anchor->mapToGlobal(QPoint(0, 0)));
  return menu;
}

widgets::PopupMenu* WorkflowRunScreen::openMoreMenu() {
  const auto& s = AppTheme::current(this).scheme;
  auto* menu = new widgets::PopupMenu(this);
  menu->setObjectName(u"moreMenu"_s);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Copying takes its data from the previous step, so the first step has no such entry;
  // copyDataForDisplayStep() applies the same test.
  if (m_state->displayStep() > 0) {
    menu->addItem(u"Copiar Dados"_s, u"Preenche com dados da etapa anterior"_s,
                  [this] { m_state->copyDataForDisplayStep(); }, kCopyGlyph);
    menu->addSeparator();
  }
  // Duplicating is left to the host; without its callback the entry does nothing.
  menu->addItem(u"Duplicar Atendimento"_s, u"Copia todos os dados e mapeamentos"_s, [this] {
    if (m_state->args().onDuplicate) m_state->args().onDuplicate();
  }, kCopyGlyph);
  menu->addSeparator();
  menu->addItem(u"Excluir Atendimento"_s, u"Remove permanentemente este atendimento"_s,
                [this] { m_state->deleteFromMenu(); }, glyphs::kDelete, true, s.error);
  QWidget* anchor = m_moreButton ? m_moreButton.data() : this;
  menu->popupAbove(anchor->mapToGlobal(QPoint(0, 0)));
  return menu;
}

void WorkflowRunScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize rebuilds the bar only when the width crosses the limit: 900 to 870 keeps it, 870 to
  // 850 swaps the pill for the strip.
  if (m_state && usesPill() != m_pill) buildBar();
}

}  // namespace brivanta::workflows
