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
#include "services/calendar/calendar_service.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;
using widgets::AppDialog;

namespace {

class ServiceStore : public CalendarLinkStore {
 public:
  explicit ServiceStore(CalendarService* calendar) : m_calendar(calendar) {}
  QCoro::Task<QList<QJsonObject>> getTemplateFields(qint64 recordTypeId) override {
    if (!m_calendar) co_return {};
    co_return co_await m_calendar->getTemplateFields(recordTypeId);
  }
  QCoro::Task<void> createEntitySource(QColor color, qint64 dateFieldId, QString displayName,
                                       std::optional<qint64> endDateFieldId, std::optional<QString> recurrence,
                                       qint64 recordTypeId, std::optional<qint64> timeFieldId,
                                       QString workspaceId) override {
    if (!m_calendar) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Calendário indisponível."));
    co_await m_calendar->createEntitySource(color, dateFieldId, displayName, endDateFieldId, recurrence, recordTypeId,
                                            timeFieldId, workspaceId);
  }

 private:
  QPointer<CalendarService> m_calendar;
};

const QList<quint32> kPalette{0xFF1A73E8, 0xFF34A853, 0xFFFBBC04, 0xFFEA4335,
                              0xFF9334E6, 0xFF00ACC1, 0xFFF4511E, 0xFF795548};
// The palette's colours as a reader says them, in the same order.
const QStringList kPaletteNames{QStringLiteral("Azul"),   QStringLiteral("Verde"),  QStringLiteral("Amarelo"),
                                QStringLiteral("Vermelho"), QStringLiteral("Roxo"), QStringLiteral("Ciano"),
                                QStringLiteral("Laranja"), QStringLiteral("Marrom")};

qint64 fieldId(const QJsonObject& f) { return f.value(QStringLiteral("id")).toInteger(); }
QString fieldName(const QJsonObject& f) { return f.value(QStringLiteral("name")).toString(); }

}  // namespace

std::shared_ptr<CalendarLinkStore> calendarLinkStore(CalendarService* calendar) {
  return std::make_shared<ServiceStore>(calendar);
}

QCoro::Task<void> showLinkToCalendarDialog(QWidget* anchor, RecordInstanceScreenState* state,
                                           std::shared_ptr<CalendarLinkStore> store) {
  QPointer<QWidget> host(anchor);
  QPointer<RecordInstanceScreenState> guard(state);
  const QString workspaceId = state->info().workspaceId();
  const qint64 typeId = state->recordType().id;
  const QString typeName = state->recordType().name;
  if (workspaceId.isEmpty()) {
    widgets::showSnackBar(anchor, QStringLiteral("Workspace do registro não encontrado."));
    co_return;
  }
  QList<QJsonObject> fields;
  std::optional<QString> failure;
  try {
    fields = co_await store->getTemplateFields(typeId);
  } catch (const std::exception& e) {
    // A failed read must not read as "no date field".
    failure = QStringLiteral("Erro ao carregar dados: ") + QString::fromUtf8(e.what());
  }
  if (!host || !guard) co_return;
  if (failure) {
    widgets::showThemeErrorSnackBar(host, *failure);
    co_return;
  }
  QList<QJsonObject> dates, times;
  for (const QJsonObject& f : fields) {
    const QString type = f.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("data")) dates << f;
    else if (type == QLatin1String("hora")) times << f;
  }
  if (dates.isEmpty()) {
    widgets::showSnackBar(host,
                          QStringLiteral("Este registro não possui um campo de data para vincular ao calendário."));
    co_return;
  }

  struct Choice {
    qint64 date = 0;
    std::optional<qint64> end;
    std::optional<qint64> time;
    bool annual = false;
    quint32 color = 0xFF9334E6;
    bool saving = false;
  };
  auto choice = std::make_shared<Choice>();
  choice->date = fieldId(dates.first());
  auto nameFor = [typeName](const QJsonObject& f) { return typeName + QStringLiteral(" – ") + fieldName(f); };

  auto* dialog = new AppDialog(QStringLiteral("Vincular ao Calendário"));
  dialog->setObjectName(QStringLiteral("calendarLinkDialog"));
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(fieldCaption(QStringLiteral("Campo de data"), body));
  auto* date = new QComboBox(body);
  date->setObjectName(QStringLiteral("calendarDateField"));
  for (const QJsonObject& f : dates) date->addItem(fieldName(f), fieldId(f));
  layout->addWidget(date);
  auto* endCaption = fieldCaption(QStringLiteral("Data final (opcional)"), body);
  layout->addWidget(endCaption);
  auto* end = new QComboBox(body);
  end->setObjectName(QStringLiteral("calendarEndField"));
  layout->addWidget(end);
  QComboBox* time = nullptr;
  if (!times.isEmpty()) {
    layout->addWidget(fieldCaption(QStringLiteral("Horário (opcional)"), body));
    time = new QComboBox(body);
    time->setObjectName(QStringLiteral("calendarTimeField"));
    time->addItem(QStringLiteral("Sem horário (evento de dia inteiro)"));
    for (const QJsonObject& f : times) time->addItem(fieldName(f), fieldId(f));
    layout->addWidget(time);
  }
  auto* annualRow = new QHBoxLayout;
  auto* annualText = new QLabel(QStringLiteral("<b>Repetir anualmente</b><br><small>Para aniversários e datas "
                                               "comemorativas (repete todo ano no mesmo dia)</small>"),
                                body);
  annualText->setWordWrap(true);
  annualRow->addWidget(annualText, 1);
  auto* annual = new widgets::Switch(body);
  annual->setObjectName(QStringLiteral("calendarAnnual"));
  annual->setAccessibleName(QStringLiteral("Repetir anualmente"));
  annualRow->addWidget(annual);
  layout->addLayout(annualRow);
  layout->addWidget(fieldCaption(QStringLiteral("Nome de exibição"), body));
  auto* name = new QLineEdit(nameFor(dates.first()), body);
  name->setObjectName(QStringLiteral("calendarDisplayName"));
  name->setAccessibleName(QStringLiteral("Nome de exibição"));
  layout->addWidget(name);
  auto* palette = new QHBoxLayout;
  QList<AppButton*> swatches;
  for (int i = 0; i < kPalette.size(); ++i) {
    const quint32 c = kPalette.at(i);
    auto* swatch = new AppButton(QString(), AppButton::Variant::Filled, body);
    swatch->setObjectName(QStringLiteral("swatch_") + QString::number(c, 16).toUpper());
    // The chosen one shows a check mark as its text: the name stays the colour's.
    swatch->setAccessibleName(QStringLiteral("Cor ") + kPaletteNames.at(i).toLower());
    swatch->setFixedSize(30, 30);
    swatches << swatch;
    palette->addWidget(swatch);
  }
  palette->addStretch(1);
  layout->addLayout(palette);
  const DialogActions actions =
      addDialogActions(layout, body, QStringLiteral("Vincular"), QStringLiteral("calendarLinkButton"));
  AppButton* cancel = actions.cancel;
  AppButton* link = actions.confirm;
  dialog->setBody(body);
  dialog->setPreferredWidth(420);

  auto fillEnd = [=] {
    end->clear();
    end->addItem(QStringLiteral("Sem data final (evento de um dia)"));
    for (const QJsonObject& f : dates)
      if (fieldId(f) != choice->date) end->addItem(fieldName(f), fieldId(f));
    end->setCurrentIndex(choice->end ? std::max(0, end->findData(*choice->end)) : 0);
    end->setVisible(end->count() > 1);
    endCaption->setVisible(end->count() > 1);
  };
  auto refresh = [=] {
    const QColor text = AppTheme::current(body).scheme.onSurface;
    for (int i = 0; i < swatches.size(); ++i) {
      const bool chosen = kPalette.at(i) == choice->color;
      swatches.at(i)->setColors(Qt::white, QColor::fromRgba(kPalette.at(i)));
      swatches.at(i)->setText(chosen ? QStringLiteral("✓") : QString());
      swatches.at(i)->setAccessibleDescription(chosen ? QStringLiteral("Selecionada") : QString());
      swatches.at(i)->setStyleSheet(
          chosen ? QStringLiteral("border: 3px solid %1; border-radius: 15px;").arg(text.name()) : QString());
      swatches.at(i)->setEnabled(!choice->saving);
    }
    for (QWidget* w : {static_cast<QWidget*>(date), static_cast<QWidget*>(end), static_cast<QWidget*>(annual),
                       static_cast<QWidget*>(cancel)})
      w->setEnabled(!choice->saving);
    if (time) time->setEnabled(!choice->saving);
    link->setBusy(choice->saving);
    link->setEnabled(!choice->saving && !name->text().trimmed().isEmpty());
  };
  fillEnd();
  refresh();
  QObject::connect(date, &QComboBox::activated, body, [=](int index) {
    choice->date = date->itemData(index).toLongLong();
    if (choice->end && *choice->end == choice->date) choice->end.reset();
    name->setText(nameFor(dates.at(index)));
    fillEnd();
    refresh();
  });
  QObject::connect(end, &QComboBox::activated, body, [=](int index) {
    choice->end = index == 0 ? std::nullopt : std::optional<qint64>(end->itemData(index).toLongLong());
  });
  if (time)
    QObject::connect(time, &QComboBox::activated, body, [=](int index) {
      choice->time = index == 0 ? std::nullopt : std::optional<qint64>(time->itemData(index).toLongLong());
    });
  QObject::connect(annual, &QAbstractButton::toggled, body, [=](bool on) { choice->annual = on; });
  QObject::connect(name, &QLineEdit::textChanged, body, refresh);
  for (int i = 0; i < swatches.size(); ++i)
    QObject::connect(swatches.at(i), &QAbstractButton::clicked, body, [=] {
      choice->color = kPalette.at(i);
      refresh();
    });
  QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  QPointer<AppDialog> dialogGuard(dialog);
  QObject::connect(link, &QAbstractButton::clicked, dialog, [=] {
    if (choice->saving) return;
    choice->saving = true;
    refresh();
    [](std::shared_ptr<CalendarLinkStore> store, std::shared_ptr<Choice> choice, QPointer<AppDialog> dialog,
       QPointer<QWidget> host, QString displayName, qint64 typeId, QString workspaceId,
       std::function<void()> refresh) -> QCoro::Task<void> {
      try {
        const auto end = choice->annual ? std::nullopt : choice->end;
        const auto recurrence = choice->annual ? std::optional<QString>(QStringLiteral("annual")) : std::nullopt;
        co_await store->createEntitySource(QColor::fromRgba(choice->color), choice->date, displayName, end, recurrence,
                                           typeId, choice->time, workspaceId);
        if (dialog) dialog->done(1);
        if (host) widgets::showSnackBar(host, QStringLiteral("Registros vinculados ao calendário."));
      } catch (const std::exception& e) {
        if (dialog) {
          choice->saving = false;
          refresh();
        }
        if (host) widgets::showThemeErrorSnackBar(host, QStringLiteral("Erro ao vincular: ") + failureMessage(e));
      }
    }(store, choice, dialogGuard, host, name->text().trimmed(), typeId, workspaceId, refresh);
  });
  widgets::ModalHost::open(host, dialog, false);
}

}  // namespace brivanta::record_editor
