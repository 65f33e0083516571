#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace brivanta::widgets {

class AppButton;

// The widget that carries the in-window overlays (dialogs, snack bars, toasts) for `widget`:
// the nearest ancestor marked with markOverlayHost, else its window.
QWidget* overlayHostFor(QWidget* widget);
void markOverlayHost(QWidget* host);

// The panel of an in-window modal dialog: title, message or body, and a row of actions.
class AppDialog : public QWidget {
  Q_OBJECT
 public:
  explicit AppDialog(const QString& title, QWidget* parent = nullptr);

  void setMessage(const QString& message);
  void setBody(QWidget* body);
  // Adds an action button; clicking it closes the dialog with `result`.
  AppButton* addAction(const QString& text, int result, bool primary = false);
  void setPreferredWidth(int width) { m_preferredWidth = width; }
  int preferredWidth() const { return m_preferredWidth; }

  // Closes the dialog with `result` (0 means dismissed).
  void done(int result);
  int result() const { return m_result; }

 signals:
  void finished(int result);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QVBoxLayout* m_layout;
  QLabel* m_message = nullptr;
  QWidget* m_body = nullptr;
  QHBoxLayout* m_actions;
  int m_preferredWidth = 420;
  int m_result = 0;
  bool m_done = false;
};

// The scrim and the centred dialog over the whole host. It blocks input to what lies below,
// closes on Escape and, when dismissible, on a click on the scrim.
class ModalHost : public QWidget {
  Q_OBJECT
 public:
  // Opens `dialog` over the overlay host of `anchor`; the host takes ownership and deletes
  // itself and the dialog when the dialog finishes.
  static ModalHost* open(QWidget* anchor, AppDialog* dialog, bool barrierDismissible = true);
  AppDialog* dialog() const { return m_dialog; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModalHost(QWidget* host, AppDialog* dialog, bool dismissible);
  void relayout();

  QPointer<AppDialog> m_dialog;
  QPointer<QWidget> m_previousFocus;
  bool m_dismissible;
};

class DialogResultRelay : public QObject {
  Q_OBJECT
 signals:
  void finished(int result);
};

// Opens the dialog and completes with its result when it closes.
QCoro::Task<int> showAppDialog(QWidget* anchor, AppDialog* dialog, bool barrierDismissible = true);

}  // namespace brivanta::widgets
