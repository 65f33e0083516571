#pragma once

#include <QWidget>

#include <optional>

#include "theme/app_theme.h"

namespace brivanta::widgets {

// A surface drawn with the shared card decoration of the current theme. Its contents sit
// inside the card's padding; the shadows are drawn within the widget's own rectangle.
class Card : public QWidget {
  Q_OBJECT
 public:
  explicit Card(QWidget* parent = nullptr);

  // Replaces the theme's card decoration, for cards of another fill.
  void setDecoration(const theme::BoxDecoration& decoration);
  void clearDecoration();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<theme::BoxDecoration> m_custom;
};

}  // namespace brivanta::widgets
