#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <algorithm>
#include <functional>
#include <optional>

namespace brivanta {
class UserSettingsService;
}
namespace brivanta::widgets {
class AppButton;
class AppDialog;
class NetworkImage;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// Counts pointer presses, drags (moves with a button held) and releases whose target lies in
// `watched`, as one application-wide filter. Dialogs and pushed pages lie outside the
// watched widget, so their input never counts; hover, wheel and keys never do.
class IdleActivityFilter : public QObject {
  Q_OBJECT
 public:
  IdleActivityFilter(QWidget* watched, std::function<void()> onActivity, QObject* parent = nullptr);
  ~IdleActivityFilter() override;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  QPointer<QWidget> m_watched;
  std::function<void()> m_onActivity;
  // A drag sends hundreds of moves a second and each reaches the filter once per widget it
  // propagates through; the countdown counts minutes, so one report per interval is enough.
  static constexpr qint64 kCoalesceMs = 100;
  QElapsedTimer m_clock;
  qint64 m_lastReportMs = -kCoalesceMs;
  const QWidget* m_nextParent = nullptr;
};

// The lock state's idle countdown: one single-shot timer, never recreated. Activity only
// moves a deadline (a clock read), so a drag of many moves costs no timer traffic.
class IdleCountdown : public QObject {
  Q_OBJECT
 public:
  explicit IdleCountdown(QObject* parent = nullptr);
  // Starts afresh with `ms` (0 or less: stopped).
  void restart(qint64 ms);
  void stop();
  // Pushes the deadline `ms` ahead of now while running.
  void touch();
  bool isRunning() const { return m_timer.isActive(); }
  // Time left before the deadline (0 when stopped).
  qint64 remainingMs() const {
    return isRunning() ? std::max<qint64>(0, m_lastActivityMs + m_intervalMs - m_clock.elapsed()) : 0;
  }

 signals:
  void expired();

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_intervalMs = 0;
  qint64 m_lastActivityMs = 0;
};

// Covers the overlay host (the window's in-window layer) while the layout is locked: clock,
// "Sistema Bloqueado", workspace logo or a lock, the workspace's name. A tap anywhere asks to
// unlock. It keeps itself above every other layer of the host except dialogs marked to sit
// above it (the unlock dialog and its confirmation), so dialogs opened before the lock wait
// beneath it with their state.
class LockOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kAboveLockProperty = "aboveScreenLock";

  LockOverlay(QWidget* host, QString workspaceName, std::optional<QString> logoUrl);
  ~LockOverlay() override;

  void setWorkspace(const QString& name, const std::optional<QString>& logoUrl);
  QString clockText() const;
  // Puts the overlay above the host's layers, and the dialogs marked above it above that.
  void restack();
  // Text of the clock for `time`: "HH:mm".
  static QString formatClock(const QTime& time);

 signals:
  void tapped();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tick();
  QPointer<QWidget> m_host;
  QLabel* m_clock;
  QLabel* m_name;
  QWidget* m_lockGlyph;
  widgets::NetworkImage* m_logo;
  QTimer m_tick;
  bool m_restackQueued = false;
};

// What the unlock dialog decides, apart from its widgets.
class UnlockDialogState : public QObject {
  Q_OBJECT
 public:
  // `settingsFile` holds the attempt count (empty: the application's preferences).
  UnlockDialogState(QString storedPin, QString userId, UserSettingsService* service, QString settingsFile,
                    QObject* parent = nullptr);

  QString errorText() const { return m_error; }
  bool busy() const { return m_busy; }
  // Milliseconds before another try is allowed.
  qint64 waitMs() const;
  // The hashed form written when a legacy PIN matched.
  std::optional<QString> upgradedPin() const { return m_upgraded; }

  // True when `typed` opens the stored PIN.
  QCoro::Task<bool> verifyPin(QString typed);
  // After the user confirmed: lock off, PIN cleared, signed out. True when it went through.
  QCoro::Task<bool> handleForgotPin();

  // The clock of the waits; the system's by default.
  std::function<qint64()> nowMs;

 signals:
  void changed();

 private:
  QString m_storedPin;
  QString m_userId;
  QPointer<UserSettingsService> m_service;
  QString m_settingsFile;
  QString m_error;
  bool m_busy = false;
  std::optional<QString> m_upgraded;
};

// The unlock dialog over `anchor`'s overlay host, above the lock overlay. Completes with true
// when the PIN was right, false otherwise (cancel, a tap outside, Escape, the forgotten-PIN
// path). `upgraded` receives the hashed form when a legacy PIN was replaced.
QCoro::Task<bool> showUnlockDialog(QWidget* anchor, QString storedPin, QString userId, UserSettingsService* service,
                                   QString settingsFile, std::optional<QString>* upgraded);

// Waits shown in the dialog: "Aguarde 5 s para tentar novamente." / "Aguarde 2 min 30 s ...".
QString waitText(qint64 ms);

}  // namespace brivanta::screens
