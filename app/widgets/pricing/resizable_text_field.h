#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brivanta::pricing {

// The long-text field without its widgets: the height the user dragged to and the counter.
class ResizableTextFieldState {
 public:
  ResizableTextFieldState(int initialHeight, int minHeight, int maxHeight, int maxLength);

  int height() const { return m_height; }
  // Adds a vertical drag movement (down is taller), kept between the bounds.
  void drag(int dy);
  int maxLength() const { return m_maxLength; }
  // The counter shows from 80 % of the limit.
  bool counterVisible(int length) const;
  bool atLimit(int length) const { return length >= m_maxLength; }
  QString counterText(int length) const;

 private:
  int m_height, m_min, m_max, m_maxLength;
};

// A plain-text box that refuses input beyond its limit, typed or pasted.
class LimitedPlainTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  LimitedPlainTextEdit(int maxLength, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

 private:
  int room() const;
  int m_maxLength;
};

// A multi-line text whose height the user drags with a handle under it, with a length limit
// and a counter near the limit.
class ResizableTextField : public QWidget {
  Q_OBJECT
 public:
  using Validator = std::function<std::optional<QString>(const QString&)>;
  ResizableTextField(const QString& text, Validator validator, int initialHeight, int minHeight, int maxHeight,
                     int maxLength, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return m_edit; }
  QWidget* handle() const { return m_handle; }
  QLabel* counter() const { return m_counter; }
  QLabel* errorLabel() const { return m_error; }
  const ResizableTextFieldState& state() const { return m_state; }
  QString text() const { return m_edit->toPlainText(); }
  // Runs the validator and shows its message; true when valid.
  bool validate();
  void dragBy(int dy);

 signals:
  void textChanged(const QString& text);

 private:
  void refreshCounter();

  ResizableTextFieldState m_state;
  Validator m_validator;
  LimitedPlainTextEdit* m_edit;
  QWidget* m_handle;
  QLabel* m_counter;
  QLabel* m_error;
};

}  // namespace brivanta::pricing
