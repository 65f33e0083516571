/*
 * Paints the designer's palette and turns clicks on it into new fields. FieldPalette::refresh()
 * rebuilds the whole content from the state: the basic tiles follow the category, and the special
 * tiles also depend on what the canvas already holds. A basic tile emits kindChosen and leaves the
 * rest to the listener, while a special tile changes the canvas directly through blockChosen().
 * Both run the optional m_beforeAction hook first.
 */
#include "screens/designer/field_palette.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/designer/my_objects_state.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/luminance.h"
#include "widgets/flow_layout.h"
#include "widgets/themed_text.h"
#include "theme/designer_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

constexpr char32_t kCheckGlyph = theme::icons::kCheckCircle;

void paintTint(QPainter& p, const QRectF& r, const QColor& color, qreal fillAlpha, qreal borderAlpha) {
  p.setPen(QPen(AppTheme::withOpacity(color, borderAlpha), 1));
  p.setBrush(AppTheme::withOpacity(color, fillAlpha));
  // The half-pixel inset keeps the one-pixel border inside the widget and on whole pixels: for a
  // width of 80 the line is centred at 0.5 and 79.5 and covers 0 to 1 and 79 to 80.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The kind's colour as ink on its own tint over the card: the nearest tone of its hue that
// reads there (the designer's pastel kinds fall under 4.5:1 on white).
QColor inkOnTint(const QWidget* w, const QColor& colour, qreal fillAlpha, double ratio) {
  // fillAlpha must be the alpha the tint was painted with, or the ink is toned for a different
  // background.
  return theme::designer::inkOnTint(colour, fillAlpha, AppTheme::current(w).components.cardFill, ratio);
}

}  // namespace

PaletteTile::PaletteTile(const FieldTypeMeta& meta, QWidget* parent) : QAbstractButton(parent), m_meta(meta) {
  setObjectName(u"paletteTile"_s);
  setText(meta.label);
  setToolTip(u"Adicionar campo "_s + meta.label);
  // Reads back the tooltip, so it has to follow setToolTip().
  setAccessibleName(toolTip());
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void PaletteTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One value for the tint and both inks, so the contrast still holds when hovering darkens the
  // fill.
  const qreal fill = underMouse() ? 0.14 : 0.07;
  paintTint(p, rect(), m_meta.color, fill, 0.15);
  theme::paintIcon(p, QRectF(0, 8, width(), 26), m_meta.glyph, inkOnTint(this, m_meta.color, fill, 3.0), 22);
  QFont f = AppTheme::textTheme().labelSmall.withSize(10).withWeight(600).font();
  p.setFont(f);
  // Small text's anti-aliased strokes never reach their full colour: aimed a little above 4.5:1.
  p.setPen(inkOnTint(this, m_meta.color, fill, 5.5));
  // The 8 pixels are the 4-pixel margins of the text rectangle below; change them together.
  const QString label = QFontMetrics(f).elidedText(m_meta.label, Qt::ElideRight, width() - 8);
  p.drawText(QRectF(4, 38, width() - 8, 18), Qt::AlignCenter, label);
}

SpecialBlockTile::SpecialBlockTile(const SpecialBlockMeta& meta, bool added, QWidget* parent)
    : QAbstractButton(parent), m_meta(meta), m_added(added) {
  setObjectName(u"specialBlockTile"_s);
  setText(meta.title);
  setAccessibleName(meta.title);
  setCursor(added ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // A disabled button emits no clicked signal, which is what stops a block from being added again
  // from this tile.
  setEnabled(!added);
  setMinimumHeight(52);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpecialBlockTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Multiplies the alpha of everything painted after it: the 0.07 fill ends up at 0.028 and the
  // 0.20 border at 0.08.
  if (m_added) p.setOpacity(0.4);
  // A disabled tile can still be under the mouse, so the added state is tested too.
  const qreal fill = underMouse() && !m_added ? 0.14 : 0.07;
  paintTint(p, rect(), m_meta.color, fill, 0.20);
  // Ink toned on the tint as the palette's tiles are; the line under the title, muted by its
  // size and weight rather than by fading its colour below what reads.
  const QColor ink = inkOnTint(this, m_meta.color, fill, 5.5);
  theme::paintIcon(p, QRectF(10, 0, 24, height()), m_meta.glyph, inkOnTint(this, m_meta.color, fill, 3.0), 20);
  // Room kept at the right: 30 pixels for the check mark drawn at the end, otherwise a plain
  // margin. A 240-pixel tile leaves 168 for the text when added and 190 when not.
  const int right = m_added ? 30 : 8;
  const QFont title = AppTheme::textTheme().labelLarge.withWeight(700).font();
  const QFont sub = AppTheme::textTheme().bodySmall.withSize(11).font();
  p.setFont(title);
  p.setPen(ink);
  const qreal textW = width() - 42 - right;
  p.drawText(QRectF(42, 8, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(title).elidedText(m_meta.title, Qt::ElideRight, int(textW)));
  p.setFont(sub);
  p.setPen(ink);
  p.drawText(QRectF(42, 26, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(sub).elidedText(m_meta.subtitle, Qt::ElideRight, int(textW)));
  if (m_added) theme::paintIcon(p, QRectF(width() - 30, 0, 24, height()), kCheckGlyph, ink, 18);
}

EntityCategory effectiveCategory(const MyObjectsState& state) {
  // For a document the category in the arguments is ignored.
  return state.isDocument() ? EntityCategory::documento : state.args().category;
}

FieldPalette::FieldPalette(MyObjectsState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(u"fieldPalette"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Must be null, and the layout must exist, before refresh(), which deletes the old content and
  // adds the new one to layout().
  m_content = nullptr;
  refresh();
}

void FieldPalette::refresh() {
  // Deletion is deferred because a refresh may be triggered from the click of a tile inside this
  // content; deleting it at once would destroy the button while its signal is still being
  // delivered.
  if (m_content) m_content->deleteLater();
  m_content = new QWidget(this);
  layout()->addWidget(m_content);
  const auto& s = AppTheme::current(this).scheme;
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto heading = [&](const QString& text) {
    auto* label =
        widgets::themedLabel(text, AppTheme::textTheme().labelSmall.withWeight(700).withColor(s.onSurfaceVariant),
                             m_content, s.onSurfaceVariant);
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(f);
    label->setObjectName(u"paletteSection"_s);
    column->addWidget(label);
  };
  const EntityCategory category = effectiveCategory(*m_state);
  heading(u"BÁSICOS"_s);
  auto* tiles = new QWidget(m_content);
  auto* flow = new widgets::FlowLayout(tiles, 8, 8);
  for (const FieldTypeMeta& meta : paletteRowsFor(category)) {
    auto* tile = new PaletteTile(meta, tiles);
    // The kind is copied into the lambda, since meta refers to a temporary list that is gone after
    // the loop.
    connect(tile, &QAbstractButton::clicked, this, [this, kind = meta.type] {
      if (m_beforeAction) m_beforeAction();
      emit kindChosen(kind);
    });
    flow->addWidget(tile);
  }
  column->addWidget(tiles);
  const QList<SpecialBlock> blocks = specialBlocksFor(category);
  if (!blocks.isEmpty()) {
    column->addSpacing(12);
    heading(u"ESPECIAIS"_s);
    for (SpecialBlock block : blocks) {
      bool added = false;
      switch (block) {
        case SpecialBlock::physicalStock:
        case SpecialBlock::service:
          // Stock and service share one flag, so adding either of them disables both tiles.
          added = m_state->canvas().hasStockBlock();
          break;
        case SpecialBlock::address:
          added = m_state->canvas().hasAddressBlock();
          break;
        case SpecialBlock::recordImage:
          added = m_state->canvas().hasImageField();
          break;
      }
      auto* tile = new SpecialBlockTile(specialBlockMeta(block), added, m_content);
      connect(tile, &QAbstractButton::clicked, this, [this, block] { blockChosen(block); });
      column->addWidget(tile);
    }
  }
  column->addStretch(1);
}

void FieldPalette::blockChosen(SpecialBlock block) {
  // Runs before the canvas changes. The added marks date from the last refresh(), so the palette
  // needs another one after the change.
  if (m_beforeAction) m_beforeAction();
  switch (block) {
    case SpecialBlock::physicalStock:
      m_state->canvas().addStockBlock(false);
      break;
    case SpecialBlock::service:
      // The flag tells the two variants apart: true for the service block, false for physical
      // stock.
      m_state->canvas().addStockBlock(true);
      break;
    case SpecialBlock::address:
      m_state->canvas().addAddressBlock();
      break;
    case SpecialBlock::recordImage:
      m_state->canvas().addImageField();
      break;
  }
}

}  // namespace brivanta::screens
