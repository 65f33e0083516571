/*
 * Builds the dialog that creates or edits an event, and runs saving and deleting from it.
 * EventEditorState holds the values: the widgets write to it, and its changed signal runs refresh,
 * which sets dates, category, recurrence and guests back on the widgets. The text fields write to
 * it without being refreshed. The constructor creates the state before the widgets that read it,
 * and fills the categories before the first refresh. Pickers, save and delete are coroutines; the
 * dialog can be destroyed while they wait, so they check a QPointer before using it again.
 */
#include "screens/calendar/event_editor.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/calendar/calendar_dialogs.h"
#include "screens/calendar/calendar_logic.h"
#include "screens/calendar/event_editor_state.h"
#include "services/calendar/calendar_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icon_map.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/captions.h"
#include "widgets/choice_dropdown.h"
#include "widgets/flow_layout.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/snack_bar.h"
#include "widgets/time_picker.h"
#include "widgets/toggles.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;
using widgets::AppButton;

namespace {

// A text box with a fixed height for the given number of lines; longer text scrolls inside it.
QPlainTextEdit* multiLine(int lines, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  const int line = edit->fontMetrics().lineSpacing();
  // The 18 px leave room for the frame and margins around the text. With a line spacing of 17,
  // three lines give 3 * 17 + 18 = 69 px.
  edit->setFixedHeight(lines * line + 18);
  // Tab moves to the next field here, as it does in the single-line fields, rather than typing a
  // tab character.
  edit->setTabChangesFocus(true);
  return edit;
}

// A round toggle lettered with a weekday's initial.
class WeekdayToggle : public QAbstractButton {
 public:
  // Being checkable, the button flips itself on a click before clicked is emitted. The state still
  // decides: RecurrenceSection::refresh sets the check again from its weekdays.
  WeekdayToggle(const QString& letter, QWidget* parent) : QAbstractButton(parent) {
    setText(letter);
    setCheckable(true);
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Checked is a filled disc, unchecked a thin ring. The theme is read on each paint, so a repaint
  // is enough to follow a theme change.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::ThemeData& t = AppTheme::current(this);
    // Inset by 1 px because the outline is drawn centred on the ellipse's edge; at the widget's
    // border its outer half would be cut off.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.scheme.primary);
    } else {
      p.setPen(QPen(t.scheme.outline, 1));
      p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(r);
    p.setPen(isChecked() ? t.scheme.onPrimary : t.scheme.onSurface);
    p.setFont(AppTheme::textTheme().labelLarge.font());
    p.drawText(r, Qt::AlignCenter, text());
  }
};

}  // namespace

// --- date and time row -----------------------------------------------------------------------

class DateTimeRow : public QWidget {
 public:
  // The label doubles as the visible caption and, in lower case, as the word used in the buttons'
  // accessible names. The buttons stay empty until the first set().
  DateTimeRow(const QString& label, QWidget* parent) : QWidget(parent), m_which(label.toLower()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* caption = widgets::captionLabel(label, this);
    caption->setFixedWidth(52);
    row->addWidget(caption);
    date = new AppButton(QString(), AppButton::Variant::Outlined, this);
    date->setIcon(theme::icons::kCalendar);
    row->addWidget(date, 2);
    time = new AppButton(QString(), AppButton::Variant::Outlined, this);
    time->setIcon(theme::IconMap::iconNameToData(QStringLiteral("schedule")));
    row->addWidget(time, 1);
  }
  // Shows one end of the event. The accessible names are built from the buttons' texts, so those
  // have to be set first. For the start row on 5 March 2025 the date button reads "Data de início:
  // 05/03/2025".
  void set(const QDate& d, const QTime& t, bool allDay) {
    date->setText(d.toString(QStringLiteral("dd/MM/yyyy")));
    time->setText(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(t, QLocale::ShortFormat));
    // An all-day event hides the time but keeps it, so switching back shows the earlier time
    // again.
    time->setVisible(!allDay);
    // Read as what each button sets, then its value: the start's and the end's read alike
    // otherwise.
    date->setAccessibleName(QStringLiteral("Data de %1: %2").arg(m_which, date->text()));
    time->setAccessibleName(QStringLiteral("Hora de %1: %2").arg(m_which, time->text()));
  }
  // Public so the editor can connect the clicks; the row itself opens no picker.
  AppButton* date;
  AppButton* time;

 private:
  QString m_which;  // "início", "fim"
};

// --- recurrence block ------------------------------------------------------------------------

class RecurrenceSection : public QWidget {
 public:
  // Builds the controls once; refresh() then shows or hides them to suit the state. The section
  // stores no choices itself but writes them to the state, which must outlive it.
  RecurrenceSection(EventEditorState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("recurrenceSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(widgets::captionLabel(QStringLiteral("Repetição"), this));
    m_frequency = new widgets::ChoiceDropdown(this);
    m_frequency->setObjectName(QStringLiteral("recurrenceFrequency"));
    m_frequency->setAccessibleName(QStringLiteral("Repetição"));
    // The position in this list is cast straight to RecurrenceFrequency, so the order must match
    // that enum, with "does not repeat" first.
    const QStringList names{QStringLiteral("Não repete"), QStringLiteral("Diariamente"), QStringLiteral("Semanalmente"),
                            QStringLiteral("Mensalmente"), QStringLiteral("Anualmente")};
    for (int i = 0; i < names.size(); ++i) m_frequency->addChoice(names.at(i), QString::number(i));
    // The clamp keeps the cast within the five values, even for an index such as -1.
    connect(m_frequency, &widgets::ChoiceDropdown::activated, this,
            [this](int i) { m_state->setFrequency(RecurrenceFrequency(std::clamp(i, 0, 4))); });
    column->addWidget(m_frequency);

    // Holds what applies to a repeating event, so refresh can hide it in one step.
    m_details = new QWidget(this);
    auto* details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(10);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(theme::decorativeIcon(theme::IconMap::iconNameToData(QStringLiteral("date_range")), 18, m_details));
    intervalRow->addWidget(new QLabel(QStringLiteral("A cada"), m_details));
    m_interval = new QLineEdit(m_details);
    m_interval->setObjectName(QStringLiteral("recurrenceInterval"));
    m_interval->setAccessibleName(QStringLiteral("Repetir a cada"));
    m_interval->setFixedWidth(64);
    widgets::NumberField::attach(m_interval, numbers::Kind::Whole);
    // refresh() also writes this field. The comparison keeps a text that came from the state from
    // being sent back to it, which could start another round of changes.
    connect(m_interval, &QLineEdit::textChanged, this, [this](const QString& text) {
      if (text != m_state->intervalText) m_state->setIntervalText(text);
    });
    intervalRow->addWidget(m_interval);
    m_unit = new QLabel(m_details);
    m_unit->setObjectName(QStringLiteral("recurrenceUnit"));
    intervalRow->addWidget(m_unit);
    intervalRow->addStretch(1);
    details->addLayout(intervalRow);

    m_weekRow = new QWidget(m_details);
    auto* week = new QVBoxLayout(m_weekRow);
    week->setContentsMargins(0, 0, 0, 0);
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(6);
    // Starts on Sunday: the position is the weekday number, 0 for Sunday to 6 for Saturday.
    // Letters repeat, such as S for Monday, Friday and Saturday, so the label under the toggles
    // spells out the chosen days.
    const QStringList letters{QStringLiteral("D"), QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("Q"),
                              QStringLiteral("Q"), QStringLiteral("S"), QStringLiteral("S")};
    for (int d = 0; d < 7; ++d) {
      auto* toggle = new WeekdayToggle(letters.at(d), m_weekRow);
      toggle->setObjectName(QStringLiteral("weekday%1").arg(d));
      // Connected to clicked, not toggled: setChecked in refresh() does not emit clicked, so a
      // refresh cannot toggle a day in the state.
      connect(toggle, &QAbstractButton::clicked, this, [this, d] { m_state->toggleWeekday(d); });
      toggles->addWidget(toggle);
      m_days << toggle;
    }
    toggles->addStretch(1);
    week->addLayout(toggles);
    m_dayNames = new QLabel(m_weekRow);
    m_dayNames->setObjectName(QStringLiteral("recurrenceDayNames"));
    m_dayNames->setFont(AppTheme::textTheme().bodySmall.font());
    week->addWidget(m_dayNames);
    details->addWidget(m_weekRow);

    auto* endRow = new QHBoxLayout;
    // An exclusive group, so choosing one end clears the others. The ids 0, 1 and 2 are cast to
    // RecurrenceEndType and must follow its order.
    m_ends = new QButtonGroup(this);
    const QStringList ends{QStringLiteral("Nunca"), QStringLiteral("Em uma data"), QStringLiteral("Após N ocorrências")};
    auto* endColumn = new QVBoxLayout;
    for (int i = 0; i < ends.size(); ++i) {
      auto* line = new QHBoxLayout;
      auto* radio = new widgets::RadioButton(m_details);
      radio->setObjectName(QStringLiteral("recurrenceEnd%1").arg(i));
      radio->setAccessibleName(ends.at(i));
      m_ends->addButton(radio, i);
      line->addWidget(radio);
      line->addWidget(new QLabel(ends.at(i), m_details));
      // The date button sits on the line of the "until" choice and the count field on the next
      // one, each beside the radio button it belongs to.
      if (i == 1) {
        m_untilButton = new AppButton(QString(), AppButton::Variant::Outlined, m_details);
        m_untilButton->setObjectName(QStringLiteral("recurrenceUntil"));
        m_untilButton->setIcon(theme::icons::kCalendar);
        m_untilButton->setCompact(true);
        connect(m_untilButton, &QAbstractButton::clicked, this, [this] {
          auto task = pickUntil();
          Q_UNUSED(task);
        });
        line->addWidget(m_untilButton);
      }
      if (i == 2) {
        m_count = new QLineEdit(m_details);
        m_count->setObjectName(QStringLiteral("recurrenceCount"));
        m_count->setAccessibleName(QStringLiteral("Número de ocorrências"));
        m_count->setFixedWidth(64);
        widgets::NumberField::attach(m_count, numbers::Kind::Whole);
        // Stored without emitting changed, since nothing else in the dialog shows the count. The
        // text is kept as typed.
        connect(m_count, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->countText = text; });
        line->addWidget(m_count);
        m_countWord = new QLabel(QStringLiteral("ocorrências"), m_details);
        line->addWidget(m_countWord);
      }
      line->addStretch(1);
      endColumn->addLayout(line);
    }
    // endChoice is a plain member, so the signal is emitted by hand. Without it the date button
    // and count field would not appear or vanish with the choice.
    connect(m_ends, &QButtonGroup::idClicked, this, [this](int id) {
      m_state->endChoice = RecurrenceEndType(std::clamp(id, 0, 2));
      emit m_state->changed();
    });
    endRow->addLayout(endColumn);
    details->addLayout(endRow);
    column->addWidget(m_details);
  }

  // Brings the controls in line with the state. It runs for each change, including those made by
  // these same controls, so it must not overwrite a field that is being typed in.
  void refresh() {
    const EventEditorState* s = m_state;
    m_frequency->setCurrentIndex(int(s->frequency));
    const bool on = s->frequency != RecurrenceFrequency::none;
    m_details->setVisible(on);
    // With no repetition the details are hidden, so they are left as they are; they are brought up
    // to date when a frequency is chosen.
    if (!on) return;
    // Set only if different: setText moves the cursor to the end, which would disturb someone
    // editing in the middle of the number.
    if (m_interval->text() != s->intervalText) m_interval->setText(s->intervalText);
    // The unit's wording follows the number being typed. While the text cannot be read as a count,
    // for instance when the field is empty, the state's last interval is used.
    m_unit->setText(intervalUnit(s->frequency, numbers::readTypedCount(s->intervalText).value_or(s->interval)));
    m_weekRow->setVisible(s->frequency == RecurrenceFrequency::weekly);
    for (int d = 0; d < 7; ++d) m_days.at(d)->setChecked(s->weekdays.contains(d));
    m_dayNames->setText(weekdayNames(s->weekdays));
    m_dayNames->setVisible(!s->weekdays.isEmpty());
    // setChecked does not emit idClicked, so this does not write the choice back to the state.
    if (auto* b = m_ends->button(int(s->endChoice))) b->setChecked(true);
    m_untilButton->setVisible(s->endChoice == RecurrenceEndType::until);
    // Choosing "Em uma data" does not set a date by itself; until one is picked the button asks
    // for it.
    m_untilButton->setText(s->until ? s->until->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("Selecionar data"));
    m_count->setVisible(s->endChoice == RecurrenceEndType::count);
    m_countWord->setVisible(s->endChoice == RecurrenceEndType::count);
    if (m_count->text() != s->countText) m_count->setText(s->countText);
  }

 private:
  // Asks for the last day of the series. A cancelled picker leaves the earlier date as it was.
  QCoro::Task<void> pickUntil() {
    QPointer<RecurrenceSection> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    // Without an earlier choice the picker opens 30 days ahead: 30 * 86400 = 2592000 seconds.
    const QDate initial = m_state->until ? m_state->until->date() : now.addSecs(2592000).date();
    const auto minimum = now.date();
    const auto maximum = QDate(2100, 1, 1);
    const auto picked = co_await pickCalendarDate(this, QStringLiteral("Repetir até"), initial, minimum, maximum);
    // The section may be destroyed while the picker is open, so `self` is tested before any member
    // is used.
    if (!self || !picked) co_return;
    // Stored as midnight at the start of the picked day, since the picker gives no time.
    m_state->until = QDateTime(*picked, QTime(0, 0));
    emit m_state->changed();
  }

  // Not owned: the editor creates the state as its own child and shares it with this section.
  EventEditorState* m_state;
  widgets::ChoiceDropdown* m_frequency;
  QWidget* m_details;
  QLineEdit* m_interval;
  QLabel* m_unit;
  QWidget* m_weekRow;
  // In weekday order: the index is the number the state keeps, which refresh() relies on.
  QList<QAbstractButton*> m_days;
  QLabel* m_dayNames;
  QButtonGroup* m_ends;
  AppButton* m_untilButton;
  QLineEdit* m_count;
  QLabel* m_countWord;
};

// --- guests ----------------------------------------------------------------------------------

class GuestsPicker : public QWidget {
 public:
  // Only the frame is built here. The chips come from rebuild(), which the editor calls when it
  // has a store, so without one the list stays empty.
  GuestsPicker(EventEditorState* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("guestsPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(theme::decorativeIcon(theme::icons::kGroup, 18, this));
    header->addWidget(widgets::captionLabel(QStringLiteral("Convidados"), this));
    header->addStretch(1);
    column->addLayout(header);
    m_chips = new QWidget(this);
    m_flow = new widgets::FlowLayout(m_chips, 8, 8);
    column->addWidget(m_chips);
  }

  // The label of a member's chip: its name, else its e-mail, else its profile id.
  static QString labelOf(const TeamMember& m) {
    // The name is tested for emptiness as well as absence, so a blank profile name still falls
    // back to the e-mail.
    if (const QString name = m.fullName.value_or(QString()); !name.isEmpty()) return name;
    return m.email.isEmpty() ? m.profileId : m.email;
  }

  // Replaces the chips with one per member. Which of them are checked comes from the state's
  // guestIds, not from the old chips, so a reload of the members keeps the selection.
  void rebuild(const QList<TeamMember>& members) {
    // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
    // The widget goes first because it is reached through the item.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // The keys are the chips just deleted; left in place, refresh() would follow dangling
    // pointers.
    m_byId.clear();
    for (const TeamMember& m : members) {
      const QString id = m.profileId;
      const QString label = labelOf(m);
      auto* chip = new widgets::Chip(label, m_chips);
      chip->setObjectName(QStringLiteral("guestChip"));
      chip->setProperty("profileId", id);
      // The badge is the label's first letter: "ana" gives "A". An empty label gives "?".
      chip->setProperty("badge", label.isEmpty() ? QStringLiteral("?") : label.left(1).toUpper());
      chip->setCheckable(true);
      // The id is captured by value, since the member list belongs to the caller and may be gone
      // by the time of the click.
      connect(chip, &QAbstractButton::clicked, this, [this, id](bool checked) { m_state->toggleGuest(id, checked); });
      m_flow->addWidget(chip);
      m_byId.insert(chip, id);
    }
    refresh();
  }

  void refresh() {
    // setChecked does not emit clicked, so this does not call toggleGuest again.
    for (auto it = m_byId.begin(); it != m_byId.end(); ++it) it.key()->setChecked(m_state->guestIds.contains(it.value()));
  }

 private:
  EventEditorState* m_state;
  QWidget* m_chips;
  widgets::FlowLayout* m_flow;
  QHash<QAbstractButton*, QString> m_byId;
};

// --- the editor ------------------------------------------------------------------------------

EventEditor::EventEditor(CalendarService* store, const QDateTime& initial,
                         std::optional<CalendarEventRow> existing, std::optional<QDateTime> occurrenceStart,
                         QWidget* anchor)
    : widgets::AppDialog(QString()), m_anchor(anchor) {
  // Without `existing` the editor makes a new event. occurrenceStart is passed on to the state.
  // The store may be null, in which case the guests and categories stay empty.
  setObjectName(QStringLiteral("eventEditor"));
  setPreferredWidth(560);
  setMaxHeightFraction(0.92);
  // Created before the widgets, since the build functions below read their first values from it.
  // As a child of the dialog it is destroyed with it.
  m_state = new EventEditorState(store, initial, std::move(existing), occurrenceStart, this);

  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 4, 0);
  column->setSpacing(14);

  column->addLayout(buildHeader(content));
  buildTitleAndTimes(content, column);
  column->addWidget(buildCategoryRow(content));
  m_recurrence = new RecurrenceSection(m_state, content);
  column->addWidget(m_recurrence);

  buildTexts(content, column);
  m_guests = new GuestsPicker(m_state, content);
  column->addWidget(m_guests);
  setBody(new widgets::DialogScrollArea(content, this));

  // Connected once the widgets exist, because refresh() uses the date rows, the category, the
  // recurrence and the guests without testing for null.
  connect(m_state, &EventEditorState::changed, this, &EventEditor::refresh);
  if (store) {
    // Categories or members may arrive or change while the dialog is open. The categories come
    // first: refresh() uses m_categoryIds as positions in the store's list, so the two must agree.
    // What the user has typed is left alone.
    connect(store, &CalendarService::changed, this, [this] {
      rebuildCategories();
      m_guests->rebuild(m_state->store()->workspaceMembers());
      refresh();
    });
    m_guests->rebuild(store->workspaceMembers());
  }
  rebuildCategories();
  refresh();
}

// Close, heading and save are present in both modes; delete appears only for an existing event,
// since a new one has nothing to remove.
QHBoxLayout* EventEditor::buildHeader(QWidget* content) {
  const theme::ThemeData& t = AppTheme::current(m_anchor);
  auto* header = new QHBoxLayout;
  auto* close = new widgets::IconButton(theme::icons::kClose, content);
  close->setObjectName(QStringLiteral("editorClose"));
  close->setToolTip(QStringLiteral("Fechar"));
  connect(close, &QAbstractButton::clicked, this, [this] { done(0); });
  header->addWidget(close);
  auto* heading = new QLabel(m_state->isNew() ? QStringLiteral("Novo evento") : QStringLiteral("Editar evento"), content);
  heading->setObjectName(QStringLiteral("editorTitle"));
  heading->setFont(AppTheme::textTheme().titleLarge.font());
  header->addWidget(heading, 1);
  if (!m_state->isNew()) {
    auto* remove = new widgets::IconButton(theme::icons::kDelete, content);
    remove->setObjectName(QStringLiteral("editorDelete"));
    remove->setToolTip(QStringLiteral("Excluir evento"));
    remove->setColor(t.scheme.error);
    connect(remove, &QAbstractButton::clicked, this, &EventEditor::requestDelete);
    header->addWidget(remove);
  }
  m_saveButton = new AppButton(QStringLiteral("Salvar"), AppButton::Variant::Filled, content);
  widgets::setDefaultButton(this, m_saveButton);  // Enter in a field saves
  m_saveButton->setObjectName(QStringLiteral("editorSave"));
  connect(m_saveButton, &QAbstractButton::clicked, this, &EventEditor::save);
  header->addWidget(m_saveButton);
  return header;
}

// The widgets get their first values before their signals are connected, so loading an event does
// not count as an edit.
void EventEditor::buildTitleAndTimes(QWidget* content, QVBoxLayout* column) {
  m_title = new widgets::InputField(QStringLiteral("Título"), content);
  m_title->setObjectName(QStringLiteral("editorTitleField"));
  m_title->setText(m_state->title);
  // The validator returns the error to show, or an empty string for a valid title. Spaces alone do
  // not count as a title. runSave stops when this check fails.
  m_title->setValidator([](const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("Obrigatório") : QString(); });
  connect(m_title, &widgets::InputField::textChanged, this, [this](const QString& text) {
    // First letter of each sentence in capitals.
    if (text.size() == 1 && text.at(0).isLower()) {
      // A first letter "r" becomes "R". The handler returns without storing "r" and relies on
      // setText reporting the new text to it. "R" is not lower case, so that second pass stores it
      // and the exchange ends there.
      m_title->setText(text.toUpper());
      return;
    }
    m_state->title = text;
  });
  column->addWidget(m_title);

  auto* allDayRow = new QHBoxLayout;
  allDayRow->addWidget(widgets::captionLabel(QStringLiteral("Dia inteiro"), content), 1);
  m_allDay = new widgets::Switch(content);
  m_allDay->setObjectName(QStringLiteral("editorAllDay"));
  m_allDay->setAccessibleName(QStringLiteral("Dia inteiro"));
  m_allDay->setChecked(m_state->allDay);
  // refresh() sets this switch too, but toggled is emitted only on a real change. By then the
  // switch and the state agree, so the signal does not loop.
  connect(m_allDay, &QAbstractButton::toggled, this, [this](bool on) {
    m_state->allDay = on;
    emit m_state->changed();
  });
  allDayRow->addWidget(m_allDay);
  column->addLayout(allDayRow);

  m_start = new DateTimeRow(QStringLiteral("Início"), content);
  m_start->setObjectName(QStringLiteral("editorStart"));
  m_end = new DateTimeRow(QStringLiteral("Fim"), content);
  m_end->setObjectName(QStringLiteral("editorEnd"));
  column->addWidget(m_start);
  column->addWidget(m_end);
  // Both rows are wired alike; the flag tells the pickers which end of the event they change.
  for (auto [row, start] : {std::pair{m_start, true}, std::pair{m_end, false}}) {
    // `start = start` copies the structured binding into the lambda, so each button keeps its own
    // flag after the loop is over.
    connect(row->date, &QAbstractButton::clicked, this, [this, start = start] {
      auto task = pickDate(start);
      Q_UNUSED(task);
    });
    connect(row->time, &QAbstractButton::clicked, this, [this, start = start] {
      auto task = pickTime(start);
      Q_UNUSED(task);
    });
  }
}

// The caption is item 0 of this layout and the line with dot and dropdown is item 1.
// rebuildCategories finds the line by that position, so a widget added above it would break the
// lookup.
QWidget* EventEditor::buildCategoryRow(QWidget* content) {
  m_categoryRow = new QWidget(content);
  auto* categoryColumn = new QVBoxLayout(m_categoryRow);
  categoryColumn->setContentsMargins(0, 0, 0, 0);
  categoryColumn->addWidget(widgets::captionLabel(QStringLiteral("Agenda"), m_categoryRow));
  auto* categoryLine = new QHBoxLayout;
  m_categoryDot = new QLabel(m_categoryRow);
  m_categoryDot->setFixedSize(14, 14);
  categoryLine->addWidget(m_categoryDot);
  // A placeholder: rebuildCategories swaps in a filled dropdown once there are categories, and
  // needs an existing one to take the place of.
  m_category = new widgets::ChoiceDropdown(m_categoryRow);
  m_category->setAccessibleName(QStringLiteral("Agenda"));
  categoryLine->addWidget(m_category, 1);
  categoryColumn->addLayout(categoryLine);
  return m_categoryRow;
}

// These fields write straight to the state without emitting changed, because no other widget shows
// their text. refresh() does not set them either, so a change elsewhere cannot move the cursor in
// them.
void EventEditor::buildTexts(QWidget* content, QVBoxLayout* column) {
  m_location = new widgets::InputField(QStringLiteral("Local / Endereço"), content);
  m_location->setObjectName(QStringLiteral("editorLocation"));
  m_location->setText(m_state->location);
  connect(m_location, &widgets::InputField::textChanged, this, [this](const QString& t) { m_state->location = t; });
  column->addWidget(m_location);
  column->addWidget(widgets::captionLabel(QStringLiteral("Descrição"), content));
  m_description = multiLine(3, content);
  m_description->setObjectName(QStringLiteral("editorDescription"));
  m_description->setAccessibleName(QStringLiteral("Descrição"));
  m_description->setPlainText(m_state->description);
  // QPlainTextEdit's signal carries no text, so it is read from the box.
  connect(m_description, &QPlainTextEdit::textChanged, this, [this] { m_state->description = m_description->toPlainText(); });
  column->addWidget(m_description);
  column->addWidget(widgets::captionLabel(QStringLiteral("Notas adicionais"), content));
  m_notes = multiLine(4, content);
  m_notes->setObjectName(QStringLiteral("editorNotes"));
  m_notes->setAccessibleName(QStringLiteral("Notas adicionais"));
  m_notes->setPlainText(m_state->notes);
  connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_state->notes = m_notes->toPlainText(); });
  column->addWidget(m_notes);
}

// Creates the editor and opens it over the anchor without waiting for it to finish. The returned
// pointer is not the caller's to delete.
EventEditor* EventEditor::open(QWidget* anchor, CalendarService* store, const QDateTime& initial,
                               std::optional<CalendarEventRow> existing, std::optional<QDateTime> occurrenceStart) {
  auto* editor = new EventEditor(store, initial, std::move(existing), occurrenceStart, anchor);
  widgets::ModalHost::open(anchor, editor, true);
  // Focus goes to the title after opening, so the user can type at once.
  editor->m_title->lineEdit()->setFocus();
  return editor;
}

// Brings the category dropdown in line with the store. The dropdown is replaced rather than
// refilled, and refresh() must follow to select the current category in it.
void EventEditor::rebuildCategories() {
  CalendarService* store = m_state->store();
  const QList<CalendarCategoryRow> categories = store ? store->categories() : QList<CalendarCategoryRow>();
  // Lets the state settle on a category before the choices are built, for instance when the list
  // arrives after the dialog opened.
  m_state->applyCategoryDefault();
  QList<qint64> ids;
  for (const CalendarCategoryRow& c : categories) ids << c.id;
  // The lists are compared by id, including their order, so an unrelated change in the store does
  // not replace a dropdown that may be in use. The count test catches a dropdown that does not
  // hold what m_categoryIds says.
  if (ids != m_categoryIds || m_category->count() != ids.size()) {
    auto* fresh = new widgets::ChoiceDropdown(m_categoryRow);
    fresh->setObjectName(QStringLiteral("editorCategory"));
    fresh->setAccessibleName(QStringLiteral("Agenda"));
    for (const CalendarCategoryRow& c : categories) fresh->addChoice(c.name, QString::number(c.id));
    // replaceWidget returns the old widget's layout item and leaves it to the caller, hence the
    // delete. The old dropdown itself is not deleted by this.
    delete m_categoryRow->layout()->itemAt(1)->layout()->replaceWidget(m_category, fresh);
    // Made last, it would come last to Tab: it takes the old one's place.
    QWidget::setTabOrder(m_category, fresh);
    // The old dropdown is still a child of the row, so it is hidden at once and deleted from the
    // event loop, after any signal of its own has finished.
    m_category->hide();
    m_category->deleteLater();
    m_category = fresh;
    connect(fresh, &widgets::ChoiceDropdown::activated, this, [this](int) {
      // The choices carry the category id as text: id 12 is added as "12" and read back as 12
      // here.
      m_state->categoryId = m_category->currentValue().toLongLong();
      refresh();
    });
    m_categoryIds = ids;
  }
  m_categoryRow->setVisible(!categories.isEmpty());
}

// Copies the state to the widgets and is safe to run repeatedly. The title and the other texts are
// left out, since the user may be typing in them.
void EventEditor::refresh() {
  const EventEditorState* s = m_state;
  m_start->set(s->startDate, s->startTime, s->allDay);
  m_end->set(s->endDate, s->endTime, s->allDay);
  m_allDay->setChecked(s->allDay);
  // -1 when no category is chosen or its id is not in the list; the dropdown and dot then stay as
  // they are. Without a store the id list is empty, so the store() call below is not reached.
  const int index = s->categoryId ? int(m_categoryIds.indexOf(*s->categoryId)) : -1;
  if (index >= 0) {
    m_category->setCurrentIndex(index);
    const QColor colour = m_state->store()->categories().at(index).color();
    m_categoryDot->setStyleSheet(QStringLiteral("background:%1;border-radius:7px;").arg(colour.name()));
  }
  m_recurrence->refresh();
  m_guests->refresh();
  // While a save is running the button shows it and cannot be pressed again.
  m_saveButton->setBusy(s->saving);
  m_saveButton->setEnabled(!s->saving);
}

// Starts the coroutine from a plain slot. A QCoro task starts at once and keeps running after the
// Task object is gone, so the result can be dropped. requestDelete and the picker slots do the
// same.
void EventEditor::save() {
  auto task = runSave();
  Q_UNUSED(task);
}

// Validates, saves through the state and closes the dialog with 1 if that worked. After a failure
// the dialog stays open with the user's input.
QCoro::Task<void> EventEditor::runSave() {
  QPointer<EventEditor> self(this);
  // validate() is called first so a missing title is marked in the field. The saving test covers
  // Enter pressed again during a save.
  if (!m_title->validate() || m_state->saving) co_return;
  const EventEditorState::Result result = co_await m_state->save();
  // The dialog may be closed and destroyed while the save is running; its result then has nowhere
  // to be shown.
  if (!self) co_return;
  switch (result.outcome) {
    case EventEditorState::Outcome::Saved:
      done(1);
      break;
    case EventEditorState::Outcome::SavedWithWarning:
      // The event was saved, so the dialog closes. The message is shown on the anchor because it
      // has to outlast the dialog, which stands in only if the anchor is gone.
      widgets::showThemeErrorSnackBar(m_anchor ? m_anchor.data() : this, result.message);
      done(1);
      break;
    case EventEditorState::Outcome::Failed:
      widgets::showThemeErrorSnackBar(this, result.message);
      break;
    case EventEditorState::Outcome::Ignored:
      break;
  }
}

void EventEditor::requestDelete() {
  auto task = runDelete();
  Q_UNUSED(task);
}

// Asks for confirmation, then deletes through the state. A single event gets a yes or no question;
// a recurring one asks how much of the series should go.
QCoro::Task<void> EventEditor::runDelete() {
  QPointer<EventEditor> self(this);
  const auto& existing = m_state->existing();
  if (!existing) co_return;
  // Kept for a single event; the answer to the series question replaces it.
  EventEditorState::DeleteScope scope = EventEditorState::DeleteScope::Event;
  const theme::ThemeData& t = AppTheme::current(this);
  if (!existing->recurrenceRuleId) {
    auto* dialog = new widgets::AppDialog(QStringLiteral("Excluir evento"));
    dialog->setObjectName(QStringLiteral("deleteEventDialog"));
    dialog->setMessage(QStringLiteral("Deseja excluir \"%1\"?").arg(existing->title));
    dialog->addAction(QStringLiteral("Cancelar"), 0);
    AppButton* yes = dialog->addAction(QStringLiteral("Excluir"), 1, true);
    yes->setColors(t.scheme.onErrorContainer, t.scheme.errorContainer);
    auto choice = co_await widgets::showAppDialog(this, dialog);
    // Any answer but 1, the value of "Excluir", leaves the event alone.
    if (std::move(choice) != 1) co_return;
  } else {
    auto* dialog = new widgets::AppDialog(QStringLiteral("Excluir evento recorrente"));
    dialog->setObjectName(QStringLiteral("deleteSeriesDialog"));
    dialog->setMessage(QStringLiteral("Excluir apenas este evento ou toda a série?"));
    dialog->addAction(QStringLiteral("Apenas este"), 1)->setObjectName(QStringLiteral("deleteOnlyThis"));
    AppButton* all = dialog->addAction(QStringLiteral("Toda a série"), 2, true);
    all->setObjectName(QStringLiteral("deleteWholeSeries"));
    all->setColors(t.scheme.onErrorContainer, t.scheme.errorContainer);
    // 1 stands for this occurrence and 2 for the whole series, the values given to addAction
    // above. Any other result, such as a dismissed dialog, deletes nothing.
    const int answer = co_await widgets::showAppDialog(this, dialog);
    if (answer == 1) scope = EventEditorState::DeleteScope::Occurrence;
    else if (answer == 2) scope = EventEditorState::DeleteScope::Series;
    else co_return;
  }
  // Tested before m_state is used, because the state is a child of the editor and is destroyed
  // with it.
  if (!self) co_return;
  const EventEditorState::Result result = co_await m_state->remove(scope);
  if (!self) co_return;
  // After a failure the editor stays open so the user can try again. Otherwise it closes with 1,
  // the same result as a save.
  if (result.outcome == EventEditorState::Outcome::Failed) widgets::showThemeErrorSnackBar(this, result.message);
  else done(1);
}

// Picks the start or end date within limits that depend on which end is being changed. A cancelled
// picker changes nothing.
QCoro::Task<void> EventEditor::pickDate(bool start) {
  QPointer<EventEditor> self(this);
  const QDate initial = start ? m_state->startDate : m_state->endDate;
  // The end cannot be picked before the start: with a start on 10 May the earliest end offered is
  // 10 May.
  const QDate minimum = start ? QDate(2000, 1, 1) : m_state->startDate;
  const QString title = start ? QStringLiteral("Data de início") : QStringLiteral("Data de fim");
  const QDate maximum(2100, 1, 1);
  const auto picked = co_await pickCalendarDate(this, title, initial, minimum, maximum);
  if (!self || !picked) co_return;
  if (start) {
    // Goes through the state's setter, which can adjust related values, since a new start may fall
    // after the current end. The end date below needs no such step, as the picker already keeps it
    // at or after the start.
    m_state->setStartDate(*picked);
  } else {
    m_state->endDate = *picked;
    emit m_state->changed();
  }
}

// Picks the time of one end and stores it there, then emits changed so the row shows it. The dates
// are not touched.
QCoro::Task<void> EventEditor::pickTime(bool start) {
  QPointer<EventEditor> self(this);
  const QTime initialTime = start ? m_state->startTime : m_state->endTime;
  const auto picked = co_await widgets::pickTime(this, initialTime);
  if (!self || !picked) co_return;
  (start ? m_state->startTime : m_state->endTime) = *picked;
  emit m_state->changed();
}

}  // namespace brivanta::calendar_ui
