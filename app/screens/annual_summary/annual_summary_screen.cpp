/*
 * Builds the yearly and monthly summary page: a header with the year stepper and goal chip, a
 * two-tab switch, and one scrolling view per tab. The figures live in the state object; steppers,
 * tabs and the goal dialog pass the user's action to it, and the screen redraws when it signals. A
 * redraw does not update widgets in place: it builds new ones from the current figures, theme and
 * width and discards the old. A full rebuild records the narrow flag first, because the builders
 * read it. Row builders return widgets without a parent, which the list or card that receives them
 * adopts.
 */
#include "screens/annual_summary/annual_summary_screen.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "screens/annual_summary/summary_charts.h"
#include "screens/placeholder_screen.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_store.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/luminance.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "utils/money.h"
#include "utils/number_input.h"
#include "widgets/load_status_view.h"
#include "widgets/number_field.h"
#include "widgets/accessibility.h"
#include "widgets/clear_layout.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/outline_shapes.h"
#include "widgets/snack_bar.h"
#include "widgets/figure_label.h"
#include "widgets/themed_text.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using theme::IconMap::iconNameToData;
using widgets::AppButton;

namespace {

// These glyphs are looked up by name while the program's static objects are being initialised, so
// iconNameToData has to work that early. The two caret constants below are fixed at compile time
// and have no such need.
const char32_t kWallet = iconNameToData(u"account_balance_wallet"_s);
const char32_t kFlag = iconNameToData(u"flag"_s);
const char32_t kBarChart = iconNameToData(u"bar_chart"_s);
const char32_t kIncomeIcon = iconNameToData(u"show_chart"_s);
const char32_t kExpenseIcon = iconNameToData(u"shopping_cart"_s);
const char32_t kOpening = iconNameToData(u"monetization_on"_s);
const char32_t kLabel = iconNameToData(u"label"_s);
constexpr char32_t kLeft = theme::icons::kCaretLeft;
constexpr char32_t kRight = theme::icons::kCaretRight;

// The income green as text: the designer's #1AAD72 reads at 2.9:1 on white, so the light theme
// takes the nearest tone of its hue that reads on the page, its cards and the goal's mint chip.
QColor incomeColour(const theme::ThemeData& th) {
  return theme::toneAgainst(theme::legibleOn(QColor::fromRgba(theme::kIncomeColor), th), th.scheme.surface, 5.2);
}
QColor secondaryText(const theme::ThemeData& th) { return th.scheme.onSurfaceVariant; }

QFont displayFont(qreal size) {
  QFont f(QString::fromLatin1(theme::kDisplayFamily));
  // Pixel sizes are whole numbers in QFont, so a fractional size is rounded to the nearest one.
  f.setPixelSize(qRound(size));
  f.setBold(true);
  return f;
}

QFont bodyFont(qreal size, int weight) {
  QFont f(QString::fromLatin1(theme::kBodyFamily));
  f.setPixelSize(qRound(size));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// A rounded square with one glyph.
class IconChip : public QWidget {
 public:
  IconChip(char32_t glyph, const QColor& background, const QColor& colour, int size, int iconSize, QWidget* parent)
      : QWidget(parent), m_glyph(glyph), m_bg(background), m_fg(colour), m_iconSize(iconSize) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_bg);
    // The corner radius follows the chip's size: the default 28 px chip gets 28 * 0.32, about 9
    // px.
    p.drawRoundedRect(QRectF(rect()), width() * 0.32, width() * 0.32);
    theme::paintIcon(p, QRectF(rect()), m_glyph, m_fg, m_iconSize);
  }

 private:
  char32_t m_glyph;
  QColor m_bg, m_fg;
  int m_iconSize;
};

QWidget* iconChip(char32_t glyph, const QColor& background, const QColor& colour, QWidget* parent, int size = 28,
                  int iconSize = 15) {
  return new IconChip(glyph, background, colour, size, iconSize, parent);
}

// A thin bar filled to a share.
class ShareBar : public QWidget {
 public:
  // The share is clamped here so that callers may pass raw ratios. paymentMethodRows relies on
  // this when its total is 0 and it passes the amount itself, and a negative share draws an empty
  // bar.
  ShareBar(double share, const QColor& fill, const QColor& track, int height, QWidget* parent)
      : QWidget(parent), m_share(std::clamp(share, 0.0, 1.0)), m_fill(fill), m_track(track) {
    setFixedHeight(height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Half the height as radius gives round ends. At 10 by 10 px with a share of 1 the bar becomes
    // a circle, which is how the category legends draw their dots.
    const qreal r = height() / 2.0;
    p.setBrush(m_track);
    p.drawRoundedRect(QRectF(rect()), r, r);
    // An empty share draws the track alone. Otherwise the fill takes its part of the width: 0.25
    // of a 200 px bar is 50 px.
    if (m_share > 0) {
      p.setBrush(m_fill);
      p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), r, r);
    }
  }

 private:
  double m_share;
  QColor m_fill, m_track;
};

// The header's goal chip: the year's income against the goal. A click, Enter, Space or the
// accessible press opens the goal dialog; a reader hears the share and both figures.
class GoalChip : public QWidget {
 public:
  GoalChip(qint64 income, qint64 goal, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_income(income), m_goal(goal) {
    setObjectName(u"goalChip"_s);
    // The width is the 196 px text block plus 34 px on each side for an icon and 8 px of spare
    // room, 272 px in all. The 196 repeats kBlockWidth, so the two have to change together.
    setFixedSize(196 + 2 * 34 + 8, 52);
    // The ratio is worked out before the properties and the accessible name that read it. Nothing
    // updates it later: new figures reach the header as a new chip from rebuildHeader.
    m_ratio = summary::goalRatio(income, goal);
    setProperty("ratioText", summary::shareText(m_ratio));
    setProperty("exceeded", summary::goalExceeded(m_ratio));
    setAccessibleName(u"Meta "_s + summary::shareText(m_ratio));
    setAccessibleDescription(u"Editar meta anual"_s);
    widgets::makeClickable(this, std::move(onTap));
    widgets::setAccessibleValue(this, money::formatMoney(income) + u" de "_s + money::formatMoney(goal));
    widgets::setFocusRing(this, 12);
    // Figures too wide to stand side by side are drawn smaller or cut: the tool tip holds both.
    if (!figuresFitSideBySide()) setToolTip(money::formatMoney(income) + u" de "_s + money::formatMoney(goal));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& th = AppTheme::current(this);
    // The goal is a ceiling, as the dialog's text says, so income beyond it turns the chip to the
    // error colour instead of showing success.
    const QColor colour = summary::goalExceeded(m_ratio) ? th.scheme.error : incomeColour(th);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::withOpacity(colour, 0.35), 1));
    p.setBrush(AppTheme::withOpacity(colour, 0.08));
    // The half pixel inset puts the centre of the 1 px border inside the widget, so its outer half
    // is not clipped and the line stays sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    theme::paintIcon(p, QRectF(6, 0, 28, height()), kFlag, colour, 18);
    // The block runs from x 38 to 234, between the flag icon that ends at 34 and the edit icon
    // that starts at 238 and ends at 266. Its upper line holds the label, bar and percentage, its
    // lower line the two figures.
    const QRectF block(38, 8, kBlockWidth, height() - 16);
    QFont small = bodyFont(11, 500);
    QFont bold = bodyFont(12, 700);
    p.setFont(small);
    p.setPen(th.scheme.onSurface);
    const qreal metaWidth = QFontMetricsF(small).horizontalAdvance(u"Meta"_s);
    p.drawText(QRectF(block.left(), block.top(), metaWidth, 16), Qt::AlignVCenter, u"Meta"_s);
    const QString pct = summary::shareText(m_ratio);
    // Measured with the bold font it is drawn in. The width places the text against the right edge
    // and also decides how much room is left for the bar.
    const qreal pctWidth = QFontMetricsF(bold).horizontalAdvance(pct);
    p.setFont(bold);
    p.setPen(colour);
    p.drawText(QRectF(block.right() - pctWidth, block.top(), pctWidth, 16), Qt::AlignVCenter, pct);
    // The bar takes what the two texts leave, with 8 px clear on either side. With a 26 px label
    // and a 30 px percentage that is 196 - 26 - 30 - 16 = 124 px, and a longer percentage shortens
    // it.
    const QRectF bar(block.left() + metaWidth + 8, block.top() + 6, block.width() - metaWidth - pctWidth - 16, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(th.scheme.outlineVariant, 0.6));
    p.drawRoundedRect(bar, 2, 2);
    p.setBrush(colour);
    // Only the fill is clamped. At a ratio of 1.2 the bar is simply full, while the percentage
    // beside it is written from the unclamped ratio.
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * std::clamp(m_ratio, 0.0, 1.0), 4), 2, 2);
    // Side by side when both fit; otherwise each keeps its half, smaller, then cut.
    const bool whole = figuresFitSideBySide();
    // With the 8 px gap taken off, each figure's half is (196 - 8) / 2 = 94 px. The halves apply
    // only when the full-size figures do not fit together.
    const int half = int((kBlockWidth - kFigureGap) / 2);
    const auto income = widgets::fitFigure(money::formatMoney(m_income), small, whole ? int(block.width()) : half,
                                           kSmallestFigurePx);
    const auto goal = widgets::fitFigure(money::formatMoney(m_goal), small, whole ? int(block.width()) : half,
                                         kSmallestFigurePx);
    p.setFont(income.font);
    p.setPen(colour);
    // Both figures are drawn into the same rectangle, this one from the left and the goal from the
    // right. They stay apart only because the widths were settled above, so a change to that
    // fitting must keep the gap.
    p.drawText(QRectF(block.left(), block.top() + 18, block.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               income.shown);
    p.setFont(goal.font);
    p.setPen(secondaryText(th));
    p.drawText(QRectF(block.left(), block.top() + 18, block.width(), 16), Qt::AlignRight | Qt::AlignVCenter,
               goal.shown);
    theme::paintIcon(p, QRectF(block.right() + 4, 0, 28, height()), theme::icons::kEdit, secondaryText(th), 16);
  }

 private:
  static constexpr qreal kBlockWidth = 196;
  static constexpr qreal kFigureGap = 8;
  static constexpr int kSmallestFigurePx = 9;

  bool figuresFitSideBySide() const {
    // This must be the same font as the small one in paintEvent, or the test would answer for text
    // of another width than the one drawn. Advances of 90 and 95 with the gap make 193 and fit in
    // 196; 100 and 95 make 203 and do not.
    const QFontMetricsF fm(bodyFont(11, 500));
    return fm.horizontalAdvance(money::formatMoney(m_income)) + fm.horizontalAdvance(money::formatMoney(m_goal)) +
               kFigureGap <=
           kBlockWidth;
  }

  qint64 m_income, m_goal;
  double m_ratio = 0;
};

// One segment of the tab switch; its fill follows an animation over 180 ms.
class SegmentButton : public QAbstractButton {
 public:
  SegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(38);
    m_fill.setDuration(180);
    m_fill.setStartValue(0.0);
    m_fill.setEndValue(1.0);
    connect(&m_fill, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      m_progress = v.toDouble();
      update();
    });
    // Stopping first makes start() begin at the end that fits the new direction: 0 when the
    // segment is being selected, 1 when it is being left. Without animation the progress jumps
    // straight to its final value, and update() repaints because no valueChanged will.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
      m_fill.stop();
      m_fill.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
      if (m_animate) m_fill.start();
      else m_progress = on ? 1.0 : 0.0;
      update();
    });
  }
  void setAnimated(bool animate) { m_animate = animate; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& th = AppTheme::current(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_progress > 0) {
      p.setPen(Qt::NoPen);
      // The progress is used as the fill's opacity, so the highlight fades in place and does not
      // slide. The text colour and weight below follow isChecked() and switch at once.
      p.setBrush(AppTheme::withOpacity(th.scheme.primary, m_progress));
      p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 9, 9);
    }
    p.setFont(bodyFont(13, isChecked() ? 700 : 500));
    p.setPen(isChecked() ? th.scheme.onPrimary : secondaryText(th));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
  // Since the base handler is skipped for the checked segment, the button never goes down and the
  // release sends no click, so the state is not asked to select the tab it already shows.
  void mousePressEvent(QMouseEvent* e) override {
    // The selected segment ignores taps.
    if (isChecked()) return e->accept();
    QAbstractButton::mousePressEvent(e);
  }

 private:
  QVariantAnimation m_fill;
  double m_progress = 0;
  bool m_animate = true;
};

// The section card: an icon chip, a title with an optional subtitle and trailing element, a
// divider and the body.
widgets::Card* sectionCard(QWidget* parent, QWidget* body, const QColor& chipBackground, char32_t icon,
                           const QColor& iconColour, const QString& title, const QString& subtitle = {},
                           QWidget* trailing = nullptr) {
  const auto& tt = AppTheme::textTheme();
  auto* card = new widgets::Card(parent);
  card->setContentsMargins(4, 4, 4, 6);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(14, 12, 14, 12);
  head->setSpacing(10);
  head->addWidget(iconChip(icon, chipBackground, iconColour, card));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* t = widgets::themedLabel(title, tt.titleSmall.withWeight(700), card);
  t->setObjectName(u"sectionTitle"_s);
  titles->addWidget(t);
  if (!subtitle.isEmpty()) {
    // The secondary text role of the theme the card is shown in: cards are built before the
    // page joins the themed window.
    auto* sub = widgets::themedLabel(subtitle, tt.bodySmall, card);
    sub->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(sub);
  }
  head->addLayout(titles, 1);
  if (trailing) {
    // The trailing element may arrive without a parent, as the total from categoryCard does. From
    // here the card owns it and deletes it with itself.
    trailing->setParent(card);
    head->addWidget(trailing);
  }
  column->addLayout(head);
  column->addWidget(widgets::themedDivider(card));
  // The body is taken over in the same way, so callers must not delete it or put it in a second
  // card.
  body->setParent(card);
  column->addWidget(body, 1);
  return card;
}

// A list that scrolls inside a card body of a fixed height; "text" centred when empty.
QWidget* scrollingBody(int height, const QList<QWidget*>& rows, const QString& emptyText, QWidget* parent,
                       bool dividers) {
  const auto& th = AppTheme::current(parent);
  auto* scroll = new QScrollArea(parent);
  // The height does not depend on the number of rows. That keeps a short list as tall as the card
  // placed next to it, and a long one scrolls instead of stretching the page.
  scroll->setFixedHeight(height);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(scroll);
  inner->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(14, 6, 14, 6);
  column->setSpacing(0);
  if (rows.isEmpty()) {
    auto* empty = widgets::themedLabel(emptyText, AppTheme::textTheme().bodyMedium, inner, secondaryText(th));
    empty->setObjectName(u"emptyList"_s);
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty, 1);
  } else {
    for (int i = 0; i < rows.size(); ++i) {
      // Dividers go between rows only, so three rows get two and a single row gets none.
      if (dividers && i > 0) column->addWidget(widgets::themedDivider(inner));
      // Rows arrive without a parent and belong to the scrolled widget from here on. Replacing the
      // page therefore removes them too.
      rows[i]->setParent(inner);
      column->addWidget(rows[i]);
    }
    // The stretch takes the spare height at the bottom. Without it a few rows would be spread over
    // the whole fixed height.
    column->addStretch(1);
  }
  scroll->setWidget(inner);
  return scroll;
}

// "‹ period ›": the period's name between the buttons that step it back (-1) and forward (1).
struct Stepper {
  QString text;
  theme::TextStyle style;
  QString labelName, previousName, previousTip, nextName, nextTip;
};

void addStepper(QHBoxLayout* row, QWidget* parent, const Stepper& s, const std::function<void(int)>& step) {
  auto* prev = new widgets::IconButton(kLeft, parent);
  prev->setObjectName(s.previousName);
  prev->setToolTip(s.previousTip);
  // The callback is copied into each connection, so it may be a temporary at the call site. It
  // also outlives the objects it refers to, so callers have to guard those themselves, as both of
  // them do with a QPointer.
  QObject::connect(prev, &QAbstractButton::clicked, parent, [step] { step(-1); });
  auto* label = widgets::themedLabel(s.text, s.style, parent);
  label->setObjectName(s.labelName);
  auto* next = new widgets::IconButton(kRight, parent);
  next->setObjectName(s.nextName);
  next->setToolTip(s.nextTip);
  QObject::connect(next, &QAbstractButton::clicked, parent, [step] { step(1); });
  row->addWidget(prev);
  row->addWidget(label);
  row->addWidget(next);
}

// Two cards side by side, the first `firstStretch` times as wide; stacked when narrow.
void addCardPair(QVBoxLayout* column, bool narrow, QWidget* first, int firstStretch, QWidget* second) {
  if (narrow) {
    column->addWidget(first);
    column->addWidget(second);
    return;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  // With a stretch of 2 and 900 px left after the gap, the first card gets about 600 px and the
  // second 300, unless a minimum width gets in the way. Top alignment keeps the shorter card at
  // its own height.
  row->addWidget(first, firstStretch, Qt::AlignTop);
  row->addWidget(second, 1, Qt::AlignTop);
  column->addLayout(row);
}

QScrollArea* pageScroll(QWidget* parent, const QString& name) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page takes the width of the viewport, so its cards reflow with the window and normally
  // only the height scrolls.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

AnnualSummaryScreen::AnnualSummaryScreen(AppServices* services, QString workspaceId, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"AnnualSummaryScreen"_s);
  setAutoFillBackground(true);
  // The state is a child of the screen and is deleted with it. Callbacks that check the screen's
  // QPointer therefore need no separate check for m_state.
  m_state = new AnnualSummaryState(services, std::move(workspaceId), this);
  // Set before loadData at the end of the constructor, so that the first load already has the
  // store to work with.
  m_state->setStore(FinanceStore::of(this));
  auto* outerLayout = new QVBoxLayout(this);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  m_outer = new QStackedWidget(this);
  outerLayout->addWidget(new widgets::LoadStatusView(m_state->loadStatus(), m_outer, this));
  // The order of insertion matters: rebuild switches by index, with the spinner at 0 and the
  // content at 1.
  m_outer->addWidget(new SpinnerPage(m_outer));
  auto* content = new QWidget(m_outer);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header = new QWidget(content);
  m_header->setObjectName(u"summaryHeader"_s);
  // The header gets its empty column here, once. rebuildHeader casts m_header's layout to
  // QVBoxLayout and refills it, so neither the layout's type nor its presence may change.
  new QVBoxLayout(m_header);
  column->addWidget(m_header);

  m_switch = new QWidget(content);
  m_switch->setObjectName(u"summaryTabs"_s);
  auto* switchRow = new QHBoxLayout(m_switch);
  switchRow->setContentsMargins(24, 4, 24, 8);
  auto* track = new widgets::OutlinedBox(QColor(), QColor(), 12, m_switch);
  auto* segments = new QHBoxLayout(track);
  segments->setContentsMargins(2, 2, 2, 2);
  segments->setSpacing(0);
  m_tabs = new QButtonGroup(this);
  m_tabs->setExclusive(true);
  const QStringList labels{u"Resumo Anual"_s, u"Resumo Mensal"_s};
  // The loop index is at once the button's id, the tab number kept by the state and the index of
  // the page in m_tabArea. A new tab has to be added at the same position in each of them.
  for (int i = 0; i < 2; ++i) {
    auto* segment = new SegmentButton(labels[i], track);
    segment->setObjectName(i == 0 ? u"tabYearly"_s : u"tabMonthly"_s);
    // Animation is off while the first segment is checked, so the page opens with the highlight
    // already in place. It is turned on again for the user's clicks.
    segment->setAnimated(false);
    m_tabs->addButton(segment, i);
    segments->addWidget(segment, 1);
    if (i == 0) segment->setChecked(true);
    segment->setAnimated(true);
  }
  switchRow->addWidget(track);
  column->addWidget(m_switch);
  // idClicked reports clicks and not setChecked(), so selectTab can check a button without sending
  // the tab back to the state in a circle.
  connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { m_state->setTab(id); });

  m_tabArea = new QStackedWidget(content);
  m_yearlyScroll = pageScroll(m_tabArea, u"yearlyView"_s);
  m_monthlyScroll = pageScroll(m_tabArea, u"monthlyView"_s);
  m_tabArea->addWidget(m_yearlyScroll);
  m_tabArea->addWidget(m_monthlyScroll);
  column->addWidget(m_tabArea, 1);
  m_outer->addWidget(content);

  // The state's signals differ in cost: changed redraws everything, monthChanged leaves the yearly
  // view alone, and tabChanged swaps the visible page without building anything.
  connect(m_state, &AnnualSummaryState::changed, this, [this] { rebuild(); });
  connect(m_state, &AnnualSummaryState::monthChanged, this, [this] {
    rebuildHeader();
    rebuildMonthly();
  });
  connect(m_state, &AnnualSummaryState::tabChanged, this, [this] { selectTab(m_state->tab(), true); });
  // Builds once from the state as it is, so that the right page of the stack is up before any
  // answer arrives. The load starts last, with the signals already connected, and none of its
  // notices can be missed.
  rebuild();
  m_state->loadData();
}

bool AnnualSummaryScreen::isNarrow() const { return width() < summary::kNarrowBelow; }

void AnnualSummaryScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Widgets are rebuilt only when the width crosses the narrow limit, not at each step of a
  // resize. rebuild stores the new value even while loading, so one crossing does not trigger it
  // again and again.
  if (isNarrow() != m_builtNarrow) rebuild();
}

void AnnualSummaryScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Colours are fixed into the widgets when they are built, so a palette change needs new ones.
  // The m_tabArea test skips palette events that arrive while the constructor has not made the tab
  // area yet.
  if (e->type() == QEvent::PaletteChange && m_tabArea) rebuild();
}

void AnnualSummaryScreen::selectTab(int tab, bool animate) {
  // After a click the button is already checked and only the page has to change. The block runs
  // when the tab was set elsewhere, such as by the state during a rebuild.
  if (QAbstractButton* b = m_tabs->button(tab); b && !b->isChecked()) {
    // The setting goes to the whole group because checking one button unchecks the other, and both
    // would otherwise animate. The cast holds as long as only SegmentButtons are added to m_tabs.
    for (QAbstractButton* other : m_tabs->buttons()) static_cast<SegmentButton*>(other)->setAnimated(animate);
    b->setChecked(true);
    for (QAbstractButton* other : m_tabs->buttons()) static_cast<SegmentButton*>(other)->setAnimated(true);
  }
  m_tabArea->setCurrentIndex(tab);
}

void AnnualSummaryScreen::rebuild() {
  // Recorded before anything else: the builders below lay out by m_builtNarrow, and resizeEvent
  // compares the width against it.
  m_builtNarrow = isNarrow();
  if (m_state->loading()) {
    m_outer->setCurrentIndex(0);
    // While loading, the old content stays as it is behind the spinner. The rebuild that follows
    // the load replaces it.
    return;
  }
  rebuildHeader();
  rebuildYearly();
  rebuildMonthly();
  // Not animated, since a redraw is not a change of tab by the user. The stack turns to the
  // content only afterwards, when both views are ready.
  selectTab(m_state->tab(), false);
  m_outer->setCurrentIndex(1);
}

void AnnualSummaryScreen::rebuildHeader() {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  auto* column = static_cast<QVBoxLayout*>(m_header->layout());
  // Empties the column but keeps the layout itself, so margins and spacing are set again below and
  // the new widgets go into the same object.
  widgets::clearLayout(column);
  column->setContentsMargins(24, 16, 24, 10);
  column->setSpacing(8);
  // The callbacks handed to the stepper and the chip are stored in child widgets. They hold this
  // guarded pointer and do nothing when the screen is gone.
  QPointer<AnnualSummaryScreen> self(this);

  auto* titleBlock = new QVBoxLayout;
  titleBlock->setSpacing(2);
  auto* title = widgets::themedLabel(u"Resumo"_s, tt.headlineSmall.withWeight(700), m_header);
  title->setObjectName(u"summaryTitle"_s);
  titleBlock->addWidget(title);
  titleBlock->addWidget(widgets::themedLabel(u"Home › Resumo"_s, tt.bodySmall, m_header, secondaryText(th)));

  auto* years = new QHBoxLayout;
  years->setSpacing(2);
  addStepper(years, m_header,
             {QString::number(m_state->year()), tt.titleMedium.withWeight(700), u"summaryYear"_s, u"previousYear"_s,
              u"Ano anterior"_s, u"nextYear"_s, u"Próximo ano"_s},
             [self](int step) {
               if (self) self->m_state->changeYear(step);
             });

  auto* chip = new GoalChip(m_state->summary().realizedIncome, m_state->revenueGoal(),
                            [self] {
                              // The returned task is not awaited. The dialog runs on by itself and
                              // guards its own use of the screen.
                              if (self) self->editGoalDialog();
                            },
                            m_header);
  // On narrow windows the title gets a line of its own, with the years and the fixed-width chip
  // below it. On wide ones all three share a line and the title takes the spare width.
  if (narrow) {
    column->addLayout(titleBlock);
    auto* row = new QHBoxLayout;
    row->addLayout(years);
    row->addStretch(1);
    row->addWidget(chip);
    column->addLayout(row);
  } else {
    auto* row = new QHBoxLayout;
    row->addLayout(titleBlock, 1);
    row->addWidget(chip);
    row->addSpacing(12);
    row->addLayout(years);
    column->addLayout(row);
  }
}

void AnnualSummaryScreen::rebuildYearly() {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const AnnualSummary& s = m_state->summary();
  const QColor income = incomeColour(th);
  const QColor expense = th.scheme.error;

  // The new page is built completely without a parent and replaces the old one only at the end, so
  // the scroll area keeps showing a whole page until then.
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(narrow ? 12 : 24, 8, narrow ? 12 : 24, 24);
  column->setSpacing(16);

  column->addLayout(yearlyKpis(page));

  // Chart and accounts.
  auto* chartBody = new QWidget;
  // The same 340 px as the accounts list beside it, so that the two cards end level. Change both
  // together.
  chartBody->setFixedHeight(340);
  auto* chartBox = new QVBoxLayout(chartBody);
  chartBox->setContentsMargins(12, 12, 12, 4);
  auto* chart = new summary::MonthlyBarChart(chartBody);
  chart->setMonths(s.monthlyIncome, s.monthlyExpense);
  chart->setColors(income, expense);
  chartBox->addWidget(chart);
  auto* chartCard = sectionCard(page, chartBody, AppTheme::withOpacity(th.scheme.primary, 0.15), kBarChart,
                                th.scheme.primary, u"Evolução Mensal (Realizado)"_s, u"Receitas vs Despesas"_s);
  chartCard->setObjectName(u"chartCard"_s);

  const QList<QWidget*> accountRows = accountBalanceRows();
  auto* accountsCard = sectionCard(page, scrollingBody(340, accountRows, u"Nenhuma conta"_s, page, true),
                                   AppTheme::withOpacity(th.scheme.primary, 0.15), kWallet, th.scheme.primary,
                                   u"Saldos por Conta"_s, u"Posição Real em 31/Dez"_s);
  accountsCard->setObjectName(u"accountsCard"_s);
  addCardPair(column, narrow, chartCard, 2, accountsCard);

  // Details: income, then expense.
  struct Side {
    QString label;
    QColor colour;
    char32_t icon;
    const MethodTotals* methods;
    qint64 total;
    const QList<TransactionRow>* top;
  };
  // One pass per side gives income and expense the same layout. The entries point into the state's
  // summary instead of copying its lists, so the summary must not be replaced while this loop
  // runs.
  for (const Side& side : {Side{u"Receitas"_s, income, kIncomeIcon, &s.incomeByPaymentMethod, s.realizedIncome,
                                &s.topIncome},
                           Side{u"Despesas"_s, expense, kExpenseIcon, &s.expenseByPaymentMethod, s.realizedExpense,
                                &s.topExpenses}}) {
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(iconChip(side.icon, AppTheme::withOpacity(side.colour, 0.15), side.colour, page));
    heading->addWidget(widgets::themedLabel(u"Detalhes de "_s + side.label, tt.titleMedium.withWeight(700), page,
                                            side.colour),
                       1);
    column->addLayout(heading);

    // The side's realised total is the base for the method bars, so each bar shows its part of the
    // same total that the side's card at the top of the page displays.
    const QList<QWidget*> methodRows = paymentMethodRows(*side.methods, side.total, side.colour);
    const QList<QWidget*> topRows = largestRows(*side.top, side.colour);
    auto* methodsCard = sectionCard(page, scrollingBody(320, methodRows, u"Sem registros"_s, page, false),
                                    AppTheme::withOpacity(side.colour, 0.15), kBarChart, side.colour,
                                    side.label + u" por Meio"_s, u"Formas de pagamento"_s);
    auto* topCard = sectionCard(page, scrollingBody(320, topRows, u"Sem registros"_s, page, false),
                                AppTheme::withOpacity(side.colour, 0.15), side.icon, side.colour,
                                u"Maiores "_s + side.label, u"Top 5 do ano"_s);
    addCardPair(column, narrow, methodsCard, 1, topCard);
  }
  column->addStretch(1);
  // takeWidget gives the old page back without deleting it, and returns null on the first build.
  // Deletion is left to the event loop because a rebuild may be running inside a signal of a
  // widget on that page.
  if (QWidget* old = m_yearlyScroll->takeWidget()) old->deleteLater();
  m_yearlyScroll->setWidget(page);
}

// Makes the four cards with the realised figure large and the forecast below it. The cards already
// have the page as parent; the layout has none until the caller adds it to its column, which it
// must do to keep the cards placed.
QLayout* AnnualSummaryScreen::yearlyKpis(QWidget* page) {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const AnnualSummary& s = m_state->summary();
  const QColor income = incomeColour(th);
  const QColor expense = th.scheme.error;
  struct Kpi {
    QString name, title;
    QColor colour;
    char32_t icon;
    qint64 realised, forecast;
    bool main;
  };
  const QList<Kpi> kpis{
      {u"kpiOpening"_s, u"Saldo Inicial"_s, th.scheme.primary, kOpening, s.realizedOpeningBalance,
       s.forecastOpeningBalance, false},
      {u"kpiIncome"_s, u"Receitas"_s, income, kIncomeIcon, s.realizedIncome, s.forecastIncome, false},
      {u"kpiExpense"_s, u"Despesas"_s, expense, kExpenseIcon, s.realizedExpense, s.forecastExpense, false},
      {u"kpiClosing"_s, u"Saldo Final"_s, s.realizedClosingBalance >= 0 ? th.scheme.primary : expense, kWallet,
       s.realizedClosingBalance, s.forecastClosingBalance, true},
  };
  auto kpiCard = [&](const Kpi& k) {
    auto* card = new widgets::Card(page);
    card->setObjectName(k.name);
    card->setContentsMargins(16, 16, 16, 16);
    // Only the closing balance is marked as main. It gets a border in its own colour, which is the
    // primary one from 0 upwards and the error colour below 0.
    if (k.main) {
      theme::BoxDecoration deco = AppTheme::cardDecoration(th.scheme);
      deco.borderColor = k.colour;
      deco.borderWidth = 1;
      card->setDecoration(deco);
    }
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(iconChip(k.icon, AppTheme::withOpacity(k.colour, 0.15), k.colour, card));
    auto* value = widgets::figureLabel(money::formatMoney(k.realised), displayFont(narrow ? 18 : 22), card, k.colour,
                                       widgets::kSmallestFigurePx);
    value->setObjectName(u"kpiValue"_s);
    col->addWidget(value);
    col->addWidget(widgets::themedLabel(k.title, tt.labelLarge.withWeight(600), card));
    auto* prev =
        widgets::themedFigure(u"Prev: "_s + money::formatMoney(k.forecast), tt.bodySmall, card, secondaryText(th));
    prev->setObjectName(u"kpiForecast"_s);
    col->addWidget(prev);
    return card;
  };
  if (narrow) {
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // Fills two rows of two from left to right: index 2 goes to row 1, column 0, and the closing
    // balance at index 3 to row 1, column 1. The loop expects exactly the four entries listed
    // above.
    for (int i = 0; i < 4; ++i) grid->addWidget(kpiCard(kpis[i]), i / 2, i % 2);
    return grid;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  for (const Kpi& k : kpis) row->addWidget(kpiCard(k), 1);
  return row;
}

// Makes one row per account in the order of the summary. The rows have no parent yet;
// scrollingBody adopts them, and an empty list makes it show its placeholder text.
QList<QWidget*> AnnualSummaryScreen::accountBalanceRows() {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const QColor expense = th.scheme.error;
  QList<QWidget*> accountRows;
  for (const AccountBalance& b : m_state->summary().accountBalances) {
    auto* row = new QWidget;
    row->setObjectName(u"accountBalanceRow"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 10, 0, 10);
    h->setSpacing(10);
    h->addWidget(iconChip(kWallet, AppTheme::withOpacity(th.scheme.primary, 0.12), th.scheme.primary, row));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(widgets::themedLabel(b.account.name, tt.bodyMedium.withWeight(700), row));
    // The second line is the account's type. An account without one shows the general word instead
    // of a blank line, which keeps the rows equally tall.
    names->addWidget(
        widgets::themedLabel(b.account.accountType.value_or(u"Conta"_s), tt.bodySmall, row, secondaryText(th)));
    h->addLayout(names, 1);
    // Only a balance below 0 takes the error colour; exactly 0 is shown like a positive one.
    auto* amount = widgets::themedFigure(money::formatMoney(b.balance), tt.bodyMedium.withWeight(600), row,
                                        b.balance < 0 ? expense : th.scheme.onSurface);
    amount->setObjectName(u"accountBalanceAmount"_s);
    h->addWidget(amount);
    accountRows << row;
  }
  return accountRows;
}

QList<QWidget*> AnnualSummaryScreen::paymentMethodRows(const MethodTotals& methods, qint64 total,
                                                       const QColor& colour) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  QList<QWidget*> methodRows;
  for (const auto& [method, amount] : methods) {
    auto* row = new QWidget;
    row->setObjectName(u"methodRow"_s);
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(0, 8, 0, 8);
    v->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->addWidget(widgets::themedLabel(method, tt.bodyMedium.withWeight(600), row), 1);
    line->addWidget(widgets::themedFigure(money::formatMoney(amount), tt.bodyMedium, row));
    v->addLayout(line);
    // An amount of 25000 in a total of 100000 gives 0.25, a quarter of the bar. With a total of 0
    // there is nothing to divide by, so the amount itself is passed on and ShareBar clamps it: a
    // positive amount fills the bar and 0 leaves it empty.
    const double share = total != 0 ? double(amount) / double(total) : double(amount);
    v->addWidget(new ShareBar(share, colour, AppTheme::withOpacity(th.scheme.outlineVariant, 0.4), 6, row));
    methodRows << row;
  }
  return methodRows;
}

QList<QWidget*> AnnualSummaryScreen::largestRows(const QList<TransactionRow>& top, const QColor& colour) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  QList<QWidget*> topRows;
  int rank = 0;
  for (const TransactionRow& t : top) {
    // The rank is just the position in the list, starting at 1. The list therefore has to arrive
    // sorted with the largest first, since nothing here compares amounts.
    ++rank;
    auto* row = new QWidget;
    row->setObjectName(u"topRow"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 8, 0, 8);
    h->setSpacing(10);
    auto* badge = widgets::pillLabel(u"#"_s + QString::number(rank), tt.labelSmall.withWeight(700), colour,
                                     AppTheme::withOpacity(colour, 0.15), row);
    h->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* line = new QHBoxLayout;
    // The label is created empty because the text is cut to length with the label's own font,
    // which is known only once the label exists.
    auto* title = widgets::themedLabel(QString(), tt.bodyMedium.withWeight(600), row);
    title->setObjectName(u"topTitle"_s);
    // An explicit minimum lets the layout squeeze the label below the width its text asks for.
    // Without it a long title could force the card wider than its column.
    title->setMinimumWidth(10);
    const QString titleText = summary::topTitle(t);
    // Titles longer than 220 px end in an ellipsis, and the tool tip on the next line keeps the
    // full text within reach.
    title->setText(QFontMetrics(title->font()).elidedText(titleText, Qt::ElideRight, 220));
    title->setToolTip(titleText);
    line->addWidget(title, 1);
    line->addWidget(
        widgets::themedFigure(money::formatMoney(t.amountCents), tt.bodyMedium.withWeight(700), row, colour));
    texts->addLayout(line);
    auto* detail = widgets::themedLabel(QString(), tt.bodySmall, row, secondaryText(th));
    detail->setMinimumWidth(10);
    // The detail line has no amount beside it, so it may run to 300 px before it is cut.
    detail->setText(QFontMetrics(detail->font()).elidedText(summary::topDetail(t), Qt::ElideRight, 300));
    detail->setObjectName(u"topDetail"_s);
    texts->addWidget(detail);
    h->addLayout(texts, 1);
    topRows << row;
  }
  return topRows;
}

// Builds the month view anew: selector, totals and note at the top, then category cards, a hint or
// an empty notice. Like rebuildYearly it works on a loose page and swaps it in at the end.
void AnnualSummaryScreen::rebuildMonthly() {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const summary::MonthFigures& f = m_state->monthFigures();
  const QColor income = incomeColour(th);
  const QColor expense = th.scheme.error;
  const QColor secondary = secondaryText(th);

  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(narrow ? 12 : 24, 8, narrow ? 12 : 24, 24);
  column->setSpacing(16);
  column->addWidget(monthSelector(page), 0, Qt::AlignHCenter);
  column->addLayout(monthTotals(page));
  column->addWidget(effectivatedNote(page));

  // Three cases follow. Paid amounts on either side give category cards. With paid amounts of 0
  // but an income of 50000 the month has entries that are all pending, so a hint explains the
  // missing cards. With nothing on either side the month counts as empty.
  if (f.paidIncome > 0 || f.paidExpense > 0) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Each side is tested again by itself, so a month with paid expenses and no paid income shows
    // one card, which then takes the full width.
    if (f.paidIncome > 0) {
      auto* card =
          categoryCard(page, u"Receitas por Categoria"_s, income, m_state->categoriesOfType(u"income"_s), f.incomeSide);
      card->setObjectName(u"incomeCategories"_s);
      row->addWidget(card, 1, Qt::AlignTop);
    }
    if (f.paidExpense > 0) {
      auto* card = categoryCard(page, u"Despesas por Categoria"_s, expense, m_state->categoriesOfType(u"expense"_s),
                                f.expenseSide);
      card->setObjectName(u"expenseCategories"_s);
      row->addWidget(card, 1, Qt::AlignTop);
    }
    column->addLayout(row);
  } else if (f.income > 0 || f.expense > 0) {
    auto* pending = widgets::themedLabel(
        u"As transações deste mês ainda estão pendentes, por isso não há detalhamento por categoria. Efetive os "
        u"lançamentos para vê-los aqui."_s,
        tt.bodyMedium, page, secondary);
    pending->setObjectName(u"pendingText"_s);
    pending->setWordWrap(true);
    pending->setAlignment(Qt::AlignCenter);
    column->addWidget(pending);
  } else {
    auto* icon = theme::decorativeIcon(kBarChart, 56, page);
    // The icon is coloured through its palette: the present one is copied, its text colour
    // changed, and the copy set again, which leaves the other roles alone.
    QPalette ip = icon->palette();
    ip.setColor(QPalette::WindowText, th.scheme.outlineVariant);
    icon->setPalette(ip);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* empty = widgets::themedLabel(u"Nenhuma transação em "_s + summary::monthName(m_state->month()) + u" de "_s +
                                           QString::number(m_state->year()) + u'.',
                                       tt.bodyMedium, page, secondary);
    empty->setObjectName(u"emptyMonthText"_s);
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty);
  }
  column->addStretch(1);
  // The button whose click can lead here, in the month stepper, sits on the old page. Deleting
  // that page at once would destroy the button while its clicked signal is still being delivered,
  // so deleteLater waits for the event loop.
  if (QWidget* old = m_monthlyScroll->takeWidget()) old->deleteLater();
  m_monthlyScroll->setWidget(page);
}

QWidget* AnnualSummaryScreen::monthSelector(QWidget* page) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  // As in the header, the stepper keeps its callback as long as its buttons exist, so the callback
  // holds a guarded pointer and not a bare this.
  QPointer<AnnualSummaryScreen> self(this);
  auto* selector = new widgets::OutlinedBox(QColor(), th.scheme.outlineVariant, 12, page);
  selector->setObjectName(u"monthSelector"_s);
  auto* sel = new QHBoxLayout(selector);
  sel->setContentsMargins(4, 2, 4, 2);
  addStepper(
      sel, selector,
      {summary::monthName(m_state->month()) + u' ' + QString::number(m_state->year()), tt.titleMedium.withWeight(600),
       u"monthLabel"_s, u"previousMonth"_s, u"Mês anterior"_s, u"nextMonth"_s, u"Próximo mês"_s},
      [self](int step) {
        if (self) self->m_state->changeMonth(step);
      });
  return selector;
}

QBoxLayout* AnnualSummaryScreen::monthTotals(QWidget* page) {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const QColor secondary = secondaryText(th);
  const summary::MonthFigures& f = m_state->monthFigures();
  const QColor income = incomeColour(th);
  const QColor expense = th.scheme.error;
  // Uses the month's totals with pending entries included, not the paid ones that feed the
  // category cards. An income of 500000 and an expense of 620000 cents give -120000, shown in the
  // expense colour; 0 counts as positive.
  const qint64 balance = f.income - f.expense;
  struct Kpi {
    QString name, title;
    qint64 amount;
    QColor colour;
    char32_t icon;
  };
  const QList<Kpi> kpis{{u"monthIncome"_s, u"Receitas"_s, f.income, income, kIncomeIcon},
                        {u"monthExpense"_s, u"Despesas"_s, f.expense, expense, kExpenseIcon},
                        {u"monthBalance"_s, u"Saldo do Período"_s, balance, balance >= 0 ? income : expense, kWallet}};
  // Both layouts are handled as a QBoxLayout. The cast gives the conditional a common type, since
  // pointers to two unrelated derived classes would not convert to each other.
  auto* kpiBox = narrow ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  kpiBox->setSpacing(12);
  for (const Kpi& k : kpis) {
    auto* card = new widgets::Card(page);
    card->setObjectName(k.name);
    card->setContentsMargins(16, 14, 16, 14);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(iconChip(k.icon, AppTheme::withOpacity(k.colour, 0.15), k.colour, card, 28, 14));
    auto* value =
        widgets::figureLabel(money::formatMoney(k.amount), displayFont(20), card, k.colour, widgets::kSmallestFigurePx);
    value->setObjectName(u"kpiValue"_s);
    col->addWidget(value);
    col->addWidget(widgets::themedLabel(k.title, tt.bodySmall.withSize(12), card, secondary));
    // Equal stretch gives the three cards the same share of the row, or of the column when narrow.
    kpiBox->addWidget(card, 1);
  }
  return kpiBox;
}

// Explains why the cards below may add up to less than the totals above: those count pending
// entries and the category split does not.
QWidget* AnnualSummaryScreen::effectivatedNote(QWidget* page) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  auto* note = new widgets::OutlinedBox(th.scheme.surfaceContainerHighest, th.scheme.outlineVariant, 10, page);
  note->setObjectName(u"effectivatedNote"_s);
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(12, 10, 12, 10);
  auto* info = theme::decorativeIcon(theme::icons::kInfo, 18, note);
  QPalette pal = info->palette();
  pal.setColor(QPalette::WindowText, th.scheme.primary);
  info->setPalette(pal);
  noteRow->addWidget(info, 0, Qt::AlignTop);
  auto* noteText = widgets::themedLabel(
      u"O detalhamento por categoria abaixo considera apenas transações efetivadas (pagas). Lançamentos pendentes "
      u"não entram nesta divisão."_s,
      tt.bodySmall, note);
  // Without wrapping, the label would ask for the width of the whole sentence on one line and
  // widen the page.
  noteText->setWordWrap(true);
  noteRow->addWidget(noteText, 1);
  return note;
}

// Makes the card for one side of the month: the flow diagram, then a legend entry per shown
// category, then the uncategorised rest. The paid total stands in the card's head. Both sides use
// it, told apart by the colour and the figures passed in.
QWidget* AnnualSummaryScreen::categoryCard(QWidget* page, const QString& title, const QColor& colour,
                                           const QList<CategoryRow>& sideCategories, const summary::SideFigures& side) {
  const bool narrow = m_builtNarrow;
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const QColor secondary = secondaryText(th);
  // The same filtered list feeds the diagram and the legend, so both show the same categories.
  const QList<CategoryRow> shown = summary::shownCategories(sideCategories, side);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(14, 12, 14, 14);
  col->setSpacing(8);
  // Uncategorised money alone is enough for a diagram. Without it and without a shown category
  // there would be nothing to draw, and the body stays empty.
  if (!shown.isEmpty() || side.uncategorised > 0) {
    auto* diagram = new summary::CategorySankey(body);
    diagram->setLayoutData(summary::SankeyLayout::compute(side.categoryTotals, side.subcategoryTotals,
                                                          summary::catHexColor, shown, narrow, m_state->subcategories(),
                                                          side.paidTotal, side.uncategorised, colour, secondary));
    col->addWidget(diagram);
  }
  for (const CategoryRow& c : shown) addCategoryLegend(col, body, c, side);
  if (side.uncategorised > 0) {
    auto* row = new QHBoxLayout;
    // A full bar of 10 by 10 px comes out as a round dot. Fill and track have the same colour, so
    // no edge shows between them.
    auto* dot = new ShareBar(1, th.scheme.outlineVariant, th.scheme.outlineVariant, 10, body);
    dot->setFixedWidth(10);
    row->addWidget(dot);
    auto* name = widgets::themedLabel(u"Sem categoria"_s, tt.bodyMedium.withSize(13), body, secondary);
    name->setObjectName(u"legendUncategorised"_s);
    row->addWidget(name, 1);
    auto* amount = widgets::figureLabel(money::formatMoney(side.uncategorised), bodyFont(13, 400), body, secondary);
    row->addWidget(amount);
    col->addLayout(row);
  }
  // Created without a parent, since the card it belongs to does not exist yet. sectionCard adopts
  // it.
  auto* trailing = widgets::themedFigure(money::formatMoney(side.paidTotal), tt.bodyMedium.withSize(13).withWeight(700),
                                        nullptr, colour);
  return sectionCard(page, body, AppTheme::withOpacity(colour, 0.15), kBarChart, colour, title, {}, trailing);
}

void AnnualSummaryScreen::addCategoryLegend(QVBoxLayout* col, QWidget* body, const CategoryRow& c,
                                            const summary::SideFigures& side) {
  const auto& th = AppTheme::current(this);
  const auto& tt = AppTheme::textTheme();
  const QColor secondary = secondaryText(th);
  const qint64 total = side.categoryTotals.value(c.id);
  const QColor cc = summary::catHexColor(c.color);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* dot = new ShareBar(1, cc, cc, 10, body);
  dot->setFixedWidth(10);
  row->addWidget(dot);
  auto* name = widgets::themedLabel(c.name, tt.bodyMedium.withSize(13).withWeight(600), body);
  name->setObjectName(u"legendCategory"_s);
  row->addWidget(name, 1);
  auto* amount = widgets::figureLabel(money::formatMoney(total), bodyFont(13, 600), body);
  row->addWidget(amount);
  // The category's part of everything paid on this side. A paid total of 0 gives a share of 0 and
  // avoids the division.
  const double share = side.paidTotal > 0 ? double(total) / double(side.paidTotal) : 0.0;
  // 12345 of 50000 is 0.2469 and shows as 25%. Each percentage is rounded by itself, so a column
  // need not add up to 100: three equal parts show 33% each.
  auto* pct = widgets::themedLabel(QString::number(qRound(share * 100)) + u'%', tt.bodySmall, body, secondary);
  // A fixed width with right alignment lines up the percentages of all legend rows, and with them
  // the amounts to their left.
  pct->setFixedWidth(40);
  pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(pct);
  col->addLayout(row);
  col->addWidget(new ShareBar(share, AppTheme::withOpacity(cc, 0.75),
                              AppTheme::withOpacity(th.scheme.outlineVariant, 0.3), 4, body));
  // Goes through the whole workspace list and keeps this category's entries, so the legend follows
  // the order of that list and not the size of the amounts.
  for (const SubcategoryRow& s : m_state->subcategories()) {
    if (s.categoryId != c.id) continue;
    // Totals are stored under a key made of both ids. A subcategory without an entry is skipped,
    // whereas one with an entry of 0 would still be listed, because the test asks for presence and
    // not for an amount.
    const QString key = summary::subcategoryKey(c.id, s.id);
    if (!side.subcategoryTotals.contains(key)) continue;
    const qint64 st = side.subcategoryTotals.value(key);
    auto* sub = new QHBoxLayout;
    // The 18 px indent equals the 10 px dot plus the 8 px spacing of the category row, so the
    // subcategory's icon starts right under the category's name.
    sub->setContentsMargins(18, 0, 0, 0);
    sub->setSpacing(6);
    auto* icon = theme::decorativeIcon(kLabel, 12, body);
    sub->addWidget(icon);
    auto* sn = widgets::themedLabel(s.name, tt.bodySmall.withSize(12), body, secondary);
    sn->setObjectName(u"legendSubcategory"_s);
    sub->addWidget(sn, 1);
    auto* sa = widgets::figureLabel(money::formatMoney(st), bodyFont(12, 400), body);
    sub->addWidget(sa);
    // Measured against the category and not the whole side: 3000 in a category of 12000 shows 25%,
    // however small that category is within the month.
    const double subShare = total > 0 ? double(st) / double(total) : 0.0;
    auto* sp = widgets::themedLabel(QString::number(qRound(subShare * 100)) + u'%', tt.bodySmall, body, secondary);
    sp->setFixedWidth(40);
    sp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sub->addWidget(sp);
    col->addLayout(sub);
  }
}

// Asks for a new goal and saves it. The coroutine is suspended while the dialog is open and again
// while the goal is stored, and the screen may be destroyed during either wait, so self is checked
// after both before the screen is used.
QCoro::Task<void> AnnualSummaryScreen::editGoalDialog() {
  QPointer<AnnualSummaryScreen> self(this);
  auto* dialog = new widgets::AppDialog(u"Editar Meta Anual"_s);
  dialog->setObjectName(u"goalDialog"_s);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const auto& th = AppTheme::current(this);
  auto* text = widgets::themedLabel(u"Defina o limite de faturamento anual (Ex: 81000,00)."_s,
                                    AppTheme::textTheme().bodyMedium, body, secondaryText(th));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* field = new widgets::InputField(u"Valor da Meta (R$)"_s, body);
  field->setObjectName(u"goalField"_s);
  // Attached before the starting text is set, so that text already passes through the number
  // field's handling.
  widgets::NumberField::attach(field->lineEdit(), numbers::Kind::Money);
  field->setText(summary::goalStartText(m_state->revenueGoal()));
  column->addWidget(field);
  dialog->setBody(body);
  dialog->addAction(u"Cancelar"_s, 0);
  dialog->addAction(u"Salvar"_s, 1, true)->setObjectName(u"goalSave"_s);
  // The text is kept outside the dialog because the field may be gone by the time the answer is
  // read. It starts from the field's present content, since the connection below reports later
  // edits only; saving without typing thus reads the old goal.
  auto typed = std::make_shared<QString>(field->text());
  connect(field, &widgets::InputField::textChanged, dialog, [typed](const QString& t) { *typed = t; });
  QPointer<widgets::AppDialog> guard(dialog);
  // Enter in the field ends the dialog with 1, the same answer as the save button, so both take
  // the same path below.
  connect(field, &widgets::InputField::submitted, dialog, [guard] {
    if (guard) guard->done(1);
  });
  // The dialog is opened here and awaited only further down. Focus and selection must be set while
  // it is on screen; after the co_await it would already be closed. With the text selected, typing
  // replaces the old goal at once.
  auto task = widgets::showAppDialog(this, dialog);
  field->lineEdit()->setFocus();
  field->lineEdit()->selectAll();
  const int answer = co_await std::move(task);
  // Any answer other than 1 leaves the goal as it was. self is checked here because m_state below
  // is a member of the screen.
  if (answer != 1 || !self) co_return;
  const std::optional<qint64> goal = summary::parseGoal(*typed);
  // Text that cannot be read as an amount, 0 and negative values end here without a message, and
  // the stored goal stays as it was.
  if (!goal || *goal <= 0) co_return;
  try {
    co_await m_state->saveGoal(*goal);
  } catch (const AppError& e) {
    // The error is shown on the screen itself, so it is dropped when the screen was closed while
    // the goal was being saved.
    if (self) widgets::showThemeErrorSnackBar(self, u"Erro ao salvar a meta: "_s + errorText(e));
  }
}

}  // namespace brivanta::screens
