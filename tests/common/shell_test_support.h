#pragma once

#include <QAbstractAnimation>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPixmap>
#include <QStackedLayout>
#include <QString>
#include <QTest>
#include <QWidget>

#include "theme/app_fonts.h"
#include "theme/app_theme.h"

namespace shelltest {

inline void loadFonts() { brivanta::theme::registerApplicationFonts(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets")); }

// True when no finite animation below `widget` runs (endless ones, such as spinners, never
// end and are not waited for).
inline bool animationsStopped(const QWidget* widget) {
  for (const QAbstractAnimation* a : widget->findChildren<QAbstractAnimation*>())
    if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0) return false;
  return true;
}

// True when no finite animation below `widget` runs and nothing shown is half faded.
inline bool animationsSettled(const QWidget* widget) {
  if (!animationsStopped(widget)) return false;
  for (const QWidget* w : widget->findChildren<QWidget*>()) {
    const auto* fade = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (fade && w->isVisible() && fade->opacity() < 1.0) return false;
  }
  return true;
}

// True once `w` takes a click where the user would see it: shown, at least its minimum height,
// and no container up to `view` waiting to be laid out again. A part shown in the turn its
// container was redrawn is first laid out inside a container that has no size yet, squeezed
// down to nothing: a synthetic click at its centre then misses it.
inline bool laidOut(const QWidget* w, const QWidget* view) {
  if (!w->isVisible() || w->height() < w->minimumSizeHint().height()) return false;
  for (const QWidget* p = w; p && p != view; p = p->parentWidget()) {
    if (p->rect().isEmpty()) return false;
    // A layout asked to lay out again forgets its geometry until it has (a stacked layout
    // never keeps one).
    const QLayout* layout = p->layout();
    if (layout && !qobject_cast<const QStackedLayout*>(layout) && !layout->geometry().isValid()) return false;
  }
  return true;
}

// Delivers the layout requests a change queued, and what laying out queues in turn (scroll bars
// shown or hidden after their range changed, rows placed), until none is left.
inline void flushLayouts() {
  for (int pass = 0; pass < 4; ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
}

// Writes the widget to build/screenshots/<name>.png once its animations have settled and its
// pending layouts have run, so the picture shows what the user is left looking at.
inline bool saveShot(QWidget* widget, const QString& name) {
  if (!QTest::qWaitFor([widget] { return animationsSettled(widget); }, 3000)) return false;
  // Work already queued (a rebuild after a theme switch, a deferred show) runs first.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QDir().mkpath(QStringLiteral(BRIVANTA_SCREENSHOT_DIR));
  const QString path = QDir(QStringLiteral(BRIVANTA_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png"));
  return widget->grab().save(path);
}

}  // namespace shelltest
