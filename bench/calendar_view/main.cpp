// Calendar view benchmark: the month view of a wide window painted from an entry list of 25,000
// entries of which 2,000 fall in the six weeks shown, beside the same view over a list of only
// those 2,000, in the same run; and the model resets each redraw causes (none: the index is
// rebuilt only when the list changes). Prints medians (the machine is shared).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <vector>

#include "bench_stats.h"
#include "screens/calendar/calendar_tiles.h"
#include "screens/calendar/calendar_view.h"
#include "theme/app_theme.h"

using namespace brivanta;
using namespace brivanta::calendar_ui;

namespace {

constexpr int kShown = 2000;
constexpr int kTotal = 25000;
constexpr int kRedraws = 40;
constexpr int kRounds = 7;

UnifiedCalendarEvent entryAt(const QDateTime& start, int i) {
  UnifiedCalendarEvent e;
  e.title = QStringLiteral("Compromisso %1").arg(i);
  e.startTime = start;
  e.endTime = start.addSecs(3600);
  e.isAllDay = i % 7 == 0;
  e.color = QColor::fromHsv((i * 37) % 360, 180, 200);
  e.source = i % 11 == 0 ? CalendarEventSource::transaction : CalendarEventSource::event;
  e.isPaid = i % 2 == 0;
  return e;
}

struct Result {
  double ms;
  int resets;
};

Result measure(const QList<UnifiedCalendarEvent>& entries, const QDate& display) {
  CalendarView view;
  view.resize(1100, 700);
  const theme::ThemeData& t = theme::AppTheme::light();
  view.setEntryPainter([&t](QPainter& p, const QRectF& r, const UnifiedCalendarEvent& e, BoxKind) {
    paintMonthChip(p, r, e, t);
  });
  view.setCellPainter([&t](QPainter& p, const QRectF& r, const QDate& day, const QDate& month) {
    paintMonthCell(p, r, day, month, t);
  });
  view.model()->setEntries(entries);
  view.setDisplayDate(display);
  QWidget* month = view.monthWidget();
  month->resize(1100, 700);
  QImage image(month->size(), QImage::Format_ARGB32_Premultiplied);
  const int resetsBefore = view.model()->resetCount();
  month->render(&image);  // the first paint lays the weeks out
  std::vector<double> samples;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRedraws; ++i) month->render(&image);
    samples.push_back(timer.nsecsElapsed() / 1e6 / kRedraws);
  }
  return {bench::median(samples), view.model()->resetCount() - resetsBefore};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextStream out(stdout);
  const QDate display = QDate::currentDate();
  const QDate first = QDate(display.year(), display.month(), 1).addDays(1 - QDate(display.year(), display.month(), 1).dayOfWeek());
  QList<UnifiedCalendarEvent> shown, all;
  for (int i = 0; i < kShown; ++i)
    shown << entryAt(QDateTime(first.addDays(i % 42), QTime(6 + i % 15, (i * 7) % 60)), i);
  all = shown;
  // The rest lies outside the six weeks, before and after.
  for (int i = kShown; i < kTotal; ++i) {
    const int offset = 43 + (i % 700);
    const QDate day = i % 2 ? first.addDays(offset) : first.addDays(-offset);
    all << entryAt(QDateTime(day, QTime(8 + i % 10, 0)), i);
  }
  const Result baseline = measure(shown, display);
  const Result full = measure(all, display);
  out << "calendar_view: month redraw, wide window, median of " << kRounds << " rounds of " << kRedraws << "\n";
  out << "  2,000 entries in the list:  " << QString::number(baseline.ms, 'f', 3) << " ms per redraw\n";
  out << "  25,000 entries in the list: " << QString::number(full.ms, 'f', 3) << " ms per redraw ("
      << QString::number(full.ms / baseline.ms, 'f', 2) << "x, goal at most 1.25x)\n";
  out << "  model resets during the redraws: " << full.resets << " (baseline " << baseline.resets << ")\n";
  return 0;
}
