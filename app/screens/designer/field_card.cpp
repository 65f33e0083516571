/*
 * Builds the card that shows one canvas item in the designer. canvasItemLook turns the item into
 * texts, glyph and colour, the constructor lays these out once, and paintEvent draws the rounded
 * background beneath them. The card stores only its handle and locked flag, not the item, so a
 * changed item needs a new card. Its buttons change nothing themselves: they emit editRequested or
 * removeRequested and leave the work to whoever is connected.
 */
#include "screens/designer/field_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/designer/dialog_parts.h"
#include "screens/designer/field_kinds.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/themed_text.h"
#include "theme/designer_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::themedLabel;
namespace icons = theme::icons;

// Tests the alternatives in turn, so whatever is neither a stock nor an address block must be a
// CustomField; std::get throws for anything else. isService matters to the stock block alone.
CanvasItemLook canvasItemLook(const CanvasItem& item, bool isService) {
  if (std::holds_alternative<StockBlock>(item)) {
    if (isService)
      return {u"Serviço / Digital"_s, u"Preço, sem controle de quantidade"_s, icons::kDigitalService, QColor::fromRgba(theme::designer::kSky)};
    return {u"Estoque Físico"_s, u"Qtd, custo, preço de venda"_s, icons::kPackage, QColor::fromRgba(theme::designer::kIndigo)};
  }
  if (std::holds_alternative<AddressBlock>(item))
    return {u"Endereço Completo"_s, u"Rua, bairro, cidade, CEP..."_s, icons::kLocation, QColor::fromRgba(theme::designer::kPink)};
  const auto& field = std::get<CustomField>(item);
  // Image fields take a fixed subtitle, glyph and colour here and never reach fieldCardSubtitle or
  // metaFor below.
  if (field.type == FieldType::imagem)
    return {field.name, u"Preview na lista de registros"_s, icons::kImage, QColor::fromRgba(theme::designer::kCyan)};
  return {field.name, fieldCardSubtitle(field), cardGlyphFor(field.type), metaFor(field.type).color};
}

FieldCard::FieldCard(const CanvasItem& item, bool locked, bool isService, QWidget* parent)
    : QWidget(parent), m_locked(locked) {
  setObjectName(u"fieldCard"_s);
  const auto& s = AppTheme::current(parent).scheme;
  const auto& text = AppTheme::textTheme();
  const CanvasItemLook look = canvasItemLook(item, isService);
  // Null for stock and address blocks, which is why each later use of field tests it first.
  const auto* field = std::get_if<CustomField>(&item);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 12, 0);
  row->setSpacing(8);
  auto* handle = new QLabel(theme::iconText(glyphs::kDragHandle), this);
  handle->setObjectName(u"dragHandle"_s);
  handle->setFont(theme::iconFont(20));
  handle->setAlignment(Qt::AlignCenter);
  handle->setFixedSize(40, 56);
  handle->setToolTip(u"Arrastar para reordenar"_s);
  handle->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name()));
  m_handle = handle;
  row->addWidget(m_handle);
  // The handle is hidden rather than left out, so handle() returns a widget for locked cards too.
  // A hidden widget takes no room in the layout and the row has no left margin, so the 12 px
  // spacing keeps the glyph off the border.
  if (locked) {
    m_handle->hide();
    row->addSpacing(12);
  }
  row->addWidget(new GlyphBox(look.glyph, look.color, locked ? 0.08 : 0.15, 40, 20, this));

  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  auto* title = themedLabel(look.title, text.titleSmall.withWeight(600), this);
  title->setObjectName(u"canvasItemName"_s);
  titleRow->addWidget(title);
  if (field && field->isRequired) {
    auto* marker = theme::decorativeIcon(glyphs::kRequired, 12, this);
    marker->setObjectName(u"requiredMarker"_s);
    marker->setStyleSheet(u"color: %1;"_s.arg(s.error.name()));
    titleRow->addWidget(marker);
  }
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  auto* subtitle = themedLabel(look.subtitle, text.bodySmall, this, s.onSurfaceVariant);
  subtitle->setObjectName(u"canvasItemKind"_s);
  texts->addWidget(subtitle);
  // The stretch gives the texts all spare width and pushes the actions or the chip to the right
  // edge.
  row->addLayout(texts, 1);

  if (!locked) {
    auto* edit = new widgets::IconButton(icons::kEdit, this, 18);
    edit->setObjectName(u"editField"_s);
    edit->setToolTip(u"Editar campo"_s);
    edit->setColor(s.primary);
    connect(edit, &QAbstractButton::clicked, this, &FieldCard::editRequested);
    row->addWidget(edit);
    auto* remove = new widgets::IconButton(icons::kDelete, this, 18);
    remove->setObjectName(u"removeField"_s);
    remove->setToolTip(u"Remover campo"_s);
    remove->setColor(s.error);
    connect(remove, &QAbstractButton::clicked, this, &FieldCard::removeRequested);
    row->addWidget(remove);
  } else {
    // Renaming emits the same signal as the pencil of an unlocked card, so the receiver handles
    // both in one place. Locked cards without an identifier field get the chip alone.
    if (field && field->isIdentifier) {
      auto* rename = new widgets::AppButton(u"Renomear rótulo"_s, widgets::AppButton::Variant::Text, this);
      rename->setObjectName(u"renameLabel"_s);
      rename->setCompact(true);
      rename->setIcon(icons::kEdit);
      connect(rename, &QAbstractButton::clicked, this, &FieldCard::editRequested);
      row->addWidget(rename);
    }
    // The choice goes by an exact, case-sensitive match on the field's name: "Cliente" reads
    // "Sistema", while any other locked item, blocks included, reads "Principal".
    const bool client = field && field->name == QLatin1String("Cliente");
    auto* chip = themedLabel(client ? u"Sistema"_s : u"Principal"_s, text.labelSmall.withWeight(700), this, s.primary);
    chip->setObjectName(u"lockChip"_s);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // HexArgb keeps the alpha in the style sheet; plain name() would drop it and give a solid
    // chip.
    chip->setStyleSheet(u"background: %1; border-radius: 8px; padding: 2px 8px;"_s.arg(
        AppTheme::withOpacity(s.primary, 0.12).name(QColor::HexArgb)));
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  setMinimumHeight(64);
  widgets::nameByRow(this, look.title);
}

// The half-pixel inset centres the 1 px pen inside the widget: a 200 x 64 card draws from 0.5 to
// 199.5 and from 0.5 to 63.5, so no side of the border is cut off. Colours are read from the theme
// on each paint, unlike those the constructor fixed in style sheets.
void FieldCard::paintEvent(QPaintEvent*) {
  const auto& t = AppTheme::current(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(m_locked ? AppTheme::withOpacity(t.scheme.primary, 0.25) : t.scheme.outlineVariant, 1));
  p.setBrush(t.scheme.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace brivanta::screens
