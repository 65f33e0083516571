/*
 * Builds and paints three input controls: a combo box with its caption, a bar of exclusive
 * segments, and a button that shows a date and opens a calendar. ChoiceBar puts its segments in a
 * button group under their list index, and a click leaves it as tapped(index). DateField works in
 * one direction at a time: setDateTime() sets what is shown, while a day chosen in the popup is
 * only emitted as picked(). The owner must pass the new date back through setDateTime(), or the
 * field keeps its old text.
 */
#include "screens/transaction_editor/ledger_controls.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "screens/transaction_editor/transaction_draft.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/captions.h"

namespace brivanta {

using theme::AppTheme;

namespace {
constexpr int kMenuMaxHeight = 300;
}  // namespace

QComboBox* captionedComboBox(QWidget* parent, QWidget** row, const QString& caption) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(widgets::wrappedCaption(caption, AppTheme::textTheme().bodySmall, box));
  auto* combo = new QComboBox(box);
  combo->setAccessibleName(caption);
  combo->setMinimumHeight(40);
  // 300 / 30 gives ten visible items; the pixel cap on the view below still holds when rows are
  // taller than 30.
  combo->setMaxVisibleItems(kMenuMaxHeight / 30);
  combo->view()->setTextElideMode(Qt::ElideRight);
  combo->view()->setMaximumHeight(kMenuMaxHeight);
  // The width follows a fixed minimum of 12 characters instead of the longest item, so one long
  // name cannot widen the whole form.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(12);
  column->addWidget(combo);
  if (row) *row = box;
  return combo;
}

// --- choice bar ------------------------------------------------------------------------------

ChoiceSegment::ChoiceSegment(const QString& text, QWidget* parent) : QAbstractButton(parent) {
  setText(text);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void ChoiceSegment::setActiveColor(const QColor& colour) {
  m_active = colour;
  update();
}

void ChoiceSegment::setEnds(bool first, bool last) {
  m_first = first;
  m_last = last;
  update();
}

QSize ChoiceSegment::sizeHint() const {
  // Measured in bold whether checked or not, so the hint stays the same when the choice moves and
  // the bar does not shift.
  QFont f = font();
  f.setBold(true);
  return QSize(QFontMetrics(f).horizontalAdvance(text()) + 24, 45);
}

void ChoiceSegment::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The fill follows the bar's rounded ends: a wider rounded box clipped to this segment.
  const QRectF r = QRectF(rect()).adjusted(m_first ? 0 : -12, 0, m_last ? 0 : 12, 0);
  QPainterPath shape;
  // A middle segment 100 wide gets a box from -12 to 112, so its 9-pixel corners fall outside the
  // widget and its edges look square. The first segment's box starts at 0 and shows only its left
  // corners rounded.
  shape.addRoundedRect(r, 9, 9);
  p.setPen(Qt::NoPen);
  // A colour that was never set is invalid and falls back to the theme's; the checked fill wins
  // over the hover tint.
  if (isChecked()) p.fillPath(shape, m_active.isValid() ? m_active : t.scheme.secondaryContainer);
  else if (underMouse()) p.fillPath(shape, AppTheme::withOpacity(t.scheme.onSurface, 0.04));
  QFont f = t.text->labelLarge.font();
  f.setBold(isChecked());
  p.setFont(f);
  p.setPen(t.scheme.onSurface);
  const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 8);
  p.drawText(rect(), Qt::AlignCenter, shown);
  if (hasFocus()) {
    p.setPen(QPen(t.components.focus, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(2, 2, -2, -2));
  }
}

ChoiceBar::ChoiceBar(const QStringList& labels, QWidget* parent) : QWidget(parent) {
  m_group.setExclusive(true);
  auto* row = new QHBoxLayout(this);
  // The one-pixel margin and spacing leave uncovered the strips where paintEvent() draws the
  // outline and the separators; segments would hide them otherwise.
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(1);
  for (int i = 0; i < labels.size(); ++i) {
    auto* segment = new ChoiceSegment(labels[i], this);
    m_group.addButton(segment, i);
    m_segments << segment;
    segment->setEnds(i == 0, i == labels.size() - 1);
    row->addWidget(segment, 1);
    // The group keeps one checked; the owner decides from its state what a tap does.
    connect(segment, &QAbstractButton::clicked, this, [this, i] { emit tapped(i); });
  }
  setFixedHeight(45);
}

void ChoiceBar::setActiveColor(const QColor& colour) {
  for (ChoiceSegment* s : m_segments) s->setActiveColor(colour);
}

void ChoiceBar::setChecked(int index) {
  // An unknown index changes nothing. Checking from code does not emit clicked, so tapped() stays
  // silent and an owner can call this from its own handler.
  if (auto* b = m_group.button(index)) b->setChecked(true);
}

// Gives -1 until a segment has been checked, since the constructor checks none.
int ChoiceBar::checked() const { return m_group.checkedId(); }

void ChoiceBar::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.setPen(QPen(t.scheme.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(clip);
  // The thin lines between the segments.
  for (int i = 1; i < m_segments.size(); ++i) {
    // Half a pixel left of the segment is the middle of the one-pixel gap: a segment starting at
    // 51 gets its line at 50.5.
    const qreal x = m_segments[i]->geometry().left() - 0.5;
    p.drawLine(QPointF(x, 1), QPointF(x, height() - 1));
  }
}

// --- date field ------------------------------------------------------------------------------

DateField::DateField(const QString& label, QWidget* parent) : QAbstractButton(parent), m_label(label) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(label);
  connect(this, &QAbstractButton::clicked, this, &DateField::openCalendar);
}

void DateField::setDateTime(const QDateTime& value) {
  m_value = value;
  // An invalid date formats as empty text, which leaves the field blank.
  setText(value.date().toString(QStringLiteral("dd/MM/yyyy")));
  update();
}

QSize DateField::sizeHint() const { return QSize(200, 56); }

void DateField::openCalendar() {
  if (m_popup) return;
  auto* popup = new QFrame(this, Qt::Popup);
  // Deleting on close also empties the QPointer m_popup. Without it the guard above would block
  // every later opening.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setFrameShape(QFrame::StyledPanel);
  auto* column = new QVBoxLayout(popup);
  column->setContentsMargins(4, 4, 4, 4);
  auto* calendar = new QCalendarWidget(popup);
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setMinimumDate(kFirstPickerDay);
  calendar->setMaximumDate(kLastPickerDay);
  calendar->setSelectedDate(pickerInitialDay(m_value));
  calendar->setGridVisible(false);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  column->addWidget(calendar);
  // Enter arrives as activated and a mouse click as clicked, so both are connected. The popup is
  // the context object, which ends the connections with it.
  connect(calendar, &QCalendarWidget::activated, popup, [this, popup](QDate date) {
    popup->close();
    emit picked(date);
  });
  connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](QDate date) {
    popup->close();
    emit picked(date);
  });
  m_popup = popup;
  popup->adjustSize();
  popup->move(mapToGlobal(QPoint(0, height())));
  popup->show();
}

void DateField::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The box starts at 8 so that the label's 16-pixel strip is centred on the top border.
  const QRectF box = QRectF(rect()).adjusted(1, 8, -1, -1);
  p.setPen(QPen(hasFocus() ? t.scheme.primary : t.components.inputBorder, hasFocus() ? 2 : 1));
  p.setBrush(underMouse() ? AppTheme::withOpacity(t.scheme.onSurface, 0.03) : t.components.inputFill);
  p.drawRoundedRect(box, 10, 10);
  // The label sits on the border, as an outlined field's floating label.
  const QFont labelFont = t.text->bodySmall.font();
  const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(m_label) + 8;
  // Filling with the dialog's background hides the border behind the label; the 8 extra pixels
  // leave 4 on each side of the text.
  p.fillRect(QRectF(box.left() + 10, 0, labelWidth, 16), t.components.dialogBackground);
  p.setFont(labelFont);
  p.setPen(t.scheme.onSurfaceVariant);
  p.drawText(QRectF(box.left() + 14, 0, labelWidth, 16), Qt::AlignVCenter | Qt::AlignLeft, m_label);
  theme::paintIcon(p, QRectF(box.left() + 10, box.top(), 22, box.height()), theme::icons::kCalendar,
                   t.scheme.onSurfaceVariant, 18);
  p.setFont(t.text->bodyLarge.font());
  p.setPen(t.scheme.onSurface);
  p.drawText(box.adjusted(40, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace brivanta
