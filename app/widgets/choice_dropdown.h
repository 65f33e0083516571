#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMenu;
class QPainter;

namespace brivanta::widgets {

// A drop-down for a short list of choices, drawn as its current text beside a drop button.
// Its menu is made only when it opens: a QComboBox builds its popup view and container as soon
// as it is styled, which in a list of rows costs more than the rows themselves.
// Opens on a click, Space, Enter or Alt+Down; Up and Down step through the choices as a combo
// box does. A pick, from the menu or the arrows, is reported by activated().
class ChoiceDropdown : public QWidget {
  Q_OBJECT
 public:
  explicit ChoiceDropdown(QWidget* parent = nullptr);

  void addChoice(const QString& text, const QString& value);
  int count() const { return int(m_choices.size()); }
  QString choiceText(int index) const;
  int currentIndex() const { return m_current; }
  void setCurrentIndex(int index);
  QString currentText() const { return choiceText(m_current); }
  QString currentValue() const;
  // Shown, dimmed, while no choice is current.
  void setPlaceholderText(const QString& text) {
    m_placeholder = text;
    update();
  }
  QString placeholderText() const { return m_placeholder; }
  // No choice current: the placeholder shows.
  void clearCurrent() {
    m_current = -1;
    update();
  }
  // The colour of the text (the drop arrow follows the palette's button text).
  void setTextColour(const QColor& colour);

  // Opens the choices under the control; the open menu, while it is open.
  void showChoices();
  QMenu* choicesMenu() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // For lists that paint the control in their rows: its size for `font` and these choices, its
  // look at `rect` of `owner` (whose style and palette it takes), and its menu of choices opened
  // at `at` (global), at least `width` wide, reporting the index picked.
  static QSize sizeFor(const QFont& font, const QStringList& texts);
  // Where the control at `rect` writes its text: what is wider is cut.
  static QRect textRect(const QRect& rect);
  static void paintControl(QPainter& painter, const QWidget& owner, const QRect& rect, const QFont& font,
                           const QString& text, const QColor& colour, const QColor& textColour, bool focused,
                           bool focusTint);
  static QMenu* popupChoices(QWidget* parent, const QStringList& texts, int current, const QPoint& at, int width,
                             std::function<void(int)> picked);

 signals:
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void pick(int index);

  struct Choice {
    QString text;
    QString value;
  };
  QList<Choice> m_choices;
  int m_current = -1;
  QString m_placeholder;
  QColor m_colour;
  QPointer<QMenu> m_menu;
  mutable QSize m_hint;
  bool m_keyboardFocus = false;
};

}  // namespace brivanta::widgets
