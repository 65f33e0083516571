/*
 * Draws the side menu and keeps it in step with MainLayoutState: a wide column of sections, a
 * narrow icon rail over the same space, and a footer for theme, user and workspace. The SideMenu
 * constructor builds the widgets, and sync() then pulls in what changes, making new record-type
 * entries when their lists version moves. Clicks go to the state's navigation, frame, lock or
 * record types, or to the hooks in SideMenuActions, and the menu shows the outcome at its next
 * sync(). place() positions the layers and cross-fades them, while a separate animation moves the
 * width.
 */
#include "screens/main_layout_menu.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "screens/main_layout_state.h"
#include "screens/main_views.h"
#include "screens/onboarding_menu_tile.h"
#include "services/backend/load_status.h"
#include "services/app_services.h"
#include "services/onboarding_provider.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/network_image.h"
#include "widgets/toggles.h"
#include "theme/screen_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using State = MainLayoutState;

namespace {

constexpr QRgb kFinanceAccent = theme::menu::kFinanceAccent;
constexpr QRgb kToolsAccent = theme::menu::kToolsAccent;
constexpr QRgb kRecordsAccent = theme::menu::kRecordsAccent;
// Shared by both headers and by the top edge of the body and the rail, so the two layers start at
// the same height and stay aligned while they cross-fade.
constexpr int kHeaderHeight = 110;
// Times the section caret, the fade of a section's entries and the cross-fade of the menu's layers
// alike.
constexpr int kFadeMs = 200;
constexpr char32_t kCaretLeft = theme::icons::kCaretLeft;
constexpr char32_t kCaretRight = theme::icons::kCaretRight;
constexpr char32_t kCaretUpDown = theme::icons::kCaretDown;
constexpr char32_t kMoon = theme::icons::kMoon;
constexpr char32_t kSun = theme::icons::kSun;

using theme::IconMap::iconNameToData;

// Glyphs the menu names by role rather than by a view.
char32_t toolsGlyph() { return iconNameToData(u"build"_s); }

// The sections that list fixed views, by their title.
MenuPlace placeOfSection(const QString& title) {
  // Matches the visible title exactly, so the titles given to the rail icons and the fixed
  // sections must stay equal to these. Any other title yields none, which railItems() takes to
  // mean a section of record types.
  if (title == u"Financeiro"_s) return MenuPlace::finance;
  if (title == u"Ferramentas"_s) return MenuPlace::tools;
  return MenuPlace::none;
}

// "Início": the one view above the sections.
const ViewRow* homeView() { return viewsAt(MenuPlace::home).value(0); }

QColor onMenu() { return QColor::fromRgba(theme::menu::kOnMenu); }
QColor white(qreal opacity) { return AppTheme::withOpacity(onMenu(), opacity); }

// Rail tooltips wait 300 ms.
class RailStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Only the wake-up delay is answered here; other hints pass through, so the rail otherwise
    // looks like the rest of the app.
    if (hint == SH_ToolTip_WakeUpDelay) return 300;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// An SVG of the product drawn at a fixed size; a placeholder glyph when it cannot be read.
class ProductImage : public QWidget {
 public:
  ProductImage(const QString& asset, QSize size, const QString& label, QWidget* parent)
      : QWidget(parent), m_renderer(theme::assetPath(asset)) {
    setFixedSize(size);
    setAccessibleName(label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A file that is absent or is not valid SVG leaves the renderer invalid; the widget keeps its
    // fixed size, so the header's layout does not shift.
    if (!m_renderer.isValid()) {
      theme::paintIcon(p, QRectF(rect()), iconNameToData(u"image"_s), white(0.6), 18);
      return;
    }
    // Fits the drawing into the widget without distortion, flush left and centred vertically. A
    // 160 x 60 drawing in the 80 x 45 box becomes 80 x 30 and is painted from y = 7.5.
    QSizeF drawn = m_renderer.defaultSize().scaled(size(), Qt::KeepAspectRatio);
    QRectF box(QPointF(0, (height() - drawn.height()) / 2), drawn);
    m_renderer.render(&p, box);
  }

 private:
  QSvgRenderer m_renderer;
};

QLabel* text(const QString& value, const theme::TextStyle& style, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setFont(style.font());
  // The colour goes in through the palette, so the label needs no style sheet of its own;
  // WindowText is the role a QLabel draws its text with.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  return label;
}

}  // namespace

QWidget* lineWidget(QWidget* parent, QSize size, const QColor& colour) {
  auto* line = new QWidget(parent);
  // A zero side is left for the layout to decide: QSize(0, 1) gives a rule that stretches across
  // the row, QSize(24, 1) a short fixed dash.
  if (size.width() > 0) line->setFixedWidth(size.width());
  if (size.height() > 0) line->setFixedHeight(size.height());
  // A plain widget paints its palette's Window colour only with this on; without it the line would
  // be invisible.
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, colour);
  line->setPalette(pal);
  return line;
}

QIcon glyphIcon(char32_t glyph, const QColor& colour, int size) {
  // Twice the pixels at a device pixel ratio of 2 keeps the icon sharp on dense screens. For size
  // 18 the pixmap is 36 x 36 pixels, yet the painting below still works in 18 x 18 units.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  theme::paintIcon(p, QRectF(0, 0, size, size), glyph, colour, size);
  return QIcon(pixmap);
}

// --- MenuEntry ---------------------------------------------------------------------------

MenuEntry::MenuEntry(char32_t glyph, const QString& text, QColor accent, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_accent(accent) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the entry but a click does not focus it, so no focus fill stays behind on an entry
  // after the mouse has used it.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(36);
  // Parented, so whoever waits for the frame's animations to settle sees it.
  m_fade.setParent(this);
  m_fade.setDuration(150);
  // The value is the strength of the selected look, from 0 for none to 1 for full. Selecting plays
  // it forwards and deselecting plays the same range backwards.
  m_fade.setStartValue(0.0);
  m_fade.setEndValue(1.0);
  m_fade.setCurrentTime(0);
  connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void MenuEntry::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  // On screen the fill animates. Turning round midway carries on from the present strength,
  // because start() does nothing on a running animation: deselected 60 ms into the fade, the entry
  // takes 60 ms to clear.
  if (isVisible()) {
    m_fade.setDirection(selected ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_fade.start();
  } else {
    // Off screen the fade jumps to its end, so a menu shown later does not open by playing a
    // change that happened while it was hidden.
    m_fade.setCurrentTime(selected ? m_fade.duration() : 0);
  }
  update();
}

void MenuEntry::enterEvent(QEnterEvent* e) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(e);
}

void MenuEntry::leaveEvent(QEvent* e) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void MenuEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal shown = m_fade.currentValue().toReal();
  const QRectF box = QRectF(rect()).adjusted(8, 1, -8, -1);
  const QColor selectedBg = m_inverted ? onMenu() : AppTheme::withOpacity(m_accent, 0x26 / 255.0);
  // The selected fill takes precedence over the hover fill for as long as any of it is left, so
  // the two never stack, even while a deselected entry is still fading.
  if (shown > 0) {
    QColor bg = selectedBg;
    // Scales the fill's own alpha instead of replacing it: halfway through the fade, a fill with
    // alpha 0.15 is drawn at 0.075.
    bg.setAlphaF(bg.alphaF() * shown);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(box, 8, 8);
  } else if (m_hovered || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.06));
    p.drawRoundedRect(box, 8, 8);
  }
  // Reached by the keyboard: a ring, as the selected entry's fill would hide the hover.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(white(0.9), 2));
    p.setBrush(Qt::NoBrush);
    // The inset is half the width of the 2-pixel pen, so the outer edge of the ring falls on the
    // edge of the box and is not clipped.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
  }
  QColor fg = white(0.85);
  // Follows the flag and not the fade, so text and icon change colour at once while the background
  // catches up. An inverted entry fills with the light menu foreground and therefore needs the
  // dark menu colour on top.
  if (m_selected) fg = m_inverted ? QColor(kMenuColor) : m_accent;
  theme::paintIcon(p, QRectF(box.left() + 8, box.top(), 20, box.height()), m_glyph, fg, 18);
  p.setPen(fg);
  QFont f = AppTheme::textTheme().labelLarge.font();
  if (m_selected) f.setWeight(QFont::DemiBold);
  p.setFont(f);
  // The text starts 38 in: 8 of inset, 20 for the icon and 10 of gap; another 6 stay free on the
  // right. An entry 240 wide has a box of 224 and so 180 for its text. The text is elided here
  // while painting, so text() keeps the full label for lookups.
  const QRectF textBox(box.left() + 38, box.top(), box.width() - 44, box.height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

// --- MenuSection -------------------------------------------------------------------------

MenuSection::MenuSection(const QString& title, QColor accent, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent), m_title(title), m_accent(accent) {
  setObjectName(u"section:"_s + title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(2);

  m_header = new QWidget(this);
  m_header->setObjectName(u"sectionHeader"_s);
  m_header->setCursor(Qt::PointingHandCursor);
  m_header->setFixedHeight(28);
  // The header is a plain widget without a clicked signal; eventFilter() below turns a left-button
  // release on it into toggleRequested.
  m_header->installEventFilter(this);
  m_header->setAccessibleName(title);
  widgets::makePressable(m_header, [this] { emit toggleRequested(); });
  widgets::setFocusRing(m_header, 8, white(0.9));
  auto* row = new QHBoxLayout(m_header);
  row->setContentsMargins(14, 0, 10, 0);
  row->setSpacing(6);
  m_caret = new QWidget(m_header);
  m_caret->setFixedSize(14, 14);
  // The caret has no paint code of its own either: eventFilter() draws it when its paint event
  // comes by.
  m_caret->installEventFilter(this);
  row->addWidget(m_caret);
  auto* label = text(title.toUpper(), AppTheme::textTheme().labelSmall.withWeight(700),
                     AppTheme::withOpacity(accent, 0.65), m_header);
  row->addWidget(label);
  row->addWidget(lineWidget(m_header, QSize(0, 1), AppTheme::withOpacity(accent, 0.2)), 1, Qt::AlignVCenter);
  // A section given no handler gets no button, and m_add stays unset. The fixed sections pass
  // nullptr here, which is why setExpanded() tests m_add first.
  if (onAdd) {
    m_add = new widgets::IconButton(iconNameToData(u"add"_s), m_header, 16);
    m_add->setObjectName(u"sectionAdd"_s);
    m_add->setToolTip(u"Adicionar novo"_s);
    // One per section: named by it, so that a reader tells them apart.
    m_add->setAccessibleName(u"Adicionar novo em "_s + title);
    m_add->setFixedSize(24, 24);
    m_add->setColor(AppTheme::withOpacity(accent, 0.8));
    connect(m_add, &QAbstractButton::clicked, this, [onAdd] { onAdd(); });
    row->addWidget(m_add);
  }
  column->addWidget(m_header);

  m_body = new QWidget(this);
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_bodyLayout->setSpacing(1);
  column->addWidget(m_body);

  // Being a member as well as a child is sound here: members are destroyed before the QWidget base
  // deletes its children, and the animation leaves the parent's list as it goes.
  m_turn.setParent(this);
  m_turn.setDuration(kFadeMs);
  m_turn.setStartValue(0.0);
  m_turn.setEndValue(1.0);
  connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // The angle is kept in a field of its own because setExpanded() also writes it directly when
    // the section is off screen and no animation runs.
    m_caretTurn = v.toReal();
    m_caret->update();
  });
}

QWidget* MenuSection::addButton() const { return m_add; }

bool MenuSection::eventFilter(QObject* watched, QEvent* event) {
  // The press is swallowed so that it goes no further up the widget tree; the section toggles on
  // the release that follows.
  if (watched == m_header && event->type() == QEvent::MouseButtonPress) return true;
  if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) emit toggleRequested();
    return true;
  }
  if (watched == m_caret && event->type() == QEvent::Paint) {
    QPainter p(m_caret);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the centre of the 14 x 14 caret, so the glyph turns in place. A turn of
    // 0 leaves the caret pointing right for a closed section; a turn of 1 rotates it 90 degrees
    // clockwise to point down.
    p.translate(7, 7);
    p.rotate(90 * m_caretTurn);
    theme::paintIcon(p, QRectF(-7, -7, 14, 14), kCaretRight, AppTheme::withOpacity(m_accent, 0.65), 12);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MenuSection::setExpanded(bool expanded) {
  if (expanded == m_expanded) return;
  m_expanded = expanded;
  // A closed section hides its add button together with its entries.
  if (m_add) m_add->setVisible(expanded);
  if (isVisible()) {
    m_turn.setDirection(expanded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_turn.start();
  } else {
    m_caretTurn = expanded ? 1.0 : 0.0;
  }
  if (!expanded) {
    // Closing is immediate; only opening fades.
    m_body->hide();
    return;
  }
  m_body->show();
  // The entries fade back in.
  auto* effect = new QGraphicsOpacityEffect(m_body);
  effect->setOpacity(0.0);
  // Installing an effect deletes the one set before, so a section closed and reopened within the
  // fade starts again from transparent.
  m_body->setGraphicsEffect(effect);
  auto* fadeIn = new QPropertyAnimation(effect, "opacity", m_body);
  fadeIn->setDuration(kFadeMs);
  fadeIn->setStartValue(0.0);
  fadeIn->setEndValue(1.0);
  QPointer<QWidget> body(m_body);
  connect(fadeIn, &QPropertyAnimation::finished, m_body, [body] {
    // Once fully opaque the effect has no further use, and dropping it lets the body paint
    // directly again instead of through an offscreen image.
    if (body) body->setGraphicsEffect(nullptr);
  });
  fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
}

// Takes over the entries and destroys the previous ones, so pointers from an earlier entries()
// call are invalid after this. There are three outcomes: no entries shows emptyLine, entries with
// a note show the note above them, and entries without a note stand alone.
void MenuSection::setEntries(const QList<MenuEntry*>& entries, const QString& emptyLine, const QString& note) {
  while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
    // takeAt() hands over the layout item only; the widget it holds must be deleted separately or
    // it would stay behind in the body.
    delete item->widget();
    delete item;
  }
  m_entries = entries;
  if (entries.isEmpty() || !note.isEmpty()) {
    auto* line = text(entries.isEmpty() ? emptyLine : note, AppTheme::textTheme().bodySmall, white(0.5), m_body);
    line->setObjectName(entries.isEmpty() ? u"emptyLine"_s : u"noteLine"_s);
    line->setContentsMargins(22, 4, 8, 6);
    line->setWordWrap(true);
    m_bodyLayout->addWidget(line);
    if (entries.isEmpty()) return;
  }
  for (MenuEntry* entry : entries) {
    // Entries arrive as children of the section or another widget. Under the body they hide, show
    // and fade together with it.
    entry->setParent(m_body);
    m_bodyLayout->addWidget(entry);
  }
}

// --- RailIcon ----------------------------------------------------------------------------

RailIcon::RailIcon(char32_t glyph, const QString& title, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph) {
  setObjectName(u"rail:"_s + title);
  setToolTip(title);
  // SideMenu::railIcon() finds the icon by this name, so it has to stay the plain title.
  setAccessibleName(title);
  setFixedSize(40, 36);
  setCursor(Qt::PointingHandCursor);
}

void RailIcon::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  update();
}

void RailIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Selection is a plain switch here, without the fade a MenuEntry has.
  if (m_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.15));
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
  }
  theme::paintIcon(p, QRectF(rect()), m_glyph, m_selected ? onMenu() : white(0.6), 20);
}

// --- SideMenu ----------------------------------------------------------------------------

SideMenu::SideMenu(MainLayoutState* state, SideMenuActions actions, Mode mode, QWidget* parent)
    : QWidget(parent), m_state(state), m_actions(std::move(actions)), m_mode(mode) {
  setObjectName(mode == Mode::Column ? u"sideMenu"_s : u"sideMenuPanel"_s);
  // The menu gets the dark theme whatever the app itself is using; its text and icons are drawn in
  // light tints that rely on a dark ground.
  AppTheme::applyTo(this, AppTheme::dark());
  setAttribute(Qt::WA_StyledBackground, false);
  m_expandedHeader = buildExpandedHeader();
  // The panel variant has neither a rail nor a collapsed header. Code shared by both modes tests
  // the mode or the pointer before it touches them.
  if (mode == Mode::Column) {
    m_collapsedHeader = buildCollapsedHeader();
    m_rail = buildRail();
  }
  m_body = buildBody();

  m_width.setParent(this);
  m_width.setDuration(250);
  m_width.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&m_width, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedWidth(v.toInt()); });
  // The width is set before the first sync(), which then finds the column already at its target
  // and has nothing to animate.
  setFixedWidth(mode == Mode::Panel ? int(LayoutFrame::kExpandedWidth) : targetWidth());
  sync();
}

// The width the menu should settle at. The panel is fixed at the expanded width; for the column,
// rail-only mode overrides the user's expanded setting, and a missing state counts as collapsed.
int SideMenu::targetWidth() const {
  if (m_mode == Mode::Panel) return int(LayoutFrame::kExpandedWidth);
  if (m_railOnly || !m_state || !m_state->frame()->isMenuExpanded()) return int(LayoutFrame::kCollapsedWidth);
  return int(LayoutFrame::kExpandedWidth);
}

void SideMenu::setRailOnly(bool railOnly) {
  if (m_railOnly == railOnly) return;
  m_railOnly = railOnly;
  // Stops a slide in progress first, since its next step would overwrite the width set below. This
  // change jumps to the new width instead of gliding, and sync() then swaps the layers to match.
  m_width.stop();
  setFixedWidth(targetWidth());
  sync();
}

QWidget* SideMenu::toggleButton(char32_t glyph, const QString& tip, const QString& name, QWidget* parent) {
  auto* button = new widgets::IconButton(glyph, parent, 18);
  button->setObjectName(name);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setColor(white(0.7));
  button->setFixedSize(32, 32);
  connect(button, &QAbstractButton::clicked, this, [this] {
    // The collapse and expand buttons share this call. Which way the menu goes depends on the
    // state, not on the button pressed.
    if (m_state) m_state->frame()->toggleMenu();
  });
  return button;
}

QWidget* SideMenu::buildExpandedHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(u"expandedHeader"_s);
  // Fixed at the full expanded width even while the menu is narrower. During the slide the header
  // is clipped at the menu's edge instead of being laid out again at each step.
  header->setFixedSize(int(LayoutFrame::kExpandedWidth), kHeaderHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 0, 10, 0);
  row->addWidget(new ProductImage(u"Brivanta_LockupPrincipal_White.svg"_s, QSize(80, 45), u"Brivanta"_s, header));
  row->addStretch(1);
  row->addWidget(toggleButton(kCaretLeft, u"Recolher menu"_s, u"collapseMenu"_s, header));
  return header;
}

QWidget* SideMenu::buildCollapsedHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(u"collapsedHeader"_s);
  header->setFixedSize(int(LayoutFrame::kCollapsedWidth), kHeaderHeight);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 24, 0, 8);
  column->addWidget(new ProductImage(u"Brivanta_Mark_White.svg"_s, QSize(20, 20), u"Brivanta"_s, header), 0,
                    Qt::AlignHCenter);
  column->addStretch(1);
  column->addWidget(toggleButton(kCaretRight, u"Expandir menu"_s, u"expandMenu"_s, header), 0, Qt::AlignHCenter);
  return header;
}

// Makes the rows of a rail pop-up afresh at each opening, so the selected marks and record types
// are those of that moment. Fixed sections list their views; the four record sections list the
// types in their group; an unknown title gives an empty list.
QList<RailItem> SideMenu::railItems(const QString& title) {
  QList<RailItem> items;
  if (!m_state) return items;
  // The items may be triggered after the state is gone, so their callbacks hold a guarded pointer
  // and do nothing once it is null.
  QPointer<MainLayoutState> state(m_state);
  if (const MenuPlace place = placeOfSection(title); place != MenuPlace::none) {
    for (const ViewRow* view : viewsAt(place)) {
      const int id = view->id;
      items.append({[state, id] {
                      if (state) state->navigation()->selectMenuScreen(id);
                    },
                    iconNameToData(view->icon), view->label, m_state->navigation()->selectedIndex() == id});
    }
    return items;
  }
  QList<CustomEntityRow> rows;
  QString fallback;
  // The comma joins both assignments into one statement, so the list and its fallback icon are
  // chosen together. The fallback serves the types that name no icon.
  if (title == u"Contatos"_s) rows = m_state->recordTypes()->contactEntities(), fallback = u"person"_s;
  else if (title == u"Catálogo"_s) rows = m_state->recordTypes()->catalogEntities(), fallback = u"category"_s;
  else if (title == u"Registros"_s) rows = m_state->recordTypes()->generalEntities(), fallback = u"folder"_s;
  else if (title == u"Documentos"_s) rows = m_state->recordTypes()->documentEntities(), fallback = u"article"_s;
  const auto& selected = m_state->navigation()->selectedEntity();
  for (const CustomEntityRow& row : rows) {
    // The row is captured by value: the lists can be reloaded while the pop-up is open, and the
    // click must still open the type that was shown.
    items.append({[state, row] {
                    if (state) state->navigation()->selectMenuScreen(State::RecordEditor, row);
                  },
                  iconNameToData(row.iconName.value_or(fallback)), row.name, selected && selected->id == row.id});
  }
  return items;
}

void SideMenu::openRailSection(const QString& title) {
  static const QHash<QString, QString> empties{{u"Contatos"_s, u"Nenhum contato criado."_s},
                                               {u"Catálogo"_s, u"Nenhum item no catálogo."_s},
                                               {u"Registros"_s, u"Nenhum registro criado."_s},
                                               {u"Documentos"_s, u"Crie um documento para começar."_s}};
  // The message is for a pop-up without rows. Titles outside the table, such as the fixed
  // sections, get the general one.
  if (m_actions.showRailMenu) m_actions.showRailMenu(title, railItems(title), empties.value(title, u"Nenhum item"_s));
}

QWidget* SideMenu::buildRail() {
  auto* rail = new QWidget(this);
  rail->setObjectName(u"iconRail"_s);
  // A widget does not own the style it is given. The menu does, and as its child made after
  // the rail, the style is deleted after the rail and its icons that use it.
  auto* railStyle = new RailStyle;
  railStyle->setParent(this);
  rail->setStyle(railStyle);
  rail->setFixedWidth(int(LayoutFrame::kCollapsedWidth));
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  auto divider = [&] {
    column->addSpacing(4);
    column->addWidget(lineWidget(rail, QSize(24, 1), white(0.12)), 0, Qt::AlignHCenter);
    column->addSpacing(4);
  };
  auto add = [&](char32_t glyph, const QString& title) {
    auto* icon = new RailIcon(glyph, title, rail);
    // A style set on a widget does not reach its children, so each icon is given it explicitly;
    // otherwise its tooltip would keep the ordinary delay.
    icon->setStyle(rail->style());
    m_railIcons.append(icon);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    connect(icon, &QAbstractButton::clicked, this, [this, icon, title] {
      if (!m_state) return;
      // Records the middle of the icon's left edge in screen coordinates, for an icon 36 high a
      // point 18 below its top. This is done before the pop-up is asked for, so the anchor belongs
      // to the icon just clicked.
      m_state->frame()->setRailMenuAnchor(QPointF(icon->mapToGlobal(QPoint(0, icon->height() / 2))));
      // Home has a single view and opens straight away; the other icons stand for a group and open
      // a pop-up to choose from.
      if (title == homeView()->label) m_state->navigation()->selectMenuScreen(homeView()->id);
      else openRailSection(title);
    });
  };
  add(iconNameToData(homeView()->icon), homeView()->label);
  divider();
  // These titles are keys as well as labels. placeOfSection(), railItems() and syncHighlights()
  // look them up word for word, and syncHighlights() uses the icon found without a null test, so a
  // title must be changed in all of them together.
  add(iconNameToData(u"credit_card"_s), u"Financeiro"_s);
  divider();
  add(toolsGlyph(), u"Ferramentas"_s);
  divider();
  add(iconNameToData(u"people"_s), u"Contatos"_s);
  add(iconNameToData(u"category"_s), u"Catálogo"_s);
  add(iconNameToData(u"folder"_s), u"Registros"_s);
  add(iconNameToData(u"article"_s), u"Documentos"_s);
  column->addStretch(1);
  return rail;
}

QWidget* SideMenu::buildBody() {
  auto* body = new QWidget(this);
  body->setObjectName(u"menuBody"_s);
  // Keeps the expanded width at all times, as the header does, so labels do not re-elide while the
  // menu slides.
  body->setFixedWidth(int(LayoutFrame::kExpandedWidth));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_scroll = new QScrollArea(body);
  m_scroll->setObjectName(u"menuList"_s);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget(m_scroll);
  list->setAutoFillBackground(false);
  auto* entries = new QVBoxLayout(list);
  entries->setContentsMargins(0, 0, 0, 12);
  entries->setSpacing(1);
  // The click handlers below share this guarded pointer, so a click that arrives after the state
  // has been deleted is ignored.
  QPointer<MainLayoutState> state(m_state);
  m_lockEntry = new MenuEntry(theme::icons::kLock, u"Bloquear Sistema"_s, onMenu(), list);
  m_lockEntry->setObjectName(u"lockSystemEntry"_s);
  connect(m_lockEntry, &QAbstractButton::clicked, this, [state] {
    if (state) state->lock()->lockNow();
  });
  // Stays hidden until syncLock() finds that locking is enabled.
  m_lockEntry->hide();
  entries->addWidget(m_lockEntry);
  entries->addSpacing(8);

  const int home = homeView()->id;
  m_home = new MenuEntry(iconNameToData(homeView()->icon), homeView()->label, onMenu(), list);
  m_home->setInverted(true);
  connect(m_home, &QAbstractButton::clicked, this, [state, home] {
    if (state) state->navigation()->selectMenuScreen(home);
  });
  entries->addWidget(m_home);
  // Both this and homeView() use the row without a test, so the view table must hold at least one
  // onboarding row and one home row.
  const int checklist = viewsAt(MenuPlace::onboarding).value(0)->id;
  m_onboardingTile = new OnboardingMenuTile(
      [state, checklist] {
        if (state) state->navigation()->selectMenuScreen(checklist);
      },
      list);
  entries->addWidget(m_onboardingTile);

  auto fixedSection = [&](const QString& title, QRgb accent) {
    auto* section = new MenuSection(title, QColor::fromRgba(accent), nullptr, list);
    QList<MenuEntry*> made;
    for (const ViewRow* row : viewsAt(placeOfSection(title))) {
      auto* entry = new MenuEntry(iconNameToData(row->icon), row->label, QColor::fromRgba(accent), section);
      const int view = row->id;
      connect(entry, &QAbstractButton::clicked, this, [state, view] {
        if (state) state->navigation()->selectMenuScreen(view);
      });
      // Pairs the entry with its view id for syncHighlights(). The raw pointers stay valid because
      // the fixed sections have their entries set once, here, and are not refilled later.
      m_fixedEntries.append({entry, view});
      made.append(entry);
    }
    section->setEntries(made, QString());
    connect(section, &MenuSection::toggleRequested, this, [state, title] {
      // Only the state changes here; the section opens or closes when syncHighlights() reads the
      // new value back.
      if (state) state->frame()->toggleSection(title);
    });
    m_sections.append(section);
    entries->addWidget(section);
  };
  fixedSection(u"Financeiro"_s, kFinanceAccent);
  fixedSection(u"Ferramentas"_s, kToolsAccent);
  for (const QString& title : {u"Contatos"_s, u"Catálogo"_s, u"Registros"_s, u"Documentos"_s}) {
    // These sections start without entries; rebuildRecordSections() fills them and finds them by
    // the same titles.
    auto* section = new MenuSection(
        title, QColor::fromRgba(kRecordsAccent),
        [state, title] {
          if (state) state->navigation()->addInSection(title);
        },
        list);
    connect(section, &MenuSection::toggleRequested, this, [state, title] {
      if (state) state->frame()->toggleSection(title);
    });
    m_sections.append(section);
    entries->addWidget(section);
  }
  entries->addStretch(1);
  // setWidget() turns the list's background filling on, so the line that turns it off has to come
  // after this one.
  m_scroll->setWidget(list);
  // The scroll area fills its widget with the window colour; the menu's own shows through.
  list->setAutoFillBackground(false);
  column->addWidget(m_scroll, 1);

  column->addWidget(lineWidget(body, QSize(0, 1), white(0.1)));
  m_footer = buildFooter();
  column->addWidget(m_footer);
  return body;
}

QWidget* SideMenu::card(QWidget* parent) {
  auto* box = new QWidget(parent);
  // The style sheet below selects by this name, which keeps the border off the child widgets. A
  // card renamed later would lose its border, so the cards are told apart by their "role" property
  // instead.
  box->setObjectName(u"footerCard"_s);
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet(u"#footerCard { border: 1px solid %1; border-radius: 10px; }"_s.arg(
      QColor::fromRgba(theme::menu::kFooterEdge).name(QColor::HexArgb)));
  return box;
}

QWidget* SideMenu::buildFooter() {
  auto* footer = new QWidget(m_body);
  footer->setObjectName(u"menuFooter"_s);
  auto* column = new QVBoxLayout(footer);
  column->setContentsMargins(10, 10, 10, 12);
  column->setSpacing(8);
  const auto& tt = AppTheme::textTheme();

  auto* themeCard = card(footer);
  themeCard->setObjectName(u"footerCard"_s);
  themeCard->setProperty("role", u"theme"_s);
  themeCard->setAccessibleName(u"Modo Escuro"_s);
  // One control, read as a check box: a click anywhere on the card, Enter, Space and the
  // accessible press flip the theme; the switch only shows the state.
  const auto toggleTheme = [this] {
    if (m_actions.toggleTheme) m_actions.toggleTheme();
  };
  widgets::makeClickable(themeCard, toggleTheme, QAccessible::CheckBox);
  widgets::setFocusRing(themeCard, 10, white(0.9));
  auto* themeRow = new QHBoxLayout(themeCard);
  themeRow->setContentsMargins(12, 4, 8, 4);
  m_themeGlyph = text(QString(), tt.bodyMedium, white(0.85), themeCard);
  m_themeGlyph->setFont(theme::iconFont(18));
  // The label holds a character of the icon font, which would mean nothing when read aloud.
  widgets::hideFromAccessibility(m_themeGlyph);
  themeRow->addWidget(m_themeGlyph);
  themeRow->addWidget(text(u"Modo Escuro"_s, tt.labelLarge, white(0.85), themeCard), 1);
  m_themeSwitch = new widgets::Switch(themeCard);
  m_themeSwitch->setObjectName(u"themeSwitch"_s);
  // Clicks pass through the switch to the card beneath, so one click runs the card's handler once
  // and the switch does not also flip itself.
  m_themeSwitch->setAttribute(Qt::WA_TransparentForMouseEvents);
  widgets::hideFromAccessibility(m_themeSwitch);
  // A click sent to it alone (not through the window) still flips the theme.
  connect(m_themeSwitch, &QAbstractButton::clicked, this, toggleTheme);
  themeRow->addWidget(m_themeSwitch);
  column->addWidget(themeCard);

  m_userCard = card(footer);
  m_userCard->setProperty("role", u"user"_s);
  m_userCard->setAccessibleName(u"Menu do usuário"_s);
  widgets::makeClickable(m_userCard, [this] {
    // The hooks are optional and are tested at the moment of the click; without one the card does
    // nothing.
    if (m_actions.openUserMenu) m_actions.openUserMenu();
  });
  widgets::setFocusRing(m_userCard, 10, white(0.9));
  auto* userRow = new QHBoxLayout(m_userCard);
  userRow->setContentsMargins(10, 8, 10, 8);
  userRow->setSpacing(10);
  m_avatar =
      new widgets::NetworkImage(32, widgets::NetworkImage::Shape::Circle, iconNameToData(u"person"_s), m_userCard);
  m_avatar->setFallback(white(0.12), white(0.8));
  userRow->addWidget(m_avatar);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  m_userName = text(QString(), tt.labelLarge.withWeight(700), white(0.95), m_userCard);
  m_userName->setObjectName(u"userName"_s);
  m_userEmail = text(QString(), tt.bodySmall, white(0.6), m_userCard);
  m_userEmail->setObjectName(u"userEmail"_s);
  names->addWidget(m_userName);
  names->addWidget(m_userEmail);
  userRow->addLayout(names, 1);
  column->addWidget(m_userCard);

  auto* wsCard = card(footer);
  wsCard->setProperty("role", u"workspaceFrame"_s);
  auto* wsRow = new QHBoxLayout(wsCard);
  wsRow->setContentsMargins(4, 4, 4, 4);
  wsRow->setSpacing(4);
  // The clickable part is a widget inside the card, with the settings button beside it and not
  // within it. That keeps a click on settings from also opening the workspace switcher.
  m_workspaceCard = new QWidget(wsCard);
  m_workspaceCard->setObjectName(u"workspaceCard"_s);
  m_workspaceCard->setAccessibleName(u"Trocar de workspace"_s);
  widgets::makeClickable(m_workspaceCard, [this] {
    if (m_actions.openWorkspaceSwitcher) m_actions.openWorkspaceSwitcher();
  });
  widgets::setFocusRing(m_workspaceCard, 8, white(0.9));
  auto* tapRow = new QHBoxLayout(m_workspaceCard);
  tapRow->setContentsMargins(6, 4, 4, 4);
  tapRow->setSpacing(8);
  m_logo = new widgets::NetworkImage(24, widgets::NetworkImage::Shape::Rounded, iconNameToData(u"apartment"_s),
                                     m_workspaceCard);
  m_logo->setFallback(white(0.12), white(0.8));
  tapRow->addWidget(m_logo);
  m_workspaceName = text(QString(), tt.labelMedium.withWeight(700), white(0.95), m_workspaceCard);
  m_workspaceName->setObjectName(u"workspaceName"_s);
  tapRow->addWidget(m_workspaceName, 1);
  auto* trailing = text(theme::iconText(kCaretUpDown), tt.bodySmall, white(0.6), m_workspaceCard);
  trailing->setFont(theme::iconFont(14));
  widgets::hideFromAccessibility(trailing);
  tapRow->addWidget(trailing);
  wsRow->addWidget(m_workspaceCard, 1);
  wsRow->addWidget(lineWidget(wsCard, QSize(1, 22), white(0.15)));
  auto* settings = new widgets::IconButton(iconNameToData(u"settings"_s), wsCard, 18);
  settings->setObjectName(u"workspaceSettings"_s);
  settings->setToolTip(u"Configurações do workspace"_s);
  settings->setAccessibleName(u"Configurações do workspace"_s);
  settings->setColor(white(0.75));
  settings->setFixedSize(32, 32);
  connect(settings, &QAbstractButton::clicked, this, [this] {
    if (m_state) m_state->navigation()->openSettingsSection(SettingsSection::wsGeneral);
  });
  wsRow->addWidget(settings);
  column->addWidget(wsCard);
  return footer;
}

QWidget* SideMenu::settingsButton() const { return findChild<QWidget*>(u"workspaceSettings"_s); }

MenuSection* SideMenu::section(const QString& title) const {
  for (MenuSection* s : m_sections)
    if (s->title() == title) return s;
  return nullptr;
}

// Home first, then the sections from top to bottom, closed ones included. The lock entry is left
// out; a retry entry counts while it is present.
QList<MenuEntry*> SideMenu::allEntries() const {
  QList<MenuEntry*> out{m_home};
  for (MenuSection* s : m_sections) out += s->entries();
  return out;
}

MenuEntry* SideMenu::entry(const QString& label) const {
  // Labels need not be unique, and the first match in menu order wins: a record type named like a
  // fixed view is not reached this way, because the fixed sections come before the record ones.
  for (MenuEntry* e : allEntries())
    if (e->text() == label) return e;
  return nullptr;
}

// Returns null for an unknown title, and for every title in the panel variant, which has no icons.
RailIcon* SideMenu::railIcon(const QString& title) const {
  for (RailIcon* icon : m_railIcons)
    if (icon->accessibleName() == title) return icon;
  return nullptr;
}

void SideMenu::rebuildRecordSections() {
  // Entries are remade only when the version moves, so an ordinary sync() keeps the existing
  // widgets with their hover and focus. The load status is read past this gate, so a failure or
  // recovery reaches the menu together with a new version.
  if (!m_state || m_listsVersion == m_state->recordTypes()->menuListsVersion()) return;
  m_listsVersion = m_state->recordTypes()->menuListsVersion();
  QPointer<MainLayoutState> state(m_state);
  const bool failed = m_state->recordTypes()->menuStatus()->blocking();
  const auto fill = [&](const QString& title, const QList<CustomEntityRow>& rows, const QString& fallback,
                        const QString& emptyLine) {
    MenuSection* target = section(title);
    QList<MenuEntry*> made;
    for (const CustomEntityRow& row : rows) {
      auto* entry =
          new MenuEntry(iconNameToData(row.iconName.value_or(fallback)), row.name, target->accent(), target);
      // Marks the entry as a record type for syncHighlights(). Fixed and retry entries lack the
      // property and are passed over there.
      entry->setProperty("typeId", row.id);
      // Captures a copy of the row, as the lists it came from may be replaced while the entry
      // lives.
      connect(entry, &QAbstractButton::clicked, this, [state, row] {
        if (state) state->navigation()->selectMenuScreen(State::RecordEditor, row);
      });
      made.append(entry);
    }
    // Types that could not be read are not "none": the section says so and offers the read again.
    if (failed) {
      auto* retry = new MenuEntry(theme::icons::kRefresh, u"Tentar novamente"_s, target->accent(), target);
      retry->setObjectName(u"menuRetry"_s);
      retry->setToolTip(m_state->recordTypes()->menuStatus()->failureText());
      connect(retry, &QAbstractButton::clicked, this, [state] {
        if (state) state->recordTypes()->menuStatus()->retry();
      });
      // The retry entry goes after any rows that are still known. It also makes the list
      // non-empty, so setEntries() shows the failure note and not the "none yet" line, even when
      // no type was read.
      made.append(retry);
    }
    target->setEntries(made, emptyLine, failed ? u"Não foi possível carregar os tipos de registro."_s : QString());
  };
  fill(u"Contatos"_s, m_state->recordTypes()->contactEntities(), u"category"_s, u"Nenhum contato criado."_s);
  fill(u"Catálogo"_s, m_state->recordTypes()->catalogEntities(), u"category"_s, u"Nenhum item no catálogo."_s);
  fill(u"Registros"_s, m_state->recordTypes()->generalEntities(), u"category"_s, u"Nenhum registro criado."_s);
  fill(u"Documentos"_s, m_state->recordTypes()->documentEntities(), u"article"_s, u"Crie um documento para começar."_s);
}

void SideMenu::syncHighlights() {
  const int index = m_state->navigation()->selectedIndex();
  // An index without a row in the view table gives null; then neither home nor a fixed group is
  // marked on the rail.
  const ViewRow* shown = findView(index);
  const bool home = shown && shown->place == MenuPlace::home;
  m_home->setSelected(home);
  for (const auto& [entry, view] : m_fixedEntries) entry->setSelected(index == view);
  const auto& selected = m_state->navigation()->selectedEntity();
  // -1 merely fills the variable when nothing is selected; the comparisons below also require a
  // selection, so it cannot match by accident.
  const qint64 selectedId = selected ? selected->id : -1;
  for (MenuSection* s : m_sections) {
    // Applies the open or closed state along with the highlights. setExpanded() ignores an
    // unchanged value, so repeated calls do not restart the animation.
    s->setExpanded(m_state->frame()->isSectionExpanded(s->title()));
    for (MenuEntry* e : s->entries()) {
      const QVariant typeId = e->property("typeId");
      if (typeId.isValid()) e->setSelected(selected && typeId.toLongLong() == selectedId);
    }
  }
  if (m_rail) {
    auto inList = [&](const QList<CustomEntityRow>& rows) {
      // A record icon lights up only while a view that needs a record type is shown and the
      // selected type is in that icon's list. With a catalog type open in the editor "Catálogo" is
      // lit; moving to a finance view lights "Financeiro" instead, even if the type is still
      // selected.
      if (!shown || !shown->needsRecordType || !selected) return false;
      return std::any_of(rows.cbegin(), rows.cend(),
                         [&](const CustomEntityRow& r) { return r.id == selectedId; });
    };
    const MenuPlace place = shown ? shown->place : MenuPlace::none;
    railIcon(homeView()->label)->setSelected(home);
    railIcon(u"Financeiro"_s)->setSelected(place == MenuPlace::finance);
    railIcon(u"Ferramentas"_s)->setSelected(place == MenuPlace::tools);
    railIcon(u"Contatos"_s)->setSelected(inList(m_state->recordTypes()->contactEntities()));
    railIcon(u"Catálogo"_s)->setSelected(inList(m_state->recordTypes()->catalogEntities()));
    railIcon(u"Registros"_s)->setSelected(inList(m_state->recordTypes()->generalEntities()));
    railIcon(u"Documentos"_s)->setSelected(inList(m_state->recordTypes()->documentEntities()));
  }
}

void SideMenu::syncFooter() {
  // Cut to a pixel width beforehand, because a QLabel asks for the room its whole text needs and a
  // long name would press on the fixed-width card.
  m_userName->setText(QFontMetrics(m_userName->font()).elidedText(m_state->workspace()->userFullName(), Qt::ElideRight, 160));
  m_userEmail->setText(QFontMetrics(m_userEmail->font()).elidedText(m_state->workspace()->userEmail(), Qt::ElideRight, 160));
  m_userEmail->setVisible(!m_state->workspace()->userEmail().isEmpty());
  m_avatar->setUrl(m_state->workspace()->userAvatarUrl());
  // Capitals are applied before measuring, since they are usually wider than the small letters.
  // The tooltip carries the name in full and as written.
  m_workspaceName->setText(
      QFontMetrics(m_workspaceName->font()).elidedText(m_state->workspace()->workspaceName().toUpper(), Qt::ElideRight, 130));
  m_workspaceName->setToolTip(m_state->workspace()->workspaceName());
  m_logo->setUrl(m_state->workspace()->workspaceLogoUrl());
  // Without an isDark hook the footer shows the light state.
  const bool dark = m_actions.isDark && m_actions.isDark();
  m_themeGlyph->setText(theme::iconText(dark ? kMoon : kSun));
  m_themeSwitch->setChecked(dark);
  // The checked state is announced on the card, which is the control that readers see; the switch
  // itself is hidden from them.
  if (QWidget* themeCard = m_themeSwitch->parentWidget()) widgets::setAccessibleChecked(themeCard, dark);
}

void SideMenu::sync() {
  // The steps below use m_state without testing it, so this check guards them all.
  if (!m_state) return;
  // The provider is found once the menu hangs below the app's services.
  if (!m_onboardingTile->provider())
    if (AppServices* services = AppServices::of(this))
      m_onboardingTile->setProvider(services->get<OnboardingProvider>());
  // Comes before the highlights because new entries start unselected; syncHighlights() then marks
  // the right one.
  rebuildRecordSections();
  syncHighlights();
  syncFooter();
  syncLock();
  if (m_mode == Mode::Column) {
    const int target = targetWidth();
    // Starts a slide only for a new target. A sync() that arrives mid-slide with the same target
    // leaves the animation alone, where a restart would stretch it by another 250 ms each time.
    if (width() != target && (m_width.state() != QAbstractAnimation::Running || m_width.endValue().toInt() != target)) {
      if (isVisible()) {
        m_width.stop();
        // Starts from the present width, so a menu toggled back halfway turns round where it is
        // instead of jumping to an end first.
        m_width.setStartValue(width());
        m_width.setEndValue(target);
        m_width.start();
      } else {
        setFixedWidth(target);
      }
    }
  }
  place();
}

void SideMenu::syncLock() {
  if (m_lockEntry) m_lockEntry->setVisible(m_state->lock()->lockEnabled());
  // While locked the list takes neither pointer nor keys; the overlay above it asks to unlock.
  if (m_scroll) m_scroll->setEnabled(!m_state->lock()->locked());
}

// Fades a layer in or out and leaves it truly shown or hidden at the end. It is called at every
// place(), so it must cost nothing when the layer is already there or on its way.
void SideMenu::fade(QWidget* widget, bool visible) {
  if (!widget) return;
  auto* running = widget->findChild<QPropertyAnimation*>(u"fade"_s, Qt::FindDirectChildrenOnly);
  // While a fade runs, isVisible() is true in both directions, so the direction is remembered in a
  // property.
  const bool heading =
      widget->property("fadeTarget").isValid() ? widget->property("fadeTarget").toBool() : widget->isVisible();
  if (running && heading == visible) return;
  // With no fade running, the right visibility and no leftover effect, the layer has settled and
  // nothing needs doing.
  if (!running && widget->isVisible() == visible && !widget->graphicsEffect()) return;
  // Deleting the animation does not emit finished, so the old handler cannot hide or show the
  // layer later. Its effect stays on the widget with the opacity reached so far.
  delete running;
  widget->setProperty("fadeTarget", visible);
  // With the menu itself hidden nobody would see a fade, so the layer goes to its final state at
  // once.
  if (!isVisible()) {
    widget->setGraphicsEffect(nullptr);
    widget->setVisible(visible);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    // A fresh effect begins at what is on screen now, so the layer does not flash. A reused one
    // keeps its value, and since the animation has no start value it goes on from there: a fade-in
    // reversed at 0.6 runs from 0.6 down to 0.
    effect->setOpacity(widget->isVisible() ? 1.0 : 0.0);
    widget->setGraphicsEffect(effect);
  }
  // Needed in both directions: a layer that fades out must stay visible until the finished handler
  // hides it.
  widget->show();
  auto* animation = new QPropertyAnimation(effect, "opacity", widget);
  animation->setObjectName(u"fade"_s);
  animation->setDuration(kFadeMs);
  animation->setEndValue(visible ? 1.0 : 0.0);
  QPointer<QWidget> target(widget);
  connect(animation, &QPropertyAnimation::finished, widget, [target, visible] {
    if (!target) return;
    target->setGraphicsEffect(nullptr);
    target->setVisible(visible);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideMenu::place() {
  if (!m_state) return;
  const bool expanded = m_state->frame()->isMenuExpanded();
  const bool contentVisible = m_state->frame()->isMenuContentVisible();
  const int bodyTop = kHeaderHeight;
  const int bodyHeight = qMax(0, height() - bodyTop);
  m_expandedHeader->move(0, 0);
  m_body->setGeometry(0, bodyTop, int(LayoutFrame::kExpandedWidth), bodyHeight);
  if (m_mode == Mode::Panel) {
    fade(m_expandedHeader, contentVisible);
    fade(m_body, contentVisible);
    // Hidden or still fading out, the panel's body must not take clicks meant for what lies
    // beneath.
    m_body->setAttribute(Qt::WA_TransparentForMouseEvents, !contentVisible);
    return;
  }
  m_collapsedHeader->move(0, 0);
  m_rail->setGeometry(0, bodyTop, int(LayoutFrame::kCollapsedWidth), bodyHeight);
  // Rail-only mode sets the layers directly, without fades, and ignores the user's expanded
  // setting. The rail must accept the mouse again here, because the expanded state may have turned
  // that off.
  if (m_railOnly) {
    m_expandedHeader->hide();
    m_body->hide();
    m_collapsedHeader->show();
    m_rail->show();
    m_rail->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return;
  }
  // The wide layers wait for both flags, the rail for one. Just after expanding, with the content
  // flag still false, the rail is already fading out while the wide layers stay hidden; they fade
  // in when the flag turns true. Collapsing fades the rail in at once.
  fade(m_expandedHeader, expanded && contentVisible);
  fade(m_collapsedHeader, !expanded);
  fade(m_rail, !expanded);
  // Rail and body overlap during a cross-fade, so the one that is leaving lets the mouse through;
  // a click then cannot land on an icon that is almost gone.
  m_rail->setAttribute(Qt::WA_TransparentForMouseEvents, expanded);
  fade(m_body, expanded && contentVisible);
  m_body->setAttribute(Qt::WA_TransparentForMouseEvents, !(expanded && contentVisible));
  m_rail->raise();
  // Raised after the rail, so the body lies on top when expanded and the rail otherwise.
  if (expanded) m_body->raise();
}

void SideMenu::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int bodyTop = kHeaderHeight;
  // Repeats the geometry from place() without its fades, because a resize comes at every step of
  // the width slide and changes no visibility. The qMax keeps the height from going negative when
  // the menu is shorter than the header.
  m_body->setGeometry(0, bodyTop, int(LayoutFrame::kExpandedWidth), qMax(0, height() - bodyTop));
  if (m_rail) m_rail->setGeometry(0, bodyTop, int(LayoutFrame::kCollapsedWidth), qMax(0, height() - bodyTop));
}

void SideMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kMenuColor));
  // A faint one-pixel line on the right edge sets the menu off from the content beside it.
  p.fillRect(QRect(width() - 1, 0, 1, height()), white(0.08));
}

}  // namespace brivanta::screens
