#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

#include "widgets/app_button.h"

class QLabel;
class QVBoxLayout;

namespace brivanta::widgets {

// What a screen shows in place of content it could not load: an optional icon and title, the
// reason, and a button that asks for the load again. The screen styles the texts it fills in
// (fonts, colours) and names the parts its tests look for; the panel owns the arrangement.
class RetryPanel : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    QString buttonText = QStringLiteral("Tentar novamente");
    AppButton::Variant variant = AppButton::Variant::Outlined;
    char32_t glyph = 0;  // no icon when zero
    qreal glyphSize = 36;
    QColor glyphColour;  // the theme's error colour when invalid
    std::optional<QMargins> margins;
    std::optional<int> spacing;  // between the parts; the style's when unset
    int gap = 0;                 // extra room between the parts
    bool title = false;          // a title line above the reason
  };

  // `message` is the screen's own label for the reason when it draws its texts its own way; the
  // panel takes it over (and centres and wraps it).
  explicit RetryPanel(QWidget* parent = nullptr);
  RetryPanel(QWidget* parent, Look look, QLabel* message = nullptr);

  QLabel* message() const { return m_message; }
  AppButton* button() const { return m_button; }
  QLabel* icon() const { return m_icon; }
  QLabel* title() const { return m_title; }

  void setMessage(const QString& text);
  // The reason's font and colour, where the screen's differ from the page's.
  void setMessageStyle(const QFont& font, const QColor& colour);
  // Without a button the panel only says why (a page with nothing to try again).
  void setButtonVisible(bool visible);

 signals:
  void retryRequested();

 private:
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_message = nullptr;
  AppButton* m_button = nullptr;
};

}  // namespace brivanta::widgets
