#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QCoroTask>

#include <QScrollArea>

class QDialog;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace brivanta::widgets {

class AppButton;

// The widget that carries the in-window overlays (dialogs, snack bars, toasts) for `widget`:
// the nearest ancestor marked with markOverlayHost, else its window.
QWidget* overlayHostFor(QWidget* widget);
void markOverlayHost(QWidget* host);

// The panel of an in-window modal dialog: title, message or body, and a row of actions. An
// empty title leaves the heading out, for dialogs that draw their own header in the body.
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
  void setRadius(int radius) { m_radius = radius; }
  int radius() const { return m_radius; }
  // The dialog never grows beyond this share of its host's height (besides maximumHeight()).
  void setMaxHeightFraction(qreal fraction) { m_maxHeightFraction = fraction; }
  qreal maxHeightFraction() const { return m_maxHeightFraction; }
  // The outer margins around the heading, body and actions.
  void setContentMargins(const QMargins& margins);

  // Closes the dialog with `result` (0 means dismissed).
  void done(int result);
  // While false, dismissing (Escape, a click outside, result 0) is ignored.
  void setDismissible(bool dismissible) { m_dismissible = dismissible; }
  int result() const { return m_result; }
  // Whether the form holds input not yet saved. A dialog that a click outside does not close
  // is not closed by Escape either while this says so.
  void setChangesCheck(std::function<bool()> check) { m_changesCheck = std::move(check); }
  bool hasChanges() const { return m_changesCheck && m_changesCheck(); }

 signals:
  void finished(int result);

 protected:
  void paintEvent(QPaintEvent*) override;
  // A press on the card's own background stays with the card: left to propagate it would reach
  // the scrim behind and dismiss the dialog.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QVBoxLayout* m_layout;
  QLabel* m_message = nullptr;
  QWidget* m_body = nullptr;
  QHBoxLayout* m_actions;
  int m_preferredWidth = 420;
  int m_radius = 20;
  qreal m_maxHeightFraction = 1.0;
  int m_result = 0;
  bool m_done = false;
  bool m_dismissible = true;
  std::function<bool()> m_changesCheck;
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
  // Sizes and centres the dialog again (after its content changed).
  void refit() { relayout(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab go round the dialog's own controls: the page below is out of reach.
  bool focusNextPrevChild(bool next) override;

 private:
  ModalHost(QWidget* host, AppDialog* dialog, bool dismissible, QWidget* anchor);
  void relayout();
  // Brings the keyboard back into the dialog when it has gone to the page below or nowhere (the
  // control it was on deleted), as long as nothing is stacked over this dialog.
  void reclaimFocus();
  // Where the keyboard goes when the dialog closes: the control that had it when the dialog
  // opened, else the first control of what opened the dialog.
  void restoreFocus();

  QPointer<AppDialog> m_dialog;
  QPointer<QWidget> m_previousFocus;
  QPointer<QWidget> m_anchor;
  QPointer<QWidget> m_lastInside;  // the dialog's control that had the keyboard last
  bool m_dismissible;
};

// A scroll area inside a dialog: as tall as its content for the width it gets, so the dialog
// fits its content and scrolls only when the host is too small.
class DialogScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit DialogScrollArea(QWidget* content, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, 0); }

 protected:
  // A content whose rows change asks its dialog to measure again.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The body of a dialog that draws its own header: a column whose first row is the title and,
// at the right, a close button (tooltip "Fechar") that dismisses `dialog`.
struct DialogBody {
  QWidget* widget;
  QVBoxLayout* column;
  QLabel* title;
  class IconButton* close;
};
DialogBody headedDialogBody(AppDialog* dialog, const QString& title, const QFont& titleFont, int spacing);

// Carries a dialog's result to an awaiting coroutine. It lives as long as the coroutine, so a
// dialog deleted as it finishes cannot take the resume with it; settle() reports only once.
class DialogResultRelay : public QObject {
  Q_OBJECT
 public:
  void settle(int result) {
    if (m_settled) return;
    m_settled = true;
    emit finished(result);
  }
  // Settles with the dialog's `finished` result, or 0 when the dialog is destroyed unfinished.
  void follow(QObject* dialog);

 signals:
  void finished(int result);

 private:
  bool m_settled = false;
};

// Opens the dialog and completes with its result when it closes. Every await of an in-window
// dialog goes through here: the host deletes the dialog as it finishes.
QCoro::Task<int> showAppDialog(QWidget* anchor, AppDialog* dialog, bool barrierDismissible = true);

// The same for a window-modal QDialog: opens it, completes with its result (QDialog::Rejected
// when it is destroyed unfinished) and deletes it afterwards.
QCoro::Task<int> showDialog(QDialog* dialog);
// Gives a dialog its window: the main window when its owner is in none that shows, and, once
// shown, a place inside the main window's frame (moved in as little as it must, made smaller
// when larger than the window).
void placeOverItsWindow(QDialog* dialog);
// Opens a window-modal dialog (QDialog::open) placed inside the main window, and keeps it there
// while it is up: when it grows, and when the window moves or shrinks under it. Every QDialog
// the app shows opens through here or through showDialog.
void openInsideWindow(QDialog* dialog);

}  // namespace brivanta::widgets
