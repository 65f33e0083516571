/*
 * Builds the labels, chips, notes and dividers that pricing controls are made of. Fonts come from
 * one shared cache in labelFont(), which the label and chip makers all go through. Colours are
 * applied in two ways: through the palette for plain text, and through style sheets for boxes,
 * outlines and dividers. The makers return widgets owned by the parent passed in.
 */
#include "widgets/pricing/pricing_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>

#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "widgets/filled_shapes.h"
#include "widgets/text_label.h"

namespace brivanta::pricing {

QFont labelFont(qreal size, int weight, bool mono) {
  // Pages ask for the same few fonts for every row: a copy of a made font costs much less than
  // making one from its family name.
  static QHash<quint32, QFont> made;
  // Packs the three values into separate bits: size from bit 16 up, weight from bit 1, mono in bit
  // 0. Size 13, weight 400, not mono gives 851968 + 800 + 0 = 852768. The size is rounded as in
  // setPixelSize() below, so 12.6 and 13 share one entry.
  const quint32 key = quint32(qRound(size)) << 16 | quint32(weight) << 1 | (mono ? 1u : 0u);
  if (const auto it = made.constFind(key); it != made.cend()) return *it;
  QFont font(QString::fromLatin1(mono ? theme::kMonoFamily : theme::kBodyFamily));
  font.setPixelSize(qRound(size));
  font.setWeight(QFont::Weight(weight));
  made.insert(key, font);
  return font;
}

namespace {
// Label needs a constructor taking text and parent; the font is set the same way for each label
// type.
template <class Label>
Label* labelInFont(const QString& text, QWidget* parent, qreal size, int weight, bool mono) {
  auto* label = new Label(text, parent);
  label->setFont(labelFont(size, weight, mono));
  return label;
}
}  // namespace

QLabel* makeLabel(const QString& text, QWidget* parent, qreal size, int weight, bool mono) {
  return labelInFont<QLabel>(text, parent, size, weight, mono);
}

widgets::TextLabel* makeTextLabel(const QString& text, QWidget* parent, qreal size, int weight, bool mono) {
  return labelInFont<widgets::TextLabel>(text, parent, size, weight, mono);
}

widgets::ChipLabel* makeChip(const QString& text, QWidget* parent, qreal size, int weight, const QColor& foreground,
                             const QColor& background, int radius, const QMargins& padding) {
  auto* chip = new widgets::ChipLabel(text, parent);
  chip->setFont(labelFont(size, weight));
  chip->setChip(foreground, background, radius, padding);
  return chip;
}

void setTextColour(QWidget* label, const QColor& colour) {
  // Starts from the label's own palette so that its other roles keep their colours.
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::Text, colour);
  label->setPalette(p);
}

QWidget* makeDivider(QWidget* parent, const QColor& colour) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  // HexArgb keeps the alpha, so a translucent divider stays translucent; a plain name() would drop
  // it.
  line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(colour.name(QColor::HexArgb)));
  return line;
}

QWidget* makeIconNote(char32_t glyph, const QString& text, const QColor& colour, QWidget* parent) {
  auto* note = new QWidget(parent);
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(6);
  auto* icon = theme::decorativeIcon(glyph, 15, note);
  setTextColour(icon, colour);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* label = makeLabel(text, note, 12);
  label->setWordWrap(true);
  setTextColour(label, colour);
  row->addWidget(label, 1);
  return note;
}

void setChipStyle(QWidget* label, const QColor& foreground, const QColor& background, int radius,
                  const QString& padding) {
  // Only the fill keeps its alpha; the text colour is written without it.
  label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4;")
                           .arg(foreground.name(), background.name(QColor::HexArgb))
                           .arg(radius)
                           .arg(padding));
}

void setOutlined(QWidget* widget, const QString& objectName, const QColor& colour, int radius) {
  widget->setObjectName(objectName);
  widget->setStyleSheet(
      QStringLiteral("#%1 { border: 1px solid %2; border-radius: %3px; }").arg(objectName, colour.name()).arg(radius));
}

QWidget* makeEmptyState(char32_t glyph, const QString& text, const QColor& colour, bool centred, QWidget* parent) {
  auto* empty = new QWidget(parent);
  auto* row = new QHBoxLayout(empty);
  row->setContentsMargins(0, 12, 0, 12);
  // With a stretch on both sides the line sits in the middle; with only the trailing one it stays
  // at the left.
  if (centred) row->addStretch(1);
  row->addWidget(theme::decorativeIcon(glyph, 16, empty));
  auto* label = makeLabel(text, empty, 13);
  setTextColour(label, colour);
  row->addWidget(label);
  row->addStretch(1);
  return empty;
}

void refitDialog(QWidget* dialog) {
  QWidget* host = dialog ? dialog->parentWidget() : nullptr;
  if (!host) return;
  const int w = dialog->width();
  // heightForWidth() is not positive when the layout's height does not depend on its width; the
  // size hint serves then.
  const int wanted = dialog->heightForWidth(w) > 0 ? dialog->heightForWidth(w) : dialog->sizeHint().height();
  // Keeps at least 40 pixels free above and below. In a host 600 high, content wanting 700 gets
  // 520 and starts at y = 40.
  const int h = qMin(wanted, host->height() - 80);
  dialog->setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, h);
}

}  // namespace brivanta::pricing
