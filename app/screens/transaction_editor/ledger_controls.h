#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QComboBox;

namespace brivanta {

// The ledger's drop-down: its caption above, menus at most 300 pixels high, long names elided.
// `row`, when given, receives the caption and the box together, to show or hide as one.
QComboBox* captionedComboBox(QWidget* parent, QWidget** row, const QString& caption);

// One side of a two-choice switch or a segment of the series scope: a checkable button the
// theme paints, filled with the active colour while checked.
class ChoiceSegment : public QAbstractButton {
  Q_OBJECT
 public:
  ChoiceSegment(const QString& text, QWidget* parent = nullptr);
  void setActiveColor(const QColor& colour);
  // Which outer corners of the bar this segment rounds.
  void setEnds(bool first, bool last);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor m_active;
  bool m_first = false, m_last = false;
};

// A 45-pixel rounded bar of exclusive segments (an exclusive QButtonGroup).
class ChoiceBar : public QWidget {
  Q_OBJECT
 public:
  ChoiceBar(const QStringList& labels, QWidget* parent = nullptr);
  void setActiveColor(const QColor& colour);
  void setChecked(int index);
  int checked() const;
  ChoiceSegment* segment(int index) const { return m_segments.value(index); }

 signals:
  void tapped(int index);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QButtonGroup m_group;
  QList<ChoiceSegment*> m_segments;
};

// A date field that is not typed into: shows "dd/MM/yyyy" and opens a calendar popup.
class DateField : public QAbstractButton {
  Q_OBJECT
 public:
  DateField(const QString& label, QWidget* parent = nullptr);
  void setDateTime(const QDateTime& value);
  QDateTime dateTime() const { return m_value; }
  QString label() const { return m_label; }
  // Opens the calendar (pt_BR, 2000-01-01 to 2100-01-01) at the field's date.
  void openCalendar();
  QWidget* calendarPopup() const { return m_popup; }
  QSize sizeHint() const override;

 signals:
  void picked(const QDate& date);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_label;
  QDateTime m_value;
  QPointer<QWidget> m_popup;
};

}  // namespace brivanta
