#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brivanta::widgets {
class IconButton;
}

namespace brivanta::screens {

// The frame of the password and confirmation pages: an optional bar with a back button and
// a title, and a centred column at most 400 wide that scrolls when taller than the window.
class AuthPage : public QWidget {
  Q_OBJECT
 public:
  // `title` empty: no bar at all.
  explicit AuthPage(const QString& title, QWidget* parent = nullptr);

  QVBoxLayout* column() const { return m_column; }
  widgets::IconButton* backButton() const { return m_back; }

  // The pieces every such page shows, added to `column`. A badge without a colour is the
  // theme's primary on its primary container; with one, that colour on a pale tint of it.
  QWidget* addBadge(char32_t glyph, const QColor& colour = QColor());
  QLabel* addHeadline(const QString& text);
  QLabel* addText(const QString& text);

 signals:
  void backRequested();

 private:
  QVBoxLayout* m_column;
  widgets::IconButton* m_back = nullptr;
};

// Clears `layout`, deleting its widgets (a page or dialog that swaps its content).
void clearLayout(QVBoxLayout* layout);

}  // namespace brivanta::screens
