/*
 * Draws the workflow screen's small pieces by hand: chevron buttons, a filter button with a count
 * badge, and the rows of the execution list. The list model stores just the run ids as of its last
 * sync, while the row contents are read live from the screen state's filtered list, so sync() has
 * to follow a change to that list. The row delegate gets its run through the model's runAt(), and
 * paints nothing over a model of another type. A click on an archived row's reopen button goes
 * from editorEvent() to onReopen instead of opening the run.
 */
#include "screens/workflows/workflow_widgets.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/captions.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;

namespace brivanta::workflows {

namespace glyphs {
char32_t workflow() { return theme::IconMap::iconNameToData(u"hub"_s); }
char32_t workflowAlt() { return theme::IconMap::iconNameToData(u"task"_s); }
char32_t list() { return theme::IconMap::iconNameToData(u"checklist"_s); }
char32_t kanban() { return theme::IconMap::iconNameToData(u"bar_chart"_s); }
char32_t empty() { return theme::IconMap::iconNameToData(u"assignment"_s); }
}  // namespace glyphs

// Built anew on each call. Several colours come from the dark scheme whichever theme is in use,
// because they sit on the dark fill; successOnDark is the success colour adjusted against that
// same theme.
ScreenColors ScreenColors::get() {
  ScreenColors c;
  c.dark = QColor::fromRgba(theme::kToastBackground);
  c.darkArchived = AppTheme::darkScheme().surfaceContainerHigh;
  c.light = AppTheme::darkScheme().onSurface;
  c.success = QColor::fromRgba(theme::kConfirmColor);
  c.successOnDark = theme::legibleOn(c.success, AppTheme::dark());
  c.failure = QColor::fromRgba(theme::kAuthErrorColor);
  return c;
}

// The returned function holds the host weakly, so it may outlive the widget; once the host is gone
// a message is silently dropped. Success and failure get their own fill, and other kinds use the
// default look.
std::function<void(const QString&, SnackKind)> snackOver(QWidget* host) {
  return [host = QPointer<QWidget>(host)](const QString& text, SnackKind kind) {
    if (!host) return;
    const ScreenColors c = ScreenColors::get();
    if (kind == SnackKind::Success) widgets::SnackBar::show(host, text, c.success, c.light, 4000);
    else if (kind == SnackKind::Failure) widgets::SnackBar::show(host, text, c.failure, c.light, 4000);
    else widgets::showSnackBar(host, text, 4000);
  };
}

QLabel* colouredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  return widgets::fontLabel(text, font, colour, parent);
}

// The stretches above and below keep the spinner in the vertical middle. The page belongs to the
// parent, and the layout and spinner belong to the page.
QWidget* loadingPage(QWidget* parent, int diameter) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->addStretch();
  column->addWidget(new widgets::Spinner(page, diameter), 0, Qt::AlignHCenter);
  column->addStretch();
  return page;
}

// The result is a plain colour worked out for the widget's theme at this moment, so it has to be
// asked for again after a theme change.
QColor linkedColour(const QWidget* widget) {
  return theme::legibleOn(QColor::fromRgba(theme::kConfirmColor), AppTheme::current(widget));
}

namespace {

// Cuts the text with an ellipsis at the rectangle's width, measured in the same font it is drawn
// with. The painter keeps this font and pen afterwards, so callers set their own pen again before
// drawing shapes.
void elided(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& colour,
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  p.setFont(font);
  p.setPen(colour);
  p.drawText(rect, int(align), QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

// --- chevron ---------------------------------------------------------------------------------

ChevronButton::ChevronButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The depth shapes the outline and also widens the text margins in paintEvent(), on the notched
// and pointed sides.
void ChevronButton::setShape(bool notched, bool pointed, qreal depth) {
  m_notched = notched;
  m_pointed = pointed;
  m_depth = depth;
  update();
}

void ChevronButton::setLook(const QColor& fill, const QColor& border, qreal borderWidth, const QColor& text,
                            const QColor& subText) {
  m_fill = fill;
  m_border = border;
  m_borderWidth = borderWidth;
  m_text = text;
  m_subText = subText;
  update();
}

// An icon of 0 means none, and the label then starts at the left margin. With both texts empty
// just the shape is painted.
void ChevronButton::setLines(const QString& big, const QString& label, char32_t icon) {
  m_big = big;
  m_label = label;
  m_icon = icon;
  setAccessibleName(label + u' ' + big);
  update();
}

// The height is the one that counts here: the size policy is fixed vertically, while the width
// expands to share the row.
QSize ChevronButton::sizeHint() const { return QSize(120, 70); }

void ChevronButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A stroke is centred on its path, so the shape shrinks by half the border. With a border of 2
  // the path moves in by 1 on each side and the outer edge of the stroke meets the widget's edge
  // instead of being clipped.
  const qreal inset = m_borderWidth / 2;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  QPainterPath path = chevronPath(box.size(), m_notched, m_pointed, m_depth);
  // The path is made from a size alone, so it has to be moved to the inset corner.
  path.translate(box.topLeft());
  p.fillPath(path, m_fill);
  if (m_borderWidth > 0) {
    QPen pen(m_border, m_borderWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, pen);
  }
  if (m_big.isEmpty() && m_label.isEmpty()) return;
  const auto& text = AppTheme::textTheme();
  // Text has to clear the slanted ends. With a depth of 14, a notched left side gives a margin of
  // 26 and a pointed right side one of 22.
  const int left = int((m_notched ? m_depth : 0) + 12);
  const int right = int((m_pointed ? m_depth : 0) + 8);
  QRect area = rect().adjusted(left, 10, -right, -10);
  QFont bigFont = text.titleMedium.font();
  bigFont.setWeight(QFont::Bold);
  const int bigHeight = QFontMetrics(bigFont).height();
  const QFont labelFont = text.labelMedium.font();
  const int labelHeight = QFontMetrics(labelFont).height();
  // Centres both lines and the 2 pixel gap as one block. In a button 70 high the area is 50; with
  // line heights of 20 and 16 the spare 12 is halved, so the first line starts at 16 and the
  // second at 38.
  const int top = area.top() + (area.height() - bigHeight - labelHeight - 2) / 2;
  elided(p, QRect(area.left(), top, area.width(), bigHeight), m_big, bigFont, m_text);
  QRect labelRect(area.left(), top + bigHeight + 2, area.width(), labelHeight);
  if (m_icon) {
    theme::paintIcon(p, QRectF(labelRect.left(), labelRect.top(), 16, labelHeight), m_icon, m_subText, 14);
    labelRect.setLeft(labelRect.left() + 20);
  }
  elided(p, labelRect, m_label, labelFont, m_subText);
}

// --- filter button ---------------------------------------------------------------------------

FilterButton::FilterButton(QWidget* parent) : QAbstractButton(parent) {
  setToolTip(u"Filtros"_s);
  setAccessibleName(u"Filtros"_s);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(44, 44);
  m_fade.setDuration(200);
  connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_highlight = v.toReal();
    update();
  });
}

// The highlight fades just when the count crosses zero. Going from 3 to 5 repaints the badge and
// leaves the fade alone.
void FilterButton::setCount(int count) {
  if (count == m_count) return;
  const bool was = m_count > 0;
  m_count = count;
  const bool is = count > 0;
  if (was != is) {
    m_fade.stop();
    // Starting from the current highlight lets a fade that was cut short turn back without a jump.
    m_fade.setStartValue(m_highlight);
    m_fade.setEndValue(is ? 1.0 : 0.0);
    // A hidden button takes the final value at once, so it doesn't animate when it is next shown.
    if (isVisible()) m_fade.start();
    else m_highlight = is ? 1.0 : 0.0;
  }
  update();
}

void FilterButton::paintEvent(QPaintEvent*) {
  const theme::ThemeData& t = AppTheme::current(this);
  const auto& s = t.scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Blends each channel, alpha included, in a straight line: a highlight of 0 gives the first
  // colour, 1 the second.
  const auto mix = [this](const QColor& a, const QColor& b) {
    const qreal k = m_highlight;
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
  };
  const QColor fill = mix(s.surfaceContainerLow, s.primaryContainer);
  const QColor fg = mix(s.onSurfaceVariant, s.onPrimaryContainer);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setBrush(fill);
  p.setPen(QPen(mix(s.outline, s.primary), 1));
  p.drawRoundedRect(box, 12, 12);
  theme::paintIcon(p, QRectF(rect()), glyphs::kFilter, fg, 20);
  // The badge follows the count, not the highlight, so it appears or goes at once while the fill
  // is still fading.
  if (m_count > 0) {
    const QRectF badge(width() - 18, 2, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(s.error);
    p.drawEllipse(badge);
    QFont f = AppTheme::textTheme().labelSmall.font();
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(s.onError);
    p.drawText(badge, Qt::AlignCenter, QString::number(m_count));
  }
}

// --- list model ------------------------------------------------------------------------------

ExecutionListModel::ExecutionListModel(WorkflowsScreenState* state, QObject* parent)
    : QAbstractListModel(parent), m_state(state) {}

// Counts the ids of the last sync, not the live list, so the view sees the number of rows change
// only inside a model reset.
int ExecutionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_ids.size());
}

// The bounds are checked against the live list because it may already be shorter than the synced
// rows. The pointer refers to an entry of that list, so use it at once and don't keep it across a
// change of the filters.
const WorkflowExecutionRow* ExecutionListModel::runAt(int row) const {
  if (!m_state || row < 0 || row >= m_state->filters()->filteredExecutions().size()) return nullptr;
  return &m_state->filters()->filteredExecutions().at(row);
}

QVariant ExecutionListModel::data(const QModelIndex& index, int role) const {
  const WorkflowExecutionRow* run = runAt(index.row());
  if (!run) return {};
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
      return m_state->titles()->titleFor(*run);
    case IdRole:
      return run->id;
    case StartedRole:
      return RunTitles::startedText(*run);
    case WorkflowRole:
      return run->workflow ? run->workflow->name : u"Fluxo"_s;
    case ArchivedRole:
      return run->isArchived;
    case Qt::AccessibleTextRole: {
      // Read as drawn: the title, the template, when it started, and whether it is archived.
      QStringList spoken{m_state->titles()->titleFor(*run), run->workflow ? run->workflow->name : u"Fluxo"_s,
                         RunTitles::startedText(*run)};
      if (run->isArchived) spoken << u"Arquivado"_s;
      return spoken.join(u", "_s);
    }
    default:
      return {};
  }
}

// Compares ids in order, so going from 7, 9 to 9, 7 resets the model just as an added run does.
// With the same ids the rows are only announced as changed, which spares the view a reset and so
// keeps its selection and scroll position.
void ExecutionListModel::sync() {
  QList<qint64> ids;
  if (m_state)
    for (const WorkflowExecutionRow& run : m_state->filters()->filteredExecutions()) ids << run.id;
  if (ids != m_ids) {
    // The ids are swapped between the begin and end calls, as a model reset requires, since
    // rowCount() reads them.
    beginResetModel();
    m_ids = std::move(ids);
    endResetModel();
  } else if (!m_ids.isEmpty()) {
    emit dataChanged(index(0), index(int(m_ids.size()) - 1));
  }
}

// --- row delegate ----------------------------------------------------------------------------

ExecutionRowDelegate::ExecutionRowDelegate(WorkflowsScreenState* state, QObject* parent)
    : QStyledItemDelegate(parent), m_state(state) {}

QSize ExecutionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

// Painting, clicking and the tooltip share this rectangle, so they can't drift apart. Its 3 pixel
// inset has to match the card's in paint(). In a row 300 wide starting at 0, the button covers x
// 263 to 294, inside the 44 pixels paint() keeps free of text on archived rows.
QRect ExecutionRowDelegate::reopenRect(const QRect& rowRect) {
  const QRect card = rowRect.adjusted(0, 3, 0, -3);
  return QRect(card.right() - 36, card.center().y() - 16, 32, 32);
}

void ExecutionRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ExecutionListModel*>(index.model());
  const WorkflowExecutionRow* run = model ? model->runAt(index.row()) : nullptr;
  if (!run || !m_state) return;
  const theme::ThemeData& t = AppTheme::current(option.widget);
  const auto& s = t.scheme;
  const auto& text = AppTheme::textTheme();
  const ScreenColors colors = ScreenColors::get();
  const bool selected = m_state->selection()->executionId() == run->id;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect card = option.rect.adjusted(0, 3, 0, -3);
  // A selected row is dark in every theme, so its texts and badge below switch to the colours
  // meant for a dark fill.
  p->setBrush(selected ? colors.dark : s.surfaceContainerLow);
  p->setPen(selected ? Qt::NoPen : QPen(s.outline, 1));
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

  const QColor fg = selected ? colors.light : s.onSurface;
  const QColor sub = selected ? AppTheme::withOpacity(colors.light, 0.7) : s.onSurfaceVariant;
  const int right = card.right() - (run->isArchived ? 44 : 12);
  const int left = card.left() + 12;
  QFont titleFont = text.titleSmall.font();
  titleFont.setWeight(QFont::DemiBold);
  const QFont small = text.bodySmall.font();
  const int lh = QFontMetrics(small).height();
  int y = card.top() + 8;
  const int th = QFontMetrics(titleFont).height();
  elided(*p, QRect(left, y, right - left, th), m_state->titles()->titleFor(*run), titleFont, fg);
  y += th + 2;
  elided(*p, QRect(left, y, right - left, lh), RunTitles::startedText(*run), small, sub);
  y += lh + 4;

  // The status badge at the right of the template's name.
  const QRect badgeRow(left, y, right - left, 22);
  int badgeWidth = 0;
  // Either flag is enough for the finished badge; other runs get the pill with the step count and
  // label.
  if (run->isCompleted || run->isArchived) {
    const QColor c = selected ? colors.successOnDark : theme::legibleOn(colors.success, t);
    QFont f = text.labelMedium.font();
    f.setWeight(QFont::DemiBold);
    const QString label = u"Concluído"_s;
    badgeWidth = 18 + QFontMetrics(f).horizontalAdvance(label);
    const QRect b(badgeRow.right() - badgeWidth, badgeRow.top(), badgeWidth, badgeRow.height());
    theme::paintIcon(*p, QRectF(b.left(), b.top(), 16, b.height()), glyphs::kCheckCircle, c, 14);
    elided(*p, b.adjusted(18, 0, 0, 0), label, f, c);
  } else {
    const QColor c = selected ? colors.light : s.primary;
    QFont f = text.labelSmall.font();
    f.setWeight(QFont::DemiBold);
    // The step index counts from zero: index 1 in a run of 4 documents shows 2/4.
    const QString count = u"%1/%2"_s.arg(run->currentStepIndex + 1).arg(run->documentInstanceIds.size());
    const QFontMetrics fm(f);
    const int countWidth = fm.horizontalAdvance(count);
    const QString label = stepLabelAt(*run, run->currentStepIndex);
    // Left padding, dot, gap, label, gap, count and right padding. A label of 60 and a count of 20
    // make 112; a label of 100 would make 152 and is held to 132.
    badgeWidth = std::min(132, 8 + 6 + 4 + fm.horizontalAdvance(label) + 6 + countWidth + 8);
    const QRect b(badgeRow.right() - badgeWidth, badgeRow.top() + 1, badgeWidth, badgeRow.height() - 2);
    p->setBrush(AppTheme::withOpacity(c, 0.10));
    p->setPen(QPen(AppTheme::withOpacity(c, 0.35), 1));
    p->drawRoundedRect(QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5), b.height() / 2.0, b.height() / 2.0);
    p->setPen(Qt::NoPen);
    p->setBrush(c);
    p->drawEllipse(QPointF(b.left() + 11, b.center().y() + 0.5), 3, 3);
    // The count is placed first, from the right, and the label gets the space left, so under the
    // cap it is the label that is shortened.
    const QRect countRect(b.right() - 8 - countWidth, b.top(), countWidth, b.height());
    elided(*p, countRect, count, f, c);
    elided(*p, QRect(b.left() + 18, b.top(), countRect.left() - 6 - (b.left() + 18), b.height()), label, f, c);
  }
  // The template's name takes what the badge leaves, less a gap of 8, which is why the badge is
  // measured first.
  const QRect nameRect(left, badgeRow.top(), badgeRow.width() - badgeWidth - 8, badgeRow.height());
  elided(*p, nameRect, run->workflow ? run->workflow->name : u"Fluxo"_s, small, sub);

  if (run->isArchived) {
    const QRect r = reopenRect(option.rect);
    theme::paintIcon(*p, QRectF(r), glyphs::kReopen, fg, 18);
  }
  p->restore();
}

// Returning true marks the release as handled by the delegate. Only a left release inside the
// reopen button of an archived row gets that far.
bool ExecutionRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const auto* list = qobject_cast<const ExecutionListModel*>(model);
  const WorkflowExecutionRow* run = list ? list->runAt(index.row()) : nullptr;
  if (!run) return false;
  // Copied before the callback, which may change the list that run points into.
  const qint64 id = run->id;
  // The rest of the row is the list's click, which opens the run.
  if (!run->isArchived || !reopenRect(option.rect).contains(mouse->position().toPoint())) return false;
  // The list reports the same release as a click on the row next: that one is this button's.
  // Forgotten once the release is handled, should the list not report it (its rows reset).
  m_reopenClicked = true;
  // Queued, so it runs from the event loop; clearing the flag directly would lose it before the
  // list reports its click. Tied to this object, the call is dropped if the delegate is destroyed
  // first.
  QMetaObject::invokeMethod(this, [this] { m_reopenClicked = false; }, Qt::QueuedConnection);
  if (onReopen) onReopen(id);
  return true;
}

bool ExecutionRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  // The hint belongs to the button alone; elsewhere on the row, and on rows not archived, the
  // default help applies.
  if (index.data(ExecutionListModel::ArchivedRole).toBool() && reopenRect(option.rect).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), u"Reabrir atendimento"_s, view);
    return true;
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace brivanta::workflows
