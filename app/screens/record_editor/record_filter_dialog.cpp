/*
 * Lets the user narrow a list of records by creation date, custom field values and tags, in a
 * dialog of folding sections. The body edits its own copy of the filters, and the caller gets that
 * copy back when the dialog ends with Apply. A change made in a control is written to the copy and
 * followed by refresh(), which runs the stored refreshers to bring controls and badges in line
 * with it, then emits contentChanged so the dialog is measured again. Field options are read by
 * one coroutine per field, which adds its check boxes and their refreshers when the read ends.
 */
#include "screens/record_editor/record_filter_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/record_editor/record_form_dialogs.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/spinner.h"
#include "widgets/toggles.h"

namespace brivanta::record_editor {

using theme::AppTheme;

namespace {

constexpr char32_t kCaretDown = theme::icons::kCaretDown;
constexpr char32_t kCaretRight = theme::icons::kCaretRight;
constexpr int kResultApply = 1;
constexpr int kResultCancel = 2;
// Both the visible title and the key in m_sections, through which refresh() finds the section
// again to set its badge.
const QString kDateSection = QStringLiteral("Data de Criação");
const QString kTagSection = QStringLiteral("Tags");

// The box of a date bound: the date, or the muted hint while unset.
class DateBox : public QAbstractButton {
 public:
  explicit DateBox(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(38);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setDate(const std::optional<QDate>& date) {
    m_date = date;
    // The date goes into the button's text, which paintEvent draws: 5 March 2024 reads
    // "05/03/2024". m_date is kept beside it so that painting can tell a real date from the hint
    // and pick the colour.
    setText(date ? date->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Selecione uma data"));
    update();
  }
  QSize sizeHint() const override { return QSize(180, 38); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = AppTheme::current(this).scheme;
    p.setPen(QPen(hasFocus() || underMouse() ? scheme.primary : scheme.outline, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-pixel outline on whole pixels; without it the line would
    // straddle two and be cut at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    theme::paintIcon(p, QRectF(8, 0, 22, height()), theme::icons::kCalendar, scheme.onSurfaceVariant, 16);
    p.setFont(AppTheme::textTheme().bodyMedium.font());
    p.setPen(m_date ? scheme.onSurface : scheme.onSurfaceVariant);
    p.drawText(rect().adjusted(36, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  std::optional<QDate> m_date;
};

}  // namespace

// A pill behind a number. The fixed height of 20 gives a corner radius of 10, so the ends are half
// circles, and the minimum width of 20 makes a single digit sit in a full circle.
class CountBadge : public QLabel {
 public:
  explicit CountBadge(QWidget* parent) : QLabel(parent) {
    setFont(AppTheme::textTheme().labelSmall.withWeight(700).font());
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(20);
    setFixedHeight(20);
    setContentsMargins(6, 0, 6, 0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const auto& scheme = AppTheme::current(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.primaryContainer);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // QLabel::paintEvent opens its own painter on this widget and a widget takes one at a time, so
    // this one must end first. The label is painted last to put the number on top of the pill.
    p.end();
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, scheme.onPrimaryContainer);
    setPalette(pal);
    QLabel::paintEvent(event);
  }
};

FilterSection::FilterSection(const QString& title, QWidget* body, bool expanded, QWidget* parent)
    : QWidget(parent), m_body(body) {
  setObjectName(QStringLiteral("filterSection"));
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  m_header = new QWidget(this);
  m_header->setCursor(Qt::PointingHandCursor);
  m_header->setMinimumHeight(40);
  auto* row = new QHBoxLayout(m_header);
  row->setContentsMargins(4, 0, 4, 0);
  auto* label = new QLabel(title, m_header);
  label->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
  m_badge = new CountBadge(m_header);
  m_badge->hide();
  m_chevron = new QLabel(m_header);
  m_chevron->setFont(theme::iconFont(16));
  row->addWidget(label);
  row->addWidget(m_badge);
  row->addStretch(1);
  row->addWidget(m_chevron);
  // The header is a plain widget without a clicked signal, so its mouse events are watched in
  // eventFilter(). The labels inside it ignore the mouse, which lets a click on the title reach
  // the header too.
  m_header->installEventFilter(this);
  column->addWidget(m_header);
  body->setParent(this);
  column->addWidget(body);
  // Comes last because it uses both m_body and m_chevron, and because setParent() hides the body.
  // The toggled signal it emits here has no listener yet.
  setExpanded(expanded);
}

void FilterSection::setCount(int count) {
  m_badge->setText(QString::number(count));
  m_badge->setVisible(count > 0);
}

// Asks for the body's own hidden flag, not isVisible(), which is also false while the dialog
// around it is not shown and would make an open section look folded.
bool FilterSection::isExpanded() const { return !m_body->isHidden(); }

void FilterSection::setExpanded(bool expanded) {
  m_body->setVisible(expanded);
  m_chevron->setText(theme::iconText(expanded ? kCaretDown : kCaretRight));
  emit toggled();
}

bool FilterSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_header && event->type() == QEvent::MouseButtonRelease) setExpanded(!isExpanded());
  return QWidget::eventFilter(watched, event);
}

FilterDialogBody::FilterDialogBody(const RecordTypeInfo& info, ListFilters applied, FilterOptionLoader loader,
                                   QWidget* parent)
    : QWidget(parent), m_working(std::move(applied)) {
  setObjectName(QStringLiteral("filterDialogBody"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(4);

  // A section starts open when its filter is already in use: two selected values give a count of 2
  // and an open section, none gives a folded one.
  auto add = [this](const QString& name, QWidget* body, int count) {
    auto* section = new FilterSection(name, body, count > 0, this);
    connect(section, &FilterSection::toggled, this, &FilterDialogBody::contentChanged);
    m_sections.insert(name, section);
    m_column->addWidget(section);
  };
  add(kDateSection, dateBody(), m_working.dateBoundCount());
  for (const CustomField& field : info.filterableFields) {
    add(field.name, fieldBody(field, loader), int(m_working.selection.value(field.id).size()));
    // Looked up right after the insert, so two fields with the same name still map to their own
    // sections by id.
    m_fieldSections.insert(field.id, m_sections.value(field.name));
  }
  if (!info.tags.isEmpty()) add(kTagSection, tagsBody(info.tags), int(m_working.tagIds.size()));
  m_column->addStretch(1);
  // Gives the controls their first state from the filters passed in; until then the date boxes
  // have no text.
  refresh();
}

QWidget* FilterDialogBody::dateBody() {
  auto* body = new QWidget(this);
  auto* grid = new QVBoxLayout(body);
  grid->setContentsMargins(4, 0, 4, 8);
  for (const bool upper : {false, true}) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(upper ? QStringLiteral("Até:") : QStringLiteral("De:"), body);
    caption->setFixedWidth(36);
    auto* box = new DateBox(body);
    box->setObjectName(upper ? QStringLiteral("dateToBox") : QStringLiteral("dateFromBox"));
    auto* clear = new widgets::IconButton(theme::icons::kClose, body, 18);
    clear->setObjectName(upper ? QStringLiteral("clearDateTo") : QStringLiteral("clearDateFrom"));
    clear->setToolTip(QStringLiteral("Limpar"));
    clear->setFixedSize(32, 32);
    // Keeps the box's width while the clear button is hidden.
    QSizePolicy keep = clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    clear->setSizePolicy(keep);
    connect(box, &QAbstractButton::clicked, this, [this, upper] { pickBound(upper); });
    connect(clear, &QAbstractButton::clicked, this, [this, upper] { setBound(upper, std::nullopt); });
    row->addWidget(caption);
    row->addWidget(box, 1);
    row->addWidget(clear);
    grid->addLayout(row);
    // The bound is read from m_working on each run, so the same refresher serves a picked date, a
    // cleared one and clearAll().
    m_refreshers << [this, box, clear, upper] {
      const std::optional<QDate>& bound = upper ? m_working.dateTo : m_working.dateFrom;
      box->setDate(bound);
      clear->setVisible(bound.has_value());
    };
  }
  return body;
}

QWidget* FilterDialogBody::fieldBody(const CustomField& field, FilterOptionLoader loader) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(4, 0, 4, 8);
  column->setSpacing(0);
  auto* spinner = new widgets::Spinner(body, 20);
  column->addWidget(spinner, 0, Qt::AlignLeft);
  // The lambda captures nothing and takes what it needs as parameters, because those are copied
  // into the coroutine's frame, while captures would die with the temporary lambda at the first
  // suspension. The widgets come as QPointer since the dialog may close during the read; the bare
  // column pointer belongs to body and is used after body is checked.
  [](QPointer<FilterDialogBody> self, QPointer<QWidget> body, QVBoxLayout* column, QPointer<widgets::Spinner> spinner,
     CustomField field, FilterOptionLoader load) -> QCoro::Task<void> {
    QList<FilterOption> options;
    std::optional<QString> failure;
    try {
      // With an empty loader the options stay empty and the section just loses its spinner.
      if (load) options = co_await load(field);
    } catch (const AppError& e) {
      failure = QStringLiteral("Erro ao carregar dados: ") + errorText(e);
    }
    if (!self || !body) co_return;
    if (spinner) spinner->deleteLater();
    if (failure) {
      // Said under the field: a failed read is not a field without options.
      auto* error = new QLabel(*failure, body);
      error->setObjectName(QStringLiteral("filterOptionsError_%1").arg(field.id));
      error->setWordWrap(true);
      column->addWidget(error);
    }
    for (const FilterOption& option : options) {
      auto* box = new widgets::CheckBox(option.label, body);
      box->setObjectName(QStringLiteral("filterOption_%1_%2").arg(field.id).arg(option.key.toString()));
      // Set before the connection below, so the initial tick is not written back as a user's
      // change.
      box->setChecked(self->m_working.isSelected(field.id, option.key));
      const qint64 fieldId = field.id;
      const QVariant key = option.key;
      QObject::connect(box, &QAbstractButton::toggled, self, [s = self.data(), fieldId, key](bool on) {
        s->m_working.setSelected(fieldId, key, on);
        s->refresh();
      });
      self->m_refreshers << [s = self.data(), box, fieldId, key] {
        // Without the block, setChecked() would emit toggled, whose handler writes to m_working
        // and calls refresh() again from inside refresh().
        const QSignalBlocker block(box);
        box->setChecked(s->m_working.isSelected(fieldId, key));
      };
      column->addWidget(box);
    }
    // Reached after a failed read too, so an id in m_loaded means the read has ended, not that
    // there are options.
    self->m_loaded.insert(field.id);
    self->refresh();
  }(this, body, column, spinner, field, std::move(loader));
  return body;
}

QWidget* FilterDialogBody::tagsBody(const QList<Tag>& tags) {
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(4, 0, 4, 8);
  column->setSpacing(0);
  for (const Tag& tag : tags) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* box = new widgets::CheckBox(QString(), body);
    box->setObjectName(QStringLiteral("filterTag_%1").arg(tag.id));
    // The box has no label of its own, since the icon stands between it and the name, so the name
    // is given to it for screen readers.
    box->setAccessibleName(tag.name);
    auto* icon = theme::decorativeIcon(theme::IconMap::iconNameToData(tag.iconName), 16, body);
    QPalette pal = icon->palette();
    pal.setColor(QPalette::WindowText, tag.color());
    icon->setPalette(pal);
    auto* name = new QLabel(tag.name, body);
    row->addWidget(box);
    row->addWidget(icon);
    row->addWidget(name, 1);
    column->addLayout(row);
    const qint64 id = tag.id;
    connect(box, &QAbstractButton::toggled, this, [this, id](bool on) {
      m_working.setTagSelected(id, on);
      refresh();
    });
    m_refreshers << [this, box, id] {
      const QSignalBlocker block(box);
      box->setChecked(m_working.tagIds.contains(id));
    };
  }
  return body;
}

void FilterDialogBody::refresh() {
  for (const auto& refresher : m_refreshers) refresher();
  // The section may be absent: a type without tags has no tag section, and a field read that ends
  // at once calls refresh() while the constructor is still adding sections.
  if (FilterSection* dates = m_sections.value(kDateSection)) dates->setCount(m_working.dateBoundCount());
  if (FilterSection* tags = m_sections.value(kTagSection)) tags->setCount(int(m_working.tagIds.size()));
  // Counts come from the selection, not from ticked boxes, so a field with three selected values
  // shows 3 even while its options are loading or after the read failed.
  for (auto it = m_fieldSections.cbegin(); it != m_fieldSections.cend(); ++it)
    it.value()->setCount(int(m_working.selection.value(it.key()).size()));
  emit contentChanged();
}

void FilterDialogBody::clearAll() {
  m_working.clear();
  refresh();
}

void FilterDialogBody::setBound(bool upper, const std::optional<QDate>& date) {
  (upper ? m_working.dateTo : m_working.dateFrom) = date;
  refresh();
}

QCoro::Task<void> FilterDialogBody::pickBound(bool upper) {
  // The body can be destroyed while the date picker is open, so self is tested before anything is
  // touched. An empty answer leaves the bound as it was; removing it is the clear button's job.
  QPointer<FilterDialogBody> self(this);
  const std::optional<QDate> current = upper ? m_working.dateTo : m_working.dateFrom;
  const QDate initial = current.value_or(QDate::currentDate());
  const std::optional<QDate> picked = co_await pickDate(this, initial);
  if (self && picked) self->setBound(upper, *picked);
}

// Gives the edited filters after Apply and nullopt after any other ending. Clearing everything and
// then applying gives a set value with cleared filters, which the caller must not confuse with a
// cancel.
QCoro::Task<std::optional<ListFilters>> showFilterDialog(QWidget* anchor, const RecordTypeInfo& info,
                                                         ListFilters applied, FilterOptionLoader loader) {
  auto* dialog = new widgets::AppDialog(QStringLiteral("Filtrar Registros"));
  dialog->setObjectName(QStringLiteral("filterDialog"));
  dialog->setPreferredWidth(500);
  dialog->setMaxHeightFraction(0.8);
  auto* body = new FilterDialogBody(info, std::move(applied), std::move(loader));
  dialog->setBody(new widgets::DialogScrollArea(body));
  auto* clear = dialog->addAction(QStringLiteral("Limpar Filtros"), -1);
  clear->setObjectName(QStringLiteral("clearFiltersButton"));
  // This one keeps the dialog open, and stands apart at the left.
  clear->disconnect(dialog);
  QObject::connect(clear, &QAbstractButton::clicked, body, &FilterDialogBody::clearAll);
  // The last item of the dialog's layout is taken to be the row of action buttons, and it must be
  // a QHBoxLayout for the cast to hold.
  if (QLayoutItem* last = dialog->layout()->itemAt(dialog->layout()->count() - 1); last && last->layout()) {
    auto* actions = static_cast<QHBoxLayout*>(last->layout());
    actions->removeWidget(clear);
    actions->insertWidget(0, clear);
  }
  dialog->addAction(QStringLiteral("Cancelar"), kResultCancel)->setObjectName(QStringLiteral("cancelFiltersButton"));
  dialog->addAction(QStringLiteral("Aplicar"), kResultApply, true)->setObjectName(QStringLiteral("applyFiltersButton"));
  std::optional<ListFilters> result;
  // The filters are copied while the dialog is finishing, so nothing after the await reads the
  // body. The reference to result holds because it lives in this coroutine's frame, which waits
  // for the dialog.
  QObject::connect(dialog, &widgets::AppDialog::finished, body, [&result, body](int code) {
    if (code == kResultApply) result = body->working();
  });
  // Sections fold and options arrive: the dialog is measured again, up to its height cap.
  QObject::connect(body, &FilterDialogBody::contentChanged, dialog, [dialog] {
    // The host is looked up at each change because the dialog is created without a parent; a
    // change before it is shown finds none and does nothing.
    if (auto* host = qobject_cast<widgets::ModalHost*>(dialog->parentWidget())) host->refit();
  });
  co_await widgets::showAppDialog(anchor, dialog);
  co_return result;
}

}  // namespace brivanta::record_editor
