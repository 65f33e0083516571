/*
 * Builds the editor for workflow templates: a list and, beside it, either an introduction or the
 * open template with its steps. Presses and typing call CreateWorkflowState, whose changed signal
 * leads to sync(); that reads the state back into the widgets and rebuilds the list rows and step
 * cards. The constructor has to create the state before the panels, which connect to it, and the
 * panels before the first sync(). On a narrow window the list and the editor take turns and
 * compact actions replace the buttons.
 */
#include "screens/workflows/create_workflow_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include "screens/workflows/field_mapping_dialog.h"
#include "screens/workflows/workflow_widgets.h"
#include "services/app_services.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/luminance.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/popup_menu.h"
#include "widgets/reorder.h"
#include "widgets/retry_panel.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;
using brivanta::widgets::AppButton;
using brivanta::widgets::IconButton;

namespace brivanta::workflows {

namespace {

constexpr char32_t kHandleGlyph = theme::icons::kDragHandle;
constexpr char32_t kSaveGlyph = theme::icons::kSave;

// Item data that syncList() writes and TemplateRowDelegate reads. The values start above
// Qt::UserRole, since the lower ones belong to Qt's own roles, such as the accessible text set on
// the same items.
enum Role { NameRole = Qt::UserRole + 1, StepsRole, LinkedRole, OpenRole };

// A rounded frame: the step cards, chips and boxes of the editor.
class Frame : public QWidget {
 public:
  // A colour left invalid is not drawn: without a fill the frame shows what lies behind it,
  // without a border it has no outline.
  QColor fill, border;
  qreal radius = 12;
  qreal borderWidth = 1;
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill.isValid() ? fill : Qt::transparent);
    p.setPen(border.isValid() ? QPen(border, borderWidth) : Qt::NoPen);
    // The pen is centred on the outline, so the rectangle shrinks by half the stroke on each side.
    // With a borderWidth of 1.5 the inset is 0.75; drawn on rect() itself, the outer half of the
    // line would be cut off.
    const qreal half = borderWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
  }
};

// The fixed size policy keeps the chip at the size of its text, so a layout cannot stretch it. The
// text is also a property of the chip itself, readable without looking for the label inside.
QWidget* chip(const QString& text, const QColor& fg, const QColor& fill, QWidget* parent, const QColor& edge = {}) {
  auto* f = new Frame(parent);
  f->setObjectName(u"stateChip"_s);
  f->setProperty("text", text);
  f->fill = fill;
  f->border = edge;
  f->radius = 9;
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(8, 2, 8, 2);
  h->addWidget(colouredLabel(text, AppTheme::textTheme().labelSmall.font(), fg, f));
  f->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return f;
}

// The second arg() replaces both places of %2, so one suffix serves both words: 1 gives "1 campo
// vinculado", 3 gives "3 campos vinculados". The callers word zero differently and come here with
// one or more.
QString linkCount(int n) {
  const QString s = n == 1 ? QString() : u"s"_s;
  return u"%1 campo%2 vinculado%2"_s.arg(n).arg(s);
}

// One template per row: name, then its step count and linked steps in the success colour.
class TemplateRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Draws the row from the item's roles, back to front: box, name, second line, caret. The open
  // test comes before the hover test, so an open row keeps its own box under the pointer. save()
  // and restore() keep the changes from reaching the next row, which the view paints with the same
  // painter.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* view = option.widget;
    const auto& s = AppTheme::current(view).scheme;
    const auto& text = AppTheme::textTheme();
    const bool open = index.data(OpenRole).toBool();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(4, 2, -4, -2);
    if (open) {
      p->setPen(Qt::NoPen);
      p->setBrush(s.primaryContainer);
      p->drawRoundedRect(box, 10, 10);
    } else if (option.state & QStyle::State_MouseOver) {
      p->setPen(Qt::NoPen);
      p->setBrush(s.surfaceContainerHigh);
      p->drawRoundedRect(box, 10, 10);
    }
    const QColor fg = open ? s.onPrimaryContainer : s.onSurface;
    // The text area keeps 12 free on the right, or 32 when the caret has to fit. On a row of 240
    // by 58 the box is 232 by 54, and the text gets a width of 208, or 188 when open.
    QRect inner = box.toRect().adjusted(12, 8, open ? -32 : -12, -8);
    QFont nameFont = text.titleSmall.font();
    nameFont.setBold(open);
    p->setFont(nameFont);
    p->setPen(fg);
    const QFontMetrics fm(nameFont);
    p->drawText(QRect(inner.left(), inner.top(), inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(index.data(NameRole).toString(), Qt::ElideRight, inner.width()));
    const QFont small = text.bodySmall.font();
    p->setFont(small);
    const QFontMetrics sm(small);
    const QString steps = index.data(StepsRole).toString();
    const QRect line(inner.left(), inner.top() + fm.height() + 2, inner.width(), sm.height());
    p->setPen(open ? fg : s.onSurfaceVariant);
    p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, steps);
    const QString linked = index.data(LinkedRole).toString();
    if (!linked.isEmpty()) {
      // The linked part starts 10 after the measured end of the step count; its icon takes 14 and
      // the words begin at x + 16. With line.left() at 16 and a count 60 wide, x is 86 and the
      // words start at 102.
      const int x = line.left() + sm.horizontalAdvance(steps) + 10;
      // On the open row's dark fill the success tone is lifted until it reads there.
      const QColor success = open ? theme::toneAgainst(linkedColour(view), s.primaryContainer, 4.5) : linkedColour(view);
      theme::paintIcon(*p, QRectF(x, line.top(), 14, line.height()), glyphs::kLink, success, 12);
      p->setFont(small);
      p->setPen(success);
      p->drawText(QRect(x + 16, line.top(), line.right() - x - 16, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  linked);
    }
    if (open) theme::paintIcon(*p, QRectF(box.right() - 28, box.top(), 20, box.height()), glyphs::kCaretRight, fg, 18);
    p->restore();
  }
  // The same height whatever the text, as long names are elided, not wrapped. Of the 58, 4 go to
  // the gaps around the box and 16 to its padding, which leaves 38 for the two lines and the 2
  // between them.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(240, 58); }
};

}  // namespace

CreateWorkflowScreen::CreateWorkflowScreen(AppServices* services, QString workspaceId, std::function<void()> onBack,
                                           QWidget* parent, TemplateEditorUi ui)
    : QWidget(parent), m_onBack(std::move(onBack)) {
  setObjectName(u"CreateWorkflowScreen"_s);
  // Each callback falls back by itself to the screen's default when the caller leaves it empty, so
  // one can be replaced without supplying the others. defaultUi() runs before m_state is set and
  // must not use it.
  TemplateEditorUi merged = defaultUi();
  if (ui.snack) merged.snack = ui.snack;
  if (ui.confirmDelete) merged.confirmDelete = ui.confirmDelete;
  if (ui.pickStep) merged.pickStep = ui.pickStep;
  m_state = new CreateWorkflowState(services, std::move(workspaceId), std::move(merged), this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  buildListPanel();
  row->addWidget(m_listPanel);
  buildIntro();
  // The intro and the editor share one place with the same stretch: sync() shows at most one of
  // them.
  row->addWidget(m_intro, 1);
  buildEditor();
  row->addWidget(m_editor, 1);

  connect(m_state, &CreateWorkflowState::changed, this, [this] { sync(); });
  // The two texts are written to the fields here only; sync() leaves them alone, so a state change
  // during typing does not replace what was typed. An error shown for the previous name is cleared
  // with them.
  connect(m_state, &CreateWorkflowState::inputsReset, this, [this] {
    m_name->setText(m_state->name());
    m_description->setText(m_state->description());
    m_name->setErrorText(QString());
  });
  sync();
  m_state->loadWorkflows();
}

// The dialogs and snack bars used when the caller brings none. The state holds on to these
// callbacks, so the dialogs go through a QPointer: once the screen is gone, they answer false for
// a deletion and no document for a new step.
TemplateEditorUi CreateWorkflowScreen::defaultUi() {
  QPointer<CreateWorkflowScreen> self(this);
  TemplateEditorUi ui;
  ui.snack = snackOver(this);
  ui.confirmDelete = [self](QString name) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await confirmDeleteTemplate(self, name);
  };
  // Both arguments come by value, so the coroutine holds its own copies for as long as the dialog
  // is open.
  ui.pickStep = [self](QList<CustomEntityRow> types,
                       QSet<qint64> used) -> QCoro::Task<std::optional<CustomEntityRow>> {
    if (!self) co_return std::nullopt;
    co_return co_await showAddStepDialog(self, types, used);
  };
  return ui;
}

// Asks for the window's width, not the screen's own, so other panels in the window do not change
// the answer. A width equal to kNarrowBelow still counts as wide.
bool CreateWorkflowScreen::isNarrow() const {
  const QWidget* w = window();
  return (w ? w->width() : width()) < kNarrowBelow;
}

void CreateWorkflowScreen::buildListPanel() {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* card = new widgets::Card(this);
  card->setObjectName(u"templateListPanel"_s);
  m_listPanel = card;
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  auto* back = new IconButton(glyphs::kBack, card);
  back->setObjectName(u"backToExecutions"_s);
  back->setToolTip(u"Voltar para Atendimentos"_s);
  connect(back, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, so without an onBack the press does nothing.
    if (m_onBack) m_onBack();
  });
  head->addWidget(back);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(colouredLabel(u"Modelos de Fluxo"_s, text.titleLarge.font(), s.onSurface, card));
  m_count = colouredLabel(QString(), text.bodySmall.font(), s.onSurfaceVariant, card);
  m_count->setObjectName(u"templateCount"_s);
  titles->addWidget(m_count);
  head->addLayout(titles, 1);
  col->addLayout(head);
  auto* create = new AppButton(u"Criar Novo Modelo"_s, AppButton::Variant::Filled, card);
  create->setObjectName(u"createTemplate"_s);
  create->setIcon(theme::icons::kAdd);
  connect(create, &QAbstractButton::clicked, m_state, [this] { m_state->createNew(); });
  col->addWidget(create);
  auto* line = new QFrame(card);
  line->setFrameShape(QFrame::HLine);
  col->addWidget(line);

  // syncList() chooses the pages by number, so the order they are added in counts: 0 loading, 1
  // load error, 2 no templates, 3 the list. A page put in between shifts the numbers used there.
  m_listStack = new QStackedWidget(card);
  m_listStack->addWidget(loadingPage(m_listStack, 28));
  auto* error = new widgets::RetryPanel(m_listStack);
  m_listError = error->message();
  error->setMessageStyle(text.bodySmall.font(), s.error);
  m_listError->setObjectName(u"templateLoadError"_s);
  error->button()->setObjectName(u"retryTemplates"_s);
  connect(error, &widgets::RetryPanel::retryRequested, m_state, [this] { m_state->loadWorkflows(); });
  m_listStack->addWidget(error);
  auto* empty = new QWidget(m_listStack);
  auto* mc = new QVBoxLayout(empty);
  mc->addStretch();
  auto* none = colouredLabel(u"Nenhum modelo ainda"_s, text.titleSmall.font(), s.onSurface, empty);
  none->setObjectName(u"noTemplates"_s);
  mc->addWidget(none, 0, Qt::AlignHCenter);
  mc->addWidget(colouredLabel(u"Crie seu primeiro modelo acima"_s, text.bodySmall.font(), s.onSurfaceVariant, empty), 0,
                Qt::AlignHCenter);
  mc->addStretch();
  m_listStack->addWidget(empty);
  m_list = new QListWidget(m_listStack);
  m_list->setObjectName(u"templateList"_s);
  m_list->setFrameShape(QFrame::NoFrame);
  // The delegate marks the row under the pointer, so the view has to follow the pointer with no
  // button held.
  m_list->setMouseTracking(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setItemDelegate(new TemplateRowDelegate(m_list));
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setStyleSheet(u"QListWidget { background: transparent; }"_s);
  m_list->setAccessibleName(u"Modelos de fluxo"_s);
  // A click, Return, Space and a reader's press on a row open that template alike.
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) {
    const int row = index.row();
    // syncList() adds the rows in the order of templates(), so the row number is the index. The
    // range test covers a row with no template behind it, for which at() must not be called.
    if (row >= 0 && row < m_state->templates().size()) m_state->selectWorkflow(m_state->templates().at(row));
  });
  m_listStack->addWidget(m_list);
  col->addWidget(m_listStack, 1);
}

void CreateWorkflowScreen::buildIntro() {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  const QColor success = linkedColour(this);
  m_intro = new QWidget(this);
  m_intro->setObjectName(u"templateIntro"_s);
  auto* outer = new QVBoxLayout(m_intro);
  outer->addStretch();
  auto* box = new QWidget(m_intro);
  box->setMaximumWidth(580);
  auto* col = new QVBoxLayout(box);
  col->setSpacing(12);
  auto* icon = new Frame(box);
  icon->fill = AppTheme::withOpacity(s.primary, 0.12);
  icon->setFixedSize(56, 56);
  auto* il = new QVBoxLayout(icon);
  il->addWidget(theme::decorativeIcon(glyphs::workflow(), 28, icon), 0, Qt::AlignCenter);
  col->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = colouredLabel(u"O que é um Modelo de Fluxo?"_s, text.headlineSmall.font(), s.onSurface, box);
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  auto* about = colouredLabel(
      u"Um modelo define a sequência de documentos que sua equipe precisa preencher para atender um "
      u"cliente. Pense nele como um roteiro de atendimento."_s,
      text.bodyMedium.font(), s.onSurfaceVariant, box);
  about->setWordWrap(true);
  about->setAlignment(Qt::AlignCenter);
  col->addWidget(about);

  auto* example = new Frame(box);
  example->fill = s.surfaceContainerLow;
  example->border = s.outlineVariant;
  auto* ex = new QVBoxLayout(example);
  ex->setContentsMargins(16, 12, 16, 12);
  ex->addWidget(colouredLabel(u"Exemplo: Atendimento Comercial"_s, text.titleSmall.font(), s.onSurface, example));
  auto* steps = new QHBoxLayout;
  // The sample flow. The first card has nothing before it to copy from, so it alone goes without
  // the link mark and the success border.
  const struct {
    const char16_t* n;
    const char16_t* title;
    const char16_t* caption;
    bool linked;
  } cards[] = {{u"1", u"Orçamento", u"Levantamento das necessidades", false},
               {u"2", u"Contrato", u"Dados copiados do orçamento", true},
               {u"3", u"Ordem de Serviço", u"Dados copiados do contrato", true}};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) steps->addWidget(theme::decorativeIcon(glyphs::kForward, 18, example));
    auto* card = new Frame(example);
    card->fill = s.surface;
    card->border = cards[i].linked ? success : s.outlineVariant;
    auto* cl = new QVBoxLayout(card);
    auto* top = new QHBoxLayout;
    top->addWidget(colouredLabel(QString::fromUtf16(cards[i].n), text.titleSmall.font(), s.primary, card));
    if (cards[i].linked) {
      auto* mark = theme::decorativeIcon(glyphs::kLink, 14, card);
      QPalette pal = mark->palette();
      pal.setColor(QPalette::WindowText, success);
      mark->setPalette(pal);
      top->addWidget(mark);
    }
    top->addStretch();
    top->addWidget(theme::decorativeIcon(glyphs::kDocument, 16, card));
    cl->addLayout(top);
    cl->addWidget(colouredLabel(QString::fromUtf16(cards[i].title), text.titleSmall.font(), s.onSurface, card));
    auto* caption =
        colouredLabel(QString::fromUtf16(cards[i].caption), text.bodySmall.font(), s.onSurfaceVariant, card);
    caption->setWordWrap(true);
    // Room for two lines: the box is centred at its size hint, which does not ask the wrapped
    // captions how tall they grow in a narrow card.
    caption->setMinimumHeight(2 * caption->fontMetrics().lineSpacing());
    cl->addWidget(caption);
    steps->addWidget(card, 1);
  }
  ex->addLayout(steps);
  auto* note = new QHBoxLayout;
  auto* mark = theme::decorativeIcon(glyphs::kLink, 14, example);
  QPalette pal = mark->palette();
  pal.setColor(QPalette::WindowText, success);
  mark->setPalette(pal);
  note->addWidget(mark);
  note->addWidget(colouredLabel(u"Os campos vinculados são preenchidos automaticamente ao avançar etapas."_s,
                                text.bodySmall.font(), s.onSurfaceVariant, example),
                  1);
  ex->addLayout(note);
  col->addWidget(example);
  m_introButton = new AppButton(u"Criar Modelo"_s, AppButton::Variant::Filled, box);
  m_introButton->setObjectName(u"introCreate"_s);
  connect(m_introButton, &QAbstractButton::clicked, m_state, [this] { m_state->createNew(); });
  col->addWidget(m_introButton, 0, Qt::AlignHCenter);
  outer->addWidget(box, 0, Qt::AlignHCenter);
  outer->addStretch();
}

namespace {

// A numbered section title of the editor ("1 Identificação do Modelo").
QHBoxLayout* sectionHead(const QString& number, const QString& title, const theme::ColorScheme& s, QWidget* body) {
  const auto& text = AppTheme::textTheme();
  auto* h = new QHBoxLayout;
  auto* badge = new Frame(body);
  badge->fill = s.primary;
  badge->radius = 11;
  badge->setFixedSize(22, 22);
  auto* bl2 = new QVBoxLayout(badge);
  bl2->setContentsMargins(0, 0, 0, 0);
  bl2->addWidget(colouredLabel(number, text.labelMedium.font(), s.onPrimary, badge), 0, Qt::AlignCenter);
  h->addWidget(badge);
  // The title takes the spare width, so a widget that the caller adds to the returned row, like
  // the button of the step section, ends up at the right edge.
  h->addWidget(colouredLabel(title, text.titleMedium.font(), s.onSurface, body), 1);
  return h;
}

QWidget* noStepsBox(const theme::ColorScheme& s, QWidget* body) {
  const auto& text = AppTheme::textTheme();
  auto* empty = new Frame(body);
  empty->setObjectName(u"noSteps"_s);
  empty->border = s.outlineVariant;
  auto* el = new QVBoxLayout(empty);
  el->setContentsMargins(16, 24, 16, 24);
  el->addWidget(theme::decorativeIcon(glyphs::kDocument, 40, empty), 0, Qt::AlignHCenter);
  el->addWidget(colouredLabel(u"Nenhuma etapa adicionada ainda"_s, text.titleSmall.font(), s.onSurface, empty), 0,
                Qt::AlignHCenter);
  auto* how =
      colouredLabel(u"Clique em \"Adicionar Etapa\" para selecionar os documentos que fazem parte deste fluxo."_s,
                    text.bodySmall.font(), s.onSurfaceVariant, empty);
  how->setWordWrap(true);
  how->setAlignment(Qt::AlignCenter);
  el->addWidget(how);
  return empty;
}

}  // namespace

void CreateWorkflowScreen::buildEditor() {
  auto* card = new widgets::Card(this);
  card->setObjectName(u"templateEditor"_s);
  m_editor = card;
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(8);
  col->addLayout(buildEditorBar(card));

  auto* body = new QWidget;
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(4, 8, 4, 8);
  bl->setSpacing(10);
  addIdentification(body, bl);
  addStepSequence(body, bl);
  // The resizable scroll area makes the body fill the view; the stretch takes the extra height, so
  // the sections stay together at the top.
  bl->addStretch();
  auto* scroll = new QScrollArea(card);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  scroll->viewport()->setAutoFillBackground(false);
  // setWidget() turns the body's background filling on, so this has to come after it. Done
  // earlier, it would be undone and the body would cover the card's surface.
  body->setAutoFillBackground(false);
  col->addWidget(scroll, 1);
}

// Back, the model's title, its actions (as buttons, or in a menu when narrow) and saving.
QHBoxLayout* CreateWorkflowScreen::buildEditorBar(QWidget* card) {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* bar = new QHBoxLayout;
  m_editorBack = new IconButton(glyphs::kBack, card);
  m_editorBack->setObjectName(u"editorBack"_s);
  m_editorBack->setToolTip(u"Voltar para a lista"_s);
  connect(m_editorBack, &QAbstractButton::clicked, m_state, [this] { m_state->closeEditor(); });
  bar->addWidget(m_editorBack);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  m_editorTitle = colouredLabel(QString(), text.titleLarge.font(), s.onSurface, card);
  m_editorTitle->setObjectName(u"editorTitle"_s);
  titles->addWidget(m_editorTitle);
  m_editorSubtitle = colouredLabel(QString(), text.bodySmall.font(), s.onSurfaceVariant, card);
  m_editorSubtitle->setObjectName(u"editorSubtitle"_s);
  titles->addWidget(m_editorSubtitle);
  bar->addLayout(titles, 1);
  // Both forms of the actions are created once and sync() only switches their visibility: text
  // buttons on a wide window, the menu and the save icon on a narrow one. An action that changes
  // has to change in both forms.
  m_duplicate = new AppButton(u"Duplicar"_s, AppButton::Variant::Text, card);
  m_duplicate->setObjectName(u"duplicateTemplate"_s);
  m_duplicate->setColors(s.primary);
  connect(m_duplicate, &QAbstractButton::clicked, m_state, [this] { m_state->duplicateWorkflow(); });
  bar->addWidget(m_duplicate);
  m_delete = new AppButton(u"Excluir"_s, AppButton::Variant::Text, card);
  m_delete->setObjectName(u"deleteTemplate"_s);
  m_delete->setColors(s.error);
  connect(m_delete, &QAbstractButton::clicked, m_state, [this] { m_state->deleteWorkflow(); });
  bar->addWidget(m_delete);
  m_menu = new IconButton(glyphs::kMore, card);
  m_menu->setObjectName(u"templateMenu"_s);
  m_menu->setToolTip(u"Mais ações"_s);
  connect(m_menu, &QAbstractButton::clicked, this, [this] {
    // A new menu for each press, deleted when it closes, so that old ones do not pile up under the
    // screen. It opens at the button's lower left corner.
    auto* menu = new widgets::PopupMenu(this);
    menu->setObjectName(u"templateActions"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addItem(u"Duplicar"_s, [this] { m_state->duplicateWorkflow(); });
    menu->addItem(u"Excluir"_s, [this] { m_state->deleteWorkflow(); }, 0, true);
    menu->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height())));
  });
  bar->addWidget(m_menu);
  m_save = new AppButton(u"Salvar Modelo"_s, AppButton::Variant::Filled, card);
  m_save->setObjectName(u"saveTemplate"_s);
  m_save->setIcon(kSaveGlyph);
  connect(m_save, &QAbstractButton::clicked, m_state, [this] { m_state->saveWorkflow(); });
  bar->addWidget(m_save);
  m_saveIcon = new IconButton(kSaveGlyph, card);
  m_saveIcon->setObjectName(u"saveTemplateIcon"_s);
  m_saveIcon->setToolTip(u"Salvar Modelo"_s);
  connect(m_saveIcon, &QAbstractButton::clicked, m_state, [this] { m_state->saveWorkflow(); });
  bar->addWidget(m_saveIcon);
  return bar;
}

void CreateWorkflowScreen::addIdentification(QWidget* body, QVBoxLayout* bl) {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  bl->addLayout(sectionHead(u"1"_s, u"Identificação do Modelo"_s, s, body));
  auto* hint = colouredLabel(u"Dê um nome claro que descreva o processo de negócio que este fluxo representa."_s,
                             text.bodySmall.font(), s.onSurfaceVariant, body);
  hint->setWordWrap(true);
  bl->addWidget(hint);
  // Kept as a member because sync() turns its layout: side by side when wide, stacked when narrow.
  // The stretches 2 and 3 give the description the larger share, about 300 of 500 against 200 for
  // the name.
  m_inputs = new QWidget(body);
  auto* inputs = new QBoxLayout(QBoxLayout::LeftToRight, m_inputs);
  inputs->setContentsMargins(0, 0, 0, 0);
  m_name = new widgets::InputField(u"Nome do Fluxo *"_s, m_inputs);
  m_name->setObjectName(u"templateName"_s);
  m_name->lineEdit()->setPlaceholderText(u"Ex: Atendimento Comercial, Orçamento + Contrato"_s);
  connect(m_name, &widgets::InputField::textChanged, m_state, [this](const QString& t) { m_state->setName(t); });
  m_description = new widgets::InputField(u"Descrição para a equipe (opcional)"_s, m_inputs);
  m_description->setObjectName(u"templateDescription"_s);
  m_description->lineEdit()->setPlaceholderText(
      u"Ex: Usado para vendas acima de R$ 5.000. Requer aprovação do gestor."_s);
  connect(m_description, &widgets::InputField::textChanged, m_state,
          [this](const QString& t) { m_state->setDescription(t); });
  inputs->addWidget(m_name, 2);
  inputs->addWidget(m_description, 3);
  bl->addWidget(m_inputs);
}

void CreateWorkflowScreen::addStepSequence(QWidget* body, QVBoxLayout* bl) {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* stepsHead = sectionHead(u"2"_s, u"Sequência de Etapas"_s, s, body);
  m_addStep = new AppButton(u"Adicionar Etapa"_s, AppButton::Variant::Outlined, body);
  m_addStep->setObjectName(u"addStep"_s);
  m_addStep->setIcon(theme::icons::kAdd);
  connect(m_addStep, &QAbstractButton::clicked, m_state, [this] { m_state->showAddDocumentDialog(); });
  stepsHead->addWidget(m_addStep);
  bl->addLayout(stepsHead);
  auto* stepsHint = colouredLabel(
      u"Defina os documentos que serão gerados neste fluxo, em ordem. Cada etapa representa um "
      u"documento que o atendente preenche."_s,
      text.bodySmall.font(), s.onSurfaceVariant, body);
  stepsHint->setWordWrap(true);
  bl->addWidget(stepsHint);

  m_emptySteps = noStepsBox(s, body);
  bl->addWidget(m_emptySteps);
  // Each row holds exactly one step, so the row numbers of a move are step indexes and go to
  // moveStep() unchanged.
  m_steps = new widgets::ReorderableColumn(body, 0);
  m_steps->setObjectName(u"stepList"_s);
  connect(m_steps, &widgets::ReorderableColumn::moved, m_state, [this](int from, int to) {
    // The column's rows are rebuilt by the state's change: leave the drag's event first.
    QMetaObject::invokeMethod(m_state, [this, from, to] { m_state->moveStep(from, to); }, Qt::QueuedConnection);
  });
  bl->addWidget(m_steps);
}

// Finds the cards by object name, since a row can also hold a connector. The pointers belong to
// the present rows: syncSteps() replaces them, so ask again after a state change.
QList<QWidget*> CreateWorkflowScreen::stepCards() const {
  QList<QWidget*> out;
  for (int i = 0; i < m_steps->rowCount(); ++i)
    if (QWidget* row = m_steps->rowAt(i))
      if (auto* card = row->findChild<QWidget*>(u"stepCard"_s)) out << card;
  return out;
}

// The piece above a step card. It counts the mappings of the step below it, which holds the links
// to the one before, so it is meant for an index from 1 to the last step. With three mappings the
// chip reads "3 campos vinculados", with none "sem vínculos".
QWidget* CreateWorkflowScreen::buildConnector(int index, QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  const QColor success = linkedColour(this);
  const int links = int(m_state->steps().at(index).mappings.size());
  auto* box = new QWidget(parent);
  box->setObjectName(u"stepConnector"_s);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 2, 0, 2);
  col->setSpacing(0);
  auto* line = new Frame(box);
  line->fill = s.outlineVariant;
  line->radius = 0;
  line->setFixedSize(2, 10);
  col->addWidget(line, 0, Qt::AlignHCenter);
  QWidget* c = links == 0 ? chip(u"sem vínculos"_s, s.onSurfaceVariant, s.surfaceContainerHigh, box)
                          : chip(linkCount(links), success, AppTheme::withOpacity(success, 0.12), box, success);
  // Replaces the name given by chip(), so a search by name can tell this chip from the one inside
  // the step card.
  c->setObjectName(u"connectorChip"_s);
  col->addWidget(c, 0, Qt::AlignHCenter);
  col->addWidget(theme::decorativeIcon(glyphs::kCaretDown, 14, box), 0, Qt::AlignHCenter);
  return box;
}

// Builds the card from the state as it is now. Position, links and busy state are read once, so a
// change needs a fresh card from syncSteps(). The reference to the step serves only while
// building; the handlers keep the index instead, which must be valid in steps().
QWidget* CreateWorkflowScreen::buildStepCard(int index, QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  const QColor success = linkedColour(this);
  const WorkflowStepRow& step = m_state->steps().at(index);
  const int links = int(step.mappings.size());
  const bool first = index == 0;
  const bool wide = !isNarrow();

  auto* card = new Frame(parent);
  card->setObjectName(u"stepCard"_s);
  card->fill = s.surface;
  // Position wins over links: the first step has the primary border at 1.5 even though it has no
  // links. A later step gets the tertiary colour while it has none, and the plain outline once it
  // has some. The chip below follows the same three cases.
  card->border = first ? s.primary : links == 0 ? s.tertiary : s.outline;
  card->borderWidth = first ? 1.5 : 1;
  card->setProperty("step", index);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  auto* row = new QHBoxLayout;
  auto* badge = new Frame(card);
  badge->fill = first ? s.primary : s.surfaceContainerHigh;
  badge->radius = 14;
  badge->setFixedSize(28, 28);
  auto* bl = new QVBoxLayout(badge);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(
      colouredLabel(QString::number(index + 1), text.labelLarge.font(), first ? s.onPrimary : s.onSurface, badge), 0,
      Qt::AlignCenter);
  row->addWidget(badge);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  // A missing name and an empty one both give "Documento". The optional is read with * only after
  // value_or() has yielded some text, so it holds a value there.
  auto* name = colouredLabel(
      step.documentTemplateName.value_or(QString()).isEmpty() ? u"Documento"_s : *step.documentTemplateName,
      text.titleSmall.font(), s.onSurface, card);
  name->setObjectName(u"stepName"_s);
  names->addWidget(name);
  QWidget* state = first        ? chip(u"Início do fluxo"_s, s.primary, AppTheme::withOpacity(s.primary, 0.10), card)
                   : links == 0 ? chip(u"Vincular campos (recomendado)"_s, s.tertiary,
                                       AppTheme::withOpacity(s.tertiary, 0.10), card)
                                : chip(linkCount(links), success, AppTheme::withOpacity(success, 0.12), card, success);
  names->addWidget(state, 0, Qt::AlignLeft);
  row->addLayout(names, 1);

  AppButton* linkButton = nullptr;
  // The first step has no previous one to take fields from, so linkButton stays null and the
  // narrow layout at the end has to test it.
  if (!first) {
    linkButton = new AppButton(links == 0 ? u"Vincular Campos"_s : u"Editar Vínculos"_s,
                               links == 0 ? AppButton::Variant::Outlined : AppButton::Variant::Filled, card);
    linkButton->setObjectName(u"linkButton"_s);
    linkButton->setIcon(glyphs::kLink);
    if (links > 0) linkButton->setColors(s.surface, success);
    // The button waits until the state reports the step's type as loaded, and the tooltip says so.
    // showMappingDialog() takes the types from the cache and returns without a message when one is
    // absent.
    const bool loaded = m_state->stepTypeLoaded(index);
    linkButton->setEnabled(loaded && !m_state->busy());
    linkButton->setToolTip(loaded ? u"Vincular campos desta etapa com a anterior"_s : u"Carregando campos..."_s);
    // The returned task is not kept: a QCoro task starts at once and runs to its end without being
    // awaited.
    connect(linkButton, &QAbstractButton::clicked, this, [this, index] { showMappingDialog(index); });
    if (wide) row->addWidget(linkButton);
  }
  auto* remove = new IconButton(glyphs::kDelete, card);
  remove->setObjectName(u"removeStep"_s);
  remove->setToolTip(u"Remover esta etapa"_s);
  remove->setColor(s.error);
  // Removing a step leads to a rebuild of the cards, this button's own among them, so the removal
  // is queued and the click's handler returns first.
  connect(remove, &QAbstractButton::clicked, m_state, [this, index] {
    QMetaObject::invokeMethod(m_state, [this, index] { m_state->removeStep(index); }, Qt::QueuedConnection);
  });
  row->addWidget(remove);
  auto* handle = theme::decorativeIcon(kHandleGlyph, 20, card);
  // syncSteps() finds the handle by this name and passes it to the column, so the name has to stay
  // the same in both places.
  handle->setObjectName(u"dragHandle"_s);
  handle->setToolTip(u"Arrastar para reordenar"_s);
  handle->setFixedSize(28, 28);
  handle->setAlignment(Qt::AlignCenter);
  row->addWidget(handle);
  col->addLayout(row);
  if (linkButton && !wide) col->addWidget(linkButton);
  return card;
}

void CreateWorkflowScreen::syncSteps() {
  // Hidden before clear(), so that an old row whose deletion is put off does not show next to the
  // new ones.
  for (int i = 0; i < m_steps->rowCount(); ++i)
    if (QWidget* row = m_steps->rowAt(i)) row->hide();
  m_steps->clear();
  const QList<WorkflowStepRow>& steps = m_state->steps();
  m_emptySteps->setVisible(steps.isEmpty());
  m_steps->setVisible(!steps.isEmpty());
  for (int i = 0; i < steps.size(); ++i) {
    auto* row = new QWidget(m_steps);
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The connector sits in the same row as the card below it, so the column has one row per step
    // and the two move together. Three steps give three rows and two connectors.
    if (i > 0) col->addWidget(buildConnector(i, row));
    QWidget* card = buildStepCard(i, row);
    col->addWidget(card);
    // Names the row for assistive tools: "Etapa 2, Contrato", or just "Etapa 2" when the document
    // has no name.
    const QString step = u"Etapa %1"_s.arg(i + 1);
    const QString document = steps.at(i).documentTemplateName.value_or(QString());
    widgets::nameByRow(row, document.isEmpty() ? step : step + u", "_s + document);
    m_steps->addRow(row, card->findChild<QWidget*>(u"dragHandle"_s));
  }
}

// Picks the page of m_listStack and refills the rows if that page is the list or the empty one.
// Loading is tested before the error, so the loading page wins even while an error is still set.
// The early returns leave the old rows in place behind the page shown.
void CreateWorkflowScreen::syncList() {
  const QList<WorkflowRow>& list = m_state->templates();
  m_count->setText(CreateWorkflowState::templateCountText(int(list.size())));
  if (m_state->loading()) {
    m_listStack->setCurrentIndex(0);
    return;
  }
  if (m_state->loadError()) {
    m_listError->setText(*m_state->loadError());
    m_listStack->setCurrentIndex(1);
    return;
  }
  m_listStack->setCurrentIndex(list.isEmpty() ? 2 : 3);
  m_list->clear();
  // 0 when none is open: ids start at 1.
  const qint64 openId = m_state->openTemplate() ? m_state->openTemplate()->id : 0;
  for (const WorkflowRow& w : list) {
    // Built with m_list as its parent, the item appends itself, which keeps row numbers equal to
    // the indexes used when a row is activated.
    auto* item = new QListWidgetItem(w.name, m_list);
    item->setData(NameRole, w.name);
    item->setData(StepsRole, CreateWorkflowState::stepCountText(int(w.steps.size())));
    // With no linked step the role holds an empty string, and the delegate then leaves out both
    // the icon and the words.
    const int k = CreateWorkflowState::linkedSteps(w);
    item->setData(LinkedRole, k > 0 ? CreateWorkflowState::linkedStepsText(k) : QString());
    item->setData(OpenRole, openId == w.id);
    // Read as drawn: the name, the step count and the linked steps.
    QStringList spoken{w.name, item->data(StepsRole).toString()};
    if (k > 0) spoken << item->data(LinkedRole).toString();
    item->setData(Qt::AccessibleTextRole, spoken.join(u", "_s));
  }
}

void CreateWorkflowScreen::sync() {
  // A call that arrives while one is running, through a resize or a signal set off below, is
  // dropped, so the rows are not replaced in the middle of being built.
  if (m_syncing) return;
  m_syncing = true;
  const bool narrow = isNarrow();
  const bool editing = m_state->editorOpen();
  // Wide: the list stays, with the editor or the intro beside it. Narrow: one panel at a time, the
  // editor when open and otherwise the list, and no intro.
  m_listPanel->setVisible(!narrow || !editing);
  // setFixedWidth() sets both the minimum and the maximum, so both are released here; otherwise
  // the list would stay 288 wide after the window turns narrow.
  if (narrow) m_listPanel->setMaximumWidth(QWIDGETSIZE_MAX), m_listPanel->setMinimumWidth(0);
  else m_listPanel->setFixedWidth(288);
  m_intro->setVisible(!narrow && !editing);
  m_editor->setVisible(editing);
  m_introButton->setText(m_state->templates().isEmpty() ? u"Criar Meu Primeiro Modelo"_s : u"Criar Modelo"_s);
  syncList();

  // Without a value the editor holds a new template: there is nothing to duplicate or delete yet,
  // so those actions, the menu and the subtitle are hidden.
  const std::optional<WorkflowRow>& open = m_state->openTemplate();
  const bool busy = m_state->busy();
  m_editorBack->setVisible(narrow);
  m_editorTitle->setText(open ? u"Editando: "_s + open->name : u"Novo Modelo de Fluxo"_s);
  m_editorSubtitle->setVisible(open.has_value());
  m_editorSubtitle->setText(u"Modelo de fluxo de trabalho · "_s +
                            CreateWorkflowState::stepCountText(int(m_state->steps().size())));
  m_duplicate->setVisible(open && !narrow);
  m_delete->setVisible(open && !narrow);
  m_menu->setVisible(open && narrow);
  m_save->setVisible(!narrow);
  m_saveIcon->setVisible(narrow);
  // "Adicionar Etapa" stays enabled while it reads the documents (the state ignores a second
  // press): disabled, it would hand the keyboard on, and the focus its dialog gives back with it.
  for (QAbstractButton* b :
       std::initializer_list<QAbstractButton*>{m_duplicate, m_delete, m_menu, m_save, m_saveIcon})
    b->setEnabled(!busy);
  m_save->setBusy(busy);
  // Turns the layout in place, so the two fields stay the same widgets and keep their text and
  // focus.
  if (auto* box = qobject_cast<QBoxLayout*>(m_inputs->layout()))
    box->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  m_name->setErrorText(m_state->nameError().value_or(QString()));
  syncSteps();
  m_syncing = false;
}

void CreateWorkflowScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // sync() rebuilds the rows, so it runs only when the width crosses the limit, not on each event
  // while a window is dragged larger. The last answer is kept in a dynamic property, which is
  // invalid before the first resize, so that one goes through in either case.
  const bool narrow = isNarrow();
  if (!property("narrow").isValid() || narrow != property("narrow").toBool()) {
    setProperty("narrow", narrow);
    sync();
  }
}

// Opens the field mapping between a step and the one before it and stores the result. It ends
// without a dialog for the first step, an index out of range, a step or predecessor without a
// document, and a type not yet in the cache.
QCoro::Task<void> CreateWorkflowScreen::showMappingDialog(int index) {
  QPointer<CreateWorkflowScreen> self(this);
  if (index <= 0 || index >= m_state->steps().size()) co_return;
  // Copies, not references: the state's list can change while the dialog is open, and a reference
  // into it could then dangle.
  const WorkflowStepRow step = m_state->steps().at(index);
  const WorkflowStepRow before = m_state->steps().at(index - 1);
  if (!step.documentTemplateId || !before.documentTemplateId) co_return;
  const auto& cache = m_state->typeCache();
  if (!cache.contains(*step.documentTemplateId) || !cache.contains(*before.documentTemplateId)) co_return;
  const CustomEntityRow previous = cache.value(*before.documentTemplateId);
  const CustomEntityRow current = cache.value(*step.documentTemplateId);
  const std::optional<qint64> clientTypeId = m_state->clientTemplateId();
  const std::optional<QList<FieldMapping>> links =
      co_await showFieldMappingDialog(this, previous, current, step.mappings, clientTypeId);
  // The screen can be gone when the dialog returns, so self is tested before a member is touched.
  // No value in links leaves the step's mappings as they are, while an empty list is a result and
  // is stored.
  if (!self || !links) co_return;
  // The same step, unless the list changed under the dialog.
  if (index < m_state->steps().size() && m_state->steps().at(index).documentTemplateId == step.documentTemplateId)
    m_state->setStepMappings(index, *links);
}

}  // namespace brivanta::workflows
