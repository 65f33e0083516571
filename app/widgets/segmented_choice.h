#pragma once

#include <QStringList>
#include <QWidget>

namespace brivanta::widgets {

// A row of joined segments of which exactly one is chosen. A locked choice is dimmed to 60 %
// and ignores input.
class SegmentedChoice : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedChoice(const QStringList& labels, QWidget* parent = nullptr);

  int current() const { return m_current; }
  int count() const { return int(m_labels.size()); }
  QString label(int index) const { return m_labels.value(index); }
  void setCurrent(int index);
  void setLocked(bool locked);
  bool isLocked() const { return m_locked; }
  // Chooses a segment as a click would (ignored while locked).
  void choose(int index);
  QSize sizeHint() const override;
  // Where segment `index` is drawn, in the control's coordinates.
  QRectF segmentRect(int index) const;

 signals:
  void chosen(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QStringList m_labels;
  int m_current = 0;
  bool m_locked = false;
};

}  // namespace brivanta::widgets
