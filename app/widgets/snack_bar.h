#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace brivanta::widgets {

// A floating message at the bottom centre of the window that goes away by itself. One snack
// bar at a time per window: a new one replaces the one on show.
class SnackBar : public QWidget {
  Q_OBJECT
 public:
  static SnackBar* show(QWidget* anchor, const QString& text, const QColor& background, const QColor& foreground,
                        int durationMs = 4000);
  // The snack bar currently shown over `anchor`'s window, if any.
  static SnackBar* current(QWidget* anchor);

  QString text() const { return m_text; }
  QColor background() const { return m_background; }
  QColor foreground() const { return m_foreground; }
  int durationMs() const { return m_timer.interval(); }
  void dismiss();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SnackBar(QWidget* host, const QString& text, const QColor& background, const QColor& foreground, int durationMs);
  void place();

  QString m_text;
  QColor m_background, m_foreground;
  QTimer m_timer;
};

// Failures of the authentication and settings screens: white on theme::kAuthErrorColor whatever the theme.
SnackBar* showErrorSnackBar(QWidget* anchor, const QString& text);
// Failures of other screens: the theme's error colour.
SnackBar* showThemeErrorSnackBar(QWidget* anchor, const QString& text);
// Confirmations of the authentication screens and user settings: theme::kConfirmColor.
SnackBar* showConfirmSnackBar(QWidget* anchor, const QString& text);
// Actions that take the user out of something: theme::kLeaveColor.
SnackBar* showLeaveSnackBar(QWidget* anchor, const QString& text);
// A plain snack bar on the theme's inverse surface.
SnackBar* showSnackBar(QWidget* anchor, const QString& text, int durationMs = 4000);

}  // namespace brivanta::widgets
