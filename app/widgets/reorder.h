#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace brivanta::widgets {

// Where an item dragged from `from` lands when dropped at `to`, both counted in the list as it
// stood before the move (dropping below the last row gives the row count): one less when it
// moves down, since taking it out shifts what follows.
inline int reorderDestination(int from, int to) { return to > from ? to - 1 : to; }

// Moves the item at `from` to drop position `to` by the rule above.
template <class T>
void reorderList(QList<T>& list, int from, int to) {
  if (from < 0 || from >= list.size() || to < 0 || to > list.size()) return;
  T item = list.takeAt(from);
  list.insert(reorderDestination(from, to), std::move(item));
}

// A column of rows that the user reorders by dragging a row's handle, or by Alt+Up and Alt+Down
// from any control of a row. The column only reports the move (`moved`); its owner changes its
// model and rebuilds the rows. After a move by keys the keyboard is on the same control of the
// moved row, which tells its new place ("Posição 2 de 5") as its accessible description.
class ReorderableColumn : public QWidget {
  Q_OBJECT
 public:
  explicit ReorderableColumn(QWidget* parent = nullptr, int spacing = 8);

  // Appends a row; dragging `handle` (null: the row cannot be moved) or Alt+Up/Down moves it.
  void addRow(QWidget* row, QWidget* handle);
  void clear();
  int rowCount() const { return static_cast<int>(m_rows.size()); }
  QWidget* rowAt(int index) const { return m_rows.value(index); }
  // The drop position for a point in the column's coordinates.
  int dropPositionAt(int y) const;

 signals:
  // `from` and `to` counted before the move; `to` may equal the row count.
  void moved(int from, int to);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void moveByKeys(QWidget* row, int step);

  QVBoxLayout* m_layout;
  QList<QPointer<QWidget>> m_rows;
  QList<QPointer<QWidget>> m_handles;
  int m_dragging = -1;
  int m_dropAt = -1;
};

}  // namespace brivanta::widgets
