/*
 * Ties each pushed page to a route object, stored as a property on the page, that reports how the
 * page ended. An explicit close and the page's destruction both lead to the same finish call.
 */
#include "widgets/page_stack.h"

#include <QWidget>

#include "widgets/navigator.h"

namespace brivanta::widgets {

namespace {
constexpr char kRouteProperty[] = "brivanta_page_route";
}  // namespace

// The first call wins; later ones are ignored, so listeners hear one result.
void PageRoute::finish(const QVariant& result) {
  if (m_closed) return;
  m_closed = true;
  emit closed(result);
  deleteLater();
}

namespace PageStack {

PageRoute* routeOf(const QWidget* page) {
  return page ? qobject_cast<PageRoute*>(page->property(kRouteProperty).value<QObject*>()) : nullptr;
}

PageRoute* push(QWidget* anchor, QWidget* page) {
  Navigator* navigator = Navigator::of(anchor);
  if (!navigator) return nullptr;
  auto* route = new PageRoute(navigator);
  page->setProperty(kRouteProperty, QVariant::fromValue<QObject*>(route));
  QPointer<PageRoute> guard(route);
  // Covers pages destroyed without a close, which report an invalid result.
  QObject::connect(page, &QObject::destroyed, route, [guard] {
    if (guard) guard->finish(QVariant());
  });
  navigator->push(page);
  return route;
}

bool canClose(const QWidget* page) {
  const Navigator* navigator = Navigator::of(page);
  return navigator && routeOf(page) && navigator->canPop(page);
}

bool close(QWidget* page, const QVariant& result) {
  Navigator* navigator = Navigator::of(page);
  if (!navigator || navigator->top() != page || !navigator->canPop(page)) return false;
  // The result goes out before the pop, so the page's destruction can't report an empty one first.
  if (PageRoute* route = routeOf(page)) route->finish(result);
  return navigator->pop();
}

}  // namespace PageStack

}  // namespace brivanta::widgets
