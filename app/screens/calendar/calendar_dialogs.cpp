/*
 * Provides the calendar's dialogs and the colour picker they share. CalendarDialog supplies the
 * frame with an icon heading and a scrolling body; the colour, delete and date dialogs are awaited
 * and turn the button result into a value, with kOk as the one accepting result. The dialogs that
 * create an agenda or link records stay open while the service works: their buttons start a
 * coroutine, which closes the dialog on success and gives it back to the user with an error on
 * failure. Those coroutines check QPointers after each wait, since the dialog or its anchor may be
 * gone.
 */
#include "screens/calendar/calendar_dialogs.h"

#include <QTimer>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/error_text.h"
#include "services/calendar/calendar_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "theme/icons.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/captions.h"
#include "widgets/choice_dropdown.h"
#include "widgets/input_field.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/toggles.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;
using widgets::AppButton;
using widgets::AppDialog;

namespace {

// The result of an accepting button. "Cancelar" gives 0, and callers compare with kOk, so other
// ways of closing count as a refusal.
constexpr int kOk = 1;
// Circles sit on a pitch of kCircle + kGap = 42, below a strip of kCaption for the "Cor" caption.
// Layout, painting and hit testing all derive from these three values.
constexpr int kCircle = 32;
constexpr int kGap = 10;
constexpr int kCaption = 24;

}  // namespace

const QList<QRgb>& calendarPalette() {
  return theme::eventPalette();
}

// --- colour picker ---------------------------------------------------------------------------

namespace {

// One swatch of the picker for the keyboard and assistive technology: a transparent child over
// its circle, named by its place ("Cor 3 de 12"), checked while its colour is the chosen one.
class SwatchKeeper : public QObject {
 public:
  explicit SwatchKeeper(ColorPicker* picker) : QObject(picker), m_picker(picker) {
    const int count = static_cast<int>(calendarPalette().size());
    for (int i = 0; i < count; ++i) {
      auto* swatch = new QWidget(picker);
      swatch->setObjectName(QStringLiteral("swatch_%1").arg(i));
      // Mouse events fall through to the picker, whose mouseReleaseEvent does the hit test; the
      // swatch itself serves focus, keys and assistive technology.
      swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
      swatch->setAccessibleName(QStringLiteral("Cor %1 de %2").arg(i + 1).arg(count));
      widgets::makePressable(
          swatch, [picker, i] { picker->pickIndex(i); }, QAccessible::RadioButton);
      swatch->installEventFilter(this);
      m_swatches.append(swatch);
    }
    picker->installEventFilter(this);
    sync();
  }
  // Has to run again whenever the picker's width or chosen colour changes, as positions come from
  // circleRect and the checked state from selected(). A chosen colour outside the palette leaves
  // no swatch checked.
  void sync() {
    for (int i = 0; i < m_swatches.size(); ++i) {
      m_swatches[i]->setGeometry(m_picker->circleRect(i).toAlignedRect());
      widgets::setAccessibleChecked(m_swatches[i], calendarPalette().at(i) == m_picker->selected().rgba());
    }
  }

 protected:
  // Only observes: it returns false throughout, so the picker and the swatches still handle their
  // own events. The picker already has its new width when its Resize event arrives, so sync()
  // places the swatches for the new row length.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_picker && event->type() == QEvent::Resize) sync();
    // The picker draws the keyboard's place as a ring.
    if (watched != m_picker && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
      m_picker->update();
    return false;
  }

 private:
  ColorPicker* m_picker;
  QList<QWidget*> m_swatches;
};

}  // namespace

ColorPicker::ColorPicker(QColor selected, QWidget* parent) : QWidget(parent), m_selected(selected) {
  setObjectName(QStringLiteral("colorPicker"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The circles wrap, so the height depends on the width; layouts ask heightForWidth only when the
  // policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Owned by the picker as its child. It reads m_selected at once, so that must be set before this
  // line.
  new SwatchKeeper(this);
}

// Changes the colour without emitting picked(), which is kept for choices made through pickIndex.
void ColorPicker::setSelected(const QColor& colour) {
  m_selected = colour;
  // SwatchKeeper has no Q_OBJECT, so it is found by dynamic_cast among the children rather than by
  // qobject_cast.
  for (QObject* child : children())
    if (auto* keeper = dynamic_cast<SwatchKeeper*>(child)) keeper->sync();
  update();
}

// The common end of a mouse click and a keyboard press. The lock is tested here as well as in
// mouseReleaseEvent because the swatches call this directly.
void ColorPicker::pickIndex(int index) {
  if (m_locked || index < 0 || index >= calendarPalette().size()) return;
  setSelected(QColor::fromRgba(calendarPalette().at(index)));
  emit picked(m_selected);
}

// The last circle in a row needs no gap after it, hence the added kGap: a width of 242 gives 252 /
// 42 = 6 circles, 241 gives 5. The minimum of 1 keeps the divisions by this value valid for a very
// narrow picker.
int ColorPicker::perRow(int width) const { return std::max(1, (width + kGap) / (kCircle + kGap)); }

int ColorPicker::heightForWidth(int width) const {
  // Division rounded up. With 12 colours and a width of 252 there are 6 per row, so (12 + 5) / 6 =
  // 2 rows and a height of 24 + 64 + 10 + 2 = 100.
  const int rows = (int(calendarPalette().size()) + perRow(width) - 1) / perRow(width);
  return kCaption + rows * kCircle + (rows - 1) * kGap + 2;
}

QSize ColorPicker::sizeHint() const { return QSize(6 * (kCircle + kGap), heightForWidth(6 * (kCircle + kGap))); }

// Maps a palette index to its circle at the current width, inset by 1 on each side. With 6 per
// row, index 7 is column 1 of row 1: x = 42 + 1 = 43, y = 24 + 42 + 1 = 67, size 30.
QRectF ColorPicker::circleRect(int index) const {
  const int n = perRow(width());
  return QRectF((index % n) * (kCircle + kGap) + 1, kCaption + (index / n) * (kCircle + kGap) + 1, kCircle - 2,
                kCircle - 2);
}

void ColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ThemeData& t = AppTheme::current(this);
  p.setFont(AppTheme::textTheme().labelLarge.font());
  p.setPen(t.scheme.onSurface);
  p.drawText(QRectF(0, 0, width(), kCaption - 4), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Cor"));
  for (int i = 0; i < calendarPalette().size(); ++i) {
    const QColor colour = QColor::fromRgba(calendarPalette().at(i));
    const QRectF r = circleRect(i);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(r);
    // The swatch holds the focus but paints nothing of its own for it, so its ring is drawn here,
    // just outside the circle. SwatchKeeper asks for the repaint when focus moves.
    if (QWidget* swatch = findChild<QWidget*>(QStringLiteral("swatch_%1").arg(i)); swatch && swatch->hasFocus()) {
      p.setPen(QPen(t.scheme.onSurface, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(-2, -2, 2, 2));
    }
    // The chosen mark lies inside the circle, so it can appear together with the focus ring.
    // Comparison is by the full rgba value, as in SwatchKeeper::sync.
    if (colour.rgba() == m_selected.rgba()) {
      p.setPen(QPen(QColor::fromRgba(theme::kOnMeaningColor), 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r.adjusted(3, 3, -3, -3));
      theme::paintIcon(p, r, theme::icons::kCheck, QColor::fromRgba(theme::kOnMeaningColor), 16);
    }
  }
}

// Tests the square around each circle, so a click on its corner counts too, while one in the gaps
// or on the caption picks nothing.
void ColorPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (m_locked) return;
  for (int i = 0; i < calendarPalette().size(); ++i)
    if (circleRect(i).contains(event->position())) {
      pickIndex(i);
      return;
    }
}

// --- frame -----------------------------------------------------------------------------------

namespace {

// The heading's icon on its tint, both in the primary colour of the theme it is shown in: the
// dialog is built before it joins the themed window.
class IconTile : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& s = AppTheme::current(this).scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppTheme::withOpacity(s.primary, 0.12));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setPen(s.primary);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

// The base dialog gets an empty title because the heading here carries an icon. Heading and body
// go into the same scroll area, so they scroll together when the content exceeds the height limit.
CalendarDialog::CalendarDialog(const QString& title, char32_t glyph, QWidget* parent) : AppDialog(QString(), parent) {
  setPreferredWidth(440);
  setMaximumHeight(640);
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* iconTile = new IconTile(content);
  iconTile->setObjectName(QStringLiteral("calendarDialogIcon"));
  iconTile->setFixedSize(40, 40);
  iconTile->setAlignment(Qt::AlignCenter);
  iconTile->setFont(theme::iconFont(22));
  iconTile->setText(theme::iconText(glyph));
  header->addWidget(iconTile);
  auto* heading = new QLabel(title, content);
  heading->setObjectName(QStringLiteral("calendarDialogTitle"));
  heading->setFont(AppTheme::textTheme().titleLarge.font());
  header->addWidget(heading, 1);
  column->addLayout(header);
  auto* inner = new QWidget(content);
  // This is the layout to which the dialogs add their own rows through body(), below the heading.
  m_body = new QVBoxLayout(inner);
  m_body->setContentsMargins(0, 0, 0, 0);
  m_body->setSpacing(14);
  column->addWidget(inner);
  setBody(new widgets::DialogScrollArea(content, this));
}

// Gives a button that does not close the dialog by itself: the clicked connections whose receiver
// is this dialog are cut. The caller must connect its own handler afterwards, since one attached
// to the dialog earlier would be cut as well.
AppButton* CalendarDialog::addManualAction(const QString& text, bool primary) {
  AppButton* button = addAction(text, 0, primary);
  QObject::disconnect(button, &QAbstractButton::clicked, this, nullptr);
  return button;
}

// --- small dialogs ---------------------------------------------------------------------------

QCoro::Task<std::optional<QColor>> showColorDialog(QWidget* anchor, QString name, QColor colour) {
  auto* dialog = new CalendarDialog(QStringLiteral("Alterar cor"), theme::IconMap::iconNameToData(QStringLiteral("palette")));
  dialog->setObjectName(QStringLiteral("colorDialog"));
  auto* label = new QLabel(dialog);
  label->setFont(AppTheme::textTheme().bodyLarge.font());
  // Shortened to 380 pixels so that a long name stays on one line within the preferred width of
  // 440. The font must be set first, because the measurement uses it.
  label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 380));
  dialog->body()->addWidget(label);
  auto* picker = new ColorPicker(colour, dialog);
  dialog->body()->addWidget(picker);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("Salvar"), kOk, true);
  // Starts as the given colour, so "Salvar" without a pick returns that colour and not nullopt.
  // The lambda may refer to it because it lives in the coroutine frame, which lasts across the
  // wait; reading it afterwards needs neither dialog nor picker.
  QColor chosen = colour;
  QObject::connect(picker, &ColorPicker::picked, dialog, [&chosen](QColor c) { chosen = c; });
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result != kOk) co_return std::nullopt;
  co_return chosen;
}

QCoro::Task<bool> confirmDelete(QWidget* anchor, QString name) {
  auto* dialog = new AppDialog(QStringLiteral("Excluir item"));
  dialog->setObjectName(QStringLiteral("confirmDeleteDialog"));
  // With a single arg() call, a "%1" inside the item's name is shown as it is and not replaced.
  dialog->setMessage(QStringLiteral("Deseja excluir \"%1\"? Esta ação não pode ser desfeita.").arg(name));
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  AppButton* remove = dialog->addAction(QStringLiteral("Excluir"), kOk, true);
  // Read from the anchor because the dialog has not yet joined the themed window.
  const theme::ThemeData& t = AppTheme::current(anchor);
  remove->setColors(t.scheme.onErrorContainer, t.scheme.errorContainer);
  const auto choice = co_await widgets::showAppDialog(anchor, dialog);
  co_return choice == kOk;
}

QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* anchor, QString title, QDate initial, QDate minimum,
                                                   QDate maximum) {
  auto* dialog = new AppDialog(title);
  dialog->setObjectName(QStringLiteral("calendarDatePicker"));
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(QStringLiteral("calendarDatePickerCalendar"));
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setDateRange(minimum, maximum);
  // An initial date outside the range moves to the nearer end. std::clamp requires that minimum is
  // not after maximum.
  calendar->setSelectedDate(std::clamp(initial, minimum, maximum));
  dialog->setBody(calendar);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  dialog->addAction(QStringLiteral("OK"), kOk, true);
  QDate picked;
  // The date is read as the dialog finishes, while the calendar still exists, so nothing after the
  // wait touches the calendar. The signal comes for a cancel too, hence the test of the result
  // below.
  QObject::connect(dialog, &AppDialog::finished, calendar, [&picked, calendar](int) { picked = calendar->selectedDate(); });
  // Activating a day, by double click or Enter, accepts it just as "OK" does.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog] { dialog->done(kOk); });
  // The keyboard starts on the day grid, where the arrows move the day: not on the month's
  // buttons above it.
  QTimer::singleShot(0, calendar, [calendar] { calendar->setFocus(Qt::TabFocusReason); });
  const int result = co_await widgets::showAppDialog(anchor, dialog);
  if (result != kOk || !picked.isValid()) co_return std::nullopt;
  co_return picked;
}

// --- "Nova Agenda" ---------------------------------------------------------------------------

namespace {

// Runs on after the click handler has returned, so the texts are taken by value and the widgets
// through QPointers. If the dialog has closed meanwhile, a failure is still reported on the
// anchor, provided that is alive.
QCoro::Task<void> createCategory(QPointer<CalendarDialog> dialog, QPointer<AppButton> create, CalendarService* store,
                                 QString name, QColor colour, QString createKey, QPointer<QWidget> anchor) {
  try {
    co_await store->createCategory(name, colour, createKey);
    if (dialog) dialog->done(kOk);
  } catch (...) {
    const QString message =
        backend::createFailureText(QStringLiteral("Erro ao criar agenda: "), std::current_exception());
    if (dialog) {
      // Leaves the typed name and colour in place and makes the button usable for another try.
      if (create) create->setBusy(false);
      dialog->setDismissible(true);
      if (auto* error = dialog->findChild<QLabel*>(QStringLiteral("newCalendarError"))) {
        error->setText(message);
        error->show();
      }
    }
    if (anchor) widgets::showThemeErrorSnackBar(anchor, message);
  }
}

}  // namespace

void showAddCategoryDialog(QWidget* anchor, CalendarService* store) {
  auto* dialog = new CalendarDialog(QStringLiteral("Nova Agenda"), theme::icons::kCalendar);
  dialog->setObjectName(QStringLiteral("newCalendarDialog"));
  auto* name = new widgets::InputField(QStringLiteral("Nome da agenda"), dialog);
  name->setObjectName(QStringLiteral("calendarNameField"));
  name->setLeadingIcon(theme::IconMap::iconNameToData(QStringLiteral("label")));
  dialog->body()->addWidget(name);
  // Starts on the first palette colour, so the palette must not be empty.
  auto* picker = new ColorPicker(QColor::fromRgba(calendarPalette().first()), dialog);
  dialog->body()->addWidget(picker);
  auto* error = new QLabel(dialog);
  error->setObjectName(QStringLiteral("newCalendarError"));
  error->setWordWrap(true);
  error->setStyleSheet(QStringLiteral("color:%1;").arg(AppTheme::current(anchor).scheme.error.name()));
  error->hide();
  dialog->body()->addWidget(error);
  dialog->addAction(QStringLiteral("Cancelar"), 0);
  AppButton* create = dialog->addManualAction(QStringLiteral("Criar"), true);
  create->setObjectName(QStringLiteral("createCalendarButton"));
  // The field starts empty and textChanged fires only on a change, so the button has to be
  // disabled by hand at first.
  create->setEnabled(false);
  QObject::connect(name, &widgets::InputField::textChanged, create,
                   [create](const QString& text) { create->setEnabled(!text.trimmed().isEmpty()); });
  QPointer<CalendarDialog> guard(dialog);
  QPointer<AppButton> createGuard(create);
  QPointer<QWidget> anchorGuard(anchor);
  const QString createKey = backend::newCreateKey();  // "Criar" pressed again after a failure makes one agenda
  // The lambda copies raw widget pointers; that holds because its context is the dialog, which
  // owns those widgets, so the connection ends with it. The QPointers are for the coroutine, which
  // may outlast the dialog.
  QObject::connect(create, &QAbstractButton::clicked, dialog, [=] {
    const QString trimmed = name->text().trimmed();
    // A second press while a request is running is dropped here. The name is checked again too,
    // independently of the button's enabled state.
    if (trimmed.isEmpty() || create->isBusy()) return;
    create->setBusy(true);
    error->hide();
    // A QCoro task starts at once and keeps running when its Task object is destroyed, so it need
    // not be kept or awaited.
    auto task = createCategory(guard, createGuard, store, trimmed, picker->selected(), createKey, anchorGuard);
    Q_UNUSED(task);
  });
  widgets::ModalHost::open(anchor, dialog, true);
  name->lineEdit()->setFocus();
}

// --- "Vincular Registros" --------------------------------------------------------------------

namespace {

// Lets the user tie a date field of a record type to the calendar. The choices depend on each
// other: the type decides the fields on offer, and the date field decides whether end, time and
// yearly repeat are shown. Handlers change the stored ids and call refresh(), which rebuilds the
// dependent dropdowns from them, so the ids and not the widgets are the source of truth.
class LinkRecordsDialog : public CalendarDialog {
 public:
  LinkRecordsDialog(CalendarService* store, QWidget* anchor)
      : CalendarDialog(QStringLiteral("Vincular Registros"), theme::IconMap::iconNameToData(QStringLiteral("link"))),
        m_store(store),
        m_anchor(anchor) {
    setObjectName(QStringLiteral("linkRecordsDialog"));
    m_spinner = new widgets::Spinner(this, 28);
    body()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    form->addWidget(widgets::captionLabel(QStringLiteral("Entidade"), m_form));
    m_type = new widgets::ChoiceDropdown(m_form);
    m_type->setObjectName(QStringLiteral("linkType"));
    m_type->setAccessibleName(QStringLiteral("Entidade"));
    form->addWidget(m_type);
    m_dateSlot = slot(QStringLiteral("Campo de data"), QStringLiteral("linkDateField"), &m_date);
    form->addWidget(m_dateSlot);
    m_endSlot = slot(QStringLiteral("Data final (opcional)"), QStringLiteral("linkEndField"), &m_end);
    form->addWidget(m_endSlot);
    m_timeSlot = slot(QStringLiteral("Horário (opcional)"), QStringLiteral("linkTimeField"), &m_time);
    form->addWidget(m_timeSlot);
    m_annualRow = new QWidget(m_form);
    auto* annual = new QHBoxLayout(m_annualRow);
    annual->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->addWidget(widgets::captionLabel(QStringLiteral("Repetir anualmente"), m_annualRow));
    auto* hint = new QLabel(QStringLiteral("Para aniversários e datas comemorativas (repete todo ano no mesmo dia)"),
                            m_annualRow);
    hint->setWordWrap(true);
    hint->setFont(AppTheme::textTheme().bodySmall.font());
    texts->addWidget(hint);
    annual->addLayout(texts, 1);
    m_annual = new widgets::Switch(m_annualRow);
    m_annual->setObjectName(QStringLiteral("linkAnnual"));
    m_annual->setAccessibleName(QStringLiteral("Repetir anualmente"));
    annual->addWidget(m_annual);
    form->addWidget(m_annualRow);
    m_name = new widgets::InputField(QStringLiteral("Nome de exibição"), m_form);
    m_name->setObjectName(QStringLiteral("linkDisplayName"));
    form->addWidget(m_name);
    // Starts on the fifth colour, so the palette needs at least five entries.
    m_picker = new ColorPicker(QColor::fromRgba(calendarPalette().at(4)), m_form);
    form->addWidget(m_picker);
    body()->addWidget(m_form);
    m_form->hide();

    // Both buttons are manual: "Cancelar" must do nothing during a save, and "Adicionar" may close
    // the dialog only after the service has succeeded.
    m_cancel = addManualAction(QStringLiteral("Cancelar"), false);
    m_add = addManualAction(QStringLiteral("Adicionar"), true);
    m_add->setObjectName(QStringLiteral("linkAddButton"));
    QObject::connect(m_cancel, &QAbstractButton::clicked, this, [this] {
      if (!m_saving) {
        setDismissible(true);
        done(0);
      }
    });
    QObject::connect(m_add, &QAbstractButton::clicked, this, [this] {
      auto task = add();
      Q_UNUSED(task);
    });
    QObject::connect(m_type, &widgets::ChoiceDropdown::activated, this, [this](int i) {
      Q_UNUSED(i);
      m_typeId = m_type->currentValue().toLongLong();
      // Field ids belong to the previous type, so keeping one would link a field that the new type
      // does not have.
      m_dateId.reset();
      m_endId.reset();
      m_timeId.reset();
      refresh();
    });
    QObject::connect(m_name, &widgets::InputField::textChanged, this, [this] { refreshAdd(); });
    // Needs the widgets above to exist already, as it touches nearly all of them. Running it
    // before load() shows the spinner and hides the form while the types are fetched.
    refresh();
    auto task = load();
    Q_UNUSED(task);
  }

 private:
  // Builds a caption with a dropdown under it in a widget of its own, so the pair can be hidden as
  // one and remake() can swap the dropdown inside. The new dropdown is handed back through the
  // pointer argument.
  QWidget* slot(const QString& label, const QString& name, widgets::ChoiceDropdown** dropdown) {
    auto* w = new QWidget(m_form);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(widgets::captionLabel(label, w));
    *dropdown = new widgets::ChoiceDropdown(w);
    (*dropdown)->setObjectName(name);
    (*dropdown)->setAccessibleName(label);
    column->addWidget(*dropdown);
    return w;
  }

  QCoro::Task<void> load() {
    QPointer<LinkRecordsDialog> self(this);
    // Filled as a local and copied to m_types only after the check of self, since the dialog may
    // be closed during the wait.
    QList<CustomEntityRow> types;
    std::optional<QString> failure;
    try {
      types = co_await m_store->getTemplatesWithDateFields();
    } catch (...) {
      // The list stays empty and "Adicionar" off, but the failure is said, not taken for "none".
      failure = QStringLiteral("Erro ao carregar dados: ") + errorText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) widgets::showThemeErrorSnackBar(m_anchor ? m_anchor.data() : this, *failure);
    m_types = types;
    // Set after a failure as well, so the spinner gives way to the form in both cases.
    m_loaded = true;
    for (const CustomEntityRow& t : m_types) m_type->addChoice(t.name, QString::number(t.id));
    refresh();
  }

  // Returns an empty row while no type is chosen, which makes typeName() empty and fieldsOfKind()
  // an empty list, so refresh() needs no special case for it.
  CustomEntityRow currentType() const {
    for (const CustomEntityRow& t : m_types)
      if (m_typeId && t.id == *m_typeId) return t;
    return {};
  }
  QString typeName() const { return currentType().name; }
  QList<CustomFieldRow> fieldsOfKind(FieldType kind) const {
    QList<CustomFieldRow> out;
    for (const CustomFieldRow& f : currentType().customFields)
      if (f.type == kind) out << f;
    return out;
  }

  // A dropdown is remade with its choices each time they change (it has no clear); it lives in
  // a slot of its own so the form's order stays.
  widgets::ChoiceDropdown* remake(QWidget* slot, widgets::ChoiceDropdown* old, const QList<CustomFieldRow>& fields,
                                  const QString& none, std::optional<qint64> current,
                                  void (LinkRecordsDialog::*handler)(widgets::ChoiceDropdown*)) {
    auto* fresh = new widgets::ChoiceDropdown(slot);
    fresh->setObjectName(old->objectName());
    fresh->setAccessibleName(old->accessibleName());
    // Stays -1 when there is no "none" entry and no field matches the current id; the dropdown is
    // then left without a set choice, as for a date field not yet picked.
    int index = -1;
    if (!none.isEmpty()) {
      // The empty value stands for "none"; onEnd and onTime turn it back into nullopt.
      fresh->addChoice(none, QString());
      index = 0;
    }
    for (const CustomFieldRow& f : fields) {
      fresh->addChoice(f.name, QString::number(f.id));
      if (current && f.id == *current) index = fresh->count() - 1;
    }
    if (index >= 0) fresh->setCurrentIndex(index);
    // replaceWidget returns the layout item of the old dropdown, which the caller must delete. The
    // dropdown itself is not deleted by this.
    delete slot->layout()->replaceWidget(old, fresh);
    QWidget::setTabOrder(old, fresh);  // made last, it would come last to Tab
    old->hide();
    // Frees the object name at once, so that a search by name does not find the old dropdown while
    // it waits for deletion.
    old->setObjectName(QString());
    // Deletion must wait, because remake() can run inside the old dropdown's own activated signal:
    // onDate calls refresh(), which replaces the dropdown that was just used.
    old->deleteLater();
    // Connected after the current choice was restored, so restoring it cannot call the handler.
    QObject::connect(fresh, &widgets::ChoiceDropdown::activated, this, [this, fresh, handler] { (this->*handler)(fresh); });
    return fresh;
  }

  void onDate(widgets::ChoiceDropdown* d) {
    m_dateId = d->currentValue().toLongLong();
    // One field cannot be both start and end. With end field 9 chosen, picking 9 as the date
    // clears the end; refresh() then leaves 9 out of the end list.
    if (m_endId == m_dateId) m_endId.reset();
    // Proposes a name such as "Contrato – Vencimento" and replaces what the field held, so a name
    // typed earlier is lost when another date field is picked.
    m_name->setText(typeName() + QStringLiteral(" – ") + d->currentText());
    refresh();
  }
  // Needs no refresh(): no other choice or visibility depends on the end field, nor on the time
  // field in onTime.
  void onEnd(widgets::ChoiceDropdown* d) {
    const QString v = d->currentValue();
    m_endId = v.isEmpty() ? std::nullopt : std::optional<qint64>(v.toLongLong());
  }
  void onTime(widgets::ChoiceDropdown* d) {
    const QString v = d->currentValue();
    m_timeId = v.isEmpty() ? std::nullopt : std::optional<qint64>(v.toLongLong());
  }

  // Brings the form in line with the stored ids and flags. It creates new date, end and time
  // dropdowns on each call, so pointers to the old ones must not be kept across it.
  void refresh() {
    m_spinner->setVisible(!m_loaded);
    m_form->setVisible(m_loaded);
    const bool hasType = m_typeId.has_value();
    const bool hasDate = m_dateId.has_value();
    const QList<CustomFieldRow> dates = fieldsOfKind(FieldType::data);
    QList<CustomFieldRow> others;
    // The end list offers the date fields except the chosen one. If the type has fields 7 and 9
    // and 7 is the date, only 9 remains; with 7 alone the list is empty and its slot is hidden.
    for (const CustomFieldRow& f : dates)
      if (!m_dateId || f.id != *m_dateId) others << f;
    const QList<CustomFieldRow> times = fieldsOfKind(FieldType::hora);
    m_date = remake(m_dateSlot, m_date, dates, QString(), m_dateId, &LinkRecordsDialog::onDate);
    m_end = remake(m_endSlot, m_end, others, QStringLiteral("Sem data final (evento de um dia)"), m_endId,
                   &LinkRecordsDialog::onEnd);
    m_time = remake(m_timeSlot, m_time, times, QStringLiteral("Sem horário (evento de dia inteiro)"), m_timeId,
                    &LinkRecordsDialog::onTime);
    m_dateSlot->setVisible(hasType);
    m_endSlot->setVisible(hasDate && !others.isEmpty());
    m_timeSlot->setVisible(hasDate && !times.isEmpty());
    m_annualRow->setVisible(hasDate);
    m_name->setVisible(hasType);
    // Has to come after the rebuilding above, since the new dropdowns know nothing of a running
    // save.
    for (QWidget* w : {static_cast<QWidget*>(m_type), static_cast<QWidget*>(m_date), static_cast<QWidget*>(m_end),
                       static_cast<QWidget*>(m_time), static_cast<QWidget*>(m_annual)})
      w->setEnabled(!m_saving);
    m_picker->setLocked(m_saving);
    refreshAdd();
  }

  // Kept apart from refresh() so that typing a name updates the buttons without remaking the
  // dropdowns at each key.
  void refreshAdd() {
    m_add->setEnabled(!m_saving && m_typeId && m_dateId && !m_name->text().trimmed().isEmpty());
    m_cancel->setEnabled(!m_saving);
    m_add->setBusy(m_saving);
  }

  QCoro::Task<void> add() {
    // Repeats the conditions of refreshAdd(), because the optionals are dereferenced below and a
    // second save must not start during the first.
    if (m_saving || !m_typeId || !m_dateId || m_name->text().trimmed().isEmpty()) co_return;
    QPointer<LinkRecordsDialog> self(this);
    // A copy in the coroutine frame: m_anchor goes away with the dialog, yet an error still has to
    // be shown if the dialog is gone.
    QPointer<QWidget> anchor(m_anchor);
    m_saving = true;
    // Escape closes it as "Cancelar" does, but not while the link is being made.
    setDismissible(false);
    refresh();
    const bool annual = m_annual->isChecked();
    // An annual source repeats on its date: it has no end field.
    std::optional<qint64> endId;
    std::optional<QString> recurrence;
    // Exactly one branch applies: a yearly source sends "annual" and drops an end field the user
    // had chosen, another sends the end field, if there is one, and no recurrence.
    if (annual) recurrence = QStringLiteral("annual");
    else endId = m_endId;
    const QColor color = m_picker->selected();
    const QString name = m_name->text().trimmed();
    try {
      co_await m_store->createEntitySource(color, *m_dateId, name, endId, recurrence, *m_typeId, m_timeId);
      // The coroutine belongs to the dialog, so after the wait its members may be used only while
      // self is still set.
      if (self) {
        setDismissible(true);
        done(kOk);
      }
    } catch (...) {
      const QString message = QStringLiteral("Erro ao vincular: ") + errorText(std::current_exception());
      if (self) {
        // Must be cleared before refresh(), which reads it to enable the controls again; the
        // choices are kept for another try.
        m_saving = false;
        setDismissible(true);
        refresh();
      }
      if (anchor) widgets::showThemeErrorSnackBar(anchor, message);
    }
  }

  CalendarService* m_store;
  QPointer<QWidget> m_anchor;
  QList<CustomEntityRow> m_types;
  bool m_loaded = false;
  bool m_saving = false;
  std::optional<qint64> m_typeId, m_dateId, m_endId, m_timeId;
  widgets::Spinner* m_spinner;
  QWidget* m_form;
  QWidget *m_dateSlot, *m_endSlot, *m_timeSlot;
  widgets::ChoiceDropdown *m_type, *m_date, *m_end, *m_time;
  QWidget* m_annualRow;
  widgets::Switch* m_annual;
  widgets::InputField* m_name;
  ColorPicker* m_picker;
  AppButton* m_cancel;
  AppButton* m_add;
};

}  // namespace

// Finishes when the dialog closes and drops its result, so the caller cannot tell a new link from
// a cancel.
QCoro::Task<void> showAddEntitySourceDialog(QWidget* anchor, CalendarService* store) {
  auto* dialog = new LinkRecordsDialog(store, anchor);
  co_await widgets::showAppDialog(anchor, dialog, false);
}

}  // namespace brivanta::calendar_ui
