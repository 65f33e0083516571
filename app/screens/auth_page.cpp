/*
 * Builds the shared frame of the auth pages: an optional title bar above a scroll area whose
 * content sits in a centred column. The constructor makes the column, and the add methods append
 * to it in call order, so a page's pieces appear in the order they were added. Pages that swap
 * their content can empty a column with clearLayout and fill it again.
 */
#include "screens/auth_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/glyph_circle.h"

namespace brivanta::screens {

using theme::AppTheme;

AuthPage::AuthPage(const QString& title, QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Without a title m_back stays null, so callers of backButton() must allow for that.
  if (!title.isEmpty()) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("authPageBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    m_back = new widgets::IconButton(theme::icons::kArrowBack, bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setToolTip(QStringLiteral("Voltar"));
    m_back->setAccessibleName(QStringLiteral("Voltar"));
    connect(m_back, &QAbstractButton::clicked, this, &AuthPage::backRequested);
    row->addWidget(m_back);
    auto* heading = new QLabel(title, bar);
    heading->setObjectName(QStringLiteral("authPageTitle"));
    heading->setFont(AppTheme::textTheme().titleLarge.font());
    row->addWidget(heading, 1);
    outer->addWidget(bar);
  }
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(24, 24, 24, 24);
  // This stretch and its twin below the column centre short content vertically; they shrink to
  // nothing once the content is taller than the window.
  rows->addStretch(1);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  auto* holder = new QWidget(inner);
  holder->setObjectName(QStringLiteral("authPageContent"));
  holder->setMaximumWidth(400);
  holder->setMinimumWidth(280);
  m_column = new QVBoxLayout(holder);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  // The factor of 100 against 1 on each side gives the column nearly the whole width until it
  // reaches its 400 maximum. In a row 1000 wide it stops at 400 and the two stretches share the
  // other 600.
  centre->addWidget(holder, 100);
  centre->addStretch(1);
  rows->addLayout(centre);
  rows->addStretch(1);
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);
}

QWidget* AuthPage::addBadge(char32_t glyph, const QColor& colour) {
  auto* badge = new widgets::ThemedGlyphCircle(
      glyph, 72, 34,
      [colour](const theme::ColorScheme& s) {
        // The pair is background, then glyph. It is worked out from the scheme passed in, so a
        // badge without a colour follows the theme, while a given colour stays the same in each
        // scheme.
        if (colour.isValid()) return std::pair(AppTheme::withOpacity(colour, 0.15), colour);
        return std::pair(s.primaryContainer, s.onPrimaryContainer);
      },
      this);
  badge->setObjectName(QStringLiteral("authBadge"));
  m_column->addWidget(badge, 0, Qt::AlignHCenter);
  m_column->addSpacing(8);
  return badge;
}

QLabel* AuthPage::addHeadline(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("authHeadline"));
  label->setFont(AppTheme::textTheme().headlineSmall.font());
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  m_column->addWidget(label);
  return label;
}

QLabel* AuthPage::addText(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("authText"));
  label->setFont(AppTheme::textTheme().bodyMedium.font());
  label->setForegroundRole(QPalette::Dark);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  m_column->addWidget(label);
  return label;
}

void clearLayout(QVBoxLayout* layout) {
  // takeAt hands over the item, so it must be deleted here. Deleting it does not delete its
  // widget, which is why the widget is dealt with first.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();  // gone from the picture now, deleted once the event that asked is done
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace brivanta::screens
