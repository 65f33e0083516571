#pragma once

#include <QLineEdit>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace brivanta::theme {
struct ThemeData;
}

namespace brivanta::widgets {

class IconButton;

// A filled, outlined text field with a label that rests inside the box while the field is
// empty and unfocused and floats onto the border otherwise; an optional hint line below,
// replaced by the error text when validation fails; optionally a password eye button.
class InputField : public QWidget {
  Q_OBJECT
 public:
  using Validator = std::function<QString(const QString&)>;

  explicit InputField(const QString& label, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return m_edit; }
  QString text() const { return m_edit->text(); }
  void setText(const QString& text) { m_edit->setText(text); }
  QString label() const { return m_label; }
  void setLabel(const QString& label);

  // A hint line under the field (wrapped, at most two lines).
  void setHelperText(const QString& text);
  // Hidden text with an eye button; tooltips may be empty.
  void setPasswordToggle(const QString& showTooltip, const QString& hideTooltip);
  bool isTextHidden() const { return m_edit->echoMode() == QLineEdit::Password; }
  IconButton* eyeButton() const { return m_eye; }
  void setLeadingIcon(char32_t glyph);

  void setValidator(Validator validator) { m_validator = std::move(validator); }
  // Runs the validator and shows or clears its message; true when valid.
  bool validate();
  void setErrorText(const QString& error);
  QString errorText() const { return m_error; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void submitted();  // return pressed in the field
  void textChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  // What a paint depends on beyond the field's texts and size.
  struct Look {
    const theme::ThemeData* theme;
    qreal progress;  // of the label from resting (0) to floating (1)
    QColor border;
    qreal borderWidth;
    QColor labelColour;
  };
  Look look() const;
  void paintOutline(QPainter& painter, const Look& look) const;
  void paintTexts(QPainter& painter, const Look& look) const;
  void updateFloat(bool animate);
  void updateDescription();
  void updateEyeName();
  void relayout();
  QRectF boxRect() const;
  int belowHeight() const;

  QString m_label;
  QString m_helper;
  QString m_error;
  QLineEdit* m_edit;
  IconButton* m_eye = nullptr;
  char32_t m_leading = 0;
  QString m_showTip, m_hideTip;
  Validator m_validator;
  QVariantAnimation m_float;  // 0 resting, 1 floating
  bool m_hovered = false;
};

}  // namespace brivanta::widgets
