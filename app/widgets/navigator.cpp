#include "widgets/navigator.h"

#include <QStackedLayout>

namespace brivanta::widgets {

namespace {

// Deletes a page once the event that may have led here is over. A child's destruction marks
// the area it last covered for repainting, which the next page now fills: shrunk while
// hidden, it repaints nothing, instead of the whole new page a second time.
void retire(QWidget* page) {
  page->hide();
  page->setGeometry(QRect());
  page->deleteLater();
}

}  // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Navigator"));
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* n = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return n;
  return nullptr;
}

void Navigator::push(QWidget* page) {
  m_pages.removeAll(nullptr);
  m_pages.append(page);
  m_stack->addWidget(page);
  m_stack->setCurrentWidget(page);
  page->setFocus();
  emit pagesChanged();
}

bool Navigator::pop() {
  m_pages.removeAll(nullptr);
  if (m_pages.size() <= 1) return false;
  QWidget* page = m_pages.takeLast();
  m_stack->removeWidget(page);
  retire(page);
  m_stack->setCurrentWidget(m_pages.last());
  emit pagesChanged();
  return true;
}

bool Navigator::canPop(const QWidget* page) const {
  for (int i = 1; i < m_pages.size(); ++i)
    if (m_pages[i] == page) return true;
  return false;
}

void Navigator::replaceAll(QWidget* page) {
  for (const QPointer<QWidget>& p : m_pages) {
    if (!p) continue;
    m_stack->removeWidget(p);
    retire(p);
  }
  m_pages.clear();
  push(page);
}

QWidget* Navigator::top() const {
  for (int i = int(m_pages.size()) - 1; i >= 0; --i)
    if (m_pages[i]) return m_pages[i];
  return nullptr;
}

}  // namespace brivanta::widgets
