#pragma once

#include <QSize>

class QWidget;

namespace brivanta::host {

// The main window opens at the size it had when last closed, `fallback` the first time.
QSize RememberedWindowSize(const QSize& fallback);
// Keeps `window`'s size (its size as a normal window, not maximised) once it closes.
void RememberSizeOnClose(QWidget* window);

}  // namespace brivanta::host
