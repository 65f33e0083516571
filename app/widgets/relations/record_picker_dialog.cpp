/*
 * Shows the records of one type in a dialog for picking one or several, with a search box and a
 * button that creates a new record. RecordPickerState holds the rows, the search and the
 * selection; the model reads them through roles and the delegate paints each row from those roles
 * alone. Signals of the state lead to refresh(), which derives the header, the body page and the
 * badge anew, so the handlers change the state and leave the widgets to it. A press on a row ends
 * in activateRow(), which accepts the dialog in single mode and toggles the record in multiple
 * mode. The pick() coroutines open a dialog and hand back what was chosen.
 */
#include "widgets/relations/record_picker_dialog.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStyledItemDelegate>

#include <qcorosignal.h>

#include "models/record_label.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/retry_panel.h"
#include "widgets/spinner.h"

using namespace Qt::StringLiterals;

namespace brivanta::relations {

using theme::AppTheme;

namespace {

// The taller height fits the two text bands of paint(): the name from 8 to 30 px and the subtitle
// from 30 to 48 px, with 10 px left below.
constexpr int kRowHeight = 52;
constexpr int kRowHeightWithSubtitle = 58;

// One row: the selection mark (multiple picker), the primary name and the subtitle, a trailing
// glyph; a thin divider under every row but the last.
class PickerRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The height is decided row by row, by the same empty-subtitle test that paint() uses for its
  // layout. The two tests must agree, or a subtitle would be drawn into a 52 px row.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool subtitle = !index.data(RecordPickerModel::SubtitleRole).toString().isEmpty();
    return QSize(option.rect.width(), subtitle ? kRowHeightWithSubtitle : kRowHeight);
  }

  // Draws the whole row without calling the base class, so hover, focus and selection show only as
  // painted here. The painter serves the other rows too, hence the save() and restore() around the
  // changes to pen, brush and font.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& theme = AppTheme::current(option.widget);
    const auto& s = theme.scheme;
    const bool multiple = index.data(RecordPickerModel::MultipleRole).toBool();
    const bool selected = index.data(RecordPickerModel::SelectedRole).toBool();
    const bool removed = index.data(RecordPickerModel::RemovedRole).toBool();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The tint of a ticked row takes precedence over the hover tint. In a single picker the
    // selected role has no effect on the painting.
    if (multiple && selected) p->fillRect(r, AppTheme::withOpacity(s.primary, 0.06));
    else if (option.state & QStyle::State_MouseOver) p->fillRect(r, AppTheme::withOpacity(s.onSurface, 0.04));
    if (option.state & QStyle::State_HasFocus) {
      p->setPen(QPen(AppTheme::withOpacity(s.primary, 0.5), 1));
      // With an inset of 1.5 px, the 1 px pen covers the band from 1 to 2 px inside the edge
      // instead of straddling two pixels.
      p->drawRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    int left = r.left() + 20;
    if (multiple) {
      const QRectF mark(left, r.center().y() - 11, 22, 22);
      if (selected) {
        theme::paintIcon(*p, mark, theme::icons::kCheckCircle, s.primary, 22);
      } else {
        p->setPen(QPen(s.onSurfaceVariant, 1.6));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(mark.adjusted(2.5, 2.5, -2.5, -2.5));
      }
      left += 36;
    }
    // The text stops 44 px before the right edge and the trailing glyph starts 36 px before it,
    // which keeps an 8 px gap however long the name is.
    const int right = r.right() - 44;
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(RecordPickerModel::SubtitleRole).toString();
    QFont nameFont = theme.text->bodyLarge.font();
    if (multiple && selected) nameFont.setWeight(QFont::Bold);
    if (removed) nameFont.setItalic(true);
    // Removed wins over selected: a ticked record that is gone stays bold, but is italic and in
    // the error colour instead of the primary one.
    QColor nameColour = multiple && selected ? s.primary : s.onSurface;
    if (removed) nameColour = s.error;
    p->setFont(nameFont);
    p->setPen(nameColour);
    // Measured with the finished font, because bold and italic change the text width and the name
    // would otherwise be cut at the wrong place.
    const QFontMetrics fm(nameFont);
    if (subtitle.isEmpty()) {
      p->drawText(QRect(left, r.top(), right - left, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                  fm.elidedText(name, Qt::ElideRight, right - left));
    } else {
      p->drawText(QRect(left, r.top() + 8, right - left, 22), Qt::AlignVCenter | Qt::AlignLeft,
                  fm.elidedText(name, Qt::ElideRight, right - left));
      const QFont subFont = theme.text->bodySmall.font();
      p->setFont(subFont);
      p->setPen(s.onSurfaceVariant);
      p->drawText(QRect(left, r.top() + 30, right - left, 18), Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetrics(subFont).elidedText(subtitle, Qt::ElideRight, right - left));
    }
    // A removed row gets the close glyph in either mode. Otherwise only the single picker draws a
    // glyph here, so a live row of the multiple picker leaves this space empty.
    const QRectF trailing(r.right() - 36, r.center().y() - 9, 18, 18);
    if (removed) theme::paintIcon(*p, trailing, theme::icons::kClose, s.error, 18);
    else if (!multiple) theme::paintIcon(*p, trailing, glyphs::kSwap, s.onSurfaceVariant, 16);
    // QRect::bottom() is the last pixel row inside the rectangle, so adding 0.5 centres the line
    // on it: a 52 px row at 0 has bottom 51 and its line at 51.5.
    if (index.row() < index.model()->rowCount() - 1) {
      p->setPen(QPen(s.outlineVariant, 1));
      p->drawLine(QPointF(r.left() + 16, r.bottom() + 0.5), QPointF(r.right() - 16, r.bottom() + 0.5));
    }
    p->restore();
  }
};

QLabel* caption(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont f(QString::fromLatin1(theme::kMonoFamily));
  f.setPixelSize(11);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  label->setFont(f);
  label->setStyleSheet(u"color: %1;"_s.arg(AppTheme::current(parent).scheme.onSurfaceVariant.name(QColor::HexArgb)));
  return label;
}

// Centres the children vertically between two equal stretches. Each child is reparented to the
// page, which thereby owns it, so callers may pass widgets made without a parent.
QWidget* centredColumn(QWidget* parent, QList<QWidget*> children) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(32, 16, 32, 16);
  column->addStretch();
  for (QWidget* w : children) {
    w->setParent(page);
    // Wrapped texts take the full width (and centre themselves); the rest is centred.
    const auto* label = qobject_cast<QLabel*>(w);
    if (label && label->wordWrap()) column->addWidget(w);
    else column->addWidget(w, 0, Qt::AlignHCenter);
  }
  column->addStretch();
  return page;
}

QLabel* centredLabel(const QFont& font, const QColor& colour) {
  auto* label = new QLabel;
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(u"color: %1;"_s.arg(colour.name(QColor::HexArgb)));
  return label;
}

}  // namespace

// --- model ---------------------------------------------------------------------------------

RecordPickerModel::RecordPickerModel(RecordPickerState* state, bool multiple, QObject* parent)
    : PickerRowsModel(
          state, &RecordPickerState::visibleChanged, [state] { return state->visible().size(); }, parent),
      m_state(state),
      m_multiple(multiple) {}

// Selection is looked up in the state at each call and not stored with the row, so a toggle needs
// no rebuilt rows, only a dataChanged from refreshSelection().
QVariant RecordPickerModel::data(const QModelIndex& index, int role) const {
  if (!holds(index)) return {};
  const PickerRecord& r = m_state->visible().at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return r.primaryName;
    case Qt::ToolTipRole:
      return r.subtitle.isEmpty() ? r.primaryName : r.primaryName + u"\n"_s + r.subtitle;
    case IdRole:
      return QVariant::fromValue(r.id);
    case SubtitleRole:
      return r.subtitle;
    case SelectedRole:
      return m_state->isSelected(r.id);
    case RemovedRole:
      return r.removed;
    case MultipleRole:
      return m_multiple;
    default:
      return {};
  }
}

// An empty model is skipped because index(rowCount() - 1) would ask for row -1. The signal names
// the whole range, as the caller does not know which rows changed.
void RecordPickerModel::refreshSelection() {
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

// --- dialog --------------------------------------------------------------------------------

RecordPickerDialog::RecordPickerDialog(Mode mode, qint64 typeId, QList<qint64> initialIds, QWidget* extra,
                                       QWidget* parent, RelationsService* service)
    : RoundedDialog(mode == Mode::Single ? QSize(580, 520) : QSize(580, 580), parent), m_mode(mode) {
  const bool multiple = mode == Mode::Multiple;
  setObjectName(multiple ? u"MultipleRelationshipSelectionDialog"_s : u"RelationshipSelectionDialog"_s);
  if (!service) service = RelationsService::of(parent);
  m_state = new RecordPickerState(
      service, typeId, multiple ? "MultipleRelationshipSelectionDialog" : "RelationshipSelectionDialog", this);
  // Both calls come before the connects further down: setSelection() emits changed() for each id
  // it adds, and refresh() would then run on widgets that are still null.
  m_state->setShowsRemoved(multiple);
  m_state->setSelection(initialIds);
  m_model = new RecordPickerModel(m_state, multiple, this);
  const auto& theme = AppTheme::current(this);
  const auto& s = theme.scheme;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  layout->addWidget(dialogHeader(this, &m_title));
  m_subtitle = new QLabel(this);
  m_subtitle->setFont(theme.text->bodySmall.font());
  m_subtitle->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  m_subtitle->setContentsMargins(20, 0, 20, 4);
  layout->addWidget(m_subtitle);
  // The extra widget has a place only in the single picker, between the subtitle and the search
  // row, and becomes a child of the dialog there.
  if (extra && !multiple) {
    extra->setParent(this);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(20, 6, 20, 2);
    wrap->addWidget(extra);
    layout->addLayout(wrap);
  }

  const SearchRow search = searchRow(this, m_state->searchHint(), widgets::AppButton::Variant::Outlined, 10);
  m_search = search.search;
  m_new = search.create;
  layout->addLayout(search.row);

  m_columns = new QWidget(this);
  auto* columns = new QHBoxLayout(m_columns);
  // The captions start where the names do: paint() begins at 20 px and adds 36 px for the
  // selection mark in a multiple picker, which gives 56.
  columns->setContentsMargins(multiple ? 56 : 20, 4, 20, 4);
  m_nameColumn = caption(m_columns);
  m_detailsColumn = caption(m_columns);
  m_detailsColumn->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_detailsColumn->setMinimumWidth(96);
  columns->addWidget(m_nameColumn, 1);
  columns->addWidget(m_detailsColumn);
  layout->addWidget(m_columns);

  // The order in which pages are added is a contract: 0 spinner, 1 error, 2 empty, 3 list.
  // refresh() and bodyPage() use these numbers, so a page added in between means changing both.
  m_body = new QStackedWidget(this);
  auto* spinner = new widgets::Spinner(nullptr, 28);
  m_body->addWidget(centredColumn(m_body, {spinner}));
  widgets::RetryPanel::Look errorLook;
  errorLook.variant = widgets::AppButton::Variant::Filled;
  errorLook.glyph = theme::icons::kError;
  errorLook.glyphColour = s.error;
  errorLook.margins = QMargins(32, 16, 32, 16);
  errorLook.title = true;
  auto* errorPage = new widgets::RetryPanel(m_body, errorLook);
  errorPage->title()->setFont(theme.text->titleSmall.font());
  errorPage->title()->setStyleSheet(u"color: %1;"_s.arg(s.error.name(QColor::HexArgb)));
  errorPage->title()->setText(u"Erro ao carregar registros."_s);
  m_errorText = errorPage->message();
  m_errorText->setFont(theme.text->bodySmall.font());
  m_errorText->setStyleSheet(u"color: %1;"_s.arg(s.onSurfaceVariant.name(QColor::HexArgb)));
  // Caps the message at three lines, so a long error cannot push the retry button away; with a
  // line spacing of 16 px the limit is 48 px.
  m_errorText->setMaximumHeight(QFontMetrics(m_errorText->font()).lineSpacing() * 3);
  m_retry = errorPage->button();
  m_body->addWidget(errorPage);
  auto* emptyIcon = theme::decorativeIcon(glyphs::kEmpty, 36, nullptr);
  emptyIcon->setStyleSheet(u"color: %1;"_s.arg(AppTheme::withOpacity(s.onSurfaceVariant, 0.6).name(QColor::HexArgb)));
  m_emptyTitle = centredLabel(theme.text->bodyLarge.font(), s.onSurface);
  m_emptySubtitle = centredLabel(theme.text->bodySmall.font(), s.onSurfaceVariant);
  m_emptySubtitle->setText(u"Crie um novo usando o botão acima."_s);
  m_body->addWidget(centredColumn(m_body, {emptyIcon, m_emptyTitle, m_emptySubtitle}));
  m_list = pickerList(m_body, m_model, new PickerRowDelegate);
  m_list->setAccessibleName(u"Registros"_s);
  m_body->addWidget(m_list);
  layout->addWidget(m_body, 1);

  if (multiple) {
    auto* footer = new QWidget(this);
    footer->setObjectName(u"pickerFooter"_s);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 10, 16, 12);
    m_badge = new QLabel(footer);
    m_badge->setObjectName(u"selectionBadge"_s);
    m_badge->setFont(theme.text->labelLarge.font());
    m_badge->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 12px; padding: 4px 12px; }"_s.arg(
        s.primary.name(QColor::HexArgb), AppTheme::withOpacity(s.primary, 0.12).name(QColor::HexArgb)));
    m_badgeFade = new QGraphicsOpacityEffect(m_badge);
    // Starting from the real selection keeps the first refreshBadge() from animating: a picker
    // opened with ids shows its badge at once.
    m_badgeShown = !m_state->selection().isEmpty();
    m_badgeFade->setOpacity(m_badgeShown ? 1.0 : 0.0);
    m_badge->setVisible(m_badgeShown);
    m_badge->setGraphicsEffect(m_badgeFade);
    row->addWidget(m_badge);
    row->addStretch();
    // The selection is copied only on confirmation. That keeps a cancelled dialog (no value)
    // distinct from one confirmed with nothing ticked (an empty list).
    m_confirm = addFooterActions(this, row, u"Confirmar"_s, [this] {
      m_chosenIds = m_state->selection();
      accept();
    });
    layout->addWidget(footer);
  }

  connect(m_search, &QLineEdit::textChanged, m_state, &RecordPickerState::setSearch);
  // Some changes emit both signals, such as the end of a load, so refresh() may run twice in a
  // row; it must stay harmless to repeat.
  connect(m_state, &RecordPickerState::changed, this, &RecordPickerDialog::refresh);
  connect(m_state, &RecordPickerState::visibleChanged, this, &RecordPickerDialog::refresh);
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) { activateRow(index.row()); });
  // A multiple pick's rows are on or off, toggled as they are pressed.
  if (multiple) widgets::setRowsChosenBy(m_list, RecordPickerModel::SelectedRole, false);
  // The returned task is dropped, which does not stop the coroutine; its outcome arrives through
  // the signals of the state.
  connect(m_retry, &QAbstractButton::clicked, this, [this] { m_state->load(); });
  connect(m_new, &QAbstractButton::clicked, this, [this] { createNewInstance(); });
  // Down from the search box walks into the list; Return there takes the current row, else the
  // first one found, as a press on it would.
  m_search->installEventFilter(this);
  connect(m_search, &QLineEdit::returnPressed, this, [this] {
    if (m_model->rowCount() == 0) return;
    activateRow(m_list->currentIndex().isValid() ? m_list->currentIndex().row() : 0);
  });

  // load() emits changed() before its first await, so it has to come after the connects for the
  // loading page to appear.
  refresh();
  m_search->setFocus();
  m_state->load();
}

QString RecordPickerDialog::bodyPage() const {
  switch (m_body->currentIndex()) {
    case 0:
      return u"loading"_s;
    case 1:
      return u"error"_s;
    case 2:
      return u"empty"_s;
    default:
      return u"list"_s;
  }
}

// Recomputes everything shown from the state, whichever signal called it. Loading outranks an
// error and an error outranks the row count, so a reload shows the spinner even while earlier rows
// are still held.
void RecordPickerDialog::refresh() {
  const bool multiple = m_mode == Mode::Multiple;
  m_title->setText(m_state->title(multiple ? u"Itens"_s : u"Item"_s));
  m_subtitle->setText(!m_state->type() ? QString()
                      : multiple       ? u"Selecione um ou mais registros para vincular"_s
                                       : u"Toque em um registro para vincular"_s);
  m_subtitle->setVisible(m_state->type().has_value());
  m_search->setPlaceholderText(m_state->searchHint());
  const bool loading = m_state->isLoading();
  const bool error = !loading && m_state->errorText().has_value();
  const bool rows = !m_state->visible().isEmpty();
  if (loading) m_body->setCurrentIndex(0);
  else if (error) m_body->setCurrentIndex(1);
  else if (!rows) m_body->setCurrentIndex(2);
  else m_body->setCurrentIndex(3);
  if (error) m_errorText->setText(*m_state->errorText());
  m_emptyTitle->setText(m_state->emptyTitle());
  m_emptySubtitle->setVisible(m_state->showsEmptySubtitle());
  m_columns->setVisible(!loading && !error && rows);
  const QString typeName = m_state->type() ? m_state->type()->name : QString();
  m_nameColumn->setText((typeName.isEmpty() ? u"Nome"_s : typeName).toUpper());
  m_detailsColumn->setText(m_state->fieldCount() >= 2 ? u"DETALHES"_s : QString());
  // A toggle of a live record emits changed() but not visibleChanged(), so without this call the
  // rows would keep their old marks.
  m_model->refreshSelection();
  if (multiple) refreshBadge();
}

void RecordPickerDialog::refreshBadge() {
  const qsizetype n = m_state->selection().size();
  // The text is left alone at zero, so the badge still reads "1 selecionado" while it fades out
  // after the last record is unticked. Two or more take the plural, as in "3 selecionados".
  if (n > 0) m_badge->setText(QString::number(n) + u" selecionado"_s + (n == 1 ? QString() : u"s"_s));
  const bool show = n > 0;
  // Only a step between none and some animates; going from 2 to 3 changes just the text.
  if (show == m_badgeShown) return;
  m_badgeShown = show;
  auto* fade = new QPropertyAnimation(m_badgeFade, "opacity", m_badge);
  fade->setDuration(180);
  // Starting from the current opacity lets a fade that is reversed halfway carry on without a
  // jump.
  fade->setStartValue(m_badgeFade->opacity());
  fade->setEndValue(show ? 1.0 : 0.0);
  if (show) m_badge->setVisible(true);
  // Hiding waits for the end of the fade. The handler reads m_badgeShown when it runs, not the
  // value at the start, so a badge wanted again in the meantime stays visible.
  connect(fade, &QPropertyAnimation::finished, m_badge, [this] { m_badge->setVisible(m_badgeShown); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Down moves the focus to the list and makes its first row current, whichever row was current
// before. Returning true keeps the key from the search box; with no rows the event takes its
// normal course.
bool RecordPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_search && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_model->rowCount() > 0) {
    m_list->setFocus();
    m_list->setCurrentIndex(m_model->index(0));
    return true;
  }
  return RoundedDialog::eventFilter(watched, event);
}

// Ignores a row outside the visible list. The id is copied before anything changes, since toggling
// a removed record rebuilds that list. In single mode the id is stored before accept(), so it is
// in place when the dialog finishes.
void RecordPickerDialog::activateRow(int row) {
  if (row < 0 || row >= m_state->visible().size()) return;
  const qint64 id = m_state->visible().at(row).id;
  if (m_mode == Mode::Single) {
    m_chosenId = id;
    accept();
    return;
  }
  m_state->toggle(id);
}

// Does nothing until the type has been loaded. The dialog can be destroyed while the coroutine is
// suspended, so the guarded pointer is tested after each await before a member is touched.
QCoro::Task<void> RecordPickerDialog::createNewInstance() {
  if (!m_state->type()) co_return;
  QPointer<RecordPickerDialog> self(this);
  // A copy in the coroutine's own frame, which stays valid while the editor is open even if the
  // state reloads or goes away.
  const CustomEntity type = *m_state->type();
  RecordEditorDialogOptions options;
  options.embedded = m_mode == Mode::Single;
  if (m_mode == Mode::Single) options.title = newRecordTitle(type.name);
  else options.size = QSize(800, 600);
  const std::optional<qint64> id = co_await openRecordEditorDialog(this, type, options);
  // Without an id there is no new record, so the list is not reloaded.
  if (!self || !id) co_return;
  co_await m_state->load();
  if (!self) co_return;
  if (m_mode == Mode::Single) {
    // load() reports a failure through the state and not by throwing, so its return does not prove
    // that the record arrived. If it is not among the loaded ones, the dialog stays open.
    if (m_state->hasRecord(*id)) {
      m_chosenId = id;
      accept();
    }
  } else {
    // select() and not toggle(), which would untick the record if it were already selected.
    m_state->select(*id);
  }
}

// The result is empty unless a row was activated or a newly created record was found after the
// reload, the two places that set m_chosenId.
QCoro::Task<std::optional<qint64>> RelationshipSelectionDialog::pick(QWidget* parent, qint64 typeId, QWidget* extra) {
  const auto opened = new RelationshipSelectionDialog(typeId, extra, parent);
  co_return co_await runDialog<RecordPickerDialog, qint64>(opened, &RecordPickerDialog::chosenId);
}

QCoro::Task<std::optional<QList<qint64>>> MultipleRelationshipSelectionDialog::pick(QWidget* parent, qint64 typeId,
                                                                                    QList<qint64> initialIds) {
  const auto opened = new MultipleRelationshipSelectionDialog(typeId, std::move(initialIds), parent);
  co_return co_await runDialog<RecordPickerDialog, QList<qint64>>(opened, &RecordPickerDialog::chosenIds);
}

}  // namespace brivanta::relations
