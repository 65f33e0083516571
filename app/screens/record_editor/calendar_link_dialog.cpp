/*
 * Lets the user make a record type's date field feed a calendar. The type's fields are loaded
 * through a CalendarLinkStore and split into date and time fields, which fill a form shown in a
 * modal dialog. Handlers on the inputs write to one shared Choice, and refreshForm() draws the
 * form's colours and locks from it. The link button marks the choice as saving and starts
 * saveLink(), which closes the dialog on success or unlocks it after an AppError. Whatever may be
 * destroyed during a co_await is held by a QPointer and tested again afterwards.
 */
#include "screens/record_editor/calendar_link_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/calendar/calendar_service.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"
#include "theme/screen_colors.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;
using widgets::AppDialog;

namespace {

class ServiceStore : public CalendarLinkStore {
 public:
  explicit ServiceStore(CalendarService* calendar) : m_calendar(calendar) {}
  QCoro::Task<QList<CustomFieldRow>> getTemplateFields(qint64 recordTypeId) override {
    if (!m_calendar) co_return {};
    co_return co_await m_calendar->getTemplateFields(recordTypeId);
  }
  QCoro::Task<void> createEntitySource(QColor color, qint64 dateFieldId, QString displayName,
                                       std::optional<qint64> endDateFieldId, std::optional<QString> recurrence,
                                       qint64 recordTypeId, std::optional<qint64> timeFieldId,
                                       QString workspaceId) override {
    // Thrown as an AppError so that saveLink() handles it like a failure of the service: the form
    // is unlocked and the text is shown.
    if (!m_calendar) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Calendário indisponível."));
    co_await m_calendar->createEntitySource(color, dateFieldId, displayName, endDateFieldId, recurrence, recordTypeId,
                                            timeFieldId, workspaceId);
  }

 private:
  // Not owned. The pointer turns null when the service is destroyed, so it is tested at each call
  // and not just once at construction.
  QPointer<CalendarService> m_calendar;
};

// kPaletteNames and LinkForm::swatches are read with this list's indexes. A colour added here
// needs a name at the same position, or addPalette() reads past the end of the names.
const QList<quint32> kPalette = theme::calendar_link::palette();
// The palette's colours as a reader says them, in the same order.
const QStringList kPaletteNames{QStringLiteral("Azul"),   QStringLiteral("Verde"),  QStringLiteral("Amarelo"),
                                QStringLiteral("Vermelho"), QStringLiteral("Roxo"), QStringLiteral("Ciano"),
                                QStringLiteral("Laranja"), QStringLiteral("Marrom")};

qint64 fieldId(const CustomFieldRow& f) { return f.id; }
QString fieldName(const CustomFieldRow& f) { return f.name; }

// What the user has picked so far; shared by the inputs' handlers and the save.
struct Choice {
  // A field id; zero only until showLinkToCalendarDialog() puts in the first date field.
  qint64 date = 0;
  // Empty means an event of one day. It is never equal to `date`: the end list leaves that field
  // out, and a change of date clears a clash.
  std::optional<qint64> end;
  std::optional<qint64> time;
  bool annual = false;
  quint32 color = theme::calendar_link::kDefault;
  // Set from the click until a failed save returns. It locks the inputs and stops a second click
  // from starting another save.
  bool saving = false;
};

// The dialog's inputs, in the order they are built (and tabbed through).
struct LinkForm {
  // Created without a parent and then given to the dialog; the inputs are its children, so the
  // pointers below are valid only as long as it lives.
  QWidget* body = nullptr;
  QComboBox* date = nullptr;
  // Kept so that fillEndChoices() can hide the caption together with its box.
  QLabel* endCaption = nullptr;
  QComboBox* end = nullptr;
  QComboBox* time = nullptr;  // only when the type has a time field
  widgets::Switch* annual = nullptr;
  QLineEdit* name = nullptr;
  QList<AppButton*> swatches;
  AppButton* cancel = nullptr;
  AppButton* link = nullptr;
};

// Each item carries its field id as data, which is what the handlers read back. The date items are
// added in the order of `dates`, so an index in the box is also an index in that list. The end box
// stays empty here because its content depends on the chosen date.
void addFieldInputs(LinkForm& form, QVBoxLayout* layout, const QList<CustomFieldRow>& dates,
                    const QList<CustomFieldRow>& times) {
  QWidget* body = form.body;
  layout->addWidget(fieldCaption(QStringLiteral("Campo de data"), body));
  form.date = new QComboBox(body);
  form.date->setObjectName(QStringLiteral("calendarDateField"));
  for (const CustomFieldRow& f : dates) form.date->addItem(fieldName(f), fieldId(f));
  layout->addWidget(form.date);
  form.endCaption = fieldCaption(QStringLiteral("Data final (opcional)"), body);
  layout->addWidget(form.endCaption);
  form.end = new QComboBox(body);
  form.end->setObjectName(QStringLiteral("calendarEndField"));
  layout->addWidget(form.end);
  // Leaves form.time null; refreshForm() and connectInputs() test for that.
  if (times.isEmpty()) return;
  layout->addWidget(fieldCaption(QStringLiteral("Horário (opcional)"), body));
  form.time = new QComboBox(body);
  form.time->setObjectName(QStringLiteral("calendarTimeField"));
  // This item has no id. The handler recognises it by index 0 and stores no time field, so it must
  // stay first.
  form.time->addItem(QStringLiteral("Sem horário (evento de dia inteiro)"));
  for (const CustomFieldRow& f : times) form.time->addItem(fieldName(f), fieldId(f));
  layout->addWidget(form.time);
}

void addAnnualRow(LinkForm& form, QVBoxLayout* layout) {
  auto* annualRow = new QHBoxLayout;
  auto* annualText = new QLabel(QStringLiteral("<b>Repetir anualmente</b><br><small>Para aniversários e datas "
                                               "comemorativas (repete todo ano no mesmo dia)</small>"),
                                form.body);
  annualText->setWordWrap(true);
  annualRow->addWidget(annualText, 1);
  form.annual = new widgets::Switch(form.body);
  form.annual->setObjectName(QStringLiteral("calendarAnnual"));
  // The visible caption is a separate label, so the switch is given its name directly.
  form.annual->setAccessibleName(QStringLiteral("Repetir anualmente"));
  annualRow->addWidget(form.annual);
  layout->addLayout(annualRow);
}

void addPalette(LinkForm& form, QVBoxLayout* layout) {
  auto* palette = new QHBoxLayout;
  for (int i = 0; i < kPalette.size(); ++i) {
    const quint32 c = kPalette.at(i);
    auto* swatch = new AppButton(QString(), AppButton::Variant::Filled, form.body);
    // The name is the colour in upper-case hex: 0xff00aa10 would give "swatch_FF00AA10".
    swatch->setObjectName(QStringLiteral("swatch_") + QString::number(c, 16).toUpper());
    // The chosen one shows a check mark as its text: the name stays the colour's.
    swatch->setAccessibleName(QStringLiteral("Cor ") + kPaletteNames.at(i).toLower());
    swatch->setFixedSize(30, 30);
    form.swatches << swatch;
    palette->addWidget(swatch);
  }
  palette->addStretch(1);
  layout->addLayout(palette);
}

// Only creates the widgets, from top to bottom. The form is not ready for use until
// fillEndChoices(), refreshForm() and connectInputs() have run on it.
LinkForm buildForm(const QList<CustomFieldRow>& dates, const QList<CustomFieldRow>& times, const QString& initialName) {
  LinkForm form;
  form.body = new QWidget;
  auto* layout = new QVBoxLayout(form.body);
  layout->setContentsMargins(0, 0, 0, 0);
  addFieldInputs(form, layout, dates, times);
  addAnnualRow(form, layout);
  layout->addWidget(fieldCaption(QStringLiteral("Nome de exibição"), form.body));
  form.name = new QLineEdit(initialName, form.body);
  form.name->setObjectName(QStringLiteral("calendarDisplayName"));
  form.name->setAccessibleName(QStringLiteral("Nome de exibição"));
  layout->addWidget(form.name);
  addPalette(form, layout);
  const DialogActions actions =
      addDialogActions(layout, form.body, QStringLiteral("Vincular"), QStringLiteral("calendarLinkButton"));
  form.cancel = actions.cancel;
  form.link = actions.confirm;
  return form;
}

// The end date offers every date field but the start; hidden when there is none.
void fillEndChoices(const LinkForm& form, const QList<CustomFieldRow>& dates, const Choice& choice) {
  QComboBox* end = form.end;
  // Rebuilt from nothing on each change of date. Clearing and selecting by code does not emit
  // `activated`, so the handler of this box does not run and the stored choice is left alone.
  end->clear();
  end->addItem(QStringLiteral("Sem data final (evento de um dia)"));
  for (const CustomFieldRow& f : dates)
    if (fieldId(f) != choice.date) end->addItem(fieldName(f), fieldId(f));
  // findData() gives -1 for an id that is not in the list; max() turns that into 0, the "no end
  // date" item.
  end->setCurrentIndex(choice.end ? std::max(0, end->findData(*choice.end)) : 0);
  // The count includes the "no end date" item. With date fields 5 and 9 and 5 as the start, the
  // box holds two items and shows; with field 5 alone it holds one and is hidden.
  end->setVisible(end->count() > 1);
  form.endCaption->setVisible(end->count() > 1);
}

// Shows the chosen colour and locks the inputs while the link is being saved.
void refreshForm(const LinkForm& form, const Choice& choice) {
  const QColor text = AppTheme::current(form.body).scheme.onSurface;
  for (int i = 0; i < form.swatches.size(); ++i) {
    AppButton* swatch = form.swatches.at(i);
    const bool chosen = kPalette.at(i) == choice.color;
    // The ink is worked out from the fill, so the check mark gets a colour suited to each swatch.
    swatch->setColors(theme::inkOnFill(QColor::fromRgba(kPalette.at(i))), QColor::fromRgba(kPalette.at(i)));
    swatch->setText(chosen ? QStringLiteral("✓") : QString());
    swatch->setAccessibleDescription(chosen ? QStringLiteral("Selecionada") : QString());
    // A radius of 15 on a swatch of 30 by 30 makes the border a circle. An empty sheet removes the
    // border from the swatch chosen before.
    swatch->setStyleSheet(chosen ? QStringLiteral("border: 3px solid %1; border-radius: 15px;").arg(text.name())
                                 : QString());
    swatch->setEnabled(!choice.saving);
  }
  // The casts give the list a single element type; without them the loop would not compile.
  for (QWidget* w : {static_cast<QWidget*>(form.date), static_cast<QWidget*>(form.end),
                     static_cast<QWidget*>(form.annual), static_cast<QWidget*>(form.cancel)})
    w->setEnabled(!choice.saving);
  if (form.time) form.time->setEnabled(!choice.saving);
  form.link->setBusy(choice.saving);
  // A name made of spaces counts as empty, because the click handler sends the trimmed text.
  form.link->setEnabled(!choice.saving && !form.name->text().trimmed().isEmpty());
}

// Keeps the choice in step with the inputs; `nameFor` proposes a display name for a date field.
void connectInputs(const LinkForm& form, const QList<CustomFieldRow>& dates, const std::shared_ptr<Choice>& choice,
                   const std::function<QString(const CustomFieldRow&)>& nameFor) {
  // The handlers copy the form's pointers, the date list and the shared choice, since
  // connectInputs() returns long before they run. With the body as context, the connections end
  // when it is destroyed.
  QObject::connect(form.date, &QComboBox::activated, form.body, [=](int index) {
    choice->date = form.date->itemData(index).toLongLong();
    // Must come before the end list is rebuilt. With 9 chosen as the end, picking 9 as the date
    // clears the end, and the new list leaves 9 out and falls back to its first item.
    if (choice->end && *choice->end == choice->date) choice->end.reset();
    // The proposed name replaces whatever the field holds, including text typed by the user.
    form.name->setText(nameFor(dates.at(index)));
    fillEndChoices(form, dates, *choice);
    refreshForm(form, *choice);
  });
  QObject::connect(form.end, &QComboBox::activated, form.body, [=](int index) {
    // `activated` comes only from the user's own selection. Index 0 is the item without an id and
    // maps to no end date.
    choice->end = index == 0 ? std::nullopt : std::optional<qint64>(form.end->itemData(index).toLongLong());
  });
  if (form.time)
    QObject::connect(form.time, &QComboBox::activated, form.body, [=](int index) {
      choice->time = index == 0 ? std::nullopt : std::optional<qint64>(form.time->itemData(index).toLongLong());
    });
  QObject::connect(form.annual, &QAbstractButton::toggled, form.body, [=](bool on) { choice->annual = on; });
  // Typing can empty the name or fill it again, which decides whether the link button is enabled.
  QObject::connect(form.name, &QLineEdit::textChanged, form.body, [=] { refreshForm(form, *choice); });
  for (int i = 0; i < form.swatches.size(); ++i)
    QObject::connect(form.swatches.at(i), &QAbstractButton::clicked, form.body, [=] {
      choice->color = kPalette.at(i);
      refreshForm(form, *choice);
    });
}

// The parameters are taken by value so that they live in the coroutine while the save is pending.
// The shared store and choice stay alive that way, while the dialog and host may go and are tested
// before use.
QCoro::Task<void> saveLink(std::shared_ptr<CalendarLinkStore> store, std::shared_ptr<Choice> choice,
                           QPointer<AppDialog> dialog, QPointer<QWidget> host, QString displayName, qint64 typeId,
                           QString workspaceId, std::function<void()> refresh) {
  try {
    // An annual event is sent without an end date. The choice itself keeps it: with end 9 and the
    // switch on, the call gets no end and "annual"; if that save fails and the switch is turned
    // off, the next one sends 9 again.
    const auto end = choice->annual ? std::nullopt : choice->end;
    const auto recurrence = choice->annual ? std::optional<QString>(QStringLiteral("annual")) : std::nullopt;
    const auto color = QColor::fromRgba(choice->color);
    co_await store->createEntitySource(color, choice->date, displayName, end, recurrence, typeId, choice->time,
                                       workspaceId);
    // The dialog and the host are tested separately, because the message can still be shown on the
    // host when the dialog is gone.
    if (dialog) dialog->done(1);
    if (host) widgets::showSnackBar(host, QStringLiteral("Registros vinculados ao calendário."));
  } catch (const AppError& e) {
    // refresh() reaches into the form's widgets, so it may run only while the dialog exists.
    // Clearing `saving` first is what makes it unlock the inputs for another try.
    if (dialog) {
      choice->saving = false;
      refresh();
    }
    if (host) widgets::showThemeErrorSnackBar(host, QStringLiteral("Erro ao vincular: ") + errorText(e));
  }
}

}  // namespace

std::shared_ptr<CalendarLinkStore> calendarLinkStore(CalendarService* calendar) {
  return std::make_shared<ServiceStore>(calendar);
}

QCoro::Task<void> showLinkToCalendarDialog(QWidget* anchor, RecordInstanceScreenState* state,
                                           std::shared_ptr<CalendarLinkStore> store) {
  QPointer<QWidget> host(anchor);
  QPointer<RecordInstanceScreenState> guard(state);
  // These three are copied before the first co_await, so the later steps and the save do not need
  // the state object.
  const QString workspaceId = state->info().workspaceId();
  const qint64 typeId = state->args().recordType->id;
  const QString typeName = state->args().recordType->name;
  if (workspaceId.isEmpty()) {
    widgets::showSnackBar(anchor, QStringLiteral("Workspace do registro não encontrado."));
    co_return;
  }
  QList<CustomFieldRow> fields;
  // The error text is kept and shown later, since the host may have been destroyed while the
  // fields were loading.
  std::optional<QString> failure;
  try {
    fields = co_await store->getTemplateFields(typeId);
  } catch (const AppError& e) {
    // A failed read must not read as "no date field".
    failure = QStringLiteral("Erro ao carregar dados: ") + errorText(e);
  }
  // The screen may have been closed during the read; in that case nothing is shown, not even an
  // error.
  if (!host || !guard) co_return;
  if (failure) {
    widgets::showThemeErrorSnackBar(host, *failure);
    co_return;
  }
  // Fields of other types are dropped; within each list the store's order is kept.
  QList<CustomFieldRow> dates, times;
  for (const CustomFieldRow& f : fields) {
    if (f.type == FieldType::data) dates << f;
    else if (f.type == FieldType::hora) times << f;
  }
  // Must come before the form is built: dates.first() below needs at least one element.
  if (dates.isEmpty()) {
    widgets::showSnackBar(host,
                          QStringLiteral("Este registro não possui um campo de data para vincular ao calendário."));
    co_return;
  }

  // Shared because the handlers and a running save use it after this function has returned.
  auto choice = std::make_shared<Choice>();
  // The same field the date box shows at the start, as a combo box selects the first item it is
  // given.
  choice->date = fieldId(dates.first());
  // A type "Cliente" with a field "Nascimento" gives "Cliente – Nascimento". The type name is
  // copied in because the date handler calls this later.
  auto nameFor = [typeName](const CustomFieldRow& f) { return typeName + QStringLiteral(" – ") + fieldName(f); };

  auto* dialog = new AppDialog(QStringLiteral("Vincular ao Calendário"));
  dialog->setObjectName(QStringLiteral("calendarLinkDialog"));
  const LinkForm form = buildForm(dates, times, nameFor(dates.first()));
  dialog->setBody(form.body);
  dialog->setPreferredWidth(420);

  // The end list and the colours are brought in line with the choice before the handlers are
  // connected, so the dialog opens in a consistent state.
  fillEndChoices(form, dates, *choice);
  refreshForm(form, *choice);
  connectInputs(form, dates, choice, nameFor);
  QObject::connect(form.cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  QPointer<AppDialog> dialogGuard(dialog);
  QObject::connect(form.link, &QAbstractButton::clicked, dialog, [=] {
    if (choice->saving) return;
    // Set before the save starts, so the inputs are already locked when saveLink() first suspends.
    choice->saving = true;
    refreshForm(form, *choice);
    // Nothing waits for this task; its result reaches the user through the dialog and the snack
    // bar. The name is read now, so later edits do not affect the running save.
    saveLink(store, choice, dialogGuard, host, form.name->text().trimmed(), typeId, workspaceId,
             [form, choice] { refreshForm(form, *choice); });
  });
  widgets::ModalHost::open(host, dialog, false);
}

}  // namespace brivanta::record_editor
