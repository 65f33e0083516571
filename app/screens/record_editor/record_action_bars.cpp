/*
 * Builds the record editor's action controls: a floating pill bar, a flat bar with a bottom sheet
 * for narrow layouts, and the notice that warns of unsaved changes. Both bars work alike:
 * rebuild() drops the old controls, reads the shared screen state (selection, document or not, kit
 * or not) and creates the buttons that fit, whose clicks go back into that state. Neither bar
 * watches the state here, so rebuild() has to be called again when those facts change. The
 * geometry helpers work out how much of a scroll area the bar and notice cover, and scroll a field
 * clear of them.
 */
#include "screens/record_editor/record_action_bars.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "screens/record_editor/quick_stock_dialog.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/screen_colors.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/input_field.h"
#include "widgets/popup_menu.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;
using widgets::PopupMenu;

namespace {

// Window width in pixels under which cancelling a selection also brings the list panel back.
constexpr int kNarrowBelow = 700;
// Empty margin kept on every side of the floating bar for its shadow. The layout margins, the
// painted pill, the menu position and floatingTop() all count on the same value, so they must
// change together.
constexpr int kShadowRoom = 12;

namespace glyph {
// Icons shared by both bars, the menus and the sheet, so that an action looks the same wherever it
// is offered. The delete icon is taken straight from theme::icons instead.
constexpr char32_t kPdf = theme::icons::kDescription;
constexpr char32_t kWallet = theme::icons::kWallet;    // account_balance_wallet
constexpr char32_t kLaunch = theme::icons::kMoney;     // attach_money
constexpr char32_t kHistory = theme::icons::kReceipt;  // receipt_long
constexpr char32_t kStock = theme::icons::kInventory;
constexpr char32_t kMore = theme::icons::kMenu;
constexpr char32_t kFinalize = theme::icons::kPackage;  // inventory_2
constexpr char32_t kDuplicate = theme::icons::kCopy;
constexpr char32_t kSave = theme::icons::kSave;
}  // namespace glyph

// A rounded chip: icon, label and, for menus, a small drop-down mark, all in one colour.
class GroupChip : public QAbstractButton {
 public:
  // The label is stored as the button's own text, which sizeHint() and paintEvent() read back; the
  // font is set afterwards by groupChip(), and both measure with whatever font is current.
  GroupChip(const QColor& bgColor, char32_t icon, const QColor& iconColor, const QString& label,
            const QColor& labelColor, bool dropDown, QWidget* parent)
      : QAbstractButton(parent),
        m_bg(bgColor),
        m_icon(icon),
        m_iconColor(iconColor),
        m_labelColor(labelColor),
        m_dropDown(dropDown) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Inert is not disabled: the chip keeps its tooltip and focus and still emits clicked, so the
  // connected handler has to refuse the action itself. Only the look, the cursor and the "inert"
  // property change here.
  void setInert(bool inert) {
    m_inert = inert;
    setProperty("inert", inert);
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
  }
  bool isInert() const { return m_inert; }
  // The sum mirrors the steps of paintEvent(): padding 12, icon 18, gap 6, text, optional mark 4 +
  // 16, padding 12. A 50 px label gives 98, or 118 with the drop-down mark. Changing an offset in
  // one method needs the same change in the other.
  QSize sizeHint() const override {
    const int text = QFontMetrics(font()).horizontalAdvance(text_());
    return QSize(12 + 18 + 6 + text + (m_dropDown ? 4 + 16 : 0) + 12, 38);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_inert) p.setOpacity(0.38);
    QColor bg = m_bg;
    // Hover adds 0.08 to the background's opacity, so a 0.12 tint becomes 0.20; the cap keeps an
    // already opaque colour within the valid range. An inert chip does not react.
    if (underMouse() && !m_inert) bg.setAlphaF(qMin(1.0, bg.alphaF() + 0.08));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (hasFocus()) {
      p.setPen(QPen(m_iconColor, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    qreal x = 12;
    theme::paintIcon(p, QRectF(x, 0, 18, height()), m_icon, m_iconColor, 18);
    // Icon width 18 plus gap 6: the text starts at x = 36.
    x += 24;
    p.setFont(font());
    p.setPen(m_labelColor);
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text_());
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text_());
    if (!m_dropDown) return;
    // With a 50 px label x is now 36 + 50 + 6 = 92, so the chevron spans 95 to 105 and stays
    // inside the 118 px that sizeHint() asks for.
    x += textWidth + 6;
    // The drop-down mark: a small chevron.
    const qreal cy = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(x + 3, cy - 2.5);
    chevron.lineTo(x + 8, cy + 2.5);
    chevron.lineTo(x + 13, cy - 2.5);
    p.setPen(QPen(m_iconColor, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
  }
  // paintEvent() reads underMouse(), so entering and leaving must each ask for a repaint or the
  // hover tint would lag behind.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  QString text_() const { return text(); }
  QColor m_bg;
  char32_t m_icon;
  QColor m_iconColor, m_labelColor;
  bool m_dropDown;
  bool m_inert = false;
};

QFont chipFont() { return AppTheme::textTheme().labelLarge.withSize(13).withWeight(600).font(); }

// Pass dropDown as false for a chip that acts at once; the default draws the mark of a chip that
// opens a menu.
GroupChip* groupChip(QWidget* parent, const QColor& bgColor, char32_t icon, const QColor& iconColor,
                     const QString& label, const QColor& labelColor, bool dropDown = true) {
  auto* chip = new GroupChip(bgColor, icon, iconColor, label, labelColor, dropDown, parent);
  chip->setFont(chipFont());
  return chip;
}

// A square icon button of the narrow bar.
AppButton* squareButton(char32_t icon, const QString& tooltip, const QString& name, QWidget* parent) {
  auto* button = new AppButton(QString(), AppButton::Variant::Outlined, parent);
  button->setObjectName(name);
  button->setIcon(icon);
  button->setToolTip(tooltip);
  // The button has no text, so the tooltip also serves as the name that assistive tools read out.
  button->setAccessibleName(tooltip);
  button->setFixedSize(44, 44);
  return button;
}

// Empties the layout but keeps the layout object itself, which is why rebuild() can go on adding
// to the same row. Items without a widget, such as the stretch of the narrow bar, are simply
// deleted.
void clearChildren(QWidget* widget) {
  if (QLayout* layout = widget->layout()) {
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        // A control may be rebuilt away while its own click runs: it goes later, unnamed and
        // hidden so nothing finds or shows it meanwhile.
        w->hide();
        w->setObjectName(QString());
        // Names can sit deeper than the direct control: "saveButton" belongs to the button inside
        // SaveActionButton. Left in place, findChild() could return a control that is only waiting
        // for deletion.
        for (QObject* child : w->findChildren<QObject*>()) child->setObjectName(QString());
        w->deleteLater();
      }
      // takeAt() hands the item over to the caller. Deleting it does not delete the widget, which
      // goes through deleteLater() above.
      delete item;
    }
  }
}

// The save button closing a bar's row; runs the editor's save.
SaveActionButton* addSaveButton(QHBoxLayout* row, QWidget* bar, QPointer<RecordInstanceScreenState> state,
                                const QString& text, int dotSize) {
  auto* save = new SaveActionButton(text, dotSize, bar);
  save->button()->setObjectName(QStringLiteral("saveButton"));
  // A rebuild creates a fresh button, so the unsaved mark is read from the form again; otherwise
  // it would be lost each time the bar changes. Without a state the button starts as saved.
  save->setUnsaved(state && state->form()->hasUnsavedChanges());
  QObject::connect(save->button(), &QAbstractButton::clicked, bar, [state] {
    if (state) state->saving()->saveInstance();
  });
  row->addWidget(save);
  return save;
}

// The meaning colours are dark tones: on a dark theme they are lifted so they stay legible.
QColor accent(const QColor& colour, const QWidget* on) { return theme::legibleOn(colour, AppTheme::current(on)); }

// Controls added to a shown bar would only appear on the next event loop pass: shown now, so
// the bar measures and places them at once.
void showControls(QWidget* bar) {
  QLayout* layout = bar->layout();
  // Only widgets placed directly in the row need this; spacer items yield no widget and are
  // skipped.
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget()) w->show();
  layout->activate();
}

// Shared by the stock buttons of both bars. The kit test is what really stops the floating bar's
// inert chip, since that one still delivers its clicks.
void runStockMovement(QWidget* anchor, RecordInstanceScreenState* state) {
  if (state && !state->form()->isKit) showQuickStockUpdateDialog(anchor, state);
}

}  // namespace

// --- save button -----------------------------------------------------------------------------

SaveActionButton::SaveActionButton(const QString& text, int dotSize, QWidget* parent)
    : QWidget(parent), m_button(new AppButton(text, AppButton::Variant::Filled, this)), m_dot(dotSize) {
  auto* layout = new QHBoxLayout(this);
  // Room at the top right for the dot to sit on the button's corner.
  layout->setContentsMargins(0, m_dot / 2, m_dot / 2, 0);
  layout->addWidget(m_button);
  m_button->setIcon(glyph::kSave);
  // Gives the button its neutral colours and sets m_unsaved before the first paint.
  setUnsaved(false);
}

// Changes both signs of unsaved work: the button's colours here, and the dot through the repaint,
// which reads m_unsaved. The theme is looked up at the time of the call, so a later theme change
// needs another call to recolour the button.
void SaveActionButton::setUnsaved(bool unsaved) {
  m_unsaved = unsaved;
  const auto& scheme = AppTheme::current(this).scheme;
  if (unsaved) m_button->setColors(scheme.onPrimary, scheme.primary);
  else m_button->setColors(scheme.onSurface, scheme.surfaceContainerHighest);
  update();
}

void SaveActionButton::paintEvent(QPaintEvent*) {
  if (!m_unsaved) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(AppTheme::current(this).scheme.surface, 2));
  p.setBrush(kUnsavedDot);
  // The dot stays 1 px off the top and right edges because half of its 2 px outline falls outside
  // the ellipse. With a size of 12 it spans width - 13 to width - 1, and the outline ends exactly
  // at the edge.
  p.drawEllipse(QRectF(width() - m_dot - 1, 1, m_dot, m_dot));
}

// --- unsaved notice ---------------------------------------------------------------------------

namespace {
// The notice's gap above the bar's pill (the bar's own shadow room lies between them).
constexpr int kNoticeOverBar = kShadowRoom - 8;
// What a field scrolled into view keeps between itself and what floats below it.
constexpr int kClearance = 8;
// The notice's margins above and below its line.
constexpr int kNoticeMargins = 20;
}  // namespace

UnsavedNotice::UnsavedNotice(QWidget* parent) : QFrame(parent) {
  // The style sheet below selects by this name, so the fill and rounded corners apply to the frame
  // and not to its labels. Renaming one without the other loses the background.
  setObjectName(QStringLiteral("unsavedNotice"));
  setStyleSheet(QStringLiteral("#unsavedNotice { background: %1; border-radius: 12px; }")
                    .arg(QColor::fromRgba(theme::records::kNoticeFill).name()));
  const QString ink = QStringLiteral("color: %1;").arg(QColor::fromRgba(theme::records::kNoticeText).name());
  auto* row = new QHBoxLayout(this);
  // kNoticeMargins is the sum of top and bottom, hence the halves. floatingReserve() adds the same
  // constant to predict the notice's height without having a notice at hand.
  row->setContentsMargins(14, kNoticeMargins / 2, 16, kNoticeMargins / 2);
  auto* icon = new QLabel(theme::iconText(theme::icons::kWarning), this);
  icon->setFont(theme::iconFont(18));
  icon->setStyleSheet(ink);
  auto* text = new QLabel(QStringLiteral("Há alterações não salvas"), this);
  text->setFont(AppTheme::textTheme().labelLarge.withSize(13).withWeight(600).font());
  text->setStyleSheet(ink);
  row->addWidget(icon);
  row->addWidget(text);
}

// Positions the notice at the bottom right of its parent. The shown value runs from 0, fully
// outside the right edge, to 1, at rest 16 px from it, so calling this with rising values slides
// it in. It can be called at any time; without a parent nothing happens.
void UnsavedNotice::place(const QWidget* bar, bool embedded, qreal shown) {
  QWidget* host = parentWidget();
  if (!host) return;
  // The size must be settled first, as both coordinates below are computed from width() and
  // height().
  adjustSize();
  int top = host->height() - bottomGap(embedded) - height();
  // Never over the floating bar, which may stand higher when the summary's row is below it.
  if (bar && bar->isVisible() && bar->window() == window()) {
    // The bar need not be a child of the host, so both are mapped to their common window and
    // subtracted, giving the bar's top in the host's coordinates.
    const int barTop = bar->mapTo(window(), QPoint(0, 0)).y() - host->mapTo(window(), QPoint(0, 0)).y();
    // The smaller value is the higher position. For a bar at y = 500 and a notice 40 px high the
    // limit is 500 + 4 - 40 = 464: the notice ends at 504, 8 px above the pill that starts at 512.
    top = qMin(top, barTop + kNoticeOverBar - height());
  }
  // For a host 800 wide and a notice 240 wide, shown = 1 gives x = 544, 0.5 gives 672 and 0 gives
  // 800, just out of view.
  const int x = host->width() - 16 - width() + qRound((1.0 - shown) * (width() + 16));
  move(x, top);
  raise();
  // Come to stand over the field being typed in, it lets that field scroll clear of it.
  QWidget* focus = QApplication::focusWidget();
  // Scrolling waits until the notice stands at its final place; doing it during the slide would
  // shift the page under the user on every step. Focus outside the host is left alone.
  if (shown < 1.0 || !isVisible() || !focus || !host->isAncestorOf(focus)) return;
  // Walks up from the focused widget and uses the nearest enclosing scroll area, never looking
  // beyond the host.
  for (QWidget* p = focus->parentWidget(); p && p != host; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) {
      revealAboveFloating(area, focus, bar, this);
      return;
    }
}

// Looks for a notice among the direct children of w, then of each ancestor in turn, so the closest
// one wins. Returns null when no level has one.
UnsavedNotice* UnsavedNotice::over(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (auto* notice = p->findChild<UnsavedNotice*>(QString(), Qt::FindDirectChildrenOnly)) return notice;
  return nullptr;
}

// Height to keep free at the bottom so that content can be scrolled clear of the bar and the
// notice. The notice is counted even while hidden, so the reserve does not jump when it appears. A
// bar hint of 70 with a 24 px line gives 70 + 44 + 8 = 122.
int floatingReserve(const FloatingActionBar* bar, bool embedded) {
  // The notice's height as laid out (its glyph or its line, within its margins), whether or not
  // it shows yet.
  const int line = qMax(QFontMetrics(theme::iconFont(18)).height(),
                        QFontMetrics(AppTheme::textTheme().labelLarge.withSize(13).withWeight(600).font()).height());
  const int notice = line + kNoticeMargins;
  if (bar) return bar->sizeHint().height() + notice + kClearance;
  return UnsavedNotice::bottomGap(embedded) + notice + kClearance;
}

// Returns the y, in viewport coordinates, at which the first floating widget begins to cover the
// viewport, or the viewport's height when nothing covers it. Either widget may be null. Hidden
// ones, and those in another window, where the positions could not be compared, are ignored.
int floatingTop(const QWidget* viewport, const QWidget* bar, const QWidget* notice) {
  const QWidget* window = viewport->window();
  const QRect view(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
  int top = viewport->height();
  for (const QWidget* w : {bar, notice}) {
    if (!w || !w->isVisible() || w->window() != window) continue;
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    // The bar's own shadow room is no cover.
    if (w == bar) r.adjust(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    // Example: a viewport starting at window y = 100 and a bar at 620 have the pill at 632, so the
    // result is 532. Widgets beside or below the viewport do not count.
    if (r.intersects(view)) top = qMin(top, r.top() - view.top());
  }
  return top;
}

// Scrolls vertically just far enough for w to lie between the viewport's top and whatever floats
// over its lower part. Does nothing for a null widget, for one outside this area or for one
// already in view. The area itself must not be null.
void revealAboveFloating(QScrollArea* area, QWidget* w, const QWidget* bar, const QWidget* notice) {
  QWidget* viewport = area->viewport();
  if (!w || !viewport->isAncestorOf(w)) return;
  const int clear = floatingTop(viewport, bar, notice) - kClearance;
  // A field inside its outlined box shows the whole box.
  QWidget* box = w;
  if (auto* field = qobject_cast<widgets::InputField*>(w->parentWidget())) box = field;
  const QRect r(box->mapTo(viewport, QPoint(0, 0)), box->size());
  QScrollBar* scroll = area->verticalScrollBar();
  // The second term stops a box taller than the free space from losing its top. With clear = 524,
  // a box from 560 to 600 scrolls by 76; one from 30 to 700 scrolls by 22 instead of 176, leaving
  // its top at y = 8.
  if (r.bottom() > clear) scroll->setValue(scroll->value() + qMin(r.bottom() - clear, r.top() - kClearance));
  else if (r.top() < 0) scroll->setValue(scroll->value() + r.top() - kClearance);
}

// --- floating bar ----------------------------------------------------------------------------

FloatingActionBar::FloatingActionBar(RecordInstanceScreenState* state, QWidget* parent)
    : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("floatingActionBar"));
  auto* row = new QHBoxLayout(this);
  // The shadow room comes on top of the inner padding, so the controls sit within the painted pill
  // and not in the transparent border around it.
  row->setContentsMargins(kShadowRoom + 14, kShadowRoom + 8, kShadowRoom + 10, kShadowRoom + 8);
  row->setSpacing(8);
  // The row has to be installed first: rebuild() fetches it through layout() and casts it without
  // a check.
  rebuild();
}

// Recreates every control from the current state. It may run while one of the bar's own buttons is
// handling its click, which is why clearChildren() defers the deletion.
void FloatingActionBar::rebuild() {
  clearChildren(this);
  // The old save button is already queued for deletion, so the pointer must not survive an early
  // return below.
  m_save = nullptr;
  if (!m_state) return;
  auto* row = static_cast<QHBoxLayout*>(layout());
  const auto& scheme = AppTheme::current(this).scheme;
  RecordInstanceScreenState* s = m_state;
  const bool selected = s->selectedInstance().has_value();
  const bool document = s->info().isDocument();

  // PDF and finance need an existing document record; a new or non-document record gets neither
  // chip.
  if (selected && document) {
    const QColor pdfColour = accent(kPdfAccent, this);
    auto* pdf = groupChip(this, AppTheme::withOpacity(pdfColour, 0.12), glyph::kPdf, pdfColour, QStringLiteral("PDF"),
                          pdfColour, false);
    pdf->setObjectName(QStringLiteral("pdfChip"));
    pdf->setToolTip(QStringLiteral("Visualizar PDF"));
    connect(pdf, &QAbstractButton::clicked, this, [this] {
      if (m_state) m_state->actions()->openPdfPreview();
    });
    row->addWidget(pdf);
    const QColor financeColour = accent(kFinanceAccent, this);
    auto* finance = groupChip(this, AppTheme::withOpacity(financeColour, 0.12), glyph::kWallet, financeColour,
                              QStringLiteral("Financeiro"), financeColour);
    // openFinanceMenu() finds its anchor by this name, so the two must match.
    finance->setObjectName(QStringLiteral("financeChip"));
    finance->setToolTip(QStringLiteral("Financeiro"));
    connect(finance, &QAbstractButton::clicked, this, [this] { openFinanceMenu(); });
    row->addWidget(finance);
  }
  // Independent of the selection: the stock service alone decides whether the chip is offered.
  if (s->stock()->offersStockMovement()) {
    const bool kit = s->form()->isKit;
    const QColor stockColour = accent(kStockAccent, this);
    auto* stock = groupChip(this, AppTheme::withOpacity(stockColour, 0.12), glyph::kStock, stockColour,
                            QStringLiteral("Estoque"), stockColour, false);
    stock->setObjectName(QStringLiteral("stockMovementButton"));
    stock->setToolTip(kit ? QStringLiteral("Kits não permitem entrada/saída manual")
                          : QStringLiteral("Registrar entrada ou saída de estoque"));
    // A kit's chip is greyed and inert, but still tells why through its tooltip.
    stock->setInert(kit);
    connect(stock, &QAbstractButton::clicked, this, [this] { runStockMovement(this, m_state); });
    row->addWidget(stock);
  }
  if (selected) {
    auto* more = new widgets::IconButton(glyph::kMore, this);
    more->setObjectName(QStringLiteral("moreActionsButton"));
    more->setToolTip(QStringLiteral("Mais ações"));
    more->setAccessibleName(QStringLiteral("Mais ações"));
    connect(more, &QAbstractButton::clicked, this, [this] { openMoreMenu(); });
    row->addWidget(more);
    auto* separator = new QWidget(this);
    separator->setFixedSize(1, 26);
    // A plain widget paints nothing by itself; filling it with the palette's Window colour is what
    // makes the 1 px line visible.
    separator->setAutoFillBackground(true);
    QPalette pal = separator->palette();
    pal.setColor(QPalette::Window, scheme.outlineVariant);
    separator->setPalette(pal);
    row->addWidget(separator);
  }
  auto* cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, this);
  cancel->setObjectName(QStringLiteral("cancelSelectionButton"));
  connect(cancel, &QAbstractButton::clicked, this, [this] {
    if (m_state) m_state->selectInstance(std::nullopt);
  });
  row->addWidget(cancel);
  m_save = addSaveButton(row, this, m_state,
                         selected ? QStringLiteral("Salvar Alterações") : QStringLiteral("Salvar Registro"), 12);
  // Must come before adjustSize(): a layout leaves hidden widgets out of its size, so controls
  // that are not yet shown would be measured as missing.
  showControls(this);
  adjustSize();
}

// Takes charge of the given menu, dropping the one opened before, and returns it. The pointer is
// only good until the menu closes, as it is then queued for deletion.
PopupMenu* FloatingActionBar::openMenuAbove(QWidget* anchor, PopupMenu* menu) {
  if (m_menu) m_menu->deleteLater();
  m_menu = menu;
  menu->setAttribute(Qt::WA_DeleteOnClose, false);
  // With delete-on-close switched off, this is the one path that frees a closed menu. Being
  // queued, it runs after the close has unwound, so the menu is not destroyed inside its own
  // signal.
  connect(menu, &PopupMenu::closed, menu, &QObject::deleteLater, Qt::QueuedConnection);
  // The bar sits at the bottom of the window: its menus rise above it.
  const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
  // Horizontally the menu follows its button, vertically the pill: 6 px above its visible top.
  // With the bar at global y = 900 that is 900 + 12 - 6 = 906, the same for every button whatever
  // its height.
  menu->popupAbove(QPoint(top.x(), mapToGlobal(QPoint(0, kShadowRoom)).y() - 6));
  return menu;
}

// Returns null when the bar has no state or no finance chip, which is the case unless a document
// record is selected.
PopupMenu* FloatingActionBar::openFinanceMenu() {
  auto* anchor = findChild<QWidget*>(QStringLiteral("financeChip"));
  if (!m_state || !anchor) return nullptr;
  auto* menu = new PopupMenu(this);
  menu->setObjectName(QStringLiteral("financeMenu"));
  menu->setAccessibleName(QStringLiteral("Financeiro"));
  // The entries hold a guarded pointer to the state, so choosing one after the state has gone does
  // nothing.
  QPointer<RecordInstanceScreenState> state = m_state;
  menu->addItem(
      QStringLiteral("Lançar Financeiro"), QStringLiteral("Registrar receita ou despesa"),
      [state] {
        if (state) state->showPostTransactionDialog();
      },
      glyph::kLaunch, false, accent(kFinanceAccent, this));
  menu->addItem(
      QStringLiteral("Ver Transações"), QStringLiteral("Histórico de lançamentos do documento"),
      [state] {
        if (state) state->showDocumentTransactionsDialog();
      },
      glyph::kHistory);
  return openMenuAbove(anchor, menu);
}

PopupMenu* FloatingActionBar::openMoreMenu() {
  // The button exists only with a selected record, so the entries below can count on there having
  // been one at the last rebuild.
  auto* anchor = findChild<QWidget*>(QStringLiteral("moreActionsButton"));
  if (!m_state || !anchor) return nullptr;
  auto* menu = new PopupMenu(this);
  menu->setObjectName(QStringLiteral("moreActionsMenu"));
  menu->setAccessibleName(QStringLiteral("Mais ações"));
  QPointer<RecordInstanceScreenState> state = m_state;
  // Asked each time the menu opens, so the entry follows the document's present status without a
  // rebuild.
  if (m_state->actions()->canFinalize()) {
    menu->addItem(
        QStringLiteral("Finalizar"), QStringLiteral("Arquiva este documento"),
        [state] {
          if (state) state->actions()->showFinalizeDialog();
        },
        glyph::kFinalize, false, AppTheme::current(this).scheme.secondary);
    menu->addSeparator();
  }
  menu->addItem(
      QStringLiteral("Duplicar"), QStringLiteral("Cria uma cópia deste registro"),
      [state] {
        if (state) state->saving()->duplicateInstance();
      },
      glyph::kDuplicate);
  menu->addSeparator();
  menu->addItem(
      QStringLiteral("Excluir"), QStringLiteral("Remove permanentemente este registro"),
      [state] {
        if (state) state->actions()->showDeleteConfirmationDialog();
      },
      theme::icons::kDelete, true);
  return openMenuAbove(anchor, menu);
}

void FloatingActionBar::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  // The decoration keeps its shadow's rings as a picture per size and theme, shared by every
  // bar: a button on the bar repainting (the save button turning "unsaved" on the first key)
  // copies it instead of rasterising dozens of antialiased rings.
  theme::BoxDecoration deco;
  deco.color = t.scheme.surfaceContainerLowest;
  const QRectF pill = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
  // Half the height rounds the ends fully: a bar 70 px high has a pill of 46 and a radius of 23.
  deco.radius = pill.height() / 2;
  deco.borderColor = t.scheme.outlineVariant;
  deco.borderWidth = 1;
  deco.shadows = {theme::BoxShadow{AppTheme::withOpacity(t.scheme.shadow, t.scheme.dark ? 0.45 : 0.16), 12, QPointF(0, 3)}};
  QPainter p(this);
  deco.paint(p, pill);
}

// --- narrow bar and sheet ----------------------------------------------------------------------

MobileActionBar::MobileActionBar(RecordInstanceScreenState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("mobileActionBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  rebuild();
}

// The narrow counterpart of FloatingActionBar::rebuild(). PDF, finance, duplicate, finalize and
// delete have no buttons here; they move to the sheet, leaving cancel, stock, actions and save.
void MobileActionBar::rebuild() {
  clearChildren(this);
  m_save = nullptr;
  if (!m_state) return;
  auto* row = static_cast<QHBoxLayout*>(layout());
  RecordInstanceScreenState* s = m_state;
  const bool selected = s->selectedInstance().has_value();

  auto* cancel = new AppButton(QStringLiteral("Cancelar"), AppButton::Variant::Text, this);
  cancel->setObjectName(QStringLiteral("cancelSelectionButton"));
  connect(cancel, &QAbstractButton::clicked, this, [this] {
    if (!m_state) return;
    m_state->selectInstance(std::nullopt);
    // On a narrow window cancelling also returns to the list; from 700 px up the panel's
    // visibility is left as it is.
    if (window()->width() < kNarrowBelow) m_state->list()->setListPanelVisible(true);
  });
  row->addWidget(cancel);
  row->addStretch(1);
  if (s->stock()->offersStockMovement()) {
    const bool kit = s->form()->isKit;
    auto* stock = squareButton(
        glyph::kStock, kit ? QStringLiteral("Kit: sem entrada/saída manual") : QStringLiteral("Movimentar Estoque"),
        QStringLiteral("stockMovementButton"), this);
    // Here a kit's button is truly disabled, so it emits no clicks, unlike the inert chip of the
    // floating bar. It also keeps its default colours.
    stock->setEnabled(!kit);
    if (!kit) stock->setColors(accent(kStockAccent, this));
    connect(stock, &QAbstractButton::clicked, this, [this] { runStockMovement(this, m_state); });
    row->addWidget(stock);
  }
  if (selected) {
    auto* actions = squareButton(glyph::kMore, QStringLiteral("Ações"), QStringLiteral("actionsSheetButton"), this);
    connect(actions, &QAbstractButton::clicked, this, [this] { showActionsSheet(); });
    row->addWidget(actions);
  }
  m_save =
      addSaveButton(row, this, m_state, selected ? QStringLiteral("Salvar") : QStringLiteral("Salvar Registro"), 10);
  showControls(this);
}

// Opens the actions of the selected record in a bottom sheet and returns the sheet's content
// widget, or null when there is no state or no selection.
QWidget* MobileActionBar::showActionsSheet() {
  if (!m_state || !m_state->selectedInstance()) return nullptr;
  const auto& scheme = AppTheme::current(this).scheme;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("recordActionsSheet"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 4, 16, 16);
  column->setSpacing(2);
  QPointer<RecordInstanceScreenState> state = m_state;
  QPointer<QWidget> anchor = this;
  // Every tile closes the sheet first, then runs its action.
  auto tile = [&](char32_t icon, const QString& label, const QString& name, const QColor& colour,
                  std::function<void(RecordInstanceScreenState*)> run) {
    // The helper captures by reference because it is used only within this method. The click
    // handler lives on with the tile, so it takes copies of the guarded pointers and of the
    // action.
    auto* w = mobileActionTile(
        icon, label,
        [state, anchor, run] {
          // The bar serves only to find the open sheet. If it has gone, the closing is skipped and
          // the action still runs as long as the state exists.
          if (anchor)
            if (auto* sheet = widgets::BottomSheet::current(anchor)) sheet->close();
          if (state) run(state);
        },
        colour, content);
    w->setObjectName(name);
    column->addWidget(w);
  };
  if (m_state->info().isDocument()) {
    tile(glyph::kPdf, QStringLiteral("Gerar PDF"), QStringLiteral("sheetPdf"), accent(kPdfAccent, this),
         [](RecordInstanceScreenState* s) { s->actions()->openPdfPreview(); });
    tile(glyph::kLaunch, QStringLiteral("Lançar Financeiro"), QStringLiteral("sheetLaunch"),
         accent(kFinanceAccent, this), [](RecordInstanceScreenState* s) { s->showPostTransactionDialog(); });
    tile(glyph::kHistory, QStringLiteral("Ver Transações"), QStringLiteral("sheetHistory"), scheme.secondary,
         [](RecordInstanceScreenState* s) { s->showDocumentTransactionsDialog(); });
  }
  if (m_state->actions()->canFinalize())
    tile(glyph::kFinalize, QStringLiteral("Finalizar Documento"), QStringLiteral("sheetFinalize"), scheme.secondary,
         [](RecordInstanceScreenState* s) { s->actions()->showFinalizeDialog(); });
  tile(glyph::kDuplicate, QStringLiteral("Duplicar Registro"), QStringLiteral("sheetDuplicate"), scheme.onSurface,
       [](RecordInstanceScreenState* s) { s->saving()->duplicateInstance(); });
  auto* divider = new QWidget(content);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, scheme.outlineVariant);
  divider->setPalette(pal);
  column->addSpacing(4);
  column->addWidget(divider);
  column->addSpacing(4);
  tile(theme::icons::kDelete, QStringLiteral("Excluir Registro"), QStringLiteral("sheetDelete"), scheme.error,
       [](RecordInstanceScreenState* s) { s->actions()->showDeleteConfirmationDialog(); });
  widgets::BottomSheet::Extent extent;
  extent.fitContent = true;
  widgets::BottomSheet::open(this, content, extent);
  return content;
}

void MobileActionBar::paintEvent(QPaintEvent*) {
  const auto& scheme = AppTheme::current(this).scheme;
  QPainter p(this);
  p.fillRect(rect(), scheme.surfaceContainerLow);
  // Drawn after the fill, which would otherwise cover this 1 px line along the top edge.
  p.fillRect(QRect(0, 0, width(), 1), scheme.outlineVariant);
}

// Builds a full-width row out of a button without text: the badge and label are child widgets laid
// out inside it. An empty action is accepted and makes the click do nothing.
QWidget* mobileActionTile(char32_t icon, const QString& label, std::function<void()> action, const QColor& colour,
                          QWidget* parent) {
  auto* tile = new AppButton(QString(), AppButton::Variant::Text, parent);
  tile->setAccessibleName(label);
  // The badge needs 36 plus margins of 6 + 6, or 48 px, so this minimum decides the height unless
  // the label's font is taller.
  tile->setMinimumHeight(52);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(14);
  auto* badge = theme::decorativeIcon(icon, 18, tile);
  badge->setFixedSize(36, 36);
  // A radius of 18 on a 36 px square makes the badge round. HexArgb keeps the alpha in the
  // colour's name; the default form drops it and the 10 % tint would come out solid.
  badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 18px;")
                           .arg(colour.name(), AppTheme::withOpacity(colour, 0.10).name(QColor::HexArgb)));
  row->addWidget(badge);
  auto* text = new QLabel(label, tile);
  text->setObjectName(QStringLiteral("tileLabel"));
  text->setFont(AppTheme::textTheme().bodyLarge.withSize(14).withWeight(500).font());
  text->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  row->addWidget(text, 1);
  // The labels cover most of the tile. Letting mouse events pass through them makes the whole
  // surface hover and click as one button.
  for (QWidget* w : {static_cast<QWidget*>(badge), static_cast<QWidget*>(text)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
  QObject::connect(tile, &QAbstractButton::clicked, tile, [action = std::move(action)] {
    if (action) action();
  });
  return tile;
}

}  // namespace brivanta::record_editor
