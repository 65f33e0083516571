#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace brivanta {
class NotificationService;
}

namespace brivanta::widgets {

class IconButton;
class LinearProgress;

// The view of one toast: its own timer and progress run from the moment it is built.
class CustomToastWidget : public QWidget {
  Q_OBJECT
 public:
  CustomToastWidget(const QString& message, int durationMs, std::function<void()> onDismiss,
                    const std::optional<QStringList>& detailLines = std::nullopt, bool warning = false,
                    QWidget* parent = nullptr);
  ~CustomToastWidget() override;

  QString message() const { return m_message; }
  qreal progress() const;
  int durationMs() const { return m_duration; }
  bool isTimerActive() const { return m_dismissTimer.isActive(); }
  IconButton* closeButton() const { return m_close; }
  QLabel* titleLabel() const { return m_title; }
  QList<QLabel*> detailLabels() const { return m_details; }
  QColor messageColor() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void dismiss();

  QString m_message;
  int m_duration;
  std::function<void()> m_onDismiss;
  QColor m_color;
  QLabel* m_title;
  QList<QLabel*> m_details;
  IconButton* m_close;
  QVariantAnimation m_progressController;
  QTimer m_dismissTimer;
};

// The layer over every page and dialog that shows the toasts of the notification service at
// the bottom right: oldest lowest, each newer one above.
class NotificationContainer : public QWidget {
  Q_OBJECT
 public:
  NotificationContainer(NotificationService* service, QWidget* parent);

  // The view of the toast with this id (for tests and accessibility).
  CustomToastWidget* toastView(const QString& id) const { return m_views.value(id); }
  QList<CustomToastWidget*> toastViewsInOrder() const;

  // Toasts never cover `widget` (a screen's action bar with its save button): while it shows
  // beneath the column, the column rises above it.
  static void keepClearOf(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void place();

  QPointer<NotificationService> m_service;
  QHash<QString, CustomToastWidget*> m_views;
  QVBoxLayout* m_column;
  bool m_raisePending = false;
  QList<QPointer<QWidget>> m_watched;
};

}  // namespace brivanta::widgets
