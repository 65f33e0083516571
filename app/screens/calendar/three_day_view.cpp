/*
 * Draws three consecutive days as stacked widgets: day heads, all-day bars and a scrolling hour
 * grid. Each widget works out its columns from the view's start date and its own width when it
 * paints or is pressed, so no positions are stored. Entries travel as model indexes: a rectangle
 * is paired with its index, the paint code looks the entry up by it, and a tap sends it out
 * through the view's signal. A new start date or a model reset ends in refresh(), which resizes
 * the strip and repaints the widgets.
 */
#include "screens/calendar/three_day_view.h"

#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "screens/calendar/calendar_logic.h"
#include "screens/calendar/calendar_tiles.h"
#include "screens/calendar/calendar_view.h"
#include "theme/app_theme.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;

namespace {

constexpr int kHeader = 52;
constexpr int kBar = 22;

// The time of day in `start` is dropped. A start on 30 January gives 30 January, 31 January and 1
// February.
QList<QDate> daysOf(const QDateTime& start) {
  return {start.date(), start.date().addDays(1), start.date().addDays(2)};
}

DayColumns columnsOf(const ThreeDayView* view, double width) {
  return DayColumns::across(daysOf(view->start()), ThreeDayView::kLabelWidth, width);
}

// Gives indexes into the model in the order entriesOn() lists them; the rows of the strip follow
// that order.
QList<int> allDayOn(const CalendarEntryModel* model, const QDate& day) {
  QList<int> out;
  for (int i : model->entriesOn(day))
    if (model->entry(i)->isAllDay) out << i;
  return out;
}

class Header : public QWidget {
 public:
  explicit Header(ThreeDayView* view) : QWidget(view), m_view(view) {
    setObjectName(QStringLiteral("threeDayHeader"));
    setFixedHeight(kHeader);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    paintDayHeads(p, columnsOf(m_view, width()), t);
    paintBottomRule(p, this, t);
  }

 private:
  ThreeDayView* m_view;
};

class Strip : public QWidget {
 public:
  Strip(ThreeDayView* view, CalendarEntryModel* model) : QWidget(view), m_view(view), m_model(model) {
    setObjectName(QStringLiteral("threeDayAllDay"));
    auto* presses = new PressTracker(this);
    QObject::connect(presses, &PressTracker::tapped, this, [this](QPoint pos) {
      // Bars of one day start 24 px apart and are 22 px high, so a point lies in one at most and
      // the search can run in any order, unlike in the grid.
      for (const auto& [r, i] : bars())
        if (r.contains(pos)) emit m_view->entryTapped(i);
    });
  }
  // The fullest of the three days decides how many rows the whole strip needs.
  int rows() const {
    int most = 0;
    for (const QDate& d : daysOf(m_view->start())) most = std::max(most, int(allDayOn(m_model, d).size()));
    return most;
  }
  // Has to run whenever the days or the entries change, as painting does not adjust the height.
  // One row gives 1 * 24 + 6 = 30 px, three give 78, and none hides the strip.
  void sync() {
    const int n = rows();
    setVisible(n > 0);
    setFixedHeight(n > 0 ? n * (kBar + 2) + 6 : 0);
  }
  // `row` starts again at 0 in each column, so the bars of a day have their tops at 3, 27, 51 and
  // so on.
  QList<std::pair<QRectF, int>> bars() const {
    QList<std::pair<QRectF, int>> out;
    const DayColumns columns = columnsOf(m_view, width());
    for (int c = 0; c < columns.days.size(); ++c) {
      int row = 0;
      for (int i : allDayOn(m_model, columns.days.at(c)))
        out.append({QRectF(columns.x(c) + 3, 3 + row++ * (kBar + 2), columns.width - 6, kBar), i});
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    p.setFont(AppTheme::textTheme().labelSmall.font());
    p.setPen(t.scheme.onSurfaceVariant);
    p.drawText(QRectF(0, 2, ThreeDayView::kLabelWidth, 28), Qt::AlignCenter, QStringLiteral("Dia\ntodo"));
    paintDayRules(p, columnsOf(m_view, width()), height(), t);
    for (const auto& [r, i] : bars()) paintGridCard(p, r, *m_model->entry(i), t, 1);
    paintBottomRule(p, this, t);
  }

 private:
  ThreeDayView* m_view;
  CalendarEntryModel* m_model;
};

class Grid : public QWidget {
 public:
  // Made without a parent, because the scroll area takes ownership in setWidget(). The height is
  // fixed, so resizing the view changes the width alone.
  Grid(ThreeDayView* view, CalendarEntryModel* model) : QWidget(), m_view(view), m_model(model) {
    setObjectName(QStringLiteral("threeDayGrid"));
    setFixedHeight(kThreeDayGridHeight);
    auto* presses = new PressTracker(this);
    QObject::connect(presses, &PressTracker::tapped, this, [this](QPoint pos) {
      const QList<std::pair<QRectF, int>> list = blocks();
      // The last drawn block covers the earlier ones.
      for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->first.contains(pos)) {
          emit m_view->entryTapped(it->second);
          return;
        }
    });
    QObject::connect(presses, &PressTracker::longPressed, this, [this](QPoint pos) {
      // A press on the hour labels belongs to no day.
      if (pos.x() < ThreeDayView::kLabelWidth) return;
      emit m_view->dayLongPressed(
          daysOf(m_view->start()).at(dayColumnAt(pos.x(), ThreeDayView::kLabelWidth, width(), 3)));
    });
  }

  // A block takes its column from the day and its top and height from the times of day alone.
  // Later items are painted over earlier ones, and the tap handler relies on this order.
  QList<std::pair<QRectF, int>> blocks() const {
    QList<std::pair<QRectF, int>> out;
    const DayColumns columns = columnsOf(m_view, width());
    for (int c = 0; c < columns.days.size(); ++c)
      for (int i : m_model->timedStartingOn(columns.days.at(c))) {
        const UnifiedCalendarEvent* e = m_model->entry(i);
        const double top = blockTop(e->startTime.time());
        const double h = blockHeight(e->startTime.time(), e->endTime.time());
        out.append({QRectF(columns.x(c) + 2, top, columns.width - 4, h), i});
      }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    const DayColumns columns = columnsOf(m_view, width());
    paintTimeGrid(p, columns, size(), 0, kThreeDayHourHeight, kThreeDayFirstHour, kThreeDayRows, t);
    for (const auto& [r, i] : blocks()) paintGridCard(p, r, *m_model->entry(i), t, blockTitleLines(r.height()));
    // Drawn last so that it lies over the cards; without a position from nowMarkerY() there is no
    // line.
    if (const auto y = nowMarkerY(QTime::currentTime())) paintNowLine(p, columns, *y, t);
  }

 private:
  ThreeDayView* m_view;
  CalendarEntryModel* m_model;
};

}  // namespace

ThreeDayView::ThreeDayView(CalendarEntryModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_start(threeDayGroupStart(QDateTime::currentDateTime())) {
  setObjectName(QStringLiteral("threeDayView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_header = new Header(this);
  column->addWidget(m_header);
  m_strip = new Strip(this, model);
  column->addWidget(m_strip);
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("threeDayScroll"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_grid = new Grid(this, model);
  m_grid->setAutoFillBackground(false);
  m_scroll->setWidget(m_grid);
  column->addWidget(m_scroll, 1);
  m_scrollAnim.setDuration(350);
  m_scrollAnim.setEasingCurve(QEasingCurve::OutCubic);
  connect(&m_scrollAnim, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
  connect(model, &QAbstractItemModel::modelReset, this, &ThreeDayView::refresh);
  // Comes last, since it uses the header, the strip and the grid made above.
  refresh();
}

void ThreeDayView::setStart(const QDateTime& start) {
  m_start = start;
  refresh();
}

void ThreeDayView::animateScrollTo(int offset) {
  m_scrollAnim.stop();
  // Starting from the bar's present value lets a call during a running scroll carry on without a
  // jump. The scroll bar keeps the values within its own range.
  m_scrollAnim.setStartValue(m_scroll->verticalScrollBar()->value());
  m_scrollAnim.setEndValue(offset);
  m_scrollAnim.start();
}

void ThreeDayView::refresh() {
  // The cast holds because the constructor stores a Strip here. Sizing goes first, as the number
  // of rows may have changed.
  static_cast<Strip*>(m_strip)->sync();
  m_header->update();
  m_strip->update();
  m_grid->update();
}

}  // namespace brivanta::calendar_ui
