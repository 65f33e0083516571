#pragma once

#include <QWidget>

#include <functional>

namespace brivanta::screens {

// A page standing in for a screen of a later subsystem: its title, a line saying what will
// be here, and optional actions.
class PlaceholderScreen : public QWidget {
  Q_OBJECT
 public:
  PlaceholderScreen(const QString& title, const QString& message, QWidget* parent = nullptr);
  void addAction(const QString& text, std::function<void()> onClick, bool primary = false);

 private:
  class QHBoxLayout* m_actions;
};

// A page with a centred progress spinner.
class SpinnerPage : public QWidget {
  Q_OBJECT
 public:
  explicit SpinnerPage(QWidget* parent = nullptr);
};

}  // namespace brivanta::screens
