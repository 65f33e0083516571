/*
 * Creates and owns the top-level native window that hosts the application's content. Its widget,
 * HostFrame, wraps toolkit events in WindowMessage values and sends them through WindowProc to the
 * owner's MessageHandler, which reacts and leaves the toolkit's own handling to DefaultWindowProc.
 * Create() begins with Teardown(), so an object holds at most one frame. The instance count, class
 * flag and icon are shared by all instances, and the icon is dropped with the last one. Reading
 * the icon waits until a window has been exposed.
 */
#include "win32_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/startup_trace.h"
#include "platform/platform.h"

namespace brivanta::host {

namespace {
// Counts Win32Window objects, whether or not they have a frame.
int g_liveCount = 0;
bool g_classRegistered = false;
// Null until ApplyClassIcon has read the image; freed by UnregisterWindowClass.
QIcon* g_classIcon = nullptr;

// Runs a function once, on the first event of one type that `watched` receives: right away,
// before the event is handled, or from the event loop once it has been.
class OnFirstEvent : public QObject {
 public:
  // The watched object becomes the parent, so the filter is freed with it if the event never
  // comes.
  OnFirstEvent(QObject* watched, QEvent::Type type, bool afterHandling, std::function<void()> then)
      : QObject(watched), m_type(type), m_afterHandling(afterHandling), m_then(std::move(then)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != m_type) return false;
    // Qt also sends Expose when a window stops being visible; such an event does not count and the
    // wait goes on.
    if (auto* window = qobject_cast<QWindow*>(watched); window && m_type == QEvent::Expose && !window->isExposed())
      return false;
    // Removed before the function runs, so a further event of this type cannot run it twice.
    watched->removeEventFilter(this);
    if (!m_afterHandling) {
      m_then();
      deleteLater();
      return false;
    }
    // Queued, so the function runs after this event has been handled. With `this` as the context,
    // the call is dropped if the watched object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_then();
          deleteLater();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  QEvent::Type m_type;
  bool m_afterHandling;
  std::function<void()> m_then;
};

// Gives the screen holding the point, or else the one at the smallest squared distance; on a tie
// the earlier screen wins. For a screen spanning x 0 to 1919 and y 0 to 1079, the point (2000,
// 500) has dx = 81 and dy = 0, so the distance is 6561. The result is null only when there is no
// screen.
QScreen* nearestScreen(const QPoint& point) {
  if (QScreen* s = QGuiApplication::screenAt(point)) return s;
  QScreen* best = QGuiApplication::primaryScreen();
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const qint64 dx = point.x() < g.left() ? g.left() - point.x() : qMax(0, point.x() - g.right());
    const qint64 dy = point.y() < g.top() ? g.top() - point.y() : qMax(0, point.y() - g.bottom());
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = s;
    }
  }
  return best;
}
}  // namespace

class HostFrame : public QWidget {
 public:
  explicit HostFrame(Win32Window* owner) : m_owner(owner) {
    // DefaultWindowProc frees the frame itself after an accepted close, so Qt must not do it as
    // well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::ArrowCursor);
    if (g_classIcon) setWindowIcon(*g_classIcon);
    // The font database also changes when fonts are installed or removed while we run.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
      WindowMessage message{WindowMessage::Kind::FontChange, nullptr, {}};
      deliver(message);
    });
  }

  // Tells the owner when the frame is deleted by something other than Teardown or an accepted
  // close; those two have already marked Destroy as delivered.
  ~HostFrame() override { deliverDestroy(); }

  bool baseEvent(QEvent* event) { return QWidget::event(event); }

  void deliverDestroy() {
    // The flag is set before delivery, so the owner hears of the destruction at most once, even if
    // its handling leads back here. With m_owner cleared afterwards, later events go straight to
    // QWidget.
    if (std::exchange(m_destroyDelivered, true)) return;
    WindowMessage message{WindowMessage::Kind::Destroy, nullptr, {}};
    deliver(message);
    m_owner = nullptr;
  }

 protected:
  bool event(QEvent* event) override {
    WindowMessage message{kindOf(event), event, {}};
    // The suggestion is the current rectangle in logical pixels, which MessageHandler then
    // applies.
    if (message.kind == WindowMessage::Kind::DpiChanged) message.suggested = geometry();
    return deliver(message);
  }

  bool nativeEvent(const QByteArray& eventType, void* native, qintptr* result) override {
    // Native messages are only observed: QWidget still handles them, and the answer to `deliver`
    // is ignored.
    switch (platform::ClassifyNativeMessage(native)) {
      case platform::NativeMessage::ColorizationChanged: {
        WindowMessage message{WindowMessage::Kind::ColorizationChanged, nullptr, {}};
        deliver(message);
        break;
      }
      case platform::NativeMessage::FontChange: {
        WindowMessage message{WindowMessage::Kind::FontChange, nullptr, {}};
        deliver(message);
        break;
      }
      case platform::NativeMessage::Other:
        break;
    }
    return QWidget::nativeEvent(eventType, native, result);
  }

 private:
  friend class Win32Window;

  // An event with no kind of its own becomes Other and still reaches QWidget through
  // DefaultWindowProc.
  static WindowMessage::Kind kindOf(QEvent* event) {
    switch (event->type()) {
      case QEvent::Close:
        return WindowMessage::Kind::Close;
      case QEvent::ScreenChangeInternal:
        return WindowMessage::Kind::DpiChanged;
      case QEvent::Resize:
        return WindowMessage::Kind::Size;
      case QEvent::WindowActivate:
        return WindowMessage::Kind::Activate;
      case QEvent::ThemeChange:
        return WindowMessage::Kind::ColorizationChanged;
      case QEvent::ApplicationFontChange:
        return WindowMessage::Kind::FontChange;
      default:
        return WindowMessage::Kind::Other;
    }
  }

  bool deliver(WindowMessage& message) { return Win32Window::WindowProc(this, message); }

  Win32Window* m_owner;
  bool m_destroyDelivered = false;
};

void RunAfterFirstExposure(QWindow* window, std::function<void()> then) {
  if (window) new OnFirstEvent(window, QEvent::Expose, true, std::move(then));
}

void RunBeforeFirstShow(QWidget* widget, std::function<void()> then) {
  // The function runs inside the delivery of the show event, before the widget handles it.
  if (widget) new OnFirstEvent(widget, QEvent::Show, false, std::move(then));
}

Win32Window::Win32Window() { ++g_liveCount; }

Win32Window::~Win32Window() {
  // Counted down before Teardown, which releases the shared icon only when the count is zero.
  --g_liveCount;
  Teardown();
}

int Win32Window::LiveCount() { return g_liveCount; }

bool Win32Window::IsClassRegistered() { return g_classRegistered; }

void Win32Window::RegisterWindowClass() {
  // The icon is read once a window has been drawn: reading it looks through the installed
  // image-format plugins first, which the first frame need not wait for.
  g_classRegistered = true;
}

void Win32Window::ApplyClassIcon(QWidget* frame) {
  // The flag keeps a late call from reading the icon again after UnregisterWindowClass has dropped
  // it.
  if (!g_classRegistered || !frame) return;
  if (!g_classIcon) {
    // Read as PNG and nothing else: a reader left to guess loads every installed image-format
    // plugin to ask whether it reads the file.
    QImageReader reader(QStringLiteral(":/brivanta/Brivanta_Mark_Black.png"), "png");
    reader.setAutoDetectImageFormat(false);
    g_classIcon = new QIcon(QPixmap::fromImage(reader.read()));
  }
  frame->setWindowIcon(*g_classIcon);
}

void Win32Window::UnregisterWindowClass() {
  delete std::exchange(g_classIcon, nullptr);
  g_classRegistered = false;
}

bool Win32Window::Create(const QString& title, const QPoint& origin, const QSize& size) {
  Teardown();
  RegisterWindowClass();

  QScreen* screen = nearestScreen(origin);
  if (!screen) return false;
  // The toolkit lays out in logical pixels and multiplies by the screen's ratio itself;
  // the device rectangle below is what the window gets on that screen.
  const double scale = screen->devicePixelRatio();
  // Device values are cut to whole pixels and then rounded back. At a ratio of 1.25 an x of 10
  // gives 12.5, cut to 12, and 12 / 1.25 = 9.6 rounds to 10 again.
  const QRect device(int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale),
                     int(size.height() * scale));
  const QRect logical(qRound(device.x() / scale), qRound(device.y() / scale), qRound(device.width() / scale),
                      qRound(device.height() / scale));

  auto* frame = new HostFrame(this);
  frame->setWindowTitle(title);
  frame->setGeometry(logical);
  frame->winId();  // the native window exists from here on, still hidden
  if (!frame->windowHandle()) {
    // The frame is silenced before it is deleted: its Destroy message would reach MessageHandler
    // and could end the event loop over a window that never came to be.
    frame->m_owner = nullptr;
    frame->m_destroyDelivered = true;
    delete frame;
    return false;
  }
  m_window = frame;
  engine::startupMark("host: native window");
  // A frame built after the icon was read gets it in its constructor. The pending call belongs to
  // the frame's window handle and goes away with it.
  if (!g_classIcon) RunAfterFirstExposure(frame->windowHandle(), [frame] { ApplyClassIcon(frame); });
  platform::EnableNonClientDpiScaling(reinterpret_cast<platform::NativeWindow>(frame->winId()));
  // The theme is first read either here or after the first exposure, not both; later colour
  // changes read it again through MessageHandler.
  if (platform::ThemeReadBeforeShowing()) {
    UpdateTheme(frame);
    engine::startupMark("host: title bar theme read");
  } else {
    RunAfterFirstExposure(frame->windowHandle(), [frame] { UpdateTheme(frame); });
  }
  // When OnCreate returns false the frame stays in place until the next Teardown.
  return OnCreate();
}

bool Win32Window::ShowNormal() {
  if (!m_window) return false;
  const bool wasVisible = m_window->isVisible();
  m_window->showNormal();
  // As with ShowWindow on Windows, the result is the earlier visibility, not success: false also
  // means the window was hidden until now.
  return wasVisible;
}

void Win32Window::Teardown() {
  // Runs on every Teardown, including the one that opens Create(), so it must cope with there
  // being no window and with repeated calls. From the destructor the call reaches Win32Window's
  // own version, not a subclass's.
  OnDestroy();
  if (m_window) {
    HostFrame* frame = m_window;
    m_window = nullptr;
    // Our own teardown: the destroy message would only repeat it, and replacing the window
    // must not end the event loop.
    frame->m_owner = nullptr;
    frame->m_destroyDelivered = true;
    delete frame;
  }
  if (g_liveCount == 0 && g_classRegistered) UnregisterWindowClass();
}

void Win32Window::AttachContent(QWidget* content) {
  // Content given before the window exists is only remembered, not placed in it, so this has to be
  // called once there is a frame.
  m_childContent = content;
  if (!m_window || !content) return;
  content->setParent(m_window);
  content->setGeometry(ClientArea());
  // setParent hides a widget, so it has to be shown again.
  content->show();
  content->update();
  content->setFocus();
}

void Win32Window::SetQuitWhenDestroyed(bool quitWhenDestroyed) { m_quitOnClose = quitWhenDestroyed; }

QRect Win32Window::ClientArea() const { return m_window ? m_window->rect() : QRect(); }

QWidget* Win32Window::GetHandle() const { return m_window.data(); }

void Win32Window::UpdateTheme(QWidget* window) {
  if (!window) return;
  // Only the answer to the latest request counts when the setting changes quickly.
  const int request = window->property("themeRequest").toInt() + 1;
  window->setProperty("themeRequest", request);
  QPointer<QWidget> target(window);
  platform::ReadAppsUseLightTheme([target, request](std::optional<std::uint32_t> lightTheme) {
    // The answer is dropped when the window is gone, the setting could not be read or a newer
    // request was made. After two quick calls the property holds 2, so the answer to request 1 is
    // ignored.
    if (!target || !lightTheme || target->property("themeRequest").toInt() != request) return;
    const bool dark = *lightTheme == 0;
    platform::SetImmersiveDarkMode(reinterpret_cast<platform::NativeWindow>(target->winId()), dark);
    // What was asked of the title bar, also where the window manager offers no control.
    target->setProperty("darkTitleBar", dark);
  });
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

bool Win32Window::WindowProc(HostFrame* frame, WindowMessage& message) {
  // Without an owner, toolkit events go straight to QWidget and messages that carry no event are
  // dropped.
  if (Win32Window* self = frame->m_owner) return self->MessageHandler(frame, message);
  return message.event ? frame->baseEvent(message.event) : false;
}

bool Win32Window::DefaultWindowProc(QWidget* window, WindowMessage& message) {
  // The cast is unchecked: the window passed in has to be a HostFrame.
  auto* frame = static_cast<HostFrame*>(window);
  if (!frame) return false;
  switch (message.kind) {
    case WindowMessage::Kind::Destroy:
      return true;
    case WindowMessage::Kind::Close: {
      frame->baseEvent(message.event);
      // An accepted close destroys the window, as closing a top-level window does.
      if (message.event->isAccepted()) {
        // The owner lets go of the frame at once, but the frame is freed from the event loop,
        // because its own event handler is still running.
        frame->deliverDestroy();
        frame->deleteLater();
      }
      return true;
    }
    default:
      return message.event ? frame->baseEvent(message.event) : false;
  }
}

bool Win32Window::MessageHandler(QWidget* window, WindowMessage& message) {
  switch (message.kind) {
    case WindowMessage::Kind::Destroy:
      // Cleared first, so that Teardown does not delete a frame that is already on its way out.
      m_window = nullptr;
      Teardown();
      if (m_quitOnClose && QCoreApplication::instance()) {
        // Queued, so the loop ends only after the current event has been dealt with.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
      }
      return true;
    case WindowMessage::Kind::DpiChanged:
      window->setGeometry(message.suggested);
      DefaultWindowProc(window, message);
      return true;
    case WindowMessage::Kind::Size:
      if (m_childContent) {
        // The content follows the client area by hand, as no layout is involved here.
        m_childContent->setGeometry(ClientArea());
        m_childContent->update();
      }
      DefaultWindowProc(window, message);
      return true;
    case WindowMessage::Kind::Activate:
      // Activating the window hands the keyboard focus to the content rather than the frame.
      if (m_childContent) m_childContent->setFocus();
      DefaultWindowProc(window, message);
      return true;
    case WindowMessage::Kind::ColorizationChanged:
      UpdateTheme(window);
      DefaultWindowProc(window, message);
      return true;
    // Close, font changes and unclassified events need nothing from the owner here.
    default:
      return DefaultWindowProc(window, message);
  }
}

}  // namespace brivanta::host
