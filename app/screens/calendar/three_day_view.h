#pragma once

#include <QDateTime>
#include <QVariantAnimation>
#include <QWidget>

class QScrollArea;

namespace brivanta::calendar_ui {

class CalendarEntryModel;

// Three days side by side for narrow windows: day headers, a strip of all-day entries and an
// hour grid 06:00–23:00 (52 px rows) with the timed entries and a mark of the current time.
class ThreeDayView : public QWidget {
  Q_OBJECT
 public:
  explicit ThreeDayView(CalendarEntryModel* model, QWidget* parent = nullptr);

  void setStart(const QDateTime& start);
  QDateTime start() const { return m_start; }
  QScrollArea* scroll() const { return m_scroll; }
  QWidget* strip() const { return m_strip; }
  QWidget* grid() const { return m_grid; }
  // Scrolls the grid to `offset` in 350 ms with an ease-out.
  void animateScrollTo(int offset);
  bool isScrolling() const { return m_scrollAnim.state() == QAbstractAnimation::Running; }
  void refresh();

  static constexpr int kLabelWidth = 44;

 signals:
  void entryTapped(int entry);
  void dayLongPressed(QDate day);

 private:
  CalendarEntryModel* m_model;
  QDateTime m_start;
  QWidget* m_header;
  QWidget* m_strip;
  QScrollArea* m_scroll;
  QWidget* m_grid;
  QVariantAnimation m_scrollAnim;
};

}  // namespace brivanta::calendar_ui
