/*
 * Builds the page on which an object or document template is designed: a properties panel, a
 * canvas of field cards and a palette that adds fields. The data lives in one MyObjectsState:
 * widgets write edits into its inputs and canvas, and its signals run the refresh functions, which
 * copy values back or rebuild the cards. The properties panel and the canvas exist once and move
 * between a wide and a narrow form, while both forms keep their own action bar. Dialogs do not
 * block, so the coroutines check that the page still exists and look their field up again before
 * acting. A completed save or delete closes the page or, where it cannot close, resets the state.
 */
#include "screens/designer/my_objects_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "screens/designer/dialog_parts.h"
#include "screens/designer/field_card.h"
#include "screens/designer/field_dialogs.h"
#include "screens/designer/field_kinds.h"
#include "screens/designer/field_palette.h"
#include "screens/designer/icon_picker_dialog.h"
#include "screens/designer/tags_statuses.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "utils/input_masks.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/card.h"
#include "widgets/glyph_circle.h"
#include "widgets/input_field.h"
#include "widgets/mask_binder.h"
#include "widgets/page_stack.h"
#include "widgets/reorder.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using widgets::IconButton;
using widgets::themedDivider;
using widgets::themedLabel;

namespace {

// Measured on the window, not on this page, in Qt's logical pixels: a window of 700 gets the wide
// form, one of 699 the narrow form.
constexpr int kWideFrom = 700;
constexpr char32_t kSaveGlyph = theme::icons::kCheckCircle;

// Empties a layout, nested layouts included. takeAt(0) removes the first item and hands its
// ownership to the caller, so the loop ends when nothing is left and the items have to be deleted
// here.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deletion waits for the event loop because a rebuild can start from a signal of a widget that
    // sits in this very layout; deleting it at once would pull it away from under its own handler.
    if (QWidget* w = item->widget()) w->deleteLater();
    else if (QLayout* inner = item->layout()) clearLayout(inner);
    // For a widget this frees the layout's wrapper, not the widget itself. For a nested layout the
    // item is the layout object, which the recursion has already emptied.
    delete item;
  }
}

}  // namespace

// Picks the text for the number of records that use the template. An absent count means it could
// not be read and still gives a warning, so a failed lookup is not mistaken for zero. A count of 0
// gives an empty string, 1 gives the singular sentence, and 5 gives the plural one with "5" filled
// in.
QString fieldRemovalWarning(std::optional<qint64> recordCount) {
  if (!recordCount)
    return u"Não foi possível ler quantos registros este template possui. Remover este campo pode afetar dados "
           u"existentes."_s;
  if (*recordCount <= 0) return QString();
  if (recordCount == 1) return u"Este template possui 1 registro. Remover este campo pode afetar dados existentes."_s;
  return u"Este template possui %1 registros. Remover este campo pode afetar dados existentes."_s.arg(*recordCount);
}

// Asks before an item leaves the canvas. The dialog changes nothing itself: it finishes with 1 for
// "Remover" and 0 for "Cancelar", and confirmDeleteField does the removal when it sees 1.
DeleteConfirmationDialog::DeleteConfirmationDialog(const QString& title, const QString& message,
                                                   std::optional<qint64> recordCount, QWidget* parent)
    : AppDialog(title, parent) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new widgets::GlyphCircle(theme::icons::kDelete, s.error, 48, body), 0, Qt::AlignLeft);
  auto* text = themedLabel(message, AppTheme::textTheme().bodyMedium, body);
  text->setWordWrap(true);
  column->addWidget(text);
  // An empty warning means that no records are affected, and the box is then left out. With a
  // count of 0 the dialog shows just the message; with 3, or with an unreadable count, the box
  // appears.
  if (const QString warning = fieldRemovalWarning(recordCount); !warning.isEmpty()) {
    auto* box = new widgets::Card(body);
    box->setObjectName(u"fieldInUse"_s);
    theme::BoxDecoration d;
    d.color = AppTheme::withOpacity(s.error, 0.08);
    d.radius = 10;
    box->setDecoration(d);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 10, 12, 10);
    auto* icon = themedLabel(theme::iconText(theme::icons::kWarning), AppTheme::textTheme().bodyLarge, box, s.error);
    icon->setFont(theme::iconFont(20));
    boxRow->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(themedLabel(u"Campo em uso"_s, AppTheme::textTheme().titleSmall, box, s.error));
    auto* detail = themedLabel(warning, AppTheme::textTheme().bodySmall, box);
    detail->setObjectName(u"fieldInUseText"_s);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    boxRow->addLayout(texts, 1);
    column->addWidget(box);
  }
  setBody(body);
  addAction(u"Cancelar"_s, 0);
  AppButton* remove = addAction(u"Remover"_s, 1, true);
  remove->setIcon(theme::icons::kDelete);
  remove->setColors(s.onError, s.error);
}

// The order matters here. The state comes first because the build functions read it, the shared
// panel and canvas come before the forms that will hold them, and the refresh calls come last
// because they touch widgets from all of these steps.
MyObjectsScreen::MyObjectsScreen(AppServices* services, Args args, QWidget* parent)
    : QWidget(parent), m_services(services), m_args(std::move(args)) {
  setObjectName(u"MyObjectsScreen"_s);
  // The field dialogs fetch this gateway again through findChild, so it must stay in the object
  // tree below the page.
  auto* service = AppServices::create<RecordsGateway>(services, this);
  MyObjectsState::Args stateArgs;
  stateArgs.templateRow = m_args.templateRow;
  stateArgs.workspaceId = m_args.workspaceId;
  // A type name that matches no template type falls back to entidade instead of failing.
  stateArgs.templateType = templateTypeFromName(m_args.templateType).value_or(TemplateType::entidade);
  stateArgs.category = m_args.category;
  m_state = new MyObjectsState(service, stateArgs, this);

  // Built once; moved between the wide row and the narrow tabs.
  m_propertiesPanel = buildPropertiesPanel();
  m_canvas = new QWidget(this);
  m_canvas->setObjectName(u"designerCanvas"_s);
  auto* canvasScroll = new QScrollArea(m_canvas);
  canvasScroll->setWidgetResizable(true);
  canvasScroll->setFrameShape(QFrame::NoFrame);
  auto* canvasContent = new QWidget(canvasScroll);
  m_canvasList = new QVBoxLayout(canvasContent);
  m_canvasList->setContentsMargins(24, 24, 24, 24);
  m_canvasList->setSpacing(10);
  canvasScroll->setWidget(canvasContent);
  auto* canvasLayout = new QVBoxLayout(m_canvas);
  canvasLayout->setContentsMargins(0, 0, 0, 0);
  canvasLayout->addWidget(canvasScroll);
  // The button is a child of the canvas but belongs to no layout, so that it can float over the
  // scrolling cards.
  m_addFieldFab = new AppButton(u"Adicionar Campo"_s, AppButton::Variant::Filled, m_canvas);
  m_addFieldFab->setIcon(theme::icons::kAdd);
  connect(m_addFieldFab, &QAbstractButton::clicked, this, &MyObjectsScreen::showMobilePaletteBottomSheet);
  // Lets eventFilter see the canvas being resized; that is where the floating button gets its
  // position.
  m_canvas->installEventFilter(this);

  m_forms = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_forms);

  // Wide form: breadcrumb, then the action bar over properties | canvas | palette.
  m_wideForm = new QWidget(m_forms);
  auto* wide = new QVBoxLayout(m_wideForm);
  wide->setContentsMargins(24, 24, 24, 24);
  wide->setSpacing(24);
  wide->addWidget(buildBreadcrumb());
  auto* wideCard = new widgets::Card(m_wideForm);
  auto* wideColumn = new QVBoxLayout(wideCard);
  wideColumn->setContentsMargins(0, 0, 0, 0);
  wideColumn->setSpacing(0);
  wideColumn->addWidget(buildActionBar(false));
  wideColumn->addWidget(themedDivider(wideCard));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(16);
  // These two columns start empty. updateWidthClass puts the shared properties panel and the
  // canvas into them when the window is wide.
  m_wideRowProps = new QVBoxLayout;
  m_wideRowCanvas = new QVBoxLayout;
  row->addLayout(m_wideRowProps);
  row->addLayout(m_wideRowCanvas, 1);
  row->addWidget(buildPaletteColumn());
  wideColumn->addLayout(row, 1);
  wide->addWidget(wideCard, 1);
  m_forms->addWidget(m_wideForm);

  // Narrow form: compact action bar, divider, tabs.
  m_narrowForm = new QWidget(m_forms);
  auto* narrow = new QVBoxLayout(m_narrowForm);
  narrow->setContentsMargins(0, 0, 0, 0);
  narrow->setSpacing(0);
  narrow->addWidget(buildActionBar(true));
  narrow->addWidget(themedDivider(m_narrowForm));
  m_tabs = new QTabWidget(m_narrowForm);
  m_tabs->setAccessibleName(u"Seções do objeto"_s);
  m_tabs->setDocumentMode(true);
  m_propsHost = new QWidget(m_tabs);
  // A layout constructed with a widget as its parent installs itself on that widget, so no pointer
  // is kept and later code reaches it through layout().
  new QVBoxLayout(m_propsHost);
  m_propsHost->layout()->setContentsMargins(16, 8, 16, 8);
  m_canvasHost = new QWidget(m_tabs);
  new QVBoxLayout(m_canvasHost);
  m_canvasHost->layout()->setContentsMargins(0, 0, 0, 0);
  m_tabs->addTab(m_propsHost, u"Propriedades"_s);
  m_tabs->addTab(m_canvasHost, u"Campos"_s);
  narrow->addWidget(m_tabs, 1);
  m_forms->addWidget(m_narrowForm);

  // The two refreshes are kept apart: changed rebuilds the cards and sections without touching the
  // text inputs, while inputsReplaced rewrites the texts and clears their error messages.
  connect(m_state, &MyObjectsState::changed, this, &MyObjectsScreen::refreshFromState);
  connect(m_state, &MyObjectsState::inputsReplaced, this, &MyObjectsScreen::refreshInputs);
  connect(m_state, &MyObjectsState::busyChanged, this, &MyObjectsScreen::refreshBusy);
  // The toast is raised before afterSaveOrDelete, which may close this page.
  connect(m_state, &MyObjectsState::saved, this, [this](qint64 id, const QString& name) {
    toast(u"%1 \"%2\" salvo com sucesso!"_s.arg(m_state->isDocument() ? u"Documento"_s : u"Objeto"_s, name));
    afterSaveOrDelete(id, false);
  });
  // Here the template itself was stored but the records of one field still hold its old options.
  // The page therefore stays open with its state intact so that the user can save again, while
  // onChanged still runs because the stored template did change.
  connect(m_state, &MyObjectsState::partiallySaved, this,
          [this](qint64 id, const QString& name, const QString& field, const QString& error) {
            toast(
                u"%1 \"%2\" salvo, mas os registros do campo \"%3\" mantêm as opções antigas (%4). Salve "
                u"novamente para tentar outra vez."_s.arg(m_state->isDocument() ? u"Documento"_s : u"Objeto"_s, name,
                                                          field, error));
            if (m_args.onChanged) m_args.onChanged(id);
          });
  connect(m_state, &MyObjectsState::saveFailed, this,
          [this](const QString& error) { toast(u"Erro ao guardar na Nuvem: "_s + error); });
  connect(m_state, &MyObjectsState::deleted, this, [this](qint64 id) {
    toast(u"Item apagado com sucesso!"_s);
    afterSaveOrDelete(id, true);
  });
  connect(m_state, &MyObjectsState::deleteFailed, this,
          [this](const QString& error) { toast(u"Erro ao apagar objeto: "_s + error); });

  // The signals connected above report later changes only, so the first fill is done by hand.
  // updateWidthClass goes first because until then neither the panel nor the canvas sits in a
  // form.
  updateWidthClass();
  refreshInputs();
  refreshFromState();
  refreshBusy();
}

// Both forms have their own save and delete controls; these accessors return the one that belongs
// to the form in use.
AppButton* MyObjectsScreen::saveButton() const { return m_wide ? m_wideBar.save : m_compactBar.save; }
QWidget* MyObjectsScreen::deleteControl() const { return m_wide ? m_wideBar.del : m_compactBar.del; }

// Used by the wide form only. The texts are set while the page is built, and refreshFromState does
// not update them.
QWidget* MyObjectsScreen::buildBreadcrumb() {
  auto* card = new widgets::Card(this);
  card->setObjectName(u"breadcrumb"_s);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(20, 14, 20, 14);
  column->setSpacing(2);
  const auto& text = AppTheme::textTheme();
  const QString categoryLabel = entityCategoryMeta(m_state->args().category).label;
  const bool document = m_state->isDocument();
  column->addWidget(themedLabel(document ? u"Meus Documentos"_s : categoryLabel, text.headlineSmall, card));
  // Secondary text of the theme the page is shown in (it is built before it joins the window).
  auto* trail = themedLabel(
      document ? u"Cadastros > Construtor de Documento"_s : u"Cadastros > %1 > Construtor"_s.arg(categoryLabel),
      text.bodySmall.withSize(11), card);
  trail->setForegroundRole(QPalette::PlaceholderText);
  trail->setObjectName(u"breadcrumbTrail"_s);
  column->addWidget(trail);
  return card;
}

// Runs once for each form and stores the widgets in the matching ActionBar, so that the refresh
// functions can treat both bars alike. The title and subtitle start empty and are filled by
// refreshFromState. Only the wide bar gets a subtitle, so code that uses that pointer has to test
// it first.
QWidget* MyObjectsScreen::buildActionBar(bool compact) {
  ActionBar& bar = compact ? m_compactBar : m_wideBar;
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* w = new QWidget(this);
  w->setObjectName(compact ? u"compactActionBar"_s : u"actionBar"_s);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  bar.back = new IconButton(theme::icons::kArrowBack, w);
  bar.back->setToolTip(u"Voltar sem salvar"_s);
  // Leaves without calling save and without the extra true that afterSaveOrDelete passes when it
  // closes the page.
  connect(bar.back, &QAbstractButton::clicked, this, [this] { widgets::PageStack::close(this); });
  row->addWidget(bar.back);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  bar.title = themedLabel(QString(), text.titleLarge.withWeight(700), w);
  bar.title->setObjectName(u"designerTitle"_s);
  bar.title->setMinimumWidth(40);
  // Ignored takes the text's own width out of the layout's calculation. A long title is cut off,
  // down to the 40 pixel minimum, instead of widening the bar and pushing the buttons out.
  bar.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titles->addWidget(bar.title);
  if (!compact) {
    bar.subtitle = themedLabel(QString(), text.bodySmall, w);
    bar.subtitle->setForegroundRole(QPalette::PlaceholderText);
    bar.subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(bar.subtitle);
  }
  row->addLayout(titles, 1);
  // The two bars use different button classes, an icon alone when compact and an outlined button
  // with text when wide, so the control is kept through a common base type.
  if (compact) {
    auto* del = new IconButton(theme::icons::kDelete, w);
    del->setColor(s.error);
    del->setToolTip(u"Excluir template"_s);
    connect(del, &QAbstractButton::clicked, this, &MyObjectsScreen::showDeleteConfirmationDialog);
    bar.del = del;
  } else {
    auto* del = new AppButton(u"Excluir"_s, AppButton::Variant::Outlined, w);
    del->setIcon(theme::icons::kDelete);
    del->setColors(s.error);
    connect(del, &QAbstractButton::clicked, this, &MyObjectsScreen::showDeleteConfirmationDialog);
    bar.del = del;
  }
  bar.del->setObjectName(u"deleteTemplate"_s);
  row->addWidget(bar.del);
  bar.save = new AppButton(compact ? u"Salvar"_s : u"Salvar "_s + m_state->kindLabel(), AppButton::Variant::Filled, w);
  bar.save->setObjectName(u"saveTemplate"_s);
  bar.save->setIcon(kSaveGlyph);
  connect(bar.save, &QAbstractButton::clicked, this, &MyObjectsScreen::saveObject);
  row->addWidget(bar.save);
  return w;
}

// Builds the one properties panel that both forms share. Edits go into the state's inputs as they
// happen, not on saving. The sigla input and the status section are created for documents only, so
// other functions test those two pointers before using them.
QWidget* MyObjectsScreen::buildPropertiesPanel() {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* panel = new widgets::Card(this);
  panel->setObjectName(u"propertiesPanel"_s);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(panel);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setObjectName(u"propertiesViewport"_s);
  auto* content = new QWidget(scroll);
  content->setObjectName(u"propertiesContent"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  column->addWidget(themedLabel(u"PROPRIEDADES"_s, AppTheme::eyebrow(s.onSurfaceVariant), content));

  m_icon =
      new widgets::GlyphCircle(theme::IconMap::iconNameToData(m_state->inputs().iconName()), s.primary, 80, content);
  m_icon->setBadge(theme::icons::kEdit);
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  auto* changeIcon = new AppButton(u"Alterar ícone"_s, AppButton::Variant::Text, content);
  changeIcon->setCompact(true);
  column->addWidget(changeIcon, 0, Qt::AlignHCenter);
  m_icon->setObjectName(u"typeIcon"_s);
  m_icon->setAccessibleName(u"Alterar ícone"_s);
  widgets::makePressable(m_icon, [this] { showIconPicker(); });
  changeIcon->setObjectName(u"changeIcon"_s);
  connect(m_icon, &widgets::GlyphCircle::clicked, this, &MyObjectsScreen::showIconPicker);
  connect(changeIcon, &QAbstractButton::clicked, this, &MyObjectsScreen::showIconPicker);

  m_name = new widgets::InputField(m_state->isDocument() ? u"Nome do Documento"_s : u"Nome do Objeto"_s, content);
  m_name->setObjectName(u"nameInput"_s);
  // The validator ignores the text it is given and asks the state, so the state must already hold
  // the current text when validate() runs. saveObject copies the texts over first for this reason.
  m_name->setValidator([this](const QString&) { return m_state->inputs().nameError(); });
  // Any set text counts, typed or set by assistive technology.
  connect(m_name->lineEdit(), &QLineEdit::textChanged, this,
          [this](const QString& t) { m_state->inputs().setName(t); });
  column->addWidget(m_name);

  if (m_state->isDocument()) {
    m_sigla = new widgets::InputField(u"Sigla (ex: OS)"_s, content);
    m_sigla->setObjectName(u"siglaInput"_s);
    m_sigla->lineEdit()->setMaxLength(4);
    m_sigla->setValidator([this](const QString&) { return m_state->inputs().siglaError(); });
    // Upper case inside the edit, so typed and set texts alike show and save as capitals.
    widgets::bindMask(m_sigla->lineEdit(), [](const QString& text, int cursor) {
      return masks::Edit{text.toUpper(), cursor};
    });
    connect(m_sigla->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString& t) { m_state->inputs().setSigla(t); });
    column->addWidget(m_sigla);
  }

  column->addWidget(themedLabel(u"Descrição (opcional)"_s, AppTheme::fieldLabel(s), content));
  m_description = new QPlainTextEdit(content);
  m_description->setObjectName(u"descriptionInput"_s);
  m_description->setAccessibleName(u"Descrição"_s);
  // Room for four lines of the current font plus 16 pixels: a line spacing of 18 gives 4 * 18 + 16
  // = 88.
  m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 4 + 16);
  connect(m_description, &QPlainTextEdit::textChanged, this,
          [this] { m_state->inputs().setDescription(m_description->toPlainText()); });
  column->addWidget(m_description);

  if (m_state->isDocument()) {
    column->addWidget(themedDivider(content));
    m_statusSection = new StatusSection(m_state, content);
    column->addWidget(m_statusSection);
  }
  column->addWidget(themedDivider(content));
  m_tagsSection = new TagsSection(m_state, content);
  column->addWidget(m_tagsSection);
  // Takes up the spare height, so the sections stay together at the top of a tall window.
  column->addStretch(1);
  scroll->setWidget(content);
  // The selectors depend on the object names given above. If one is renamed there but not here,
  // that widget loses its transparent background and covers the card behind it.
  scroll->setStyleSheet(
      u"QScrollArea, #propertiesViewport, #propertiesContent { background: transparent; border: none; }"_s);
  panelLayout->addWidget(scroll);
  Q_UNUSED(text);
  return panel;
}

QWidget* MyObjectsScreen::buildPaletteColumn() {
  auto* card = new widgets::Card(this);
  card->setObjectName(u"paletteColumn"_s);
  // Of these 192 pixels the holder's margins below take 12 on either side, which leaves 168 for
  // the tiles.
  card->setFixedWidth(192);
  card->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = themedLabel(u"Adicionar Campo"_s, AppTheme::textTheme().labelLarge.withWeight(700), card);
  header->setContentsMargins(12, 12, 12, 12);
  column->addWidget(header);
  column->addWidget(themedDivider(card));
  auto* scroll = new QScrollArea(card);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Two tiles to a row need the column's whole width: it scrolls by wheel, without a bar.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent because the scroll area takes ownership in setWidget.
  auto* holder = new QWidget;
  holder->setObjectName(u"paletteHolder"_s);
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(12, 12, 12, 12);
  // This is the palette that refreshFromState keeps up to date. The bottom sheet makes one of its
  // own and does not store it in m_palette.
  m_palette = new FieldPalette(m_state, holder);
  connect(m_palette, &FieldPalette::kindChosen, this, &MyObjectsScreen::showAddFieldDialogForType);
  holderLayout->addWidget(m_palette);
  scroll->setWidget(holder);
  scroll->setStyleSheet(u"QScrollArea, #paletteHolder { background: transparent; }"_s);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  return card;
}

// Builds the narrow form's counterpart of the palette column, new for each opening, so it starts
// from the current state. The widget has no parent here; the caller hands it to the bottom sheet.
QWidget* MyObjectsScreen::buildPaletteSheet() {
  const auto& s = AppTheme::current(this).scheme;
  auto* sheet = new QWidget;
  sheet->setObjectName(u"paletteSheet"_s);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 4, 20, 12);
  auto* plus = theme::decorativeIcon(theme::icons::kAdd, 22, sheet);
  plus->setStyleSheet(u"color: %1;"_s.arg(s.primary.name()));
  header->addWidget(plus);
  header->addWidget(themedLabel(u"Adicionar Campo"_s, AppTheme::textTheme().titleMedium.withWeight(700), sheet), 1);
  column->addLayout(header);
  column->addWidget(themedDivider(sheet));
  auto* scroll = new QScrollArea(sheet);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  holder->setObjectName(u"paletteHolder"_s);
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(20, 16, 20, 80);  // the last tile scrolls clear of the edge
  auto* palette = new FieldPalette(m_state, holder);
  QPointer<MyObjectsScreen> self(this);
  // This hook closes the sheet that contains the palette, so the dialog for the chosen kind does
  // not have to share the screen with it. The guarded pointer covers the case where the page is
  // gone by then, and the sheet is looked up at call time because it does not exist yet while its
  // content is being built.
  palette->setBeforeAction([self] {
    if (self)
      if (widgets::BottomSheet* open = widgets::BottomSheet::current(self)) open->close();
  });
  connect(palette, &FieldPalette::kindChosen, this, &MyObjectsScreen::showAddFieldDialogForType);
  holderLayout->addWidget(palette);
  scroll->setWidget(holder);
  scroll->setStyleSheet(u"QScrollArea, #paletteHolder { background: transparent; }"_s);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  return sheet;
}

void MyObjectsScreen::showMobilePaletteBottomSheet() {
  widgets::BottomSheet::open(this, buildPaletteSheet(), {0.40, 0.92, 0.62, false});
}

// Opens the dialog that defines a new field of the chosen kind. Both palettes end up here, the one
// in the wide column and the one in the sheet.
void MyObjectsScreen::showAddFieldDialogForType(FieldType kind) {
  const std::optional<qint64> designedId = m_state->editingTypeId();
  auto* service = findChild<RecordsGateway*>();
  auto* dialog = new AddFieldDialog(service, m_state->args().workspaceId, designedId, kind);
  // The receiver and the captured pointer are both the state, so a new field goes straight to the
  // canvas model without passing through the page, and Qt drops the connection when the state is
  // destroyed.
  connect(dialog, &AddFieldDialog::fieldAdded, m_state,
          [state = m_state](const CustomField& field) { state->canvas().addField(field); });
  widgets::ModalHost::open(this, dialog, false);
}

void MyObjectsScreen::showIconPicker() {
  auto* picker = new IconPickerDialog(m_state->inputs().iconName());
  QPointer<MyObjectsScreen> self(this);
  // An icon is stored only when the dialog ends with 1 and a name was chosen; otherwise the
  // current icon stays. The picker pointer can be used here because the picker itself is emitting
  // the signal.
  connect(picker, &widgets::AppDialog::finished, this, [self, picker](int result) {
    if (self && result == 1 && !picker->chosenName().isEmpty())
      self->m_state->inputs().setIconName(picker->chosenName());
  });
  widgets::ModalHost::open(this, picker);
}

// Removes one canvas item after a confirmation. The coroutine is suspended twice, for the record
// count and for the dialog, and the page or the canvas may change each time. The index is
// therefore trusted only at the start, and the guarded pointer is tested after both waits.
QCoro::Task<void> MyObjectsScreen::confirmDeleteField(int index) {
  QPointer<MyObjectsScreen> self(this);
  if (index < 0 || index >= m_state->canvas().fieldItems().size()) co_return;
  // A copy, not a reference: the list may be changed during the waits below, and the copy is what
  // the item is recognised by afterwards.
  const CanvasItem item = m_state->canvas().fieldItems().at(index);
  // An absent count does not stop the removal; the dialog then says that the number of records
  // could not be read.
  const std::optional<qint64> count = co_await m_state->recordCount();
  if (!self) co_return;
  QString title, message;
  // One block type serves both stock and service, so the wording depends on the canvas's
  // isService().
  if (std::holds_alternative<StockBlock>(item)) {
    const bool service = m_state->canvas().isService();
    title = service ? u"Remover bloco de serviço?"_s : u"Remover bloco de estoque?"_s;
    message = u"O bloco de %1 e todos os dados vinculados serão removidos do formulário."_s.arg(service ? u"serviço"_s
                                                                                                        : u"estoque"_s);
  } else if (const auto* block = std::get_if<AddressBlock>(&item)) {
    title = u"Remover bloco de endereço?"_s;
    message = u"Os %1 campos de endereço serão removidos do formulário."_s.arg(block->fields.size());
  } else {
    title = u"Remover campo?"_s;
    message = u"O campo \"%1\" será removido permanentemente do formulário."_s.arg(std::get<CustomField>(item).name);
  }
  auto* dialog = new DeleteConfirmationDialog(title, message, count);
  dialog->setObjectName(u"removeItemConfirm"_s);
  const int result = co_await widgets::showAppDialog(this, dialog, false);
  // Any result other than 1 leaves the canvas as it was.
  if (!self || result != 1) co_return;
  // The canvas may have changed while the dialog was open: remove the same item.
  const QList<CanvasItem>& items = m_state->canvas().fieldItems();
  // An item matches when it is of the same kind and, for a custom field, has the same id and name;
  // for blocks the kind alone decides. If field 7 was at position 2 and has moved to 0 meanwhile,
  // it is removed at 0. If it is gone, nothing happens. The loop must stop after the removal
  // because the list it walks has just changed.
  for (int i = 0; i < items.size(); ++i) {
    // index() is the variant's alternative number, that is the kind of item, and not a position on
    // the canvas.
    if (items.at(i).index() != item.index()) continue;
    const auto* a = std::get_if<CustomField>(&items.at(i));
    const auto* b = std::get_if<CustomField>(&item);
    if (a && b && (a->id != b->id || a->name != b->name)) continue;
    m_state->canvas().removeItem(i);
    break;
  }
}

// Opens what suits the item at this position: a read-only list for an address block, nothing for a
// stock block, and the editor for a custom field. Before editing a stored field it first asks
// whether records already hold data for it.
QCoro::Task<void> MyObjectsScreen::showEditOrViewFieldDialog(int index) {
  QPointer<MyObjectsScreen> self(this);
  if (index < 0 || index >= m_state->canvas().fieldItems().size()) co_return;
  // This reference is used only before the first wait. What is needed later, the id and the client
  // link flag, is taken out of the field beforehand.
  const CanvasItem& item = m_state->canvas().fieldItems().at(index);
  if (const auto* block = std::get_if<AddressBlock>(&item)) {
    showEditAddressBlockDialog(*block);
    co_return;
  }
  const auto* found = std::get_if<CustomField>(&item);
  if (!found) co_return;
  const qint64 fieldId = found->id;
  // All three conditions must hold, so a document field that points to "Cliente" under another
  // name is treated as an ordinary one.
  const bool isClientLink = m_state->isDocument() && found->name == QLatin1String("Cliente") &&
                            found->referencedEntity == QLatin1String("Cliente");
  bool hasData = false;
  // A new template or a field not yet saved cannot have stored values, so the query is skipped and
  // hasData stays false.
  if (m_state->isEditing() && !isUnsavedId(fieldId)) {
    // A small dialog with a spinner covers the wait. It has no buttons and is closed from here
    // once the answer has arrived.
    auto* busy = new widgets::AppDialog(QString());
    busy->setObjectName(u"inUseCheck"_s);
    busy->setPreferredWidth(120);
    auto* spinner = new widgets::Spinner(busy);
    busy->setBody(spinner);
    hideDialogTitle(busy);
    widgets::ModalHost::open(this, busy, false);
    hasData = co_await m_state->fieldHasData(fieldId);
    // Must come before busy is used again, since that dialog was opened on this page and may have
    // gone with it.
    if (!self) co_return;
    busy->done(0);
  }
  // Find the field again: the canvas may have changed during the check.
  int at = -1;
  // A saved field is found by its id wherever it is now: id 7 opened at position 2 and since moved
  // to 0 gives at = 0. An unsaved id counts only at its original position, so a new field that has
  // moved is not picked up. With no match, at stays -1.
  for (int i = 0; i < m_state->canvas().fieldItems().size(); ++i)
    if (const auto* f = std::get_if<CustomField>(&m_state->canvas().fieldItems().at(i)); f && f->id == fieldId)
      if (isUnsavedId(fieldId) ? i == index : true) at = i;
  CustomField* field = m_state->canvas().fieldAt(at);
  if (!field) co_return;
  FieldEditorDialog::Args args;
  // The editor gets a pointer to the canvas's own field and not a copy. This is why nothing is
  // written back after the dialog and fieldEdited() is enough to report the change.
  args.field = field;
  args.templateId = m_state->editingTypeId();
  args.isClientLink = isClientLink;
  args.workspaceId = m_state->args().workspaceId;
  args.hasData = hasData;
  args.isDocumentType = m_state->isDocument();
  // Captures the id instead of the field pointer, so the canvas is told which field had an option
  // renamed, with the old and the new text, and the page is checked for each call.
  args.onOptionTextChanged = [self, fieldId](const QString& from, const QString& to) {
    if (self) self->m_state->canvas().reportOptionRename(fieldId, from, to);
  };
  auto* dialog = new FieldEditorDialog(findChild<RecordsGateway*>(), args);
  const int result = co_await widgets::showAppDialog(this, dialog, false);
  if (self && result == 1) m_state->canvas().fieldEdited();
}

// Shows the glyph and name of the block's fields and offers only a close button. The block is read
// while the rows are built and not kept, so the reference need not outlive this call.
void MyObjectsScreen::showEditAddressBlockDialog(const AddressBlock& block) {
  auto* dialog = new widgets::AppDialog(u"Bloco de Endereço"_s);
  dialog->setObjectName(u"addressBlockDialog"_s);
  dialog->setPreferredWidth(300 + 48);
  auto* list = new QWidget(dialog);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  for (const CustomField& f : block.fields) {
    auto* row = new QHBoxLayout;
    auto* icon = theme::decorativeIcon(cardGlyphFor(f.type), 18, list);
    row->addWidget(icon);
    row->addWidget(themedLabel(f.name, AppTheme::textTheme().bodyMedium, list), 1);
    column->addLayout(row);
  }
  dialog->setBody(list);
  dialog->addAction(u"Fechar"_s, 0, true);
  widgets::ModalHost::open(this, dialog);
}

// The page is built before it joins its window, so whatever depends on the window or the page
// stack is settled here and again each time the page is shown.
void MyObjectsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page that is its own window gets its size through resizeEvent and needs no filter. Repeating
  // the call on a later show does no harm: Qt keeps one registration per filter object.
  if (QWidget* top = window(); top != this) top->installEventFilter(this);
  const bool canGoBack = widgets::PageStack::canClose(this);
  m_wideBar.back->setVisible(canGoBack);
  m_compactBar.back->setVisible(canGoBack);
  updateWidthClass();
}

void MyObjectsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateWidthClass();
}

// Watches the window for a change of form and the canvas for placing the floating button. Events
// are passed on to the base class and not consumed.
bool MyObjectsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == window()) updateWidthClass();
    if (watched == m_canvas) {
      // Keeps the button 16 pixels from the right and bottom edges. On a canvas of 400 by 600 a
      // button of 160 by 40 lands at x = 400 - 160 - 16 = 224 and y = 600 - 40 - 16 = 544.
      const QSize hint = m_addFieldFab->sizeHint();
      m_addFieldFab->setGeometry(m_canvas->width() - hint.width() - 16, m_canvas->height() - hint.height() - 16,
                                 hint.width(), hint.height());
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Chooses the form for the window's width and moves the shared panel and canvas into it. addWidget
// gives them their new parent and takes them out of the old layout, so no separate removal is
// needed.
void MyObjectsScreen::updateWidthClass() {
  const bool wide = window()->width() >= kWideFrom;
  // This runs on every resize, so going from 800 to 900 has to end here without moving anything.
  // m_widthKnown lets the very first call through, when m_wide does not yet stand for a real
  // layout.
  if (m_widthKnown && wide == m_wide) return;
  m_widthKnown = true;
  m_wide = wide;
  if (wide) {
    m_propertiesPanel->setFixedWidth(272);
    static_cast<widgets::Card*>(m_propertiesPanel)->clearDecoration();
    m_wideRowProps->addWidget(m_propertiesPanel);
    m_wideRowCanvas->addWidget(m_canvas);
    m_forms->setCurrentWidget(m_wideForm);
  } else {
    // setFixedWidth in the wide branch sets both the minimum and the maximum. Both have to be
    // lifted, or the panel would remain 272 pixels wide inside the tab.
    m_propertiesPanel->setMinimumWidth(0);
    m_propertiesPanel->setMaximumWidth(QWIDGETSIZE_MAX);
    // Inside a tab the panel should not look like a card, so its fill becomes transparent; the
    // wide branch undoes this with clearDecoration.
    theme::BoxDecoration flat;
    flat.color = Qt::transparent;
    static_cast<widgets::Card*>(m_propertiesPanel)->setDecoration(flat);
    m_propsHost->layout()->addWidget(m_propertiesPanel);
    m_canvasHost->layout()->addWidget(m_canvas);
    m_forms->setCurrentWidget(m_narrowForm);
  }
  // The wide form has the palette column for adding fields, so the button is shown in the narrow
  // form alone. It is raised because the canvas's scroll area is its sibling and could cover it.
  m_addFieldFab->setVisible(!wide);
  m_addFieldFab->raise();
}

// Copies the state's texts into the inputs. Texts are compared first because setting one moves the
// cursor and, in the description, clears the undo history, which would disturb the user for a text
// that has not changed.
void MyObjectsScreen::refreshInputs() {
  if (m_name->text() != m_state->inputs().name()) m_name->setText(m_state->inputs().name());
  if (m_sigla && m_sigla->text() != m_state->inputs().sigla()) m_sigla->setText(m_state->inputs().sigla());
  if (m_description->toPlainText() != m_state->inputs().description())
    m_description->setPlainText(m_state->inputs().description());
  // Cleared after the texts are set, since an earlier message would refer to a value that has been
  // replaced.
  m_name->setErrorText(QString());
  if (m_sigla) m_sigla->setErrorText(QString());
}

// Brings everything but the text inputs in line with the state. Both action bars are updated,
// including the hidden one, so a change of form needs no refresh of its own.
void MyObjectsScreen::refreshFromState() {
  const bool editing = m_state->isEditing();
  const QString title = (editing ? u"Editar "_s : u"Novo "_s) + m_state->kindLabel();
  // editingTemplate() is dereferenced only when a template is being edited; a new one gets the
  // fixed hint instead.
  const QString subtitle = editing ? u"Modificando \"%1\""_s.arg(m_state->editingTemplate()->name)
                                   : u"Defina propriedades e campos"_s;
  for (ActionBar* bar : {&m_wideBar, &m_compactBar}) {
    bar->title->setText(title);
    if (bar->subtitle) bar->subtitle->setText(subtitle);
    bar->del->setVisible(editing);
  }
  m_icon->setGlyph(theme::IconMap::iconNameToData(m_state->inputs().iconName()));
  rebuildCanvas();
  rebuildSections();
  if (m_palette) m_palette->refresh();
}

// Throws away the whole card list and builds it again from the canvas items. The cards' callbacks
// hold the position they were built with, so they are right only until the order changes and have
// to be made anew after that.
void MyObjectsScreen::rebuildCanvas() {
  clearLayout(m_canvasList);
  // The old list has just been scheduled for deletion. The pointer is cleared before the empty
  // case returns, or it would be left pointing at that widget.
  m_fieldList = nullptr;
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  if (m_state->canvas().fieldItems().isEmpty()) {
    auto* empty = new QWidget;
    empty->setObjectName(u"canvasEmpty"_s);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new widgets::GlyphCircle(theme::icons::kCategory, s.primary, 72, empty), 0, Qt::AlignHCenter);
    auto* title = themedLabel(u"Nenhum campo adicionado"_s, text.titleMedium, empty);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* hint = themedLabel(u"Clique em um tipo de campo na paleta\nà direita para começar."_s, text.bodyMedium, empty,
                             s.onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto* arrow = themedLabel(theme::iconText(theme::icons::kArrowForward), text.bodyLarge, empty, s.onSurfaceVariant);
    arrow->setFont(theme::iconFont(24));
    arrow->setAlignment(Qt::AlignCenter);
    column->addWidget(arrow);
    column->addStretch(1);
    m_canvasList->addWidget(empty, 1);
    return;
  }
  // Must run before the loop below, which asks for each item whether it is locked.
  m_state->canvas().lockSystemFields();
  m_fieldList = new widgets::ReorderableColumn(m_canvas, 10);
  m_fieldList->setObjectName(u"fieldList"_s);
  connect(m_fieldList, &widgets::ReorderableColumn::moved, this, [this](int from, int to) {
    // The drop arrives from inside a card's handle: rebuild after the event returns.
    QMetaObject::invokeMethod(
        this, [this, from, to] { m_state->canvas().moveItem(from, to); }, Qt::QueuedConnection);
  });
  const QList<CanvasItem>& items = m_state->canvas().fieldItems();
  for (int i = 0; i < items.size(); ++i) {
    const bool locked = m_state->canvas().isSystemLocked(items.at(i));
    // The last flag is true only for a stock block on a service template, the same pairing that
    // confirmDeleteField uses to choose its wording.
    auto* card =
        new FieldCard(items.at(i), locked,
                      std::holds_alternative<StockBlock>(items.at(i)) && m_state->canvas().isService(), m_fieldList);
    // The task returned by these two calls is dropped on purpose: a QCoro task starts at once and
    // runs on without its handle, which is why the coroutines guard the page themselves.
    connect(card, &FieldCard::editRequested, this, [this, i] { showEditOrViewFieldDialog(i); });
    connect(card, &FieldCard::removeRequested, this, [this, i] { confirmDeleteField(i); });
    // A locked item is registered without a drag handle, so the user has nothing to drag it by.
    m_fieldList->addRow(card, locked ? nullptr : card->handle());
  }
  m_canvasList->addWidget(m_fieldList);
  // Keeps a short list at the top instead of spreading the cards over the free height.
  m_canvasList->addStretch(1);
}

void MyObjectsScreen::rebuildSections() {
  if (m_statusSection) m_statusSection->refresh();
  m_tagsSection->refresh();
}

// Deleting is disabled while either operation runs, so it cannot be started in the middle of a
// save. The busy display on the save button follows saving alone.
void MyObjectsScreen::refreshBusy() {
  const bool busy = m_state->isSaving() || m_state->isDeleting();
  for (ActionBar* bar : {&m_wideBar, &m_compactBar}) {
    bar->save->setBusy(m_state->isSaving());
    bar->del->setEnabled(!busy);
  }
}

void MyObjectsScreen::saveObject() {
  // The current texts go into the state once more before validation, because the validators and
  // save() read the state and not the widgets.
  m_state->inputs().setName(m_name->text());
  if (m_sigla) m_state->inputs().setSigla(m_sigla->text());
  m_state->inputs().setDescription(m_description->toPlainText());
  // Both checks run before the decision, so a wrong name and a wrong sigla are marked together. An
  // object has no sigla input, and that counts as valid.
  const bool nameOk = m_name->validate();
  const bool siglaOk = !m_sigla || m_sigla->validate();
  if (!nameOk || !siglaOk) return;
  // The result comes back through saved, partiallySaved or saveFailed, which the constructor has
  // connected.
  m_state->save();
}

// Does nothing for a template that is not being edited or while a save or delete is running. A
// mandatory object gets an explanation with a single button, and others get the confirmation.
void MyObjectsScreen::showDeleteConfirmationDialog() {
  if (!m_state->isEditing() || m_state->isSaving() || m_state->isDeleting()) return;
  if (!m_state->canDelete()) {
    auto* refusal = new widgets::AppDialog(u"Ação não permitida"_s);
    refusal->setObjectName(u"deleteRefused"_s);
    refusal->setMessage(u"Este objeto é obrigatório e não pode ser apagado."_s);
    refusal->addAction(u"OK"_s, 1, true);
    widgets::ModalHost::open(this, refusal);
    return;
  }
  const auto& s = AppTheme::current(this).scheme;
  auto* confirm = new widgets::AppDialog(u"Confirmar exclusão"_s);
  confirm->setObjectName(u"deleteConfirm"_s);
  auto* body = new QWidget(confirm);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new widgets::GlyphCircle(theme::icons::kWarning, s.error, 44, body), 0, Qt::AlignLeft);
  auto* message = themedLabel(
      u"Apagar \"%1\"? Esta ação não pode ser desfeita."_s.arg(m_state->editingTemplate()->name),
      AppTheme::textTheme().bodyMedium, body);
  message->setWordWrap(true);
  column->addWidget(message);
  confirm->setBody(body);
  confirm->addAction(u"Cancelar"_s, 0);
  AppButton* erase = confirm->addAction(u"Apagar"_s, 1, true);
  erase->setObjectName(u"confirmDelete"_s);
  erase->setColors(s.onErrorContainer, s.errorContainer);
  QPointer<MyObjectsScreen> self(this);
  // Only 1, from "Apagar", starts the deletion; "Cancelar" gives 0. The toast and what follows
  // wait for the state's deleted or deleteFailed signal.
  connect(confirm, &widgets::AppDialog::finished, this, [self](int result) {
    if (self && result == 1) self->m_state->deleteTemplate();
  });
  widgets::ModalHost::open(this, confirm);
}

// Common end of a save and a delete. onChanged runs in both cases. A page that can close does so
// and returns true to its opener, and onSaved and onDeleted are then not called. A page that
// cannot close is reset first, so these callbacks find the state already cleared of the finished
// template.
void MyObjectsScreen::afterSaveOrDelete(qint64 typeId, bool deleted) {
  if (m_args.onChanged) m_args.onChanged(typeId);
  if (widgets::PageStack::canClose(this)) {
    widgets::PageStack::close(this, true);
    return;
  }
  m_state->reset();
  if (deleted) {
    if (m_args.onDeleted) m_args.onDeleted();
  } else if (m_args.onSaved) {
    m_args.onSaved(typeId);
  }
}

// Without services the message is dropped silently, so callers need no check of their own.
void MyObjectsScreen::toast(const QString& message) {
  if (m_services) m_services->notifications()->showToast(message);
}

}  // namespace brivanta::screens
