/*
 * Builds the pieces that the designer's dialogs share: a tinted header with a close button, action
 * buttons, labelled switches, section labels, a scrolling body, and a chooser for the linked
 * record type. The builder functions return widgets parented to what the caller passes in, and the
 * caller puts them in a layout; addDialogButton places its button itself. LinkTypeChooser shows a
 * busy bar while it loads the types, then swaps it for the combo box and emits loaded(). After
 * that a pick by the user is stored and emitted as chosen(), and validate() checks that there is
 * one.
 */
#include "screens/designer/dialog_parts.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/records/records_gateway.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/dialog_host.h"
#include "theme/designer_colors.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::themedLabel;

GlyphBox::GlyphBox(char32_t glyph, const QColor& color, qreal tint, int size, int glyphSize, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_color(color), m_tint(tint), m_glyphSize(glyphSize) {
  setFixedSize(size, size);
}

void GlyphBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The ground is the colour itself at the box's tint, so the glyph's ink has to be worked out
  // against this mix and not against the plain surface.
  p.setBrush(AppTheme::withOpacity(m_color, m_tint));
  p.drawRoundedRect(rect(), 10, 10);
  // The kind's colour toned until its glyph reads on its own tint (a graphic, at 3:1, aimed above
  // that as thin strokes never reach their full colour).
  // Toned against the least contrasting ground it stands on: the light theme's grey surface (the
  // canvas's cards), the dark theme's dialog (lighter than its surface).
  const auto& t = AppTheme::current(this);
  // Read at paint time, so a repaint is enough to follow a change of theme.
  const QColor under = t.isDark() ? t.components.dialogBackground : t.scheme.surface;
  theme::paintIcon(p, rect(), m_glyph, theme::designer::inkOnTint(m_color, m_tint, under, 3.5), m_glyphSize);
}

void hideDialogTitle(widgets::AppDialog* dialog) {
  // Found by its object name; a dialog without such a label is left as it is. Together with
  // kindHeader, which brings its own heading, this leaves one title on show.
  if (auto* title = dialog->findChild<QLabel*>(u"dialogTitle"_s)) title->hide();
}

QWidget* kindHeader(widgets::AppDialog* dialog, char32_t glyph, const QColor& color, const QString& title,
                    const QString& subtitle) {
  // The colours are taken from the theme in force when the header is built.
  const auto& s = AppTheme::current(dialog).scheme;
  const auto& text = AppTheme::textTheme();
  auto* header = new widgets::Card(dialog);
  header->setObjectName(u"dialogHeader"_s);
  theme::BoxDecoration d;
  // The same colour is used at 8 % for the fill and 20 % for the outline, so the header follows
  // the kind it is given.
  d.color = AppTheme::withOpacity(color, 0.08);
  d.radius = 12;
  d.borderColor = AppTheme::withOpacity(color, 0.20);
  d.borderWidth = 1;
  header->setDecoration(d);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 12, 8, 12);
  row->setSpacing(12);
  auto* box = new GlyphBox(glyph, color, 0.15, 44, 22, header);
  row->addWidget(box);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = themedLabel(title, text.titleMedium.withWeight(700), header);
  heading->setObjectName(u"dialogHeading"_s);
  // The title's own width is ignored, so a long one cannot force the dialog wider.
  heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(heading);
  auto* sub = themedLabel(subtitle, text.bodySmall, header, s.onSurfaceVariant);
  sub->setObjectName(u"dialogSubheading"_s);
  sub->setWordWrap(true);
  texts->addWidget(sub);
  // The stretch gives the texts the width that the glyph and the close button leave.
  row->addLayout(texts, 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, header);
  close->setObjectName(u"closeDialog"_s);
  close->setToolTip(u"Fechar"_s);
  // Ends the dialog with result 0. The dialog is also the connection's context, so the connection
  // goes when the dialog does.
  QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  row->addWidget(close, 0, Qt::AlignTop);
  return header;
}

// Meant for the dialog's main action: a button passed here also goes to setDefaultButton, so a
// secondary one should be added another way.
void addDialogButton(widgets::AppDialog* dialog, QWidget* button) {
  // The action row is the last item of the dialog's column.
  QLayout* column = dialog->layout();
  // The dialog's layout must exist and hold at least one item, as the last is used unchecked. If
  // that item is not a layout, the button is not placed.
  if (QLayout* actions = column->itemAt(column->count() - 1)->layout()) actions->addWidget(button);
  // The main action answers Enter from the dialog's fields.
  if (auto* pressed = qobject_cast<QAbstractButton*>(button)) widgets::setDefaultButton(dialog, pressed);
}

// out must point to a variable, since it is written without a check. The switch belongs to the
// returned row and lives as long as it does.
QWidget* switchRow(const QString& label, const QString& subtitle, widgets::Switch** out, QWidget* parent) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(themedLabel(label, AppTheme::textTheme().bodyLarge, w));
  auto* sub = themedLabel(subtitle, AppTheme::textTheme().bodySmall, w, s.onSurfaceVariant);
  sub->setWordWrap(true);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  auto* sw = new widgets::Switch(w);
  // The visible label is a separate widget, so the switch needs the text as its own name for
  // screen readers.
  sw->setAccessibleName(label);
  row->addWidget(sw);
  *out = sw;
  return w;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = themedLabel(text, AppTheme::textTheme().labelLarge.withWeight(600), parent);
  label->setObjectName(u"sectionLabel"_s);
  return label;
}

// The content has to be filled before this call, because its size hint is read once, here. The
// scroll area then owns it.
QScrollArea* scrollingBody(QWidget* content, int maxHeight, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content->setObjectName(u"dialogScrollContent"_s);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Must follow setWidget, which turns the content's background filling on; otherwise an opaque
  // block would cover the dialog's own ground.
  content->setAutoFillBackground(false);
  scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
  // With a limit of 420, content that hints 200 gives a height between 204 and 420, and content
  // that hints 600 is held at 420 and scrolls.
  scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, maxHeight));
  scroll->setMaximumHeight(maxHeight);
  return scroll;
}

LinkTypeChooser::LinkTypeChooser(RecordsGateway* service, const QString& workspaceId,
                                 std::optional<qint64> designedTypeId, std::optional<qint64> current, QWidget* parent)
    : QWidget(parent), m_current(current) {
  setObjectName(u"linkTypeChooser"_s);
  const auto& s = AppTheme::current(parent).scheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(themedLabel(u"Entidade vinculada"_s, AppTheme::fieldLabel(s), this));
  m_progress = new QProgressBar(this);
  // An empty range makes Qt show a busy bar without a percentage.
  m_progress->setRange(0, 0);
  m_progress->setTextVisible(false);
  m_progress->setFixedHeight(4);
  column->addWidget(m_progress);
  m_combo = new QComboBox(this);
  m_combo->setObjectName(u"linkedTypeCombo"_s);
  m_combo->setAccessibleName(u"Entidade vinculada"_s);
  m_combo->setMaxVisibleItems(8);  // about 300 high
  // Hidden until load has filled it, so an empty list cannot be opened.
  m_combo->hide();
  column->addWidget(m_combo);
  m_error = themedLabel(QString(), AppTheme::textTheme().bodySmall, this, s.error);
  m_error->setObjectName(u"linkError"_s);
  m_error->hide();
  column->addWidget(m_error);
  // activated reports picks by the user and not setCurrentIndex, so the preselection in load does
  // not emit chosen(). A pick also takes away an error left by validate().
  connect(m_combo, &QComboBox::activated, this, [this](int index) {
    m_current = m_combo->itemData(index).toLongLong();
    m_error->hide();
    emit chosen(m_current);
  });
  // Started last, as load works on the widgets created above. Its task is not kept; the coroutine
  // runs on by itself and guards against the chooser's deletion.
  load(service, workspaceId, designedTypeId);
}

// The arguments are taken by value so that they live in the coroutine while it waits; a reference
// could outlast the caller's string.
QCoro::Task<void> LinkTypeChooser::load(QPointer<RecordsGateway> service, QString workspaceId,
                                        std::optional<qint64> designedTypeId) {
  QPointer<LinkTypeChooser> self(this);
  // Without a service the chooser stays in its busy state, just as after a failed read.
  if (!service) co_return;
  QList<CustomEntityRow> types;
  try {
    types = co_await service->recordTypeHeaders(workspaceId);
  } catch (const AppError& error) {
    qWarning().noquote() << u"Erro ao carregar entidades: "_s + errorText(error);
    co_return;  // the progress bar stays; the dialog can still be cancelled
  }
  // The dialog may have been closed during the wait, so no member is touched before this check.
  if (!self) co_return;
  const QList<LinkTarget> targets = linkTargets(types, designedTypeId);
  for (const LinkTarget& t : targets) m_combo->addItem(t.name, t.id);
  // Index -1 shows no selection. It is used when there is no current type, and findData returns it
  // too when the current type is not among the targets.
  m_combo->setCurrentIndex(m_current ? m_combo->findData(*m_current) : -1);
  m_progress->hide();
  m_combo->show();
  // Set before the signal, so a slot that calls validate() already finds the chooser loaded.
  m_loaded = true;
  emit loaded();
}

// Before the types have arrived it passes, since there was nothing to pick from. Once loaded, it
// passes with a type set and otherwise shows the error and returns false.
bool LinkTypeChooser::validate() {
  if (!m_loaded || m_current) {
    m_error->hide();
    return true;
  }
  showError(u"Selecione uma entidade"_s);
  return false;
}

void LinkTypeChooser::showError(const QString& text) {
  m_error->setText(text);
  // An empty text hides the label, so a caller can clear the error with it.
  m_error->setVisible(!text.isEmpty());
}

}  // namespace brivanta::screens
