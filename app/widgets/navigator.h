#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace brivanta::widgets {

// The stack of full pages of the application: the first page is the root screen; pushed
// pages lie above it until popped.
class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);

  static Navigator* of(const QWidget* widget);

  void push(QWidget* page);
  // Removes the top page (never the last one); false when there is nothing to pop.
  bool pop();
  // True when `page` lies above another page, so closing it shows what is below.
  bool canPop(const QWidget* page) const;
  // Replaces every page by `page`.
  void replaceAll(QWidget* page);
  QWidget* top() const;
  // The root screen, under whatever was pushed over it.
  QWidget* root() const { return m_pages.isEmpty() ? nullptr : m_pages.first().data(); }
  int depth() const { return int(m_pages.size()); }

 signals:
  void pagesChanged();

 private:
  QStackedLayout* m_stack;
  QList<QPointer<QWidget>> m_pages;
};

}  // namespace brivanta::widgets
