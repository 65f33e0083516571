/*
 * Centres a title and a fixed note, and runs callbacks registered by name with the arguments
 * given.
 */
#include "screens/content_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "theme/app_theme.h"

namespace brivanta::screens {

using theme::AppTheme;

ContentPlaceholder::ContentPlaceholder(const QString& screenName, const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title) {
  setObjectName(screenName);
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("placeholderTitle"));
  heading->setFont(AppTheme::textTheme().headlineMedium.font());
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* note = new QLabel(QStringLiteral("Esta área chega em uma próxima versão."), this);
  note->setFont(AppTheme::textTheme().bodyMedium.font());
  note->setForegroundRole(QPalette::PlaceholderText);
  note->setAlignment(Qt::AlignCenter);
  column->addWidget(note);
  column->addStretch(1);
}

bool ContentPlaceholder::call(const QString& name, const QVariantMap& args) {
  const auto it = m_callbacks.constFind(name);
  // An unknown name and a name registered with an empty function both answer false, since calling
  // an empty std::function would throw.
  if (it == m_callbacks.constEnd() || !*it) return false;
  // The callback may replace this view; keep it alive while it runs.
  const Callback callback = *it;
  // Called through the local copy, because a callback that registers others may rehash m_callbacks
  // and leave the iterator dangling.
  callback(args);
  return true;
}

}  // namespace brivanta::screens
