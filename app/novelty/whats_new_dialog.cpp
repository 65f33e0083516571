/*
 * Builds the release news as a modal panel: a heading with the entries of whatsNewEntries() below
 * it, one row each, in a scroll area. showWhatsNewDialog builds the panel, hands it to the modal
 * host and waits there until it closes. The panel can also be built alone, in which case it is
 * neither shown nor given a parent.
 */
#include "novelty/whats_new_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "services/novelty_provider.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

namespace brivanta {

using theme::AppTheme;

namespace {

constexpr int kMaxWidth = 480;
constexpr int kMaxHeight = 560;

// The entry's glyph on a rounded square tinted with the primary colour.
class EntryBadge : public QWidget {
 public:
  EntryBadge(char32_t glyph, QWidget* parent) : QWidget(parent), m_glyph(glyph) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Looked up at each paint, so a repaint after a theme change uses the new primary colour.
    const QColor primary = AppTheme::current(this).scheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(primary, 0.10));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    theme::paintIcon(p, QRectF(rect()), m_glyph, primary, 20);
  }

 private:
  char32_t m_glyph;
};

QWidget* entryRow(const WhatsNewEntry& entry, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("whatsNewEntry"));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(14);
  // Aligned to the top so that the badge stays beside the title when the description wraps over
  // several lines.
  h->addWidget(new EntryBadge(entry.icon, row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = new QLabel(entry.title, row);
  title->setObjectName(QStringLiteral("entryTitle"));
  title->setFont(AppTheme::textTheme().titleSmall.withWeight(700).font());
  title->setWordWrap(true);
  auto* description = new QLabel(entry.description, row);
  description->setObjectName(QStringLiteral("entryDescription"));
  description->setFont(AppTheme::textTheme().bodySmall.font());
  // A palette role instead of a fixed colour, so the text follows the palette in force.
  description->setForegroundRole(QPalette::Dark);
  description->setWordWrap(true);
  // Wrapped labels otherwise ask for a width of their own choosing and spill under the
  // scroll bar; the list's width decides.
  title->setMinimumWidth(1);
  description->setMinimumWidth(1);
  texts->addWidget(title);
  texts->addWidget(description);
  h->addLayout(texts, 1);
  return row;
}

}  // namespace

namespace novelty {

// The dialog starts without a parent: whoever calls this must host it or delete it.
widgets::AppDialog* buildWhatsNewPanel() {
  auto* dialog = new widgets::AppDialog(QString());
  dialog->setObjectName(QStringLiteral("WhatsNewDialog"));
  dialog->setRadius(14);
  dialog->setPreferredWidth(kMaxWidth);
  dialog->setMaximumHeight(kMaxHeight);
  dialog->setContentMargins(QMargins(24, 20, 24, 24));

  const widgets::DialogBody body = widgets::headedDialogBody(dialog, QStringLiteral("O que há de novo"),
                                                             AppTheme::textTheme().headlineSmall.font(), 16);

  auto* list = new QWidget;
  auto* entries = new QVBoxLayout(list);
  entries->setContentsMargins(0, 0, 4, 0);
  entries->setSpacing(16);
  for (const WhatsNewEntry& entry : whatsNewEntries()) entries->addWidget(entryRow(entry, list));
  // The stretch takes up spare height, so a few entries stay together at the top instead of
  // spreading out.
  entries->addStretch(1);
  auto* scroll = new widgets::DialogScrollArea(list, body.widget);
  scroll->setObjectName(QStringLiteral("whatsNewList"));
  // With the only stretch factor given here, the list absorbs the height left under the heading.
  body.column->addWidget(scroll, 1);
  dialog->setBody(body.widget);
  return dialog;
}

}  // namespace novelty

QCoro::Task<void> showWhatsNewDialog(QWidget* anchor) {
  // Checked before the panel is built, so a null anchor leaves no unowned dialog behind and the
  // task simply completes.
  if (!anchor) co_return;
  const auto dialog = novelty::buildWhatsNewPanel();
  co_await widgets::showAppDialog(anchor, dialog, true);
}

}  // namespace brivanta
