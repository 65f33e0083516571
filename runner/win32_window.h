#pragma once

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QEvent;
class QWindow;

namespace brivanta::host {

// A message of the top-level window as its handlers see it: the toolkit's event sorted
// into the cases the window reacts to.
struct WindowMessage {
  enum class Kind { Close, Destroy, DpiChanged, Size, Activate, ColorizationChanged, FontChange, Other };
  Kind kind = Kind::Other;
  QEvent* event = nullptr;  // none for Destroy and for messages that came from the system
  QRect suggested;          // DpiChanged: the rectangle to take, in logical pixels
};

// The toolkit window behind a Win32Window; it hands every event to its owner.
class HostFrame;

// Calls `then` from the event loop once `window` has first been exposed, and so drawn.
void RunAfterFirstExposure(QWindow* window, std::function<void()> then);
// Calls `then` when `widget` is first shown, before it is drawn.
void RunBeforeFirstShow(QWidget* widget, std::function<void()> then);

// The host's top-level window: created DPI-scaled and hidden, it follows the system's
// light or dark setting for its title bar, keeps one child filling its client area and
// focused, and ends the event loop when destroyed if asked to.
class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, with the title at a logical origin and size (for 96 DPI;
  // scaled by the DPI of the monitor nearest the origin). False when the window cannot be
  // created or OnCreate fails. A second call replaces the first window.
  bool Create(const QString& title, const QPoint& origin, const QSize& size);
  // Shows the window in its normal state; true when it was visible before.
  bool ShowNormal();
  // Runs OnDestroy, destroys the window if there is one and, once no Win32Window is
  // left, unregisters the window class.
  void Teardown();
  // Makes `content` the child that fills the client area and has the keyboard focus.
  void AttachContent(QWidget* content);
  void SetQuitWhenDestroyed(bool quitWhenDestroyed);
  // The client rectangle in logical pixels.
  QRect ClientArea() const;
  // Gives the window's title bar the system's light or dark look.
  static void UpdateTheme(QWidget* window);

  QWidget* GetHandle() const;
  static int LiveCount();
  static bool IsClassRegistered();

 protected:
  // Handles a message of the window; true when it was consumed. The base handles
  // Destroy, DpiChanged, Size, Activate and ColorizationChanged and hands everything
  // else to DefaultWindowProc.
  virtual bool MessageHandler(QWidget* window, WindowMessage& message);
  // Runs once the window exists; false makes Create fail.
  virtual bool OnCreate();
  // Runs when the window is being destroyed.
  virtual void OnDestroy();
  // The toolkit's own handling of a message.
  bool DefaultWindowProc(QWidget* window, WindowMessage& message);

 private:
  friend class HostFrame;
  static bool WindowProc(HostFrame* frame, WindowMessage& message);
  static void RegisterWindowClass();
  static void UnregisterWindowClass();
  // Gives `frame` the class icon, read on first use.
  static void ApplyClassIcon(QWidget* frame);

  bool m_quitOnClose = false;
  QPointer<HostFrame> m_window;
  QPointer<QWidget> m_childContent;
};

}  // namespace brivanta::host
