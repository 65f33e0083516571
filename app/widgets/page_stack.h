#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

class QWidget;

namespace brivanta::widgets {

// How one pushed page ended: `closed` fires once, with the page's result (invalid when it
// closed without one, for example by going back or because the stack was replaced).
class PageRoute : public QObject {
  Q_OBJECT
 public:
  explicit PageRoute(QObject* parent = nullptr) : QObject(parent) {}
  bool isClosed() const { return m_closed; }
  void finish(const QVariant& result);

 signals:
  void closed(const QVariant& result);

 private:
  bool m_closed = false;
};

// Full pages over the app's Navigator.
namespace PageStack {

// Pushes `page` on the Navigator that shows `anchor`; null (and the page untouched) when
// `anchor` is shown outside one.
PageRoute* push(QWidget* anchor, QWidget* page);
// The route of a pushed page, or null.
PageRoute* routeOf(const QWidget* page);
// True when `page` was pushed and lies above another page, so it can close itself.
bool canClose(const QWidget* page);
// Closes the pushed page with `result`; false when it is not the top page of its Navigator.
bool close(QWidget* page, const QVariant& result = QVariant());

}  // namespace PageStack

}  // namespace brivanta::widgets
