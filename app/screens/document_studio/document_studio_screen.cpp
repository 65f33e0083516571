/*
 * Builds the page on which one document is edited: a toolbar, a notice about the last exported
 * PDF, and a stack holding a loading card, an error card or the editor. One StudioState is shared
 * by the toolbar, the canvas and both kinds of side panel, and its changed signal picks the stack
 * page. The editor is built when the status first becomes ready. Width decides whether the side
 * panels sit beside the canvas, while toolbar requests open fresh panels in bottom sheets. Signals
 * are connected before the state's init, so a status change during loading reaches the page.
 */
#include "screens/document_studio/document_studio_screen.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/document_studio/studio_canvas.h"
#include "screens/document_studio/studio_left_panel.h"
#include "screens/document_studio/studio_right_panel.h"
#include "screens/document_studio/studio_state.h"
#include "screens/document_studio/studio_toolbar.h"
#include "screens/document_studio/studio_widgets.h"
#include "services/app_services.h"
#include "services/link_opener.h"
#include "services/notification_service.h"
#include "services/pdf/pdf_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/filled_shapes.h"
#include "widgets/captions.h"
#include "widgets/navigator.h"
#include "widgets/spinner.h"

namespace brivanta {

using theme::AppTheme;

namespace {

// A centred card with rounded corners, in the studio's card colours.
QWidget* centredCard(QWidget* content, const QColor& border) {
  // Centres the content with equal stretches on all four sides and returns the surrounding page,
  // which has no parent yet; the caller hands it to the stack, and the layouts make the content a
  // child of the page.
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(page);
  outer->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  // The name ties the style rule to this one widget; without the selector, the background and
  // border would also cascade to the labels and buttons inside.
  content->setObjectName(QStringLiteral("studioCard"));
  // A plain QWidget needs this attribute to have its style sheet background painted reliably.
  content->setAttribute(Qt::WA_StyledBackground);
  // The border is written as #AARRGGBB because a translucent colour may be passed, as the error
  // card does with its 0.3 opacity; the default name() would drop the alpha and draw a solid line.
  content->setStyleSheet(
      QStringLiteral("#studioCard { background: %1; border-radius: 16px; border: 1px solid %2; }")
          .arg(studio::look(nullptr).cardFill.name(), border.name(QColor::HexArgb)));
  content->setMaximumWidth(420);
  row->addWidget(content);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  return page;
}

}  // namespace

// The state is created in the initializer list because the toolbar built in the body already takes
// it. Being a child of the screen, it is deleted along with it.
DocumentStudioScreen::DocumentStudioScreen(EntityInstanceRow document, QString workspaceId, AppServices* services,
                                           QWidget* parent)
    : QWidget(parent), m_state(new StudioState(std::move(document), std::move(workspaceId), services, this)) {
  setObjectName(QStringLiteral("documentStudio"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_toolbar = new StudioToolbar(m_state, this);
  layout->addWidget(m_toolbar);
  // Where the last export went, with the way to its folder; stays until closed or replaced.
  m_exported = new widgets::FilledPanel(this);
  m_exported->setObjectName(QStringLiteral("exportedNotice"));
  m_exported->setFill(theme::AppTheme::current(this).scheme.secondaryContainer);
  auto* exportedRow = new QHBoxLayout(m_exported);
  exportedRow->setContentsMargins(16, 6, 8, 6);
  exportedRow->setSpacing(8);
  m_exportedPath = widgets::pixelRoleLabel(QString(), 13, QPalette::WindowText);
  m_exportedPath->setObjectName(QStringLiteral("exportedPath"));
  m_exportedPath->setWordWrap(true);
  // Lets the user select the path with the mouse and copy it out of the notice.
  m_exportedPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
  exportedRow->addWidget(m_exportedPath, 1);
  auto* openFolder = new widgets::AppButton(QStringLiteral("Abrir pasta"), widgets::AppButton::Variant::Outlined, m_exported);
  openFolder->setObjectName(QStringLiteral("openExportFolder"));
  exportedRow->addWidget(openFolder);
  auto* closeNotice = new widgets::AppButton(QStringLiteral("Fechar"), widgets::AppButton::Variant::Text, m_exported);
  closeNotice->setObjectName(QStringLiteral("closeExportedNotice"));
  exportedRow->addWidget(closeNotice);
  // Hidden until the toolbar reports an export; closing hides it again without deleting it, so the
  // next export reuses the same widgets.
  m_exported->hide();
  layout->addWidget(m_exported);
  connect(closeNotice, &QAbstractButton::clicked, m_exported, &QWidget::hide);
  connect(openFolder, &QAbstractButton::clicked, this, [this] {
    // The coroutine takes its values as parameters, not captures: parameters are copied into its
    // frame, while captures would die with the temporary lambda at the first suspension. The
    // folder copy also keeps the message right if another export replaces m_exportedFolder
    // meanwhile.
    [](QPointer<DocumentStudioScreen> self, QString folder) -> QCoro::Task<void> {
      const bool opened = co_await LinkOpener::openFolder(folder);
      // The screen may have been destroyed while the folder was opening, so the QPointer is tested
      // before report is called.
      if (self && !opened) self->report(QStringLiteral("Não foi possível abrir a pasta ") + folder + QStringLiteral("."));
    }(this, m_exportedFolder);
  });
  m_stack = new QStackedWidget;
  layout->addWidget(m_stack, 1);

  auto* loadingCard = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingCard);
  loadingLayout->setContentsMargins(32, 28, 32, 28);
  loadingLayout->setSpacing(10);
  auto* spinner = new widgets::Spinner(loadingCard, 36);
  loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
  QLabel* preparing = widgets::pixelRoleLabel(QStringLiteral("Preparando o documento..."), 14, QPalette::WindowText, true);
  preparing->setAlignment(Qt::AlignCenter);
  loadingLayout->addWidget(preparing);
  QLabel* loadingHint =
      widgets::pixelRoleLabel(QStringLiteral("Carregando dados e configurações"), 11, QPalette::PlaceholderText);
  loadingHint->setAlignment(Qt::AlignCenter);
  loadingLayout->addWidget(loadingHint);
  const auto& look = studio::look(this);
  m_loading = centredCard(loadingCard, look.cardBorder);
  m_stack->addWidget(m_loading);

  auto* errorCard = new QWidget;
  auto* errorLayout = new QVBoxLayout(errorCard);
  errorLayout->setContentsMargins(32, 28, 32, 28);
  errorLayout->setSpacing(10);
  auto* warn = new QLabel(theme::iconText(theme::icons::kWarning));
  warn->setFont(theme::iconFont(40));
  warn->setStyleSheet(QStringLiteral("color: %1;").arg(look.danger.name()));
  warn->setAlignment(Qt::AlignCenter);
  errorLayout->addWidget(warn);
  QLabel* errorTitle =
      widgets::pixelRoleLabel(QStringLiteral("Erro ao carregar o documento"), 15, QPalette::WindowText, true);
  errorTitle->setAlignment(Qt::AlignCenter);
  errorLayout->addWidget(errorTitle);
  m_errorMessage = widgets::pixelRoleLabel(QString(), 12, QPalette::PlaceholderText);
  m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
  m_errorMessage->setAlignment(Qt::AlignCenter);
  m_errorMessage->setWordWrap(true);
  errorLayout->addWidget(m_errorMessage);
  auto* back = new QToolButton;
  back->setObjectName(QStringLiteral("errorBack"));
  back->setText(QStringLiteral("Voltar"));
  back->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                     " padding: 8px 22px; font-weight: 600; }")
                          .arg(look.danger.name(), look.onDanger.name()));
  connect(back, &QToolButton::clicked, this, &DocumentStudioScreen::leave);
  errorLayout->addWidget(back, 0, Qt::AlignHCenter);
  m_error = centredCard(errorCard, AppTheme::withOpacity(look.danger, 0.3));
  m_stack->addWidget(m_error);

  connect(m_toolbar, &StudioToolbar::backRequested, this, &DocumentStudioScreen::leave);
  connect(m_toolbar, &StudioToolbar::failed, this, &DocumentStudioScreen::report);
  // Keeps the folder for the open button and shows the full path: for /home/u/out/a.pdf the folder
  // is /home/u/out. Native separators are applied just to the displayed text. A second export
  // overwrites both values.
  connect(m_toolbar, &StudioToolbar::exported, this, [this](const QString& path) {
    m_exportedFolder = QFileInfo(path).absolutePath();
    m_exportedPath->setText(QStringLiteral("PDF salvo em ") + QDir::toNativeSeparators(path));
    m_exported->show();
  });
  connect(m_toolbar, &StudioToolbar::structureRequested, this, &DocumentStudioScreen::showLeftPanel);
  connect(m_toolbar, &StudioToolbar::propertiesRequested, this, &DocumentStudioScreen::showRightPanel);
  connect(m_state, &StudioState::changed, this, &DocumentStudioScreen::onStateChanged);
  // Applies the starting status by hand, since no signal has announced it; both cards and the
  // stack must exist by now.
  onStateChanged();
  m_state->init();
  // While the document's data travels, load what the first export would otherwise load.
  QTimer::singleShot(0, this, [] { pdf::warmDocumentEngines(); });
}

DocumentStudioScreen::~DocumentStudioScreen() = default;

// Returns null, with nothing created, when the starting widget has no services or no navigator, so
// callers must check the result. Otherwise the new screen is pushed and returned.
DocumentStudioScreen* DocumentStudioScreen::open(QWidget* from, const EntityInstanceRow& document,
                                                 const QString& workspaceId) {
  AppServices* services = AppServices::of(from);
  widgets::Navigator* navigator = widgets::Navigator::of(from);
  if (!services || !navigator) return nullptr;
  auto* screen = new DocumentStudioScreen(document, workspaceId, services);
  navigator->push(screen);
  return screen;
}

QWidget* DocumentStudioScreen::currentBody() const { return m_stack->currentWidget(); }

// The state's changed signal can arrive without a new status, so the last shown status is compared
// first; an edit while ready leaves the stack alone. The error text is read on entering the error
// status, so it has to be set before that change is signalled.
void DocumentStudioScreen::onStateChanged() {
  const int status = int(m_state->status);
  if (status == m_shownStatus) return;
  m_shownStatus = status;
  switch (m_state->status) {
    case StudioLoadStatus::idle:
    case StudioLoadStatus::loading:
      m_stack->setCurrentWidget(m_loading);
      break;
    case StudioLoadStatus::error:
      m_errorMessage->setText(m_state->errorMessage.value_or(QStringLiteral("Erro desconhecido")));
      m_stack->setCurrentWidget(m_error);
      break;
    case StudioLoadStatus::ready:
      buildEditor();
      m_stack->setCurrentWidget(m_editor);
      break;
  }
}

// Runs its body once: a later return to ready, such as after a reload, finds m_editor set and
// keeps the existing panels and canvas.
void DocumentStudioScreen::buildEditor() {
  if (m_editor) return;
  m_editor = new QWidget;
  auto* row = new QHBoxLayout(m_editor);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_left = new StudioLeftPanel(m_state, false);
  m_canvas = new StudioCanvas(m_state);
  m_right = new StudioRightPanel(m_state, false);
  row->addWidget(m_left);
  row->addWidget(m_canvas, 1);
  row->addWidget(m_right);
  m_stack->addWidget(m_editor);
  // Resizes that came before the panels existed could not hide them, so the current width is
  // applied now.
  applyWidth();
}

// A width equal to kWideMinimum counts as wide; one pixel less hides both side panels. The null
// checks matter because resizes also arrive while the loading or error card is showing, before
// buildEditor has run.
void DocumentStudioScreen::applyWidth() {
  const bool narrow = width() < StudioCanvas::kWideMinimum;
  m_toolbar->setNarrow(narrow);
  if (m_left) m_left->setVisible(!narrow);
  if (m_right) m_right->setVisible(!narrow);
}

void DocumentStudioScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth();
}

void DocumentStudioScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppTheme::current(this).scheme.surfaceContainerHigh);
}

// Wraps a panel in a header with icon, title and close button, above a thin rule, and opens it as
// a bottom sheet. The layout takes the parentless panel as a child of the sheet content. What
// comes back is that content widget, not the BottomSheet around it.
QWidget* DocumentStudioScreen::openSheet(const QString& title, char32_t icon, QWidget* panel) {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("panelSheet"));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 8, 10, 8);
  header->setSpacing(10);
  header->addWidget(studio::iconTile(icon));
  header->addWidget(widgets::pixelRoleLabel(title, 14, QPalette::WindowText, true), 1);
  QToolButton* close = studio::glyphButton(theme::icons::kClose, QStringLiteral("Fechar"), 16);
  header->addWidget(close);
  layout->addLayout(header);
  auto* rule = new QWidget;
  rule->setFixedHeight(1);
  rule->setStyleSheet(QStringLiteral("background: %1;").arg(studio::look(this).rule.name()));
  layout->addWidget(rule);
  layout->addWidget(panel, 1);
  widgets::BottomSheet* bottom = widgets::BottomSheet::open(this, sheet, {0.82, 0.82, 0.82, false});
  connect(close, &QToolButton::clicked, bottom, &widgets::BottomSheet::close);
  return sheet;
}

// Makes a new panel on each call instead of moving the inline one, so the editor row stays intact;
// both work on the same state.
QWidget* DocumentStudioScreen::showLeftPanel() {
  return openSheet(QStringLiteral("Estrutura do Documento"), theme::icons::kCategory,
                   new StudioLeftPanel(m_state, true));
}

QWidget* DocumentStudioScreen::showRightPanel() {
  return openSheet(QStringLiteral("Propriedades da Página"), theme::icons::kSettings,
                   new StudioRightPanel(m_state, true));
}

// Logs first, so the message is kept even when no services are found and the toast is skipped.
void DocumentStudioScreen::report(const QString& message) {
  qWarning().noquote() << message;
  if (AppServices* services = AppServices::of(this)) services->notifications()->showToast(message);
}

// Emits closed while the screen is still in place, then asks the navigator to go back. With no
// navigator, or when pop returns false, the widget closes itself instead. After a successful pop
// nothing more of the screen is touched.
void DocumentStudioScreen::leave() {
  emit closed();
  if (widgets::Navigator* navigator = widgets::Navigator::of(this); navigator && navigator->pop()) return;
  close();
}

}  // namespace brivanta
