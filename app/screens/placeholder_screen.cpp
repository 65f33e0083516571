/*
 * Builds two plain pages whose content is held in the vertical centre by a stretch above and below
 * it. The first is a card with a title, a message and a button row that starts empty and is filled
 * by later calls; the second holds just a spinner.
 */
#include "screens/placeholder_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/spinner.h"

namespace brivanta::screens {

using theme::AppTheme;
using widgets::AppButton;

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& message, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(32, 32, 32, 32);
  outer->addStretch(1);
  auto* card = new widgets::Card(this);
  card->setMaximumWidth(520);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(32, 28, 32, 28);
  column->setSpacing(10);
  auto* heading = new QLabel(title, card);
  heading->setObjectName(QStringLiteral("placeholderTitle"));
  heading->setFont(AppTheme::textTheme().headlineMedium.font());
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* text = new QLabel(message, card);
  text->setFont(AppTheme::textTheme().bodyMedium.font());
  text->setForegroundRole(QPalette::Dark);
  text->setWordWrap(true);
  column->addWidget(text);
  // Made before any addAction() call can run. The leading stretch takes the spare width, so
  // buttons line up on the right in the order they were added.
  m_actions = new QHBoxLayout;
  m_actions->addStretch(1);
  column->addSpacing(8);
  column->addLayout(m_actions);
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch(1);
}

void PlaceholderScreen::addAction(const QString& text, std::function<void()> onClick, bool primary) {
  auto* button = new AppButton(text, primary ? AppButton::Variant::Filled : AppButton::Variant::Outlined, this);
  // The callback is copied into the handler, and an empty one leaves a button that does nothing
  // when clicked.
  connect(button, &QAbstractButton::clicked, this, [onClick] {
    if (onClick) onClick();
  });
  // Adding to the row also moves the button from the page to the card, the widget whose layout
  // holds this row.
  m_actions->addWidget(button);
}

SpinnerPage::SpinnerPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SpinnerPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(new widgets::Spinner(this, 32), 0, Qt::AlignCenter);
  layout->addStretch(1);
}

}  // namespace brivanta::screens
