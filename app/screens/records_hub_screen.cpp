/*
 * Shows a workspace's record types as cards grouped by category, with a search field, a floating
 * button for new records and bottom sheets for choosing what to do with a type. The screen draws
 * from a RecordsHubState: typing or loading changes the state, the state emits changed(), and
 * rebuild() makes a new list. Cards only send signals; the screen turns them into the owner's
 * callback or an options sheet, from which a record or designer page can be pushed on the
 * PageStack. Those pages report changes through a guarded callback to reload(), which starts the
 * same cycle again.
 */
#include "screens/records_hub_screen.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "screens/designer/my_objects_screen.h"
#include "screens/designer/my_objects_state.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/records/records_gateway.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/glyph_circle.h"
#include "widgets/load_status_view.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using widgets::IconButton;
using widgets::themedDivider;
using widgets::themedLabel;

namespace {

// A small rounded badge with a number in the category colour.
QLabel* countBadge(qint64 count, const QColor& colour, QWidget* parent) {
  auto* badge =
      themedLabel(QString::number(count), AppTheme::textTheme().labelSmall.withWeight(700), parent, theme::inkOnFill(colour));
  badge->setObjectName(u"countBadge"_s);
  badge->setAlignment(Qt::AlignCenter);
  badge->setMinimumWidth(22);
  // The border radius of 9 below is half of this height, which gives the badge round ends, so the
  // two change together. The minimum width of 22 keeps a single digit from looking like a narrow
  // strip.
  badge->setFixedHeight(18);
  badge->setContentsMargins(6, 1, 6, 1);
  // setStyleSheet replaces any sheet the label already had, so the text colour is given again
  // beside the fill. QColor::name() yields #rrggbb, which means an alpha value in the colour is
  // dropped here.
  badge->setStyleSheet(u"background: %1; border-radius: 9px; color: %2;"_s.arg(colour.name(), theme::inkOnFill(colour).name()));
  return badge;
}

// The card and both sheets take their icon from here, so a type looks the same in each place. A
// row without an icon name uses "category".
char32_t rowGlyph(const CustomEntityRow& row) {
  return theme::IconMap::iconNameToData(row.iconName.value_or(u"category"_s));
}

// One entry of a sheet: a tappable row.
class SheetEntry : public QWidget {
 public:
  SheetEntry(QWidget* parent, std::function<void()> onTap) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // With WA_Hover set, Qt repaints the widget when the pointer enters or leaves; paintEvent
    // relies on that because nothing here calls update().
    setAttribute(Qt::WA_Hover);
    // Registers the same callback that a mouse release runs, so both ways of activating the entry
    // end in one action.
    widgets::makePressable(this, [this] {
      if (m_onTap) m_onTap();
    });
  }

 protected:
  // Acts on release rather than on press, and only while the pointer is still inside, so dragging
  // off the entry cancels the tap.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }
  void paintEvent(QPaintEvent*) override {
    // An idle entry paints nothing and lets the sheet behind it show. Focus gets the same fill as
    // hover, which shows a keyboard user where they are.
    if (!underMouse() && !hasFocus()) return;
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current(this).components.hover);
  }

 private:
  std::function<void()> m_onTap;
};

}  // namespace

// ---------------------------------------------------------------------------------------

TemplateCard::TemplateCard(CustomEntityRow row, const QColor& colour, qint64 count, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_color(colour), m_count(count) {
  setObjectName(u"templateCard"_s);
  setCursor(Qt::PointingHandCursor);
  // The name is drawn by hand in paintEvent, so there is no child label for assistive tools to
  // read; it has to be set here.
  setAccessibleName(m_row.name);
  // Enter and Space open the type, as a click does; the menu key asks for its options.
  widgets::makePressable(this, [this] { emit opened(); });
  // paintEvent places its text at offsets that assume this height: 68 less the 2 above and 4 below
  // leaves a box of 62. A change here needs those offsets checked too.
  setFixedHeight(68);
  m_longPress.setSingleShot(true);
  m_longPress.setInterval(500);
  connect(&m_longPress, &QTimer::timeout, this, [this] {
    // Set before the signal goes out, so the release that follows the long press is already known
    // not to be a click.
    m_longPressed = true;
    emit optionsRequested();
  });
}

// Lays the card out from both ends and gives the name what is left in the middle. At a width of
// 400 the box runs from 2 to 398, the icon circle from 16 to 56 and the chevron from 364 to 384.
// With a badge of the minimum width at 332 to 354, the name gets 70 to 322, and a longer one is
// cut with an ellipsis.
void TemplateCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  theme::BoxDecoration card = AppTheme::cardDecoration(s);
  if (m_hovered) card.color = s.surfaceContainerLow;
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
  card.paint(p, box);

  const QRectF circle(box.left() + 14, box.center().y() - 20, 40, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(AppTheme::withOpacity(m_color, 0.14));
  p.drawEllipse(circle);
  theme::paintIcon(p, circle, rowGlyph(m_row), m_color, 20);

  qreal right = box.right() - 14;
  const QRectF chevron(right - 20, box.center().y() - 10, 20, 20);
  theme::paintIcon(p, chevron, theme::icons::kArrowForward, s.onSurfaceVariant, 18);
  right = chevron.left() - 10;
  // A type without records has no badge, and its name may then run up to 10 pixels before the
  // chevron. The line under the name still states the count in words.
  if (m_count > 0) {
    const QString n = QString::number(m_count);
    QFont f = text.labelSmall.withWeight(700).font();
    // Six pixels of padding on each side of the digits, but at least 22 in total: digits 7 wide
    // would give 19 and are raised to 22, while digits 20 wide give 32.
    const qreal w = qMax<qreal>(22, QFontMetricsF(f).horizontalAdvance(n) + 12);
    const QRectF badge(right - w, box.center().y() - 9, w, 18);
    p.setBrush(m_color);
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(f);
    p.setPen(theme::inkOnFill(m_color));
    p.drawText(badge, Qt::AlignCenter, n);
    right = badge.left() - 10;
  }
  const qreal left = circle.right() + 14;
  const QFont nameFont = text.titleSmall.font();
  p.setFont(nameFont);
  p.setPen(s.onSurface);
  const QRectF nameRect(left, box.top() + 13, right - left, 22);
  p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(nameFont).elidedText(m_row.name, Qt::ElideRight, nameRect.width()));
  p.setFont(text.bodySmall.font());
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(left, nameRect.bottom(), right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
             recordCountText(m_count));
}

void TemplateCard::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The flag stays true after an earlier long press, so it must be cleared here or the next short
  // click would be ignored. Returning without the base handler leaves the event accepted, so the
  // card also receives the release.
  m_longPressed = false;
  m_longPress.start();
}

void TemplateCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // A release counts as a click only while the 500 ms timer is still running. Letting go after 300
  // ms opens the type; after 600 ms the options were already requested at 500 and the release does
  // nothing more. The timer is read before stop(), since afterwards it would look expired every
  // time.
  const bool wasLong = m_longPressed || !m_longPress.isActive();
  m_longPress.stop();
  if (!wasLong && rect().contains(e->position().toPoint())) emit opened();
}

void TemplateCard::contextMenuEvent(QContextMenuEvent* e) {
  // Accepting the event keeps it from travelling on to the parent widget.
  e->accept();
  emit optionsRequested();
}

// The card does not set WA_Hover, so entering and leaving have to record the hover state and ask
// for the repaint themselves.
void TemplateCard::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void TemplateCard::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

// ---------------------------------------------------------------------------------------

RecordsHubScreen::RecordsHubScreen(AppServices* services, QString workspaceId,
                                   std::function<void(const CustomEntityRow&)> onOpenRecords, QWidget* parent)
    : QWidget(parent), m_services(services), m_onOpenRecords(std::move(onOpenRecords)) {
  setObjectName(u"RecordsHubScreen"_s);
  // The gateway and the state are both given this screen as parent. The state has to exist before
  // the search field, the load status view and the first rebuild() below, which all use it.
  auto* service = AppServices::create<RecordsGateway>(services, this);
  m_state = new RecordsHubState(service, std::move(workspaceId), this);
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Page 0 is the title row and page 1 the search row. setSearching() picks them by index, so the
  // order of the addWidget calls matters.
  m_header = new QStackedWidget(this);
  m_header->setFixedHeight(64);
  auto* titleRow = new QWidget(m_header);
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(24, 8, 16, 8);
  titleLayout->addWidget(themedLabel(u"Registros"_s, text.titleLarge.withWeight(700), titleRow), 1);
  auto* searchButton = new IconButton(theme::icons::kSearch, titleRow);
  searchButton->setObjectName(u"searchButton"_s);
  searchButton->setToolTip(u"Buscar template"_s);
  searchButton->setAccessibleName(u"Buscar template"_s);
  connect(searchButton, &QAbstractButton::clicked, this, [this] { setSearching(true); });
  titleLayout->addWidget(searchButton);
  auto* refresh = new IconButton(theme::icons::kDownload, titleRow);
  refresh->setObjectName(u"refreshButton"_s);
  refresh->setToolTip(u"Atualizar"_s);
  refresh->setAccessibleName(u"Atualizar"_s);
  connect(refresh, &QAbstractButton::clicked, this, &RecordsHubScreen::reload);
  titleLayout->addWidget(refresh);
  m_header->addWidget(titleRow);

  auto* searchRow = new QWidget(m_header);
  auto* searchLayout = new QHBoxLayout(searchRow);
  searchLayout->setContentsMargins(24, 8, 16, 8);
  auto* searchIcon = themedLabel(theme::iconText(theme::icons::kSearch), text.bodyLarge, searchRow, s.onSurfaceVariant);
  searchIcon->setFont(theme::iconFont(20));
  widgets::hideFromAccessibility(searchIcon);
  searchLayout->addWidget(searchIcon);
  m_search = new QLineEdit(searchRow);
  m_search->setObjectName(u"hubSearch"_s);
  m_search->setPlaceholderText(u"Buscar template..."_s);
  m_search->setAccessibleName(u"Buscar template"_s);
  m_search->setFrame(false);
  m_search->setFont(text.bodyLarge.font());
  searchLayout->addWidget(m_search, 1);
  auto* closeSearch = new IconButton(theme::icons::kClose, searchRow);
  closeSearch->setObjectName(u"closeSearch"_s);
  closeSearch->setToolTip(u"Fechar busca"_s);
  closeSearch->setAccessibleName(u"Fechar busca"_s);
  connect(closeSearch, &QAbstractButton::clicked, this, [this] { setSearching(false); });
  searchLayout->addWidget(closeSearch);
  m_header->addWidget(searchRow);
  // Each change of the text sets the query, and the resulting changed() signal rebuilds the list,
  // so results follow the typing without a confirm step.
  connect(m_search, &QLineEdit::textChanged, m_state, &RecordsHubState::setSearchText);
  column->addWidget(m_header);
  column->addWidget(themedDivider(this));

  // Page 0 holds the spinner and page 1 the scroll area; rebuild() switches between them by index.
  m_body = new QStackedWidget(this);
  auto* loadingPage = new QWidget(m_body);
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addWidget(new widgets::Spinner(loadingPage, 32), 0, Qt::AlignCenter);
  m_body->addWidget(loadingPage);
  m_scroll = new QScrollArea(m_body);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_body->addWidget(m_scroll);
  column->addWidget(new widgets::LoadStatusView(m_state->loadStatus(), m_body, this), 1);

  // The button is a direct child of the screen and in no layout, because it floats above the list.
  // placeFab() sets its position by hand.
  m_fab = new AppButton(u"Novo Registro"_s, AppButton::Variant::Filled, this);
  m_fab->setObjectName(u"newRecordFab"_s);
  m_fab->setIcon(theme::icons::kAdd);
  connect(m_fab, &QAbstractButton::clicked, this, &RecordsHubScreen::showNewRecordPicker);

  // Connected before load() is called, because a load may emit changed() at once to show the
  // spinner. The direct rebuild() puts the present state on screen before that.
  connect(m_state, &RecordsHubState::changed, this, &RecordsHubScreen::rebuild);
  rebuild();
  m_state->load();
}

QList<TemplateCard*> RecordsHubScreen::cards() const {
  return m_list ? m_list->findChildren<TemplateCard*>() : QList<TemplateCard*>();
}

void RecordsHubScreen::reload() { m_state->load(); }

void RecordsHubScreen::setSearching(bool searching) {
  // The fade runs only when the header really switches. A repeated call with the same mode skips
  // it but still sets the focus or clears the text.
  if (m_header->currentIndex() != (searching ? 1 : 0)) {
    // The incoming header fades in over the 200 ms the title and the search input swap in.
    auto* fade = new QGraphicsOpacityEffect(m_header);
    // The header takes ownership of the effect and deletes the one set before. Switching back
    // halfway through a fade therefore drops the old effect with its animation and starts a new
    // one from zero.
    m_header->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(200);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QStackedWidget> header(m_header);
    // The effect owns the animation: drop it once the animation has returned.
    connect(animation, &QPropertyAnimation::finished, this, [header] {
      QTimer::singleShot(0, header, [header] {
        if (header) header->setGraphicsEffect(nullptr);
      });
    });
    animation->start();
  }
  m_header->setCurrentIndex(searching ? 1 : 0);
  if (searching) {
    m_search->setFocus();
  } else {
    // Clearing a filled field emits textChanged, which resets the query in the state and brings
    // the full list back. Closing the search thus also removes the filter.
    m_search->clear();
  }
}

void RecordsHubScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFab();
}

// Keeps the button 24 pixels from the right and bottom edges. With a hint of 160 by 48 in a screen
// of 800 by 600 it lands at 616, 528. raise() is needed so that the body cannot cover it.
void RecordsHubScreen::placeFab() {
  const QSize hint = m_fab->sizeHint();
  m_fab->setGeometry(width() - hint.width() - 24, height() - hint.height() - 24, hint.width(), hint.height());
  m_fab->raise();
}

// Draws the whole list anew from the state instead of updating single cards, so a card never has
// to change its row or count. It runs on each changed() signal, for loads as well as for search
// input.
void RecordsHubScreen::rebuild() {
  const bool loading = m_state->isLoading();
  m_body->setCurrentIndex(loading ? 0 : 1);
  m_fab->setVisible(!loading);
  placeFab();
  // While loading, the earlier list stays alive on the hidden page and cards() still returns its
  // cards.
  if (loading) return;
  auto* list = new QWidget;
  list->setObjectName(u"hubList"_s);
  auto* column = new QVBoxLayout(list);
  // The large bottom margin lets the last card scroll clear of the floating button.
  column->setContentsMargins(24, 16, 24, 120);
  column->setSpacing(20);
  bool any = false;
  for (const QString& key : hubCategoryOrder()) {
    // The state has already applied the search here, so a category without a match is left out
    // together with its heading.
    const QList<CustomEntityRow> rows = m_state->filtered(key);
    if (rows.isEmpty()) continue;
    any = true;
    column->addWidget(buildSection(key, rows));
  }
  // The empty view takes the full height to centre itself; otherwise the stretch pushes the
  // sections to the top.
  if (!any) column->addWidget(buildEmptyState(), 1);
  else column->addStretch(1);
  m_scroll->setWidget(list);  // deletes the previous list
  m_list = list;
}

// Returns a widget without a parent; adding it to the layout of the list gives it one. The header,
// the badge and the cards share the colour of the category.
QWidget* RecordsHubScreen::buildSection(const QString& key, const QList<CustomEntityRow>& rows) {
  const CatMeta& meta = hubCategoryMeta(key);
  const auto& text = AppTheme::textTheme();
  auto* section = new QWidget;
  section->setObjectName(u"section_"_s + key);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(new widgets::GlyphCircle(meta.glyph, meta.color, 32, section));
  auto* title = themedLabel(meta.label, text.titleMedium.withWeight(700), section);
  title->setObjectName(u"sectionTitle"_s);
  header->addWidget(title);
  // Counts the types shown in this section, not their records, so the number shrinks while a
  // search is active.
  header->addWidget(countBadge(rows.size(), meta.color, section), 0, Qt::AlignVCenter);
  header->addStretch(1);
  auto* newType = new AppButton(u"Novo tipo"_s, AppButton::Variant::Text, section);
  newType->setObjectName(u"newType_"_s + key);
  newType->setIcon(theme::icons::kAdd);
  newType->setCompact(true);
  connect(newType, &QAbstractButton::clicked, this, [this, key] { newTemplate(key); });
  header->addWidget(newType);
  column->addLayout(header);
  for (const CustomEntityRow& row : rows) {
    auto* card = new TemplateCard(row, meta.color, m_state->countOf(row.id), section);
    // The row is captured by value, because the reference points into a list that is gone once
    // rebuild() returns, while the card goes on sending signals.
    connect(card, &TemplateCard::opened, this, [this, row] { openRecords(row); });
    connect(card, &TemplateCard::optionsRequested, this, [this, row] { showOptions(row); });
    column->addWidget(card);
  }
  return section;
}

QWidget* RecordsHubScreen::buildEmptyState() {
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* empty = new QWidget;
  empty->setObjectName(u"hubEmpty"_s);
  auto* column = new QVBoxLayout(empty);
  column->addStretch(1);
  // An active query means that types may exist but none match, so the text speaks of results and
  // the hint about creating a first type is left out.
  const bool searching = !m_state->query().isEmpty();
  column->addWidget(new widgets::GlyphCircle(searching ? theme::icons::kSearch : theme::icons::kCategory,
                                             s.onSurfaceVariant, 64, empty),
                    0, Qt::AlignHCenter);
  auto* title = themedLabel(searching ? u"Nenhum resultado"_s : u"Nenhum template criado"_s, text.titleMedium, empty);
  title->setObjectName(u"emptyTitle"_s);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  if (!searching) {
    auto* hint = themedLabel(u"Use o botão + para criar seu primeiro tipo de registro."_s, text.bodyMedium, empty,
                             s.onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
  }
  column->addStretch(1);
  return empty;
}

// The hub does not open the list of records itself: its owner decides where to go. Without a
// callback the click has no effect.
void RecordsHubScreen::openRecords(const CustomEntityRow& row) {
  if (m_onOpenRecords) m_onOpenRecords(row);
}

// Opens the editor alone for a new record of this type, on a page of its own with a back button.
// The page is pushed first and the editor added after that, so the order of the steps below
// matters.
void RecordsHubScreen::newRecord(const CustomEntityRow& row) {
  // The editor receives a type filled with just the id, the name and the template type from the
  // hub's row; the other fields keep their defaults.
  auto type = std::make_shared<CustomEntity>();
  type->id = row.id;
  type->name = row.name;
  type->templateType = row.isDocument() ? TemplateType::documento : TemplateType::entidade;
  RecordEditorArgs args;
  args.recordType = std::move(type);
  args.formOnly = true;
  QPointer<RecordsHubScreen> self(this);
  // The page may outlive the hub, so the callback checks the pointer before it reloads.
  args.onTypeChanged = [self] {
    if (self) self->reload();
  };
  // The editor has no way back of its own in form-only mode: the page brings one.
  auto* page = new QWidget;
  page->setObjectName(u"newRecordPage"_s);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 0);
  column->setSpacing(0);
  auto* back = new AppButton(u"Voltar"_s, AppButton::Variant::Text, page);
  back->setObjectName(u"newRecordBack"_s);
  back->setIcon(theme::icons::kArrowBack);
  back->setCompact(true);
  QPointer<QWidget> pageGuard(page);
  connect(back, &QAbstractButton::clicked, page, [pageGuard] {
    if (!pageGuard) return;
    // Pending input has to be saved before close() takes the page and its editor away. The editor
    // is looked up at click time because it does not exist yet when this button is made.
    if (auto* editor = pageGuard->findChild<RecordInstanceScreen*>()) editor->flushAutoSave();
    widgets::PageStack::close(pageGuard);
  });
  column->addWidget(back, 0, Qt::AlignLeft);
  // Built as a child of the page so it finds the app's services above it once pushed.
  if (!widgets::PageStack::push(this, page)) {
    // A page that was not pushed has no owner, so it is deleted here, and the editor is never
    // built for it.
    delete page;
    return;
  }
  column->addWidget(RecordInstanceScreen::create(std::move(args), page), 1);
}

// Shared by editing and creating: a row opens that type in the designer, while nullopt starts a
// new one with the given template type and category.
void RecordsHubScreen::pushDesigner(std::optional<CustomEntityRow> row, const QString& workspaceId,
                                    const QString& templateType, EntityCategory category) {
  MyObjectsScreen::Args args;
  QPointer<RecordsHubScreen> self(this);
  // The value passed with the change is not used, since the hub reloads its whole list anyway.
  args.onChanged = [self](qint64) {
    if (self) self->reload();
  };
  args.templateRow = std::move(row);
  args.workspaceId = workspaceId;
  args.templateType = templateType;
  args.category = category;
  auto* page = new MyObjectsScreen(m_services, std::move(args));
  if (!widgets::PageStack::push(this, page)) delete page;
}

// Takes the workspace from the row and not from the hub's state. A row without a template type is
// opened as "entidade".
void RecordsHubScreen::editTemplate(const CustomEntityRow& row) {
  const QString workspaceId = row.workspaceId.value_or(QString());
  const QString type = row.templateType.value_or(u"entidade"_s);
  const EntityCategory category = entityCategoryFromName(row.entityCategory.value_or(QString()));
  pushDesigner(row, workspaceId, type, category);
}

// "documento" is a section of the hub but a template type to the designer, so it is passed as the
// type with the category geral. A key such as "catalogo" goes the other way: the type is
// "entidade" and the key becomes the category.
void RecordsHubScreen::newTemplate(const QString& categoryKey) {
  if (categoryKey == QLatin1String("documento"))
    pushDesigner(std::nullopt, m_state->workspaceId(), u"documento"_s, EntityCategory::geral);
  else pushDesigner(std::nullopt, m_state->workspaceId(), u"entidade"_s, entityCategoryFromName(categoryKey));
}

void RecordsHubScreen::showOptions(const CustomEntityRow& row) {
  const CatMeta& meta = hubCategoryMeta(hubCategoryKey(row));
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  const qint64 count = m_state->countOf(row.id);
  auto* content = new QWidget;
  content->setObjectName(u"templateOptions"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 4, 24, 12);
  header->setSpacing(14);
  header->addWidget(new widgets::GlyphCircle(rowGlyph(row), meta.color, 44, content));
  auto* titles = new QVBoxLayout;
  titles->addWidget(themedLabel(row.name, text.titleMedium.withWeight(700), content));
  // Only a count of 1 takes the singular, so a type without records reads "0 registros" here.
  auto* countLabel = themedLabel(QString::number(count) + (count == 1 ? u" registro"_s : u" registros"_s),
                                 text.bodySmall, content, s.onSurfaceVariant);
  countLabel->setObjectName(u"optionsCount"_s);
  titles->addWidget(countLabel);
  header->addLayout(titles, 1);
  column->addLayout(header);
  column->addWidget(themedDivider(content));
  QPointer<RecordsHubScreen> self(this);
  // Builds one line of the sheet. The helper captures by reference and may only be called within
  // this function, whereas the callback stored in the item holds copies. Inside it, row is the
  // layout of the item and hides the template row of the same name.
  auto entry = [&](const QString& title, char32_t glyph, const QColor& colour, std::function<void()> action) {
    auto* item = new SheetEntry(content, [self, action] {
      if (!self) return;
      // The sheet is closed first, so it does not stay open when the action pushes a page.
      if (widgets::BottomSheet* sheet = widgets::BottomSheet::current(self)) sheet->close();
      action();
    });
    // The object name contains the visible title, so changing or translating a title also changes
    // the name by which the item is found.
    item->setObjectName(u"option_"_s + title);
    item->setAccessibleName(title);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(24, 12, 24, 12);
    auto* icon = themedLabel(theme::iconText(glyph), text.bodyLarge, item, colour);
    icon->setFont(theme::iconFont(20));
    row->addWidget(icon);
    row->addWidget(themedLabel(title, text.bodyLarge, item, colour), 1);
    column->addWidget(item);
  };
  entry(u"Ver Registros"_s, theme::icons::kArrowForward, s.onSurface, [self, row] { self->openRecords(row); });
  entry(u"Novo Registro"_s, theme::icons::kAdd, s.primary, [self, row] { self->newRecord(row); });
  entry(u"Editar Template"_s, theme::icons::kEdit, s.onSurface, [self, row] { self->editTemplate(row); });
  widgets::BottomSheet::open(this, content, {0.2, 0.9, 0.5, true});
}

void RecordsHubScreen::showNewRecordPicker() {
  // These rows pass through the current search as well. The picker offers just the types left on
  // the hub, and a search without a match leads to the same message as a hub without types.
  const QList<CustomEntityRow> rows = m_state->pickerRows();
  if (rows.isEmpty()) {
    widgets::showSnackBar(this, u"Nenhum template encontrado."_s);
    return;
  }
  const auto& s = AppTheme::current(this).scheme;
  const auto& text = AppTheme::textTheme();
  auto* content = new QWidget;
  content->setObjectName(u"newRecordPicker"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new QHBoxLayout;
  title->setContentsMargins(24, 4, 24, 12);
  auto* addIcon = themedLabel(theme::iconText(theme::icons::kAdd), text.bodyLarge, content, s.primary);
  addIcon->setFont(theme::iconFont(22));
  title->addWidget(addIcon);
  title->addWidget(themedLabel(u"Novo Registro"_s, text.titleMedium.withWeight(700), content), 1);
  column->addLayout(title);
  column->addWidget(themedDivider(content));
  auto* scroll = new QScrollArea(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setObjectName(u"pickerViewport"_s);
  // QScrollArea switches on background filling for the widget it is given, so the area, its
  // viewport and the list all need to be transparent for the sheet to show through. The last two
  // are matched by object name, which must stay in step with these selectors.
  scroll->setStyleSheet(u"QScrollArea, #pickerViewport, #pickerList { background: transparent; border: none; }"_s);
  auto* list = new QWidget(scroll);
  list->setObjectName(u"pickerList"_s);
  auto* entries = new QVBoxLayout(list);
  entries->setContentsMargins(0, 8, 0, 8);
  entries->setSpacing(0);
  QPointer<RecordsHubScreen> self(this);
  for (const CustomEntityRow& row : rows) {
    const CatMeta& meta = hubCategoryMeta(hubCategoryKey(row));
    // Copies the row, since the list it comes from ends with this function while the entry stays
    // on screen. The sheet closes before the editor page is pushed.
    auto* item = new SheetEntry(list, [self, row] {
      if (!self) return;
      if (widgets::BottomSheet* sheet = widgets::BottomSheet::current(self)) sheet->close();
      self->newRecord(row);
    });
    item->setObjectName(u"pickerEntry"_s);
    item->setAccessibleName(row.name);
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(24, 8, 24, 8);
    line->setSpacing(14);
    line->addWidget(new widgets::GlyphCircle(rowGlyph(row), meta.color, 36, item));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(themedLabel(row.name, text.bodyLarge, item));
    names->addWidget(themedLabel(meta.label, text.bodySmall, item, s.onSurfaceVariant));
    line->addLayout(names, 1);
    entries->addWidget(item);
  }
  entries->addStretch(1);
  scroll->setWidget(list);
  // The stretch gives the list the remaining height, so the title stays in place while the entries
  // scroll.
  column->addWidget(scroll, 1);
  widgets::BottomSheet::open(this, content, {0.35, 0.9, 0.55, false});
}

}  // namespace brivanta::screens
