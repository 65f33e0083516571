/*
 * Stacks an optional icon, an optional title, a message and a button in one column, held in the
 * middle by equal stretches above and below. The constructor adds the parts in the order they are
 * seen and passes the button's click on as retryRequested, so loading again is left to whoever
 * connects to it. The icon and title pointers stay null when the look leaves those parts out.
 */
#include "widgets/retry_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta::widgets {

RetryPanel::RetryPanel(QWidget* parent) : RetryPanel(parent, Look{}) {}

RetryPanel::RetryPanel(QWidget* parent, Look look, QLabel* message) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  if (look.margins) column->setContentsMargins(*look.margins);
  if (look.spacing) column->setSpacing(*look.spacing);
  column->addStretch(1);
  bool first = true;
  // The gap goes before each part but the first: with a gap of 12 and no icon or title, it falls
  // only between message and button.
  const auto part = [&](QWidget* widget, Qt::Alignment alignment) {
    if (!first && look.gap > 0) column->addSpacing(look.gap);
    first = false;
    column->addWidget(widget, 0, alignment);
  };
  if (look.glyph) {
    m_icon = theme::decorativeIcon(look.glyph, look.glyphSize, this);
    QPalette palette = m_icon->palette();
    palette.setColor(QPalette::WindowText,
                     look.glyphColour.isValid() ? look.glyphColour : theme::AppTheme::current(parent).scheme.error);
    m_icon->setPalette(palette);
    part(m_icon, Qt::AlignHCenter);
  }
  if (look.title) {
    m_title = new QLabel(this);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    part(m_title, {});
  }
  m_message = message ? message : new QLabel(this);
  // A label handed in changes parent here, so it is deleted with the panel.
  m_message->setParent(this);
  m_message->setWordWrap(true);
  m_message->setAlignment(Qt::AlignCenter);
  part(m_message, {});
  m_button = new AppButton(look.buttonText, look.variant, this);
  connect(m_button, &QAbstractButton::clicked, this, &RetryPanel::retryRequested);
  part(m_button, Qt::AlignHCenter);
  column->addStretch(1);
}

void RetryPanel::setMessage(const QString& text) { m_message->setText(text); }

void RetryPanel::setMessageStyle(const QFont& font, const QColor& colour) {
  m_message->setFont(font);
  QPalette palette = m_message->palette();
  palette.setColor(QPalette::WindowText, colour);
  m_message->setPalette(palette);
}

void RetryPanel::setButtonVisible(bool visible) { m_button->setVisible(visible); }

}  // namespace brivanta::widgets
