/*
 * Shows the document's sections as a column of tiles and turns a drop into a new section order.
 * The order itself lives in the state's layout: each change signal runs refresh(), which matches
 * the tiles to orderedSections(), so a tile's place in the column is also its section's index
 * there. A drag runs beginDrag(), dragTo() and endDrag(); it moves only the drop line, and the
 * tiles follow in the next refresh().
 */
#include "screens/document_studio/studio_left_panel.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/document_studio/section_tile.h"
#include "screens/document_studio/studio_state.h"
#include "screens/document_studio/studio_widgets.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta {

using theme::AppTheme;

StudioLeftPanel::StudioLeftPanel(StudioState* state, bool inSheet, QWidget* parent)
    : QWidget(parent), m_state(state), m_inSheet(inSheet) {
  setObjectName(QStringLiteral("studioLeftPanel"));
  if (!inSheet) setFixedWidth(kWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(inSheet ? 0 : 12, inSheet ? 0 : 12, inSheet ? 0 : 12, inSheet ? 0 : 12);
  outer->setSpacing(0);

  outer->addWidget(studio::panelHeader(theme::icons::kCategory, QStringLiteral("Estrutura"),
                                       QStringLiteral("Arraste para reordenar")));
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet(QStringLiteral("color: %1;").arg(studio::look(parent).rule.name()));
  outer->addWidget(rule);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  m_list = new QWidget;
  m_list->setObjectName(QStringLiteral("sectionList"));
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(10, 10, 10, 10);
  m_listLayout->setSpacing(8);
  // The stretch stays last and holds the tiles at the top; refresh() inserts tiles before it.
  m_listLayout->addStretch(1);
  scroll->setWidget(m_list);
  outer->addWidget(scroll, 1);
  // A child of the list but in no layout, so dragTo() can place it by hand and it scrolls with the
  // tiles.
  m_dropLine = new QFrame(m_list);
  m_dropLine->setFixedHeight(2);
  m_dropLine->setStyleSheet(QStringLiteral("background: %1;").arg(studio::look(parent).accent.name()));
  m_dropLine->hide();

  connect(state, &StudioState::changed, this, &StudioLeftPanel::refresh);
  refresh();
}

QList<SectionTile*> StudioLeftPanel::tilesInOrder() const {
  QList<SectionTile*> out;
  // The stretch has no widget, so the cast yields null and skips it.
  for (int i = 0; i < m_listLayout->count(); ++i)
    if (auto* tile = qobject_cast<SectionTile*>(m_listLayout->itemAt(i)->widget())) out << tile;
  return out;
}

void StudioLeftPanel::refresh() {
  if (!m_state) return;
  const QList<SectionConfig> sections = m_state->layout()->settings().orderedSections();
  QSet<QString> present;
  for (int i = 0; i < sections.size(); ++i) {
    const SectionConfig& section = sections[i];
    present << section.sectionId;
    SectionTile* tile = m_tiles.value(section.sectionId);
    if (!tile) {
      tile = new SectionTile(section.sectionId, m_state, this);
      m_tiles.insert(section.sectionId, tile);
    }
    // Keyed by section id: a moved tile keeps its open state.
    if (m_listLayout->indexOf(tile) != i) {
      m_listLayout->removeWidget(tile);
      m_listLayout->insertWidget(i, tile);
    }
    tile->refresh(section, i);
  }
  for (auto it = m_tiles.begin(); it != m_tiles.end();) {
    if (present.contains(it.key())) {
      ++it;
      continue;
    }
    // Deferred because a refresh may be set off from within the tile itself, which must outlive
    // the call.
    it.value()->deleteLater();
    it = m_tiles.erase(it);
  }
}

// Counts the tiles whose middle lies above the pointer, so the result runs from 0 to the number of
// tiles. With middles at y 30, 80 and 130, a pointer at 90 gives 2, the gap before the third tile.
int StudioLeftPanel::targetAt(QPoint globalPos) const {
  const QPoint at = m_list->mapFromGlobal(globalPos);
  int target = 0;
  for (SectionTile* tile : tilesInOrder())
    if (at.y() > tile->geometry().center().y()) ++target;
  return target;
}

void StudioLeftPanel::beginDrag(int source) { m_dragSource = source; }

void StudioLeftPanel::dragTo(QPoint globalPos) {
  if (!m_dragSource) return;
  const QList<SectionTile*> tiles = tilesInOrder();
  const int target = targetAt(globalPos);
  // The line sits in the 8 px gap above the target tile, or just below the last tile when the
  // target is past the end.
  const int y = target < tiles.size() ? tiles[target]->geometry().top() - 5
                                      : (tiles.isEmpty() ? 0 : tiles.last()->geometry().bottom() + 3);
  m_dropLine->setGeometry(12, y, m_list->width() - 24, 2);
  m_dropLine->show();
  m_dropLine->raise();
}

void StudioLeftPanel::endDrag(QPoint globalPos) {
  m_dropLine->hide();
  if (!m_dragSource || !m_state) return;
  const int source = *m_dragSource;
  // Cleared before the reorder, so the drag is already over when listeners run.
  m_dragSource.reset();
  const int target = targetAt(globalPos);
  // Both gaps beside the tile mean no move: for tile 1 these are targets 1 and 2.
  if (target == source || target == source + 1) return;  // dropped where it was
  m_state->layout()->reorderSections(source, target);
}

void StudioLeftPanel::paintEvent(QPaintEvent*) { studio::paintPanelFrame(this, m_inSheet); }

}  // namespace brivanta
