/*
 * Builds the modal dialogs of the workflow screens. The two workflow lists close with code 1 on a
 * choice and carry the row out through a shared pointer. The filter sheet instead writes straight
 * into the criteria of the screen state: an edit changes them, refresh rebuilds the rows from
 * them, and the apply button runs the filters and then closes the dialog. Widgets and state can be
 * destroyed while a coroutine waits, so the filter code holds QPointers and tests them after an
 * await.
 */
#include "screens/workflows/workflow_dialogs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

#include "screens/workflows/workflow_common.h"
#include "screens/workflows/workflow_widgets.h"
#include "services/backend/error_text.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/time_picker.h"
#include "widgets/flow_layout.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/toggles.h"

using namespace Qt::StringLiterals;
using brivanta::theme::AppTheme;
using brivanta::widgets::AppButton;
using brivanta::widgets::AppDialog;

namespace brivanta::workflows {

namespace {

// 5 March 2024 gives "05/03/24"; the capital MM is the month.
QString shortDate(const QDate& d) { return d.toString(u"dd/MM/yy"_s); }
QString rangeText(const DateRange& r) { return shortDate(r.start) + u" – "_s + shortDate(r.end); }
// The last day of next year: on any day of 2025 it is 31 December 2026. It is worked out at each
// call, so it moves on while the program stays open.
QDate lastPickable() { return QDate(QDate::currentDate().year() + 1, 12, 31); }
const QDate kFirstPickable(2000, 1, 1);

// A row that runs its action when tapped outside its child buttons.
class TapTile : public QWidget {
 public:
  // May be left empty; the release handler tests it before calling.
  std::function<void()> onTap;
  // Only paintEvent reads it, and setting it does not repaint. filterTile sets it while building
  // the tile, and a change of filter makes a new tile.
  bool active = false;
  using QWidget::QWidget;

 protected:
  // Acts on release, and only inside the tile, so dragging out before letting go cancels the tap.
  // A child button takes its own mouse events, which keeps its click from also running the tile's
  // action.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }
  void paintEvent(QPaintEvent*) override {
    const auto& s = AppTheme::current(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(active ? AppTheme::withOpacity(s.primaryContainer, 0.12) : s.surfaceContainerLow);
    p.setPen(QPen(active ? s.primary : s.outline, 1));
    // The half-pixel inset puts the centre of the 1 px pen inside the widget; on the bare
    // rectangle half of the border would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

}  // namespace

// --- small dialogs ---------------------------------------------------------------------------

QCoro::Task<std::optional<QDate>> pickDate(QWidget* anchor, QString title, QDate first, QDate initial, QDate last) {
  widgets::DatePick pick;
  pick.title = title;
  pick.initial = initial;
  pick.first = first;
  pick.last = last;
  pick.weekNumbers = false;
  pick.width = 360;
  co_return co_await widgets::pickDate(anchor, pick);
}

QCoro::Task<std::optional<WorkflowRow>> chooseWorkflowDialog(QWidget* anchor, QList<WorkflowRow> workflows) {
  auto* dialog = new AppDialog(u"Selecione o Fluxo"_s);
  dialog->setObjectName(u"chooseWorkflow"_s);
  auto* list = new QListWidget(dialog);
  list->setObjectName(u"chooseWorkflowList"_s);
  list->setFixedHeight(300);
  list->setFrameShape(QFrame::NoFrame);
  const QColor iconColour = AppTheme::current(anchor).scheme.onSurfaceVariant;
  // Items go in without sorting or filtering, so a list row is also the index into `workflows`;
  // the click handler depends on that.
  for (const WorkflowRow& w : workflows) {
    auto* item = new QListWidgetItem(theme::glyphIcon(glyphs::workflow(), iconColour, 20), w.name, list);
    item->setSizeHint(QSize(0, 48));
  }
  list->setStyleSheet(u"QListWidget::item { border-bottom: 1px solid palette(mid); }"_s);
  dialog->setBody(list);
  // Shared by the click handler and this coroutine, so the choice can be read after the await
  // without touching the dialog or its list.
  auto chosen = std::make_shared<std::optional<WorkflowRow>>();
  QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list, workflows, chosen](QListWidgetItem* item) {
    *chosen = workflows.value(list->row(item));
    dialog->done(1);
  });
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  // Any result but 1, which the click handler passes, counts as no choice.
  if (result != 1) co_return std::nullopt;
  co_return *chosen;
}

QCoro::Task<bool> confirmCopyMappedDialog(QWidget* anchor) {
  auto* dialog = new AppDialog(u"Preencher próxima etapa?"_s);
  dialog->setObjectName(u"confirmCopyMapped"_s);
  dialog->setMessage(u"Deseja preencher a nova etapa com os dados mapeados da etapa anterior?"_s);
  dialog->addAction(u"Não"_s, 0);
  dialog->addAction(u"Preencher"_s, 1, true);
  auto choice = co_await widgets::showAppDialog(anchor, dialog);
  // Only the "Preencher" button stands for yes; every other result, "Não" included, leaves the
  // next step unfilled.
  co_return (std::move(choice)) == 1;
}

// Opens the dialog and returns at once instead of waiting for it. The caller has to keep the
// pointer and close the dialog when its work ends, because the user cannot dismiss it.
AppDialog* openProgressDialog(QWidget* anchor) {
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"progressDialog"_s);
  dialog->setPreferredWidth(120);
  auto* body = new QWidget(dialog);
  auto* row = new QHBoxLayout(body);
  row->addStretch();
  row->addWidget(new widgets::Spinner(body, 36));
  row->addStretch();
  dialog->setBody(body);
  dialog->setDismissible(false);
  widgets::ModalHost::open(anchor, dialog, false);
  return dialog;
}

// --- workflow chooser ------------------------------------------------------------------------

WorkflowChooser::WorkflowChooser(QList<WorkflowRow> workflows, std::optional<qint64> chosenId, AppDialog* dialog)
    : QWidget(dialog), m_workflows(std::move(workflows)), m_chosenId(chosenId), m_dialog(dialog) {
  const theme::ThemeData& t = AppTheme::current(dialog);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(theme::decorativeIcon(glyphs::workflow(), 20, this));
  auto* title = new QLabel(u"Filtrar por Fluxo"_s, this);
  title->setFont(AppTheme::textTheme().titleMedium.font());
  header->addWidget(title, 1);
  auto* close = new widgets::IconButton(glyphs::kClear, this);
  close->setObjectName(u"chooserClose"_s);
  close->setToolTip(u"Fechar"_s);
  // Closes with 0, which showWorkflowChooser turns into no choice, so closing is not the same as
  // choosing the current workflow again.
  connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  header->addWidget(close);
  column->addLayout(header);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(u"color: %1;"_s.arg(t.scheme.outlineVariant.name(QColor::HexArgb)));
  column->addWidget(line);

  m_search = new QLineEdit(this);
  m_search->setObjectName(u"chooserSearch"_s);
  m_search->setPlaceholderText(u"Buscar fluxo..."_s);
  m_search->addAction(theme::glyphIcon(glyphs::kSearch, t.scheme.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  m_search->setClearButtonEnabled(true);
  column->addWidget(m_search);

  m_list = new QListWidget(this);
  m_list->setObjectName(u"chooserList"_s);
  m_list->setFrameShape(QFrame::NoFrame);
  column->addWidget(m_list, 1);
  // Shares the stretch of the list. refill shows just one of the two, so the visible one gets the
  // whole space.
  m_empty = new QLabel(u"Nenhum fluxo encontrado."_s, this);
  m_empty->setAlignment(Qt::AlignCenter);
  column->addWidget(m_empty, 1);
  // Connected once the list and the empty label exist, since refill writes to both.
  connect(m_search, &QLineEdit::textChanged, this, [this] { refill(); });
  m_list->setAccessibleName(u"Fluxos"_s);
  // A click, Return, Space and a reader's press on a row choose it alike.
  widgets::makeRowsActivatable(m_list, [this](const QModelIndex& index) { choose(index.row()); });
  // Fills the list for the first time; it reads the search text and the theme, so it runs after
  // the widgets are made.
  refill();
  m_search->setFocus();
}

// Rebuilds m_shown and the list together and in the same order. choose relies on this, as it looks
// a list row up in m_shown and not in m_workflows: with a search that leaves the third and fifth
// workflows, row 1 is the fifth.
void WorkflowChooser::refill() {
  const theme::ThemeData& t = AppTheme::current(this);
  m_shown.clear();
  for (const WorkflowRow& w : m_workflows)
    if (SearchNormalization::matchesSearch(w.name, m_search->text())) m_shown << w;
  m_list->clear();
  for (const WorkflowRow& w : m_shown) {
    // Without a chosen id the comparison is false for each row, so none is marked.
    const bool chosen = m_chosenId == w.id;
    QString text = w.name;
    if (!w.steps.isEmpty()) text += u"\n%1 etapas"_s.arg(w.steps.size());
    auto* item = new QListWidgetItem(theme::glyphIcon(chosen ? glyphs::kCheck : glyphs::workflow(),
                                                      chosen ? t.scheme.primary : t.scheme.onSurfaceVariant, 20),
                                     text, m_list);
    item->setData(Qt::UserRole, w.id);
    if (chosen) {
      QFont f = m_list->font();
      f.setBold(true);
      item->setFont(f);
      item->setBackground(AppTheme::withOpacity(t.scheme.primary, 0.08));
    }
    // The taller row makes room for the second line with the number of steps.
    item->setSizeHint(QSize(0, w.steps.isEmpty() ? 40 : 52));
  }
  m_list->setVisible(!m_shown.isEmpty());
  m_empty->setVisible(m_shown.isEmpty());
}

// The names that pass the current search, in list order.
QStringList WorkflowChooser::shownNames() const {
  QStringList out;
  for (const WorkflowRow& w : m_shown) out << w.name;
  return out;
}

void WorkflowChooser::choose(int row) {
  // Guards against an index that has no workflow, such as the -1 of an invalid model index.
  if (row < 0 || row >= m_shown.size()) return;
  // Set before done(1), because the handler of `finished` in showWorkflowChooser copies it while
  // the dialog closes.
  m_chosen = m_shown.at(row);
  if (m_dialog) m_dialog->done(1);
}

QCoro::Task<std::optional<WorkflowRow>> showWorkflowChooser(QWidget* anchor, QList<WorkflowRow> workflows,
                                                           std::optional<qint64> chosenId) {
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"workflowChooser"_s);
  dialog->setPreferredWidth(320);
  dialog->setFixedHeight(420);
  auto* chooser = new WorkflowChooser(std::move(workflows), chosenId, dialog);
  dialog->setBody(chooser);
  auto chosen = std::make_shared<std::optional<WorkflowRow>>();
  // Copies the choice as the dialog finishes, while the chooser still exists; the code after the
  // await then reads only the shared value.
  QObject::connect(dialog, &AppDialog::finished, chooser, [chooser, chosen] { *chosen = chooser->chosen(); });
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result != 1) co_return std::nullopt;
  co_return *chosen;
}

// --- filter dialog ---------------------------------------------------------------------------

FilterSheet::FilterSheet(WorkflowsScreenState* state, std::optional<QString> stepLabel, AppDialog* dialog)
    : QWidget(dialog), m_state(state), m_dialog(dialog), m_stepLabel(std::move(stepLabel)) {
  // The criteria hold dates and not the preset they came from, so a sheet opened on a stored range
  // marks "Personalizado" even if "7 dias" set it.
  m_period = state->filters()->criteria().dateRange ? Custom : None;
  const auto& text = AppTheme::textTheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* title = new QLabel(u"Filtros"_s, this);
  title->setFont(text.titleLarge.font());
  titles->addWidget(title);
  m_subtitle = new QLabel(m_stepLabel ? u"Etapa: "_s + *m_stepLabel : u"Todas as etapas"_s, this);
  m_subtitle->setObjectName(u"filterSubtitle"_s);
  m_subtitle->setFont(text.bodySmall.font());
  titles->addWidget(m_subtitle);
  header->addLayout(titles, 1);
  m_clear = new AppButton(u"Limpar"_s, AppButton::Variant::Text, this);
  m_clear->setObjectName(u"filterClear"_s);
  connect(m_clear, &QAbstractButton::clicked, this, [this] { clearAll(); });
  header->addWidget(m_clear, 0, Qt::AlignTop);
  column->addLayout(header);

  auto* holder = new QWidget(this);
  // Stays for the life of the sheet; refresh swaps the content widget inside it.
  m_contentHost = new QVBoxLayout(holder);
  m_contentHost->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new widgets::DialogScrollArea(holder, this);
  column->addWidget(scroll, 1);

  m_apply = new AppButton(u"Aplicar"_s, AppButton::Variant::Filled, this);
  m_apply->setObjectName(u"filterApply"_s);
  connect(m_apply, &QAbstractButton::clicked, this, [this] { applyAndClose(); });
  column->addWidget(m_apply);
  // Comes last because refresh fills m_contentHost and sets the text of m_apply.
  refresh();
}

QWidget* FilterSheet::heading(const QString& text) {
  auto* label = new QLabel(text);
  QFont f = AppTheme::textTheme().titleSmall.font();
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
  return label;
}

// Builds a row showing one filter. An active row with an `onClear` gets a clear button, any other
// a caret. `onClear` only has to change the criteria, as the tile calls refresh itself; `onTap`
// has to see to its own refresh, since it usually opens a picker that ends later.
QWidget* FilterSheet::filterTile(bool active, char32_t icon, const QString& text, std::function<void()> onClear,
                                 std::function<void()> onTap) {
  auto* tile = new TapTile;
  tile->setObjectName(u"filterTile"_s);
  // Keeps the full text, as the label below may show it cut to 340 pixels.
  tile->setProperty("tileText", text);
  tile->setProperty("active", active);
  tile->active = active;
  tile->onTap = std::move(onTap);
  tile->setCursor(Qt::PointingHandCursor);
  tile->setMinimumHeight(44);
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 4, 6, 4);
  row->addWidget(theme::decorativeIcon(icon, 18, tile));
  auto* label = new QLabel(tile);
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 340));
  row->addWidget(label, 1);
  if (active && onClear) {
    auto* clear = new widgets::IconButton(glyphs::kClear, tile, 16);
    clear->setObjectName(u"tileClear"_s);
    clear->setToolTip(u"Limpar"_s);
    connect(clear, &QAbstractButton::clicked, this, [this, onClear] {
      // The criteria must change before refresh, which reads them to build the new rows.
      onClear();
      refresh();
    });
    row->addWidget(clear);
  } else {
    row->addWidget(theme::decorativeIcon(glyphs::kCaretRight, 16, tile));
  }
  return tile;
}

namespace {

// Makes one chip of a single-choice row. The chip has no parent until chipRow takes it, so it
// should go straight into a row.
QWidget* filterChip(QObject* context, const QString& text, bool selected, std::function<void()> onTap) {
  auto* c = new widgets::Chip(text);
  c->setObjectName(u"filterChip"_s);
  c->setCheckable(true);
  // One chip of a row is chosen at a time: a reader hears the row as radio buttons.
  c->setAutoExclusive(true);
  c->setChecked(selected);
  // `clicked` and not `toggled`: choosing a chip also unchecks its neighbour, and `toggled` would
  // run that one's action too.
  QObject::connect(c, &QAbstractButton::clicked, context, [onTap] { onTap(); });
  return c;
}

QWidget* chipRow(const QList<QWidget*>& chips) {
  auto* row = new QWidget;
  auto* flow = new widgets::FlowLayout(row, 8, 8);
  for (QWidget* c : chips) {
    // Qt applies auto-exclusion among buttons with the same parent, so a parent for each row keeps
    // the period chips from unchecking the status chips.
    c->setParent(row);
    flow->addWidget(c);
  }
  return row;
}

}  // namespace

// Lays out the sections from the current criteria at each refresh. The client section needs a
// client type, and the step section needs a selected step outside the archived view.
void FilterSheet::build(QVBoxLayout* column) {
  addPeriodFilters(column);
  addStatusFilters(column);
  if (const std::optional<qint64> clientType = m_state->lists()->clientTemplateId())
    addClientFilter(column, *clientType);
  const FilterView view = m_state->selection()->filterView();
  if (!view.showArchived && view.selectedStepIndex) addStepFilters(column, *view.selectedStepIndex);
  column->addStretch();
}

void FilterSheet::addPeriodFilters(QVBoxLayout* column) {
  column->addWidget(heading(u"Período (início do atendimento)"_s));
  // applyPreset stores its number of days in m_period, so Today, Week and Month have to equal 1, 7
  // and 30 for the right chip to be marked.
  column->addWidget(chipRow({filterChip(this, u"Hoje"_s, m_period == Today, [this] { applyPreset(1); }),
                             filterChip(this, u"7 dias"_s, m_period == Week, [this] { applyPreset(7); }),
                             filterChip(this, u"30 dias"_s, m_period == Month, [this] { applyPreset(30); }),
                             filterChip(this, u"Personalizado"_s, m_period == Custom, [this] { pickCustomRange(); })}));
  const ExecutionFilters& f = m_state->filters()->criteria();
  // The chip with the dates appears for presets too, so the user can see which days a preset
  // covers and delete the range there.
  if (!f.dateRange) return;
  auto* range = new widgets::Chip(rangeText(*f.dateRange));
  range->setObjectName(u"periodChip"_s);
  range->setLeadingIcon(glyphs::kDate);
  range->setDeletable(true);
  connect(range, &widgets::Chip::deleteRequested, this, [this] {
    m_state->filters()->criteria().dateRange.reset();
    // Reset along with the range, or the preset chip would stay marked with no dates behind it.
    m_period = None;
    refresh();
  });
  column->addWidget(chipRow({range}));
}

void FilterSheet::addStatusFilters(QVBoxLayout* column) {
  const ExecutionFilters& f = m_state->filters()->criteria();
  column->addWidget(heading(u"Status"_s));
  // Returns the handler for one status. The inner lambda copies `s`, because it runs long after
  // this call has returned.
  const auto setStatus = [this](std::optional<bool> s) {
    return [this, s] {
      m_state->filters()->criteria().statusFilter = s;
      refresh();
    };
  };
  column->addWidget(chipRow({filterChip(this, u"Todos"_s, !f.statusFilter, setStatus(std::nullopt)),
                             filterChip(this, u"Em andamento"_s, f.statusFilter == false, setStatus(false)),
                             filterChip(this, u"Concluído"_s, f.statusFilter == true, setStatus(true))}));
}

void FilterSheet::addClientFilter(QVBoxLayout* column, qint64 clientType) {
  const ExecutionFilters& f = m_state->filters()->criteria();
  column->addWidget(heading(u"Cliente"_s));
  column->addWidget(filterTile(
      f.clientFilterId.has_value(), glyphs::kClient, f.clientFilterName.value_or(u"Qualquer cliente"_s),
      [this] {
        // Id and name are cleared as a pair: the id decides whether the tile is active, the name
        // what it says.
        m_state->filters()->criteria().clientFilterId.reset();
        m_state->filters()->criteria().clientFilterName.reset();
      },
      [this, clientType] {
        // The callback holds the state and not the sheet, because pickInstance can run it after
        // the sheet has closed.
        QPointer<WorkflowsScreenState> state(m_state);
        pickInstance(clientType, [state](qint64 id, QString label) {
          if (!state) return;
          state->filters()->criteria().clientFilterId = id;
          state->filters()->criteria().clientFilterName = label;
        });
      }));
}

void FilterSheet::addStepFilters(QVBoxLayout* column, int step) {
  const ExecutionFilters& f = m_state->filters()->criteria();
  column->addWidget(heading(m_stepLabel ? u"Etapa: "_s + *m_stepLabel : u"Etapa"_s));
  auto* switchRow = new QWidget;
  auto* sr = new QHBoxLayout(switchRow);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->addWidget(new QLabel(u"Somente atendimentos nesta etapa"_s, switchRow), 1);
  auto* toggle = new widgets::Switch(switchRow);
  toggle->setObjectName(u"onlyCurrentStep"_s);
  // Set before the signal is connected. In the other order a stored true would emit `toggled`,
  // whose handler calls refresh, which builds this switch again, without end.
  toggle->setChecked(f.onlyCurrentStep);
  connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
    m_state->filters()->criteria().onlyCurrentStep = on;
    refresh();
  });
  sr->addWidget(toggle);
  column->addWidget(switchRow);

  // Without a loaded schema the list is empty, which leads to the note at the end.
  const QList<CustomFieldRow> fields = f.stepSchema ? f.stepSchema->customFields : QList<CustomFieldRow>{};
  // A step with no field to filter by gets a note instead.
  const bool dates = addStepDateTiles(column, fields);
  // Each section is built before the test below. Joining the calls with || would stop at the first
  // one that returns true and leave the later sections out.
  const bool options = addStepOptionChips(column, fields);
  const bool relations = addStepRelationTiles(column, fields, step);
  if (dates || options || relations) return;
  auto* note = new QLabel(u"Esta etapa não tem campos de data, seleção ou relacionamento para filtrar."_s);
  note->setObjectName(u"stepNote"_s);
  note->setWordWrap(true);
  QFont it = note->font();
  it.setItalic(true);
  note->setFont(it);
  column->addWidget(note);
}

// Adds a tile for each date field and returns whether there was one, which addStepFilters uses to
// decide on its note.
bool FilterSheet::addStepDateTiles(QVBoxLayout* column, const QList<CustomFieldRow>& fields) {
  const ExecutionFilters& f = m_state->filters()->criteria();
  bool any = false;
  for (const CustomFieldRow& field : fields) {
    if (field.type != FieldType::data) continue;
    any = true;
    // The iterator points into the live criteria, so it is used only while building. The handlers
    // keep the field or its id and look the filter up again.
    const auto it = f.stepDateFilters.constFind(field.id);
    const bool active = it != f.stepDateFilters.constEnd();
    const QString text = active ? field.name + u": "_s + rangeText(*it) : field.name + u": qualquer data"_s;
    column->addWidget(filterTile(
        active, glyphs::kDate, text,
        [this, id = field.id] { m_state->filters()->criteria().stepDateFilters.remove(id); },
        [this, field] { pickStepDate(field); }));
  }
  return any;
}

// Adds a heading and a row of chips for each selection field with options. Several options of a
// field can be on at once, so these chips are not exclusive like those of filterChip.
bool FilterSheet::addStepOptionChips(QVBoxLayout* column, const QList<CustomFieldRow>& fields) {
  const ExecutionFilters& f = m_state->filters()->criteria();
  bool any = false;
  for (const CustomFieldRow& field : fields) {
    if (field.type != FieldType::selecao) continue;
    any = true;
    if (field.options.isEmpty()) continue;
    auto* head = new QWidget;
    auto* hr = new QHBoxLayout(head);
    hr->setContentsMargins(0, 4, 0, 0);
    hr->addWidget(theme::decorativeIcon(glyphs::kSelection, 16, head));
    hr->addWidget(new QLabel(field.name, head), 1);
    column->addWidget(head);
    QList<QWidget*> chips;
    const QSet<QString> chosen = f.stepOptionFilters.value(field.id);
    for (const QString& option : field.options) {
      auto* c = new widgets::Chip(option);
      c->setObjectName(u"optionChip"_s);
      c->setCheckable(true);
      // Set before `toggled` is connected, so that marking the stored options does not count as an
      // edit and start another refresh.
      c->setChecked(chosen.contains(option));
      connect(c, &QAbstractButton::toggled, this,
              [this, id = field.id, option](bool on) { toggleStepOption(id, option, on); });
      chips << c;
    }
    column->addWidget(chipRow(chips));
  }
  return any;
}

bool FilterSheet::addStepRelationTiles(QVBoxLayout* column, const QList<CustomFieldRow>& fields, int step) {
  const ExecutionFilters& f = m_state->filters()->criteria();
  bool any = false;
  for (const CustomFieldRow& field : fields) {
    // Leaves out relations that hold several records, and those naming no entity to pick from; the
    // dereference in the tap handler relies on the latter.
    if (field.type != FieldType::relacionamento || field.isMultiple() || !field.referencedEntityId) continue;
    any = true;
    const bool active = f.stepRelationFilters.contains(field.id);
    QString text = field.name + u": qualquer"_s;
    // The label map is only for display. If it has no entry for the field, the record id stands
    // in, so id 42 shows as "#42".
    if (active)
      text = field.name + u": "_s +
             f.stepRelationLabels.value(field.id, u"#%1"_s.arg(f.stepRelationFilters.value(field.id)));
    column->addWidget(filterTile(
        active, glyphs::kRelation, text,
        [this, id = field.id] {
          // Filter and label sit in separate maps under the same field id, so both entries have to
          // go.
          m_state->filters()->criteria().stepRelationFilters.remove(id);
          m_state->filters()->criteria().stepRelationLabels.remove(id);
        },
        [this, field, step] {
          QPointer<WorkflowsScreenState> state(m_state);
          pickInstance(*field.referencedEntityId, [state, id = field.id, step](qint64 record, QString label) {
            if (!state) return;
            state->filters()->criteria().stepRelationFilters.insert(id, record);
            state->filters()->criteria().stepRelationLabels.insert(id, label);
            // Records which step the filters belong to. The number was captured when the tile was
            // built, so it still names that step if the selection changes while the picker is
            // open.
            state->filters()->criteria().stepFiltersStep = step;
          });
        }));
  }
  return any;
}

// Replaces all rows with new ones built from the criteria, updates the count on the apply button
// and reports the edit. Handlers change the criteria and m_period first and call this last. The
// constructor calls it as well, so opening the sheet also reports an edit.
void FilterSheet::refresh() {
  if (!m_state) return;
  if (m_content) {
    // Hidden at once so that old and new rows are not seen together, but deleted later: refresh
    // often runs inside a signal of a widget in this very content, which must outlive its handler.
    m_content->hide();
    m_content->deleteLater();
  }
  m_content = new QWidget;
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 4, 0);
  column->setSpacing(10);
  build(column);
  m_contentHost->addWidget(m_content);
  // Shown now, not on the next turn of the loop: a tap right after a change finds the new rows.
  m_content->show();
  const QWidget* window = m_dialog ? m_dialog->window() : nullptr;
  // In a window 400 wide the content gets 320, in one of 260 it gets the minimum of 200; from 520
  // up it is 460.
  m_content->setFixedWidth(window && window->width() < 520 ? std::max(200, window->width() - 80) : 460);
  const int count = m_state->filters()->activeFilterCount();
  m_apply->setText(count == 0 ? u"Aplicar"_s : u"Aplicar (%1)"_s.arg(count));
  // Comes after the rebuild, so listeners are told once the sheet already shows the new criteria.
  m_state->filters()->notifyEdited();
}

// Sets the range that ends the choice at once, with no picker. The same number goes into m_period,
// where addPeriodFilters compares it to mark the chip.
void FilterSheet::applyPreset(int days) {
  m_state->filters()->criteria().dateRange = presetRange(days, QDate::currentDate());
  m_period = days;
  refresh();
}

// Asks for the start, then for the end, and writes the range only when both are given; cancelling
// either picker keeps the old one. The sheet can be destroyed during each await, so `self` is
// tested before any member is used.
QCoro::Task<void> FilterSheet::pickCustomRange() {
  QPointer<FilterSheet> self(this);
  const std::optional<DateRange> current = m_state->filters()->criteria().dateRange;
  const QDate today = QDate::currentDate();
  const QDate initialStart = current ? current->start : today;
  const QDate lastDate = lastPickable();
  const std::optional<QDate> start = co_await pickDate(this, u"Data inicial"_s, kFirstPickable, initialStart, lastDate);
  if (!self || !start) co_return;
  // Offers the old end if it still fits. With an old range of the 1st to the 10th, a new start on
  // the 5th suggests the 10th, and one on the 15th suggests the 15th.
  const QDate initialEnd = current && current->end >= *start ? current->end : *start;
  // The start is the earliest day offered, which keeps the range from running backwards.
  const std::optional<QDate> end = co_await pickDate(this, u"Data final"_s, *start, initialEnd, lastDate);
  if (!self || !end || !m_state) co_return;
  m_state->filters()->criteria().dateRange = DateRange{*start, *end};
  m_period = Custom;
  refresh();
}

// Works like pickCustomRange, for one date field of the step. `field` is taken by value because
// the tile that started the pick can be deleted while this waits.
QCoro::Task<void> FilterSheet::pickStepDate(CustomFieldRow field) {
  QPointer<FilterSheet> self(this);
  const auto it = m_state->filters()->criteria().stepDateFilters.constFind(field.id);
  // Copies the range out before the first await, since the iterator would not survive a change to
  // the map in the meantime.
  const std::optional<DateRange> current =
      it != m_state->filters()->criteria().stepDateFilters.constEnd() ? std::optional<DateRange>(*it) : std::nullopt;
  const QDate today = QDate::currentDate();
  const QDate initialStart = current ? current->start : today;
  const QDate lastDate = lastPickable();
  const QString startTitle = u"Data inicial — "_s + field.name;
  const std::optional<QDate> start = co_await pickDate(this, startTitle, kFirstPickable, initialStart, lastDate);
  if (!self || !start) co_return;
  const QDate initialEnd = current && current->end >= *start ? current->end : *start;
  const QString endTitle = u"Data final — "_s + field.name;
  const std::optional<QDate> end = co_await pickDate(this, endTitle, *start, initialEnd, lastDate);
  if (!self || !end || !m_state) co_return;
  m_state->filters()->criteria().stepDateFilters.insert(field.id, DateRange{*start, *end});
  // Marks the filters as belonging to the step selected now, after both dates are in, so a
  // cancelled pick does not touch the mark.
  m_state->filters()->criteria().stepFiltersStep = m_state->selection()->stepIndex();
  refresh();
}

void FilterSheet::toggleStepOption(qint64 fieldId, const QString& option, bool selected) {
  auto& options = m_state->filters()->criteria().stepOptionFilters;
  // Creates an empty set when the field has none yet, so the reference is valid for both branches.
  QSet<QString>& set = options[fieldId];
  if (selected) {
    set.insert(option);
  } else {
    set.remove(option);
    // An empty set is dropped, so that a field with no option chosen has no entry, as if it had
    // never been filtered. `set` refers into the removed entry and must not be used after this.
    if (set.isEmpty()) options.remove(fieldId);
  }
  m_state->filters()->criteria().stepFiltersStep = m_state->selection()->stepIndex();
  refresh();
}

// Lets the user pick a record, loads its label and passes both to `onPicked`. The function object
// is held by value in the coroutine, so it outlives the tile it came from. It must not use the
// sheet, which may be gone by then; the callers here capture a QPointer to the state.
QCoro::Task<void> FilterSheet::pickInstance(qint64 templateId, std::function<void(qint64, QString)> onPicked) {
  QPointer<FilterSheet> self(this);
  QPointer<WorkflowsScreenState> state(m_state);
  const std::optional<qint64> id = co_await relations::RelationshipSelectionDialog::pick(this, templateId);
  // Tests the state and not the sheet, because the choice is still stored when only the sheet has
  // closed.
  if (!id || !state) co_return;
  QString label;
  try {
    label = co_await state->filters()->pickedRecordLabel(*id);
  } catch (...) {
    // The filter stays as it was.
    if (self)
      widgets::showSnackBar(self, u"Erro ao carregar o registro escolhido: "_s + errorText(std::current_exception()));
    // Leaves before `onPicked`, so no filter is stored without its label.
    co_return;
  }
  // The pick reaches the screen's filters even when the dialog closed meanwhile.
  onPicked(*id, label);
  // refresh also reports the edit; with the sheet gone, the report has to be made directly. The
  // state is tested again because the label was awaited in between.
  if (self) refresh();
  else if (state) state->filters()->notifyEdited();
}

// Waits for the filters to be applied and closes only on success. The sheet and its dialog may
// disappear during the wait, hence the test before done.
QCoro::Task<void> FilterSheet::applyAndClose() {
  QPointer<FilterSheet> self(this);
  if (!m_state) co_return;
  try {
    co_await m_state->applyFilterSheet();
  } catch (...) {
    // The dialog stays open with the edits kept.
    if (self) widgets::showSnackBar(self, u"Erro ao aplicar os filtros: "_s + errorText(std::current_exception()));
    co_return;
  }
  if (self && m_dialog) m_dialog->done(1);
}

// m_period belongs to the sheet and not to the state, so it is reset here; otherwise a period chip
// would stay marked after the dates are cleared.
void FilterSheet::clearAll() {
  m_state->clearAllFilters();
  m_period = None;
  refresh();
}

// Prepares the filters, then shows the sheet and waits until it closes. It returns no value, since
// the edits are already in the state's criteria.
QCoro::Task<void> showFilterSheet(QWidget* anchor, WorkflowsScreenState* state) {
  QPointer<QWidget> guard(anchor);
  QPointer<WorkflowsScreenState> st(state);
  try {
    // Awaited before the sheet is made, because its constructor builds the rows straight from the
    // state. On failure a snack bar appears and no dialog opens.
    co_await state->filters()->prepareSheet();
  } catch (...) {
    if (guard) widgets::showSnackBar(guard, u"Erro ao abrir os filtros: "_s + errorText(std::current_exception()));
    co_return;
  }
  // Either one may have been destroyed during the wait; from here on both are used without a
  // further test.
  if (!guard || !st) co_return;
  auto* dialog = new AppDialog(QString());
  dialog->setObjectName(u"filterSheet"_s);
  const QWidget* window = anchor->window();
  // In a window 400 wide the dialog prefers 368; from 520 up it prefers 516. The limit of 520 is
  // also the one refresh uses for the content width, so the two should change together.
  dialog->setPreferredWidth(window && window->width() < 520 ? window->width() - 32 : 460 + 56);
  dialog->setMaxHeightFraction(0.9);
  auto* sheet = new FilterSheet(st, st->selection()->filterSheetStepLabel(), dialog);
  dialog->setBody(sheet);
  co_await widgets::showAppDialog(anchor, dialog);
}

}  // namespace brivanta::workflows
