#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QListView>
#include <QString>

class QPainter;

namespace brivanta::widgets {

// A round glyph button a row paints, looking and behaving like an IconButton. One without a
// glyph is a control the delegate paints itself (a drop-down): it has no halo and no tooltip.
struct RowAction {
  QString name;  // what it is known by ("editFee"), the same for every row
  QString text;  // its tooltip and accessible name ("Editar")
  char32_t glyph = 0;
  int glyphSize = 18;
  QColor colour;  // as IconButton::setColor: invalid for the theme's
  bool enabled = true;
};

// The pencil and the bin of a row, 18 px, with the tooltips their icon buttons have.
RowAction editRowAction(const QString& name);
RowAction deleteRowAction(const QString& name, const QColor& colour);

// The texts of a list's rows: the name shown and read, the description assistive technology reads.
class RowTextModel : public QAbstractListModel {
  Q_OBJECT
 public:
  struct Row {
    QString id, name, description;
    int checked = -1;  // for a row that is a choice: 1 when it is the one chosen
    bool operator==(const Row&) const = default;
  };
  using QAbstractListModel::QAbstractListModel;
  void setRows(QList<Row> rows);
  const QList<Row>& rows() const { return m_rows; }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<Row> m_rows;
};

// A list view whose rows carry round action buttons, painted by the subclass's delegate.
// Qt gives it rows as accessible children, the keyboard's current row and scrolling; the view
// adds what the buttons need: hover and press halos, clicks, tooltips, and a QAction per kind
// of button acting on the current row, with a shortcut and in the context menu (Menu key), so
// the keyboard and assistive technology reach every button by name.
class ActionRowView : public QListView {
  Q_OBJECT
 public:
  explicit ActionRowView(QWidget* parent = nullptr);

  RowTextModel* rowModel() const { return m_model; }
  int rowCount() const { return m_model->rowCount(); }
  int indexOf(const QString& id) const;
  // The actions row `row` shows, in reading order.
  virtual QList<RowAction> rowActions(int row) const = 0;
  // Where row `row`'s actions sit, in the viewport, when the row is at `itemRect`.
  virtual QList<QRect> actionRects(int row, const QRect& itemRect) const = 0;
  // Where the row's action called `name` is in the viewport, or a null rect.
  QRect actionRect(int row, const QString& name) const;
  // Runs the row's enabled action as a click on it does; false when there is none to run.
  bool trigger(int row, const QString& name);
  // The view's action of that name: it acts on the current row.
  QAction* rowAction(const QString& name) const;
  // The view is as tall as its rows and never scrolls itself: the page around it does.
  void scrollTo(const QModelIndex&, ScrollHint = EnsureVisible) override {}

 signals:
  void actionTriggered(int row, const QString& name);

 protected:
  // Sets the rows and the kinds of action they carry (each with its key), keeping what is the same.
  void setRows(QList<RowTextModel::Row> rows, const QList<std::pair<RowAction, QKeySequence>>& kinds);
  // Whether the current row is shown as the keyboard's (the keyboard works the focused list).
  bool keyboardFocusShown() const { return m_keyboardFocus && hasFocus(); }
  // Paints the row's buttons over it, with the hover and press halos.
  void paintActions(QPainter& painter, int row, const QRect& itemRect) const;

  bool viewportEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Rows take a new width at once, not after the view's delayed layout.
  void resizeEvent(QResizeEvent* event) override;
  // The page scrolls under the wheel, not the view.
  void wheelEvent(QWheelEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // The current row is outlined only once the keyboard reached or moved in the list.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Spot {
    int row = -1;
    QString name;
    bool operator==(const Spot&) const = default;
  };
  Spot spotAt(const QPoint& pos) const;
  bool enabledAt(const Spot& spot) const;
  void setHover(const Spot& spot);
  void updateSpot(const Spot& spot);
  void syncActions();

  RowTextModel* m_model;
  QList<QAction*> m_actions;
  Spot m_hover, m_pressed;
  bool m_keyboardFocus = false;
};

}  // namespace brivanta::widgets
