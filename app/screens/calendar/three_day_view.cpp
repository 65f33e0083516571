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

QList<QDate> daysOf(const QDateTime& start) {
  return {start.date(), start.date().addDays(1), start.date().addDays(2)};
}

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
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    const double cw = (width() - ThreeDayView::kLabelWidth) / 3.0;
    const QDate today = QDate::currentDate();
    const QList<QDate> days = daysOf(m_view->start());
    for (int c = 0; c < 3; ++c) {
      const QRectF col(ThreeDayView::kLabelWidth + c * cw, 0, cw, kHeader);
      const bool isToday = days.at(c) == today;
      p.setFont(AppTheme::textTheme().labelSmall.font());
      p.setPen(isToday ? t.scheme.primary : t.scheme.onSurfaceVariant);
      p.drawText(QRectF(col.left(), 2, cw, 16), Qt::AlignCenter, locale.toString(days.at(c), QStringLiteral("ddd")).toUpper());
      paintDayNumber(p, QRectF(col.center().x() - 14, 20, 28, 28), days.at(c), isToday, t);
    }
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
      for (const auto& [r, i] : bars())
        if (r.contains(pos)) emit m_view->entryTapped(i);
    });
  }
  int rows() const {
    int most = 0;
    for (const QDate& d : daysOf(m_view->start())) most = std::max(most, int(allDayOn(m_model, d).size()));
    return most;
  }
  void sync() {
    const int n = rows();
    setVisible(n > 0);
    setFixedHeight(n > 0 ? n * (kBar + 2) + 6 : 0);
  }
  QList<std::pair<QRectF, int>> bars() const {
    QList<std::pair<QRectF, int>> out;
    const double cw = (width() - ThreeDayView::kLabelWidth) / 3.0;
    const QList<QDate> days = daysOf(m_view->start());
    for (int c = 0; c < 3; ++c) {
      int row = 0;
      for (int i : allDayOn(m_model, days.at(c)))
        out.append({QRectF(ThreeDayView::kLabelWidth + c * cw + 3, 3 + row++ * (kBar + 2), cw - 6, kBar), i});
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
    const double cw = (width() - ThreeDayView::kLabelWidth) / 3.0;
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    for (int c = 0; c < 3; ++c)
      p.drawLine(QPointF(ThreeDayView::kLabelWidth + c * cw, 0), QPointF(ThreeDayView::kLabelWidth + c * cw, height()));
    for (const auto& [r, i] : bars()) {
      const UnifiedCalendarEvent* e = m_model->entry(i);
      p.setPen(Qt::NoPen);
      p.setBrush(AppTheme::withOpacity(e->color, 0.18));
      p.drawRoundedRect(r, 4, 4);
      p.setBrush(e->color);
      p.drawRect(QRectF(r.left(), r.top(), 3, r.height()));
      p.setPen(t.scheme.onSurface);
      p.drawText(r.adjusted(7, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 fontMetrics().elidedText(e->title, Qt::ElideRight, int(r.width() - 10)));
    }
    paintBottomRule(p, this, t);
  }

 private:
  ThreeDayView* m_view;
  CalendarEntryModel* m_model;
};

class Grid : public QWidget {
 public:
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
      if (pos.x() < ThreeDayView::kLabelWidth) return;
      emit m_view->dayLongPressed(
          daysOf(m_view->start()).at(dayColumnAt(pos.x(), ThreeDayView::kLabelWidth, width(), 3)));
    });
  }

  QList<std::pair<QRectF, int>> blocks() const {
    QList<std::pair<QRectF, int>> out;
    const double cw = (width() - ThreeDayView::kLabelWidth) / 3.0;
    const QList<QDate> days = daysOf(m_view->start());
    for (int c = 0; c < 3; ++c)
      for (int i : m_model->timedStartingOn(days.at(c))) {
        const UnifiedCalendarEvent* e = m_model->entry(i);
        const double top = blockTop(e->startTime.time());
        const double h = blockHeight(e->startTime.time(), e->endTime.time());
        out.append({QRectF(ThreeDayView::kLabelWidth + c * cw + 2, top, cw - 4, h), i});
      }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    const double cw = (width() - ThreeDayView::kLabelWidth) / 3.0;
    const QList<QDate> days = daysOf(m_view->start());
    const QDate today = QDate::currentDate();
    const int todayCol = int(days.indexOf(today));
    if (todayCol >= 0)
      p.fillRect(QRectF(ThreeDayView::kLabelWidth + todayCol * cw, 0, cw, height()),
                 AppTheme::withOpacity(t.scheme.primary, 0.04));
    p.setFont(AppTheme::textTheme().labelSmall.font());
    for (int i = 0; i < kThreeDayRows; ++i) {
      const double y = i * kThreeDayHourHeight;
      p.setPen(QPen(t.scheme.outlineVariant, 1));
      p.drawLine(QPointF(ThreeDayView::kLabelWidth, y + 0.5), QPointF(width(), y + 0.5));
      p.setPen(t.scheme.onSurfaceVariant);
      p.drawText(QRectF(0, std::max(0.0, y - 7), ThreeDayView::kLabelWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                 QStringLiteral("%1:00").arg(kThreeDayFirstHour + i));
    }
    p.setPen(QPen(t.scheme.outlineVariant, 1));
    for (int c = 0; c < 3; ++c)
      p.drawLine(QPointF(ThreeDayView::kLabelWidth + c * cw, 0), QPointF(ThreeDayView::kLabelWidth + c * cw, height()));
    for (const auto& [r, i] : blocks()) {
      const UnifiedCalendarEvent* e = m_model->entry(i);
      p.save();
      p.setPen(Qt::NoPen);
      p.setBrush(AppTheme::withOpacity(e->color, 0.22));
      p.drawRoundedRect(r, 4, 4);
      p.setBrush(e->color);
      p.drawRect(QRectF(r.left(), r.top(), 3, r.height()));
      p.setPen(t.scheme.onSurface);
      QFont f = AppTheme::textTheme().labelSmall.font();
      f.setPixelSize(11);
      p.setFont(f);
      const int lines = blockTitleLines(r.height());
      const QFontMetricsF fm(f);
      QString text = e->title;
      QRectF tr = r.adjusted(6, 2, -3, -2);
      tr.setHeight(std::min(tr.height(), lines * fm.height()));
      p.setClipRect(tr);
      p.drawText(tr, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 lines == 1 ? fm.elidedText(text, Qt::ElideRight, tr.width()) : text);
      p.restore();
    }
    if (todayCol >= 0)
      if (const auto y = nowMarkerY(QTime::currentTime())) {
        const double x0 = ThreeDayView::kLabelWidth + todayCol * cw;
        p.setPen(QPen(t.scheme.primary, 2));
        p.setBrush(t.scheme.primary);
        p.drawEllipse(QPointF(x0 + 4, *y + 1), 4, 4);
        p.drawLine(QPointF(x0 + 4, *y + 1), QPointF(x0 + cw, *y + 1));
      }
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
  refresh();
}

void ThreeDayView::setStart(const QDateTime& start) {
  m_start = start;
  refresh();
}

void ThreeDayView::animateScrollTo(int offset) {
  m_scrollAnim.stop();
  m_scrollAnim.setStartValue(m_scroll->verticalScrollBar()->value());
  m_scrollAnim.setEndValue(offset);
  m_scrollAnim.start();
}

void ThreeDayView::refresh() {
  static_cast<Strip*>(m_strip)->sync();
  m_header->update();
  m_strip->update();
  m_grid->update();
}

}  // namespace brivanta::calendar_ui
