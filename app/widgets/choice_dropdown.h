#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;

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
