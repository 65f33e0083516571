/*
 * Builds the small controls of the studio's panels and keeps their colours in step with the light
 * or dark theme. Painted parts ask look() for colours on each paint; parts coloured by a style
 * sheet register a callback with followTheme(), which runs it at once and again when the theme
 * flips. A field row takes its data through setData(), refresh() derives the visible state from
 * it, and user actions leave as signals. A click changes neither a row's data nor the chosen
 * segment: that waits for setData() or setCurrent().
 */
#include "screens/document_studio/studio_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/captions.h"

namespace brivanta::studio {

using theme::AppTheme;

const theme::studio::StudioColors& look(const QWidget* w) { return theme::studio::colors(AppTheme::current(w).isDark()); }

namespace {

// Event filter that lives as a child of the widget it watches, so it goes away with it. It
// remembers only whether the last applied theme was dark, and calls back when that answer changes.
class ThemeFollower : public QObject {
 public:
  // The first apply runs before the filter is installed, so the palette events it causes do not
  // come back here.
  ThemeFollower(QWidget* w, std::function<void()> apply)
      : QObject(w), m_widget(w), m_apply(std::move(apply)), m_dark(AppTheme::current(w).isDark()) {
    m_apply();
    w->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (watched == m_widget && (type == QEvent::PaletteChange || type == QEvent::ParentChange)) {
      // Noted before applying: the sheets set meanwhile send palette changes of their own.
      const bool dark = AppTheme::current(m_widget).isDark();
      // Going from light to dark, the flag is set to true first; a palette change sent by the new
      // sheets then compares true with true and stops, where it would otherwise apply again and
      // again.
      if (dark != m_dark) {
        m_dark = dark;
        m_apply();
      }
    }
    // The event is only observed, so the widget still handles it itself.
    return false;
  }

 private:
  QWidget* m_widget;
  std::function<void()> m_apply;
  bool m_dark;
};

}  // namespace

// No handle is returned because the widget owns the follower. The callback may therefore capture
// the widget by plain pointer.
void followTheme(QWidget* w, std::function<void()> apply) { new ThemeFollower(w, std::move(apply)); }

// The button's text is a glyph code that means nothing when read aloud, so the tooltip doubles as
// the accessible name.
QToolButton* glyphButton(char32_t glyph, const QString& tooltip, qreal size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFont(theme::iconFont(size));
  button->setText(theme::iconText(glyph));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  // Reachable with Tab, but a mouse click does not take the focus from a line edit in use.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// The colour is written into the sheet and stays until the next call, so the caller has to call
// again after a theme change, as FieldRow::refresh() does.
void setGlyph(QToolButton* button, char32_t glyph, const QColor& colour) {
  button->setText(theme::iconText(glyph));
  button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 2px; }").arg(colour.name()));
}

// Rows are added through body(), a nested layout below the heading, so the heading stays first
// whatever is added later.
SubSection::SubSection(const QString& title, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  QLabel* heading = widgets::pixelRoleLabel(title.toUpper(), 10, QPalette::PlaceholderText, true);
  QFont font = heading->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  heading->setFont(font);
  layout->addWidget(heading);
  m_body = new QVBoxLayout;
  m_body->setSpacing(10);
  layout->addLayout(m_body);
}

// The tile has no parent yet; the layout it is added to gives it one. Its sheet is rewritten by
// followTheme(), so callers need not recolour it.
QLabel* iconTile(char32_t glyph) {
  auto* tile = new QLabel(theme::iconText(glyph));
  tile->setFont(theme::iconFont(14));
  tile->setAlignment(Qt::AlignCenter);
  tile->setFixedSize(28, 28);
  followTheme(tile, [tile] {
    const auto& c = look(tile);
    tile->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 7px;")
                            .arg(c.iconTileFill.name(), c.onIconTile.name()));
  });
  return tile;
}

QWidget* panelHeader(char32_t glyph, const QString& title, const QString& subtitle) {
  auto* header = new QWidget;
  auto* layout = new QHBoxLayout(header);
  layout->setContentsMargins(14, 12, 14, 10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  QLabel* heading = widgets::pixelRoleLabel(title, 13, QPalette::WindowText, true);
  heading->setObjectName(QStringLiteral("panelTitle"));
  titles->addWidget(heading);
  // The theme's grey reads under 4.5 : 1 on the light card at this size: the subtitle takes
  // the title's colour, set apart by its size and weight.
  QLabel* line = widgets::pixelRoleLabel(subtitle, 10, QPalette::WindowText);
  line->setObjectName(QStringLiteral("panelSubtitle"));
  titles->addWidget(line);
  layout->addWidget(iconTile(glyph));
  // The stretch gives the titles the width left over by the fixed 28 pixel tile.
  layout->addLayout(titles, 1);
  return header;
}

// Opens a painter on the panel, so it may only be called from that panel's own paintEvent().
void paintPanelFrame(QWidget* panel, bool inSheet) {
  QPainter p(panel);
  p.setRenderHint(QPainter::Antialiasing);
  if (inSheet) {
    p.fillRect(panel->rect(), AppTheme::current(panel).scheme.surfaceContainerLow);
    return;
  }
  // The card is inset by 12 pixels on each side: a panel 300 wide gets a card 276 wide.
  AppTheme::cardDecoration(AppTheme::current(panel).scheme).paint(p, QRectF(panel->rect()).adjusted(12, 12, -12, -12));
}

// The layout makes the control a child of the row, so deleting the row deletes the control too.
QWidget* propertyRow(const QString& label, QWidget* control) {
  auto* row = new QWidget;
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(widgets::pixelRoleLabel(label, 11, QPalette::PlaceholderText));
  layout->addWidget(control);
  return row;
}

SegmentedChoice::SegmentedChoice(const QStringList& labels, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(2);
  setObjectName(QStringLiteral("segmentedTrack"));
  // With margins of 3 above and below, the segments are 26 pixels high.
  setFixedHeight(32);
  for (int i = 0; i < labels.size(); ++i) {
    auto* segment = new QToolButton(this);
    segment->setText(labels[i]);
    segment->setAccessibleName(labels[i]);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    segment->setCursor(Qt::PointingHandCursor);
    // The index is captured by value, as the loop variable is gone by the time of a click. Only
    // the signal is sent; the dark mark moves when setCurrent() is called.
    connect(segment, &QToolButton::clicked, this, [this, i] { emit chosen(i); });
    layout->addWidget(segment);
    m_segments << segment;
  }
  // Sets a valid index before followTheme() runs its callback, which applies m_current again.
  setCurrent(0);
  // The track is painted, so the choice itself carries no sheet and hears the theme change.
  followTheme(this, [this] {
    setCurrent(m_current);
    update();
  });
}

void SegmentedChoice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(look(this).track);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// Emits nothing, so it can be called from a chosen() handler without a loop. An index outside the
// list is stored as it is and leaves the segments all unmarked.
void SegmentedChoice::setCurrent(int index) {
  m_current = index;
  const auto& c = look(this);
  for (int i = 0; i < m_segments.size(); ++i)
    m_segments[i]->setStyleSheet(
        i == index ? QStringLiteral("QToolButton { background: %1; color: %2; font-weight: 600; border: none;"
                                    " border-radius: 6px; font-size: 11px; }")
                         .arg(c.chosenFill.name(), c.onChosen.name())
                   : QStringLiteral("QToolButton { background: transparent; color: %1; border: none;"
                                    " font-size: 11px; }")
                         .arg(c.mutedText.name()));
}

// ---- field row -------------------------------------------------------------------------------

FieldRow::FieldRow(char32_t kindIcon, bool totalsLine, QWidget* parent) : QWidget(parent), m_totals(totalsLine) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 4);
  layout->setSpacing(6);
  m_icon = new QLabel(theme::iconText(kindIcon));
  m_icon->setFont(theme::iconFont(12));
  const auto& c = look(parent);
  m_label = widgets::pixelLabel(QString(), 11, c.text);
  // The text's own width is ignored, so a long name is shortened to fit instead of widening the
  // row.
  m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A QLabel has no click signal; its clicks, double clicks and resizes are picked up in
  // eventFilter().
  m_label->installEventFilter(this);
  m_badge = widgets::pixelLabel(QStringLiteral("renomeado"), 9, c.badgeText);
  m_pencil = glyphButton(theme::icons::kEdit, QStringLiteral("Renomear"), 12);
  m_edit = new QLineEdit;
  m_edit->setVisible(false);
  m_edit->installEventFilter(this);
  m_restore = new QToolButton;
  m_restore->setText(QStringLiteral("Restaurar nome"));
  m_restore->setVisible(false);
  m_warn = new QLabel(theme::iconText(theme::icons::kWarning));
  m_warn->setFont(theme::iconFont(13));
  m_warn->setToolTip(QStringLiteral("Não cabe em uma página"));
  m_eye = glyphButton(theme::icons::kVisibility, QStringLiteral("Mostrar ou ocultar"), 14);
  layout->addWidget(m_icon);
  layout->addWidget(m_label, 1);
  layout->addWidget(m_badge);
  layout->addWidget(m_pencil);
  // Label and line edit have the same stretch and are shown in turn, so the edit takes over the
  // label's space.
  layout->addWidget(m_edit, 1);
  layout->addWidget(m_restore);
  layout->addWidget(m_warn);
  layout->addWidget(m_eye);
  // Has to come after the child widgets are created: the callback runs at once and refresh()
  // touches them.
  followTheme(this, [this] {
    const auto& now = look(this);
    m_icon->setStyleSheet(QStringLiteral("color: %1;").arg(now.mutedText.name()));
    m_badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 1px 4px;")
                               .arg(now.badgeFill.name(), now.badgeText.name()));
    m_warn->setStyleSheet(QStringLiteral("color: %1;").arg(now.warning.name()));
    refresh();
  });
  connect(m_pencil, &QToolButton::clicked, this, &FieldRow::startEditing);
  connect(m_eye, &QToolButton::clicked, this, &FieldRow::toggled);
  connect(m_edit, &QLineEdit::returnPressed, this, [this] {
    const QString text = m_edit->text().trimmed();
    // Blank input counts as empty after trimming. An ordinary field then reports none, which
    // removes its custom label, while a totals line reports its reference name.
    if (text.isEmpty()) finishEditing(m_totals ? std::optional<QString>(m_data.referenceName) : std::nullopt);
    else finishEditing(text);
  });
  connect(m_restore, &QToolButton::clicked, this, [this] {
    m_edit->setText(m_data.referenceName);
    finishEditing(m_totals ? std::optional<QString>(m_data.referenceName) : std::nullopt);
  });
  refresh();
}

// Replaces the row's data without touching the editing state, so the owner may call it in the
// middle of a rename.
void FieldRow::setData(const Data& data) {
  m_data = data;
  if (!m_editing) m_edit->setText(data.label);  // while editing, the typed text stays
  refresh();
}

void FieldRow::startEditing() {
  m_editing = true;
  // A field without a custom label starts from its reference name, the text the label was showing.
  m_edit->setText(m_data.label.isEmpty() ? m_data.referenceName : m_data.label);
  // Makes the line edit visible before it is given the focus.
  refresh();
  m_edit->setFocus();
  m_edit->selectAll();
}

// Leaves m_data alone, so the label shows the old name until the owner passes new data. The signal
// goes last: a handler calling setData() finds editing over, and the line edit takes the new
// label.
void FieldRow::finishEditing(std::optional<QString> label) {
  m_editing = false;
  refresh();
  emit renamed(std::move(label));
}

void FieldRow::refresh() {
  const QString shown = m_data.label.isEmpty() ? m_data.referenceName : m_data.label;
  // Before the first layout the label may be very narrow, so at least 40 pixels are assumed: a
  // label 25 wide is shortened as if it had 40.
  m_label->setText(m_label->fontMetrics().elidedText(shown, Qt::ElideRight, qMax(40, m_label->width())));
  m_label->setToolTip(shown);
  const auto& c = look(this);
  QPalette palette = m_label->palette();
  palette.setColor(QPalette::WindowText, m_data.visible ? c.text : c.mutedText);
  m_label->setPalette(palette);
  m_label->setVisible(!m_editing);
  m_pencil->setVisible(!m_editing);
  // An empty label shows the reference name and so gets no badge, nor does a custom label equal to
  // it.
  m_badge->setVisible(!m_editing && shown != m_data.referenceName);
  m_edit->setVisible(m_editing);
  m_restore->setVisible(m_editing);
  m_warn->setVisible(m_data.overflowing);
  setGlyph(m_eye, m_data.visible ? theme::icons::kVisibility : theme::icons::kVisibilityOff,
           m_data.visible ? c.text : c.mutedText);
  update();
}

bool FieldRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_label) {
    // The release of the first click has already emitted tapped() by now, so in an ordinary row a
    // double click both taps and starts editing.
    if (event->type() == QEvent::MouseButtonDblClick) {
      startEditing();
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && !m_totals) emit tapped();
    // The shortened text depends on the width, so it is worked out again. This cannot loop, since
    // the label's width does not follow its text.
    if (event->type() == QEvent::Resize) refresh();
  }
  return QWidget::eventFilter(watched, event);
}

void FieldRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& c = look(this);
  if (m_data.selected) p.fillRect(rect(), AppTheme::withOpacity(c.accent, 0.08));
  // A half pixel rule along the bottom edge, 8 pixels in from both sides: in a row 200 wide it
  // runs from 8 to 192.
  p.fillRect(QRectF(8, height() - 0.5, width() - 16, 0.5), c.rule);
}

CardFrame::CardFrame(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void CardFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn one pixel inside the widget on each side, so a 100 by 60 frame holds a 98 by 58 card.
  AppTheme::cardDecoration(AppTheme::current(this).scheme).paint(p, QRectF(rect()).adjusted(1, 1, -1, -1));
}

}  // namespace brivanta::studio
