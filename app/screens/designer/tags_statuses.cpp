/*
 * Draws and edits the designer's tags and document statuses. Each section rebuilds its widgets
 * from MyObjectsState on refresh, and the widgets' handlers capture the list index they were built
 * for, so a change to a list has to be followed by a refresh. Edits go through dialogs or a drag
 * to the state's tags or statuses, not straight to the widgets. Removals that wait for a
 * confirmation keep a copy of what was chosen and look it up again before removing it.
 */
#include "screens/designer/tags_statuses.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <functional>

#include "screens/designer/dialog_parts.h"
#include "screens/designer/field_kinds.h"
#include "screens/designer/icon_picker_dialog.h"
#include "screens/designer/my_objects_state.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/luminance.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/flow_layout.h"
#include "widgets/input_field.h"
#include "widgets/reorder.h"
#include "widgets/snack_bar.h"
#include "widgets/themed_text.h"
#include "theme/designer_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::themedLabel;

namespace {

// Cut-off given to contentColorOn when a chip picks the one colour shared by its icon, name and
// cross.
constexpr double kTagContrastThreshold = 0.5;

// A round swatch; ringed when chosen, with a check mark; the "no colour" disc shows a cross.
class ColorDisc : public QAbstractButton {
 public:
  // The accessible name set here is generic; callers that know more, such as a position in the
  // palette, replace it after construction. The chosen state is fixed at construction, so showing
  // a new choice takes a new disc.
  ColorDisc(std::optional<QColor> color, bool chosen, int diameter, QWidget* parent)
      : QAbstractButton(parent), m_color(color), m_chosen(chosen) {
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setObjectName(u"colorDisc"_s);
    // Read as a colour, never as its code; the code stays for the eye in the tooltip.
    setAccessibleName(color ? u"Cor"_s : u"Sem cor"_s);
    setToolTip(color ? statusColorToHex(*color) : u"Sem cor"_s);
  }
  bool isChosen() const { return m_chosen; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& s = AppTheme::current(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is inset by 3 pixels, while the ring, 2 wide and centred on an inset of 1, covers 0
    // to 2, which leaves a gap of one pixel between them. At a diameter of 30 the disc is 24
    // across.
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (m_chosen) {
      p.setPen(QPen(s.onSurface, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    p.setPen(m_color ? Qt::NoPen : QPen(s.outline, 1));
    p.setBrush(m_color ? *m_color : s.surface);
    p.drawEllipse(r);
    // A missing colour shows the cross even when chosen, so it never gets a check mark. The icon
    // takes 60% of the disc: 18 pixels on a disc 30 across.
    if (!m_color) theme::paintIcon(p, r, theme::icons::kClose, s.onSurfaceVariant, r.height() * 0.6);
    else if (m_chosen) theme::paintIcon(p, r, theme::icons::kCheckCircle, theme::designer::markOn(*m_color), r.height() * 0.6);
  }

 private:
  std::optional<QColor> m_color;
  bool m_chosen;
};

// The tag dialog's round icon and colour buttons.
class RoundButton : public QAbstractButton {
 public:
  explicit RoundButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
  }
  // A glyph of 0 gives the solid swatch of the colour button; any other value gives the icon
  // button, with the glyph in full colour on a 12% tint of it.
  void set(const QColor& color, char32_t glyph) {
    m_color = color;
    m_glyph = glyph;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_glyph ? AppTheme::withOpacity(m_color, 0.12) : m_color);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (m_glyph) theme::paintIcon(p, rect(), m_glyph, m_color, 22);
  }

 private:
  QColor m_color;
  char32_t m_glyph = 0;
};

// A status name: one line, cut with an ellipsis, that opens the rename dialog.
class NameButton : public QAbstractButton {
 public:
  NameButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setToolTip(text);
    setCursor(Qt::PointingHandCursor);
    // The horizontal size hint is ignored, so a long name cannot widen the row; the button gets
    // the width that is left and paintEvent shortens the text to fit inside its 4 pixel margins.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(32);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& t = AppTheme::current(this);
    QPainter p(this);
    const QFont f = t.text->bodyMedium.font();
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 8));
  }
};

// The callback is connected with the heading as context, so it cannot run after the heading is
// gone. The title takes the stretch, which keeps the add button at the end of the row.
QWidget* sectionHeading(const QString& title, const QString& addTooltip, QWidget* parent, std::function<void()> onAdd) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(themedLabel(title, AppTheme::textTheme().titleSmall.withWeight(700), w), 1);
  auto* add = new widgets::IconButton(theme::icons::kAdd, w, 18);
  add->setObjectName(u"sectionAdd"_s);
  add->setToolTip(addTooltip);
  add->setColor(s.primary);
  QObject::connect(add, &QAbstractButton::clicked, w, std::move(onAdd));
  row->addWidget(add);
  return w;
}

}  // namespace

// --- tags --------------------------------------------------------------------------------

TagChip::TagChip(const Tag& tag, QWidget* parent)
    : QAbstractButton(parent), m_tag(tag), m_foreground(theme::contentColorOn(tag.color(), kTagContrastThreshold)) {
  setObjectName(u"tagChip"_s);
  setText(tag.name);
  setAccessibleName(tag.name);
  setCursor(Qt::PointingHandCursor);
}

QSize TagChip::sizeHint() const {
  const QFontMetrics fm(AppTheme::textTheme().labelLarge.font());
  // The fixed parts add up to 68 and paintEvent reserves 60 around the name, so the name has 8
  // spare pixels: a name 50 wide gives a chip 118 wide with a text area of 58. Change these
  // numbers together with the rectangles in paintEvent and removeRect.
  return QSize(12 + 18 + 6 + fm.horizontalAdvance(m_tag.name) + 6 + 18 + 8, 32);
}

// Shared by painting and hit testing, so the cross and its click area stay together. On a chip 118
// wide it spans x 92 to 116 over the full height.
QRectF TagChip::removeRect() const { return QRectF(width() - 26, 0, 24, height()); }

void TagChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_tag.color());
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  theme::paintIcon(p, QRectF(10, 0, 18, height()), theme::IconMap::iconNameToData(m_tag.iconName), m_foreground, 16);
  p.setFont(AppTheme::textTheme().labelLarge.font());
  p.setPen(m_foreground);
  p.drawText(QRectF(34, 0, width() - 34 - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_tag.name);
  theme::paintIcon(p, removeRect(), theme::icons::kClose, m_foreground, 14);
}

// A left release over the cross skips the base handler, which would otherwise emit clicked and
// open the edit dialog as well. The base handler also lifts the pressed state, so setDown has to
// do that here.
void TagChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && removeRect().contains(event->position())) {
    setDown(false);
    emit removeRequested();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

TagDialog::TagDialog(std::optional<Tag> tag, QWidget* parent)
    : AppDialog(tag ? u"Editar Tag"_s : u"Nova Tag"_s, parent) {
  setObjectName(u"tagDialog"_s);
  // An edited tag is copied whole, and save overwrites only its name, icon and colour, so its
  // other members, the id among them, come back unchanged.
  if (tag) {
    m_tag = *tag;
  } else {
    m_tag.name.clear();
    m_tag.iconName = u"label_outline"_s;
    m_tag.colorValue = theme::designer::kNewTagColour;
  }
  m_iconName = m_tag.iconName;
  m_color = m_tag.color();
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  m_name = new widgets::InputField(u"Nome da tag"_s, body);
  m_name->setObjectName(u"tagNameInput"_s);
  m_name->setText(m_tag.name);
  m_name->setValidator([](const QString& t) { return t.isEmpty() ? u"Obrigatório"_s : QString(); });
  column->addWidget(m_name);
  auto* row = new QHBoxLayout;
  row->addWidget(themedLabel(u"Ícone e cor:"_s, AppTheme::textTheme().bodyMedium, body));
  row->addStretch(1);
  m_iconButton = new RoundButton(body);
  m_iconButton->setObjectName(u"tagIconButton"_s);
  m_iconButton->setToolTip(u"Selecionar ícone"_s);
  connect(m_iconButton, &QAbstractButton::clicked, this, [this] { pickIcon(); });
  row->addWidget(m_iconButton);
  m_colorButton = new RoundButton(body);
  m_colorButton->setObjectName(u"tagColorButton"_s);
  m_colorButton->setToolTip(u"Selecionar cor"_s);
  row->addWidget(m_colorButton);
  column->addLayout(row);
  setBody(body);

  m_menu = new QMenu(this);
  m_menu->setObjectName(u"tagColorMenu"_s);
  // The palette is built anew on each opening so that the ring marks the colour chosen last.
  // Clearing the menu also deletes the previous grid, because its action belongs to the menu.
  connect(m_colorButton, &QAbstractButton::clicked, this, [this] {
    m_menu->clear();
    auto* grid = new QWidget;
    // Room for six discs to a line: six of 30 with five gaps of 4 take 200 of the 204 pixels left
    // between the two margins of 8.
    grid->setFixedWidth(6 * 34 + 16);
    auto* flow = new widgets::FlowLayout(grid, 4, 4);
    flow->setContentsMargins(8, 8, 8, 8);
    const int count = static_cast<int>(tagColors().size());
    for (int i = 0; i < count; ++i) {
      const QColor c = tagColors().at(i);
      auto* disc = new ColorDisc(c, c.rgb() == m_color.rgb(), 30, grid);
      disc->setAccessibleName(u"Cor %1 de %2"_s.arg(i + 1).arg(count));
      connect(disc, &QAbstractButton::clicked, this, [this, c] {
        setColor(c);
        m_menu->close();
      });
      flow->addWidget(disc);
    }
    auto* action = new QWidgetAction(m_menu);
    action->setDefaultWidget(grid);
    m_menu->addAction(action);
    m_menu->popup(m_colorButton->mapToGlobal(QPoint(0, m_colorButton->height())));
  });
  refreshButtons();
  addAction(u"Cancelar"_s, 0);
  auto* saveButton = new widgets::AppButton(u"Salvar"_s, widgets::AppButton::Variant::Filled, this);
  saveButton->setObjectName(u"saveTag"_s);
  // The dialog stays open when the name does not validate. The tag is handed to listeners before
  // the dialog finishes.
  connect(saveButton, &QAbstractButton::clicked, this, [this] {
    if (const std::optional<Tag> t = save()) {
      emit saved(*t);
      done(1);
    }
  });
  addDialogButton(this, saveButton);
  // Queued so that the focus is set after construction, once the event loop runs and the dialog
  // has had a chance to be opened.
  QMetaObject::invokeMethod(m_name->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void TagDialog::setIconName(const QString& name) {
  m_iconName = name;
  refreshButtons();
}

void TagDialog::setColor(const QColor& color) {
  m_color = color;
  refreshButtons();
}

// Both buttons are updated on either change, because the icon button is painted in the chosen
// colour too. The casts hold because the constructor creates both as RoundButton.
void TagDialog::refreshButtons() {
  static_cast<RoundButton*>(m_iconButton)->set(m_color, theme::IconMap::iconNameToData(m_iconName));
  static_cast<RoundButton*>(m_colorButton)->set(m_color, 0);
}

void TagDialog::pickIcon() {
  auto* picker = new IconPickerDialog(m_iconName);
  QPointer<TagDialog> self(this);
  connect(picker, &AppDialog::finished, this, [self, picker](int result) {
    if (self && result == 1 && !picker->chosenName().isEmpty()) self->setIconName(picker->chosenName());
  });
  widgets::ModalHost::open(this, picker);
}

std::optional<Tag> TagDialog::save() {
  if (!m_name->validate()) return std::nullopt;
  Tag t = m_tag;
  t.name = m_name->text();
  t.iconName = m_iconName;
  t.colorValue = m_color.rgb();  // opaque
  return t;
}

// Builds the heading and the flow once and fills them through refresh. The constructor does not
// connect to the state's changed signal, so the section's owner has to call refresh when the tags
// change.
TagsSection::TagsSection(MyObjectsState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(u"tagsSection"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(sectionHeading(u"Tags Especiais"_s, u"Nova tag"_s, this, [this] { openTagDialog(std::nullopt); }));
  m_chips = new QWidget(this);
  m_flow = new widgets::FlowLayout(m_chips, 6, 6);
  column->addWidget(m_chips);
  refresh();
}

void TagsSection::refresh() {
  // takeAt hands over the layout item but not its widget, so both have to be released. deleteLater
  // keeps a chip alive until any handler of its own has returned.
  while (QLayoutItem* item = m_flow->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const auto& s = AppTheme::current(this).scheme;
  const QList<Tag>& tags = m_state->tags().list();
  if (tags.isEmpty()) {
    auto* none = themedLabel(u"Nenhuma tag."_s, AppTheme::textTheme().bodySmall, m_chips, s.onSurfaceVariant);
    none->setObjectName(u"noTags"_s);
    m_flow->addWidget(none);
  }
  for (int i = 0; i < tags.size(); ++i) {
    auto* chip = new TagChip(tags.at(i), m_chips);
    // The index is captured by value and fits the list only until it changes; the next refresh
    // connects new chips with new positions.
    connect(chip, &QAbstractButton::clicked, this, [this, i] { openTagDialog(i); });
    connect(chip, &TagChip::removeRequested, this, [this, i] { confirmRemove(i); });
    m_flow->addWidget(chip);
  }
  m_chips->updateGeometry();
}

void TagsSection::openTagDialog(std::optional<int> index) {
  std::optional<Tag> tag;
  if (index && *index < m_state->tags().list().size()) tag = m_state->tags().list().at(*index);
  auto* dialog = new TagDialog(tag);
  connect(dialog, &TagDialog::saved, this, [this, index](const Tag& t) {
    if (index) m_state->tags().update(*index, t);
    else m_state->tags().add(t);
  });
  widgets::ModalHost::open(this, dialog);
}

// The tag is copied before the await, because the list can change or be replaced while the
// question is open.
QCoro::Task<void> TagsSection::confirmRemove(int index) {
  if (index < 0 || index >= m_state->tags().list().size()) co_return;
  QPointer<TagsSection> self(this);
  const Tag tag = m_state->tags().list().at(index);
  auto* dialog = new widgets::AppDialog(u"Apagar tag?"_s);
  dialog->setObjectName(u"deleteTagConfirm"_s);
  dialog->setMessage(u"Remover \"%1\"?"_s.arg(tag.name));
  dialog->addAction(u"Cancelar"_s, 0);
  const auto& s = AppTheme::current(this).scheme;
  widgets::AppButton* erase = dialog->addAction(u"Apagar"_s, 1, true);
  erase->setObjectName(u"confirmDeleteTag"_s);
  erase->setColors(s.onErrorContainer, s.errorContainer);
  const int result = co_await widgets::showAppDialog(this, dialog);
  if (!self || result != 1) co_return;
  // The list may have changed while the dialog was open: remove that tag, wherever it is now.
  const QList<Tag>& tags = m_state->tags().list();
  for (int i = 0; i < tags.size(); ++i) {
    // Both id and name must match, so tags that share an id are still told apart, and a tag
    // renamed while the question was open is left alone. The walk ends at the removal, since that
    // changes the list behind the reference.
    if (tags.at(i).id == tag.id && tags.at(i).name == tag.name) {
      m_state->tags().remove(i);
      break;
    }
  }
}

// --- statuses ----------------------------------------------------------------------------

StatusSection::StatusSection(MyObjectsState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(u"statusSection"_s);
  const auto& s = AppTheme::current(parent).scheme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(sectionHeading(u"Status"_s, u"Novo status"_s, this, [this] { openNameDialog(std::nullopt); }));
  auto* note = themedLabel(u"Colunas de progresso do documento no Kanban de atendimentos. Arraste para reordenar."_s,
                           AppTheme::textTheme().bodySmall, this, s.onSurfaceVariant);
  note->setWordWrap(true);
  column->addWidget(note);
  m_list = new widgets::ReorderableColumn(this, 4);
  // Queued so that the column finishes its own handling of the drag before the state changes and
  // the rows can be rebuilt. With the section as context, the call is dropped if the section is
  // destroyed first.
  connect(m_list, &widgets::ReorderableColumn::moved, this, [this](int from, int to) {
    QMetaObject::invokeMethod(
        this, [this, from, to] { m_state->statuses().move(from, to); }, Qt::QueuedConnection);
  });
  column->addWidget(m_list);
  refresh();
}

void StatusSection::refresh() {
  m_list->clear();
  const auto& s = AppTheme::current(this).scheme;
  const QList<DocumentStatus>& statuses = m_state->statuses().list();
  // The last status cannot be removed: its button is disabled with a tooltip that says why, and
  // remove checks the size again.
  const bool single = statuses.size() <= 1;
  for (int i = 0; i < statuses.size(); ++i) {
    const DocumentStatus& status = statuses.at(i);
    auto* row = new QWidget(m_list);
    row->setObjectName(u"statusRow"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* handle = theme::decorativeIcon(glyphs::kDragHandle, 16, row);
    handle->setFixedSize(24, 32);
    handle->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name()));
    h->addWidget(handle);
    const std::optional<QColor> color = statusColorFromHex(status.color);
    auto* dot = new ColorDisc(color.value_or(s.outline), false, 18, row);
    dot->setObjectName(u"statusDot"_s);
    dot->setToolTip(u"Cor do status"_s);
    dot->setAccessibleName(u"Cor do status"_s);
    // A status with no colour, or with text that cannot be read as one, is shown faded to 35%,
    // which sets it apart from a real choice.
    if (!status.color || !color) {
      auto* faded = new QGraphicsOpacityEffect(dot);
      faded->setOpacity(0.35);
      dot->setGraphicsEffect(faded);
    }
    connect(dot, &QAbstractButton::clicked, this, [this, i] { openColorDialog(i); });
    h->addWidget(dot);
    auto* name = new NameButton(status.name, row);
    name->setObjectName(u"statusName"_s);
    connect(name, &QAbstractButton::clicked, this, [this, i] { openNameDialog(i); });
    h->addWidget(name, 1);
    auto* remove = new widgets::IconButton(theme::icons::kClose, row, 16);
    remove->setObjectName(u"removeStatus"_s);
    remove->setToolTip(single ? u"Mantenha ao menos um status"_s : u"Remover status"_s);
    remove->setEnabled(!single);
    connect(remove, &QAbstractButton::clicked, this, [this, i] { this->remove(i); });
    h->addWidget(remove);
    widgets::nameByRow(row, status.name);
    m_list->addRow(row, handle);
  }
}

void StatusSection::openNameDialog(std::optional<int> editIndex) {
  auto* dialog = new widgets::AppDialog(editIndex ? u"Renomear Status"_s : u"Novo Status"_s);
  dialog->setObjectName(u"statusNameDialog"_s);
  auto* input = new widgets::InputField(u"Nome do status"_s, dialog);
  input->setObjectName(u"statusNameInput"_s);
  input->lineEdit()->setMaxLength(40);
  if (editIndex && *editIndex < m_state->statuses().list().size())
    input->setText(m_state->statuses().list().at(*editIndex).name);
  // Keeps the counter in step with the limit of 40: "Em andamento" shows 12/40. It is called once
  // by hand because the initial text was set before the connection exists.
  auto updateCounter = [input] { input->setHelperText(u"%1/40"_s.arg(input->text().size())); };
  updateCounter();
  connect(input->lineEdit(), &QLineEdit::textChanged, input, updateCounter);
  dialog->setBody(input);
  dialog->addAction(u"Cancelar"_s, 0);
  auto* saveButton = dialog->addAction(u"Salvar"_s, 1, true);
  saveButton->setObjectName(u"saveStatusName"_s);
  connect(input, &widgets::InputField::submitted, dialog, [dialog] { dialog->done(1); });
  QPointer<StatusSection> self(this);
  // The name is checked after the dialog has finished: a blank one is dropped silently and a
  // rejected one is reported in a snack bar, with nothing stored in either case.
  connect(dialog, &widgets::AppDialog::finished, this, [self, input, editIndex](int result) {
    if (!self || result != 1) return;
    const QString name = input->text().trimmed();
    if (name.isEmpty()) return;
    if (const QString error = self->m_state->statuses().nameError(name, editIndex); !error.isEmpty()) {
      widgets::showThemeErrorSnackBar(self, error);
      return;
    }
    self->m_state->statuses().saveName(name, editIndex);
  });
  widgets::ModalHost::open(this, dialog);
  QMetaObject::invokeMethod(input->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

// Offers "no colour" followed by the palette. Picking a disc stores the choice and closes the
// dialog at once, with no separate save step.
void StatusSection::openColorDialog(int index) {
  if (index < 0 || index >= m_state->statuses().list().size()) return;
  const std::optional<QString> current = m_state->statuses().list().at(index).color;
  auto* dialog = new widgets::AppDialog(u"Cor do Status"_s);
  dialog->setObjectName(u"statusColorDialog"_s);
  auto* discs = new QWidget(dialog);
  auto* flow = new widgets::FlowLayout(discs, 8, 8);
  QList<std::optional<QColor>> choices{std::nullopt};
  for (const QColor& c : statusColors()) choices.append(c);
  QPointer<StatusSection> self(this);
  for (const std::optional<QColor>& c : choices) {
    const std::optional<QString> hex = c ? std::optional(statusColorToHex(*c)) : std::nullopt;
    // Only an exact match of the stored text rings a disc; "no colour" never does.
    auto* disc = new ColorDisc(c, hex && current && *hex == *current, 36, discs);
    // Position 0 is "no colour", so a palette colour's index is already its number counted from
    // one, and the total leaves that entry out: with 8 colours the first would read "Cor 1 de 8".
    if (c) disc->setAccessibleName(u"Cor %1 de %2"_s.arg(choices.indexOf(c)).arg(choices.size() - 1));
    connect(disc, &QAbstractButton::clicked, dialog, [self, dialog, index, hex] {
      if (self) self->m_state->statuses().setColor(index, hex);
      dialog->done(1);
    });
    flow->addWidget(disc);
  }
  dialog->setBody(discs);
  widgets::ModalHost::open(this, dialog);
}

// Removes a status at once when no document holds it and asks otherwise, also when the count is
// unknown. The question names the status that takes over: the first one, or the second when the
// first is being removed. With the three defaults, removing "Não iniciado" names "Em andamento",
// and removing "Concluído" names "Não iniciado".
QCoro::Task<void> StatusSection::remove(int index) {
  QPointer<StatusSection> self(this);
  // A copy, not a reference: the names are still needed after two awaits, during which the list
  // can change.
  const QList<DocumentStatus> before = m_state->statuses().list();
  if (before.size() <= 1 || index < 0 || index >= before.size()) co_return;
  const std::optional<qint64> count = co_await m_state->documentsWithStatus(index);
  if (!self) co_return;
  if (count && *count == 0) {
    m_state->statuses().remove(index);
    co_return;
  }
  // Documents keep a status by name: those of a removed status fall back to the first one.
  const QString first = before.at(index == 0 ? 1 : 0).name;
  const QString name = before.at(index).name;
  QString message;
  if (!count)
    message = u"Não foi possível ler quantos documentos estão em \"%1\". Os que estiverem passarão para \"%2\"."_s.arg(
        name, first);
  else if (*count == 1) message = u"1 documento está em \"%1\" e passará para \"%2\"."_s.arg(name, first);
  else message = u"%1 documentos estão em \"%2\" e passarão para \"%3\"."_s.arg(QString::number(*count), name, first);
  auto* dialog = new widgets::AppDialog(u"Remover status?"_s);
  dialog->setObjectName(u"removeStatusConfirm"_s);
  dialog->setMessage(message);
  dialog->addAction(u"Cancelar"_s, 0);
  widgets::AppButton* confirm = dialog->addAction(u"Remover"_s, 1, true);
  confirm->setObjectName(u"confirmRemoveStatus"_s);
  const int result = co_await widgets::showAppDialog(this, dialog);
  if (!self || result != 1) co_return;
  // Remove the same status even if the list changed meanwhile.
  const QList<DocumentStatus>& now = m_state->statuses().list();
  for (int i = 0; i < now.size(); ++i)
    if (now.at(i).name == before.at(index).name) {
      // The walk stops here because the removal changes the list being read. A status renamed
      // during the question finds no match and stays.
      m_state->statuses().remove(i);
      break;
    }
}

}  // namespace brivanta::screens
