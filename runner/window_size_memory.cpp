/*
 * Carries a window's size between runs through QSettings: an event filter writes it on each close
 * event, and a later start reads it back.
 */
#include "window_size_memory.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace brivanta::host {

namespace {

const QString kKey = QStringLiteral("window/size");

class SizeKeeper : public QObject {
 public:
  explicit SizeKeeper(QWidget* window) : QObject(window) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      auto* window = static_cast<QWidget*>(watched);
      const QRect normal = window->normalGeometry();
      QSettings().setValue(kKey, normal.isValid() && !normal.isEmpty() ? normal.size() : window->size());
    }
    // False passes the event on, so the window's own close handling still runs.
    return false;
  }
};

}  // namespace

QSize RememberedWindowSize(const QSize& fallback) {
  // With nothing stored, toSize() gives an invalid size, so the fallback is returned.
  const QSize kept = QSettings().value(kKey).toSize();
  return kept.isValid() && !kept.isEmpty() ? kept : fallback;
}

void RememberSizeOnClose(QWidget* window) {
  // The window, as parent, deletes the keeper.
  if (window) new SizeKeeper(window);
}

}  // namespace brivanta::host
