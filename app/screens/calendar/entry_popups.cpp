/*
 * Turns one calendar entry into a read-only popup, with one variant for own events, one for
 * records and one for transactions. Each show function unpacks the row or map held in entry.data,
 * gets an empty dialog from frame(), fills its header with chips and a title, and passes a list of
 * DetailRow to addRows. The row builders create no widgets, so the content of a popup can be
 * worked out without showing it. ModalHost opens the dialog last, once it is filled, and the
 * dialog owns the widgets inside it.
 */
#include "screens/calendar/entry_popups.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "screens/calendar/calendar_logic.h"
#include "services/calendar/calendar_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"

namespace brivanta::calendar_ui {

using theme::AppTheme;
using widgets::AppButton;

namespace {

// Day first: 5 March 2025 gives 05/03/2025. An invalid date gives an empty string.
QString fmtDate(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Picks the glyph for a row's kind. Kinds without an underscore are record field types, as
// fieldTypeName returns them; those with one are set by the event and transaction row builders
// below, and the prefix keeps the two sets apart.
char32_t iconFor(const QString& kind) {
  using theme::IconMap::iconNameToData;
  // Built on the first call and shared by later ones. A new row kind needs an entry here to get an
  // icon of its own.
  static const QHash<QString, QString> names{
      {QStringLiteral("valor"), QStringLiteral("attach_money")},  {QStringLiteral("desconto"), QStringLiteral("attach_money")},
      {QStringLiteral("taxa"), QStringLiteral("percent")},         {QStringLiteral("numerico"), QStringLiteral("tag")},
      {QStringLiteral("data"), QStringLiteral("event")},           {QStringLiteral("hora"), QStringLiteral("schedule")},
      {QStringLiteral("telefone"), QStringLiteral("phone")},       {QStringLiteral("email"), QStringLiteral("email")},
      {QStringLiteral("url"), QStringLiteral("link")},             {QStringLiteral("cpfCnpj"), QStringLiteral("badge")},
      {QStringLiteral("booleano"), QStringLiteral("check_circle")}, {QStringLiteral("relacionamento"), QStringLiteral("hub")},
      {QStringLiteral("texto"), QStringLiteral("article")},
      // popup rows of events and transactions
      {QStringLiteral("_time"), QStringLiteral("schedule")},       {QStringLiteral("_repeat"), QStringLiteral("date_range")},
      {QStringLiteral("_place"), QStringLiteral("location_on")},   {QStringLiteral("_text"), QStringLiteral("description")},
      {QStringLiteral("_people"), QStringLiteral("group")},        {QStringLiteral("_info"), QStringLiteral("info")},
      {QStringLiteral("_person"), QStringLiteral("person")},       {QStringLiteral("_date"), QStringLiteral("event")},
      {QStringLiteral("_card"), QStringLiteral("credit_card")},    {QStringLiteral("_doc"), QStringLiteral("receipt_long")},
      {QStringLiteral("_account"), QStringLiteral("account_balance_wallet")},
      {QStringLiteral("_category"), QStringLiteral("category")}};
  // A kind that is not in the table gets the generic label icon, so a row still has something in
  // its icon column.
  return iconNameToData(names.value(kind, QStringLiteral("label")));
}

// A pill of text (and icon) on a background.
QLabel* chip(const QString& text, const QColor& fg, const QColor& bg, QWidget* parent, char32_t glyph = 0) {
  // The glyph is optional: with the default 0 the chip holds text alone.
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("popupChip"));
  QString html;
  // The icon is a character of the icon font, so it sits in a span with that font family while the
  // text after it keeps the label's font.
  if (glyph)
    html = QStringLiteral("<span style=\"font-family:'%1'\">%2</span>&nbsp;")
               .arg(theme::iconFont(12).family(), theme::iconText(glyph).toHtmlEscaped());
  // Escaped because the label renders rich text: a calendar called "A<B" would otherwise be read
  // as the start of a tag.
  label->setText(html + text.toHtmlEscaped());
  label->setAccessibleName(text);  // read without its glyph
  label->setTextFormat(Qt::RichText);
  label->setFont(AppTheme::textTheme().labelMedium.font());
  // The background is written as #AARRGGBB to keep its opacity. Plain name() gives #RRGGBB, and a
  // tint of 0.18 would come out solid.
  label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;padding:2px 10px;}")
                           .arg(fg.name(), bg.name(QColor::HexArgb)));
  return label;
}

// The parts of a popup its show function still has to fill. The pointers are borrowed: the layouts
// and widgets belong to the dialog and go with it.
struct Frame {
  widgets::AppDialog* dialog;
  QVBoxLayout* header;
  QVBoxLayout* details;
  QHBoxLayout* footer;
};

// The shared frame: a header with chips, title and close; details; a footer.
Frame frame(QWidget* anchor, const QString& name, const QColor& headerFill, const QColor& edge) {
  auto* dialog = new widgets::AppDialog(QString());
  dialog->setObjectName(name);
  dialog->setPreferredWidth(520);
  // Without margins at the top and sides the header's fill reaches the dialog's edges. The
  // sections below bring their own 20 px insets.
  dialog->setContentMargins(QMargins(0, 0, 0, 16));
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* head = new QWidget(body);
  head->setObjectName(QStringLiteral("popupHeader"));
  // Has the style sheet's fill and border painted on this plain QWidget.
  head->setAttribute(Qt::WA_StyledBackground, true);
  // The #popupHeader selector keeps the fill and border off the chips and labels inside the
  // header. An invalid edge colour, as the transaction popup passes, makes the left bar
  // transparent but still 4 px wide, so the text starts at the same place in each popup.
  head->setStyleSheet(QStringLiteral("#popupHeader{background:%1;border-left:4px solid %2;border-top-left-radius:20px;"
                                     "border-top-right-radius:20px;}")
                          .arg(headerFill.name(QColor::HexArgb), edge.isValid() ? edge.name() : QStringLiteral("transparent")));
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(20, 16, 12, 14);
  auto* headColumn = new QVBoxLayout;
  headColumn->setSpacing(6);
  headRow->addLayout(headColumn, 1);
  auto* close = new widgets::IconButton(theme::icons::kClose, head);
  close->setObjectName(QStringLiteral("popupClose"));
  close->setToolTip(QStringLiteral("Fechar"));
  // Result 0 means closed without a follow-up. The event popup's edit button ends with 1 instead.
  QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(0); });
  headRow->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(head);
  auto* detailsHost = new QWidget(body);
  auto* details = new QVBoxLayout(detailsHost);
  details->setContentsMargins(20, 14, 20, 8);
  details->setSpacing(10);
  // Stretch 1 gives the details the spare height. They are alone in the scroll area, so a long
  // list scrolls while the header and footer stay in place.
  column->addWidget(new widgets::DialogScrollArea(detailsHost, body), 1);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(20, 4, 20, 0);
  // The leading stretch pushes the buttons to the right; callers append them in reading order.
  footer->addStretch(1);
  column->addLayout(footer);
  dialog->setBody(body);
  Q_UNUSED(anchor);
  return {dialog, headColumn, details, footer};
}

// With no colour given, the text keeps the palette's colour and follows the theme. A caller whose
// header has a fixed fill passes a colour that suits it.
QLabel* titleLabel(const QString& text, QWidget* parent, const QColor& colour = QColor()) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("popupTitle"));
  label->setWordWrap(true);
  label->setFont(AppTheme::textTheme().titleLarge.font());
  if (colour.isValid()) label->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
  return label;
}

// Adds one line of icon, label and value per row, in list order. Layouts do not own widgets, so
// the labels get `parent` as their owner from the start. An empty list adds nothing.
void addRows(QVBoxLayout* details, const QList<DetailRow>& rows, QWidget* parent) {
  for (const DetailRow& r : rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(theme::decorativeIcon(iconFor(r.kind), 16, parent), 0, Qt::AlignTop);
    auto* label = new QLabel(r.label, parent);
    // A fixed width lines the values up in a column whatever the label's length; a longer label
    // wraps inside its 130 px.
    label->setFixedWidth(130);
    label->setWordWrap(true);
    label->setFont(AppTheme::textTheme().labelMedium.font());
    label->setForegroundRole(QPalette::Dark);
    line->addWidget(label, 0, Qt::AlignTop);
    auto* value = new QLabel(r.value, parent);
    value->setObjectName(QStringLiteral("popupValue"));
    value->setWordWrap(true);
    // Lets the user select and copy a value, such as a phone or document number.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = AppTheme::textTheme().bodyMedium.font();
    if (r.emphasised) f.setWeight(QFont::Bold);
    value->setFont(f);
    line->addWidget(value, 1);
    details->addLayout(line);
  }
}

// A filled button in the given colour, with the text colour shared by fills that carry a meaning.
// The popups pass the entry's own colour.
AppButton* filledIn(const QString& text, const QColor& colour, QWidget* parent) {
  auto* b = new AppButton(text, AppButton::Variant::Filled, parent);
  b->setColors(QColor::fromRgba(theme::kOnMeaningColor), colour);
  return b;
}

}  // namespace

QString eventCalendarName(const UnifiedCalendarEvent& entry, const QList<CalendarCategoryRow>& categories) {
  if (categories.isEmpty()) return {};
  const CalendarEventRow event = entry.data.value<CalendarEventRow>();
  // An event without a category, or with an id that is no longer in the list, falls through to the
  // first category.
  for (const CalendarCategoryRow& c : categories)
    if (event.categoryId && c.id == *event.categoryId) return c.name;
  return categories.first().name;
}

// Expects entry.data to hold a CalendarEventRow; QVariant gives a default-constructed row for
// another type. Optional parts that are absent or empty add no row, so the popup has no blank
// lines for them.
QList<DetailRow> eventDetailRows(const UnifiedCalendarEvent& entry) {
  const CalendarEventRow e = entry.data.value<CalendarEventRow>();
  QList<DetailRow> rows;
  // The tapped occurrence's own times, not the series' first ones.
  rows.append({e.isAllDay ? QStringLiteral("Dia inteiro") : QStringLiteral("Horário"),
               periodText(entry.startTime, entry.endTime, e.isAllDay), QStringLiteral("_time")});
  // The rule is stored in its own format; recLabel turns it into the text shown here.
  if (e.recurrenceRule) rows.append({QStringLiteral("Repetição"), recLabel(*e.recurrenceRule), QStringLiteral("_repeat")});
  if (e.location && !e.location->isEmpty()) rows.append({QStringLiteral("Local"), *e.location, QStringLiteral("_place")});
  if (e.description && !e.description->isEmpty())
    rows.append({QStringLiteral("Descrição"), *e.description, QStringLiteral("_text")});
  if (e.notes && !e.notes->isEmpty()) rows.append({QStringLiteral("Notas"), *e.notes, QStringLiteral("_text")});
  if (!e.attendees.isEmpty()) {
    QStringList names;
    for (const CalendarAttendeeRow& a : e.attendees) {
      // A guest appears by name, else by e-mail. One with neither is left out, so the joined list
      // has no stray commas.
      const QString n = a.name && !a.name->isEmpty() ? *a.name : a.email.value_or(QString());
      if (!n.isEmpty()) names << n;
    }
    rows.append({QStringLiteral("Convidados"), names.join(QStringLiteral(", ")), QStringLiteral("_people")});
  }
  // A confirmed event is the normal case and gets no row. "tentative" has its own word, and any
  // other status reads "Cancelado".
  if (e.status != QStringLiteral("confirmed"))
    rows.append({QStringLiteral("Status"),
                 e.status == QStringLiteral("tentative") ? QStringLiteral("Tentativo") : QStringLiteral("Cancelado"),
                 QStringLiteral("_info")});
  return rows;
}

// Walks fieldOrder, which gives both the order of the rows and the position of each value in
// fieldValues. The field definitions supply name, type and settings by id.
QList<DetailRow> documentDetailRows(const UnifiedCalendarEvent& entry) {
  const QVariantMap data = entry.data.toMap();
  const QStringList values = data.value(QStringLiteral("fieldValues")).toStringList();
  const QVariantList order = data.value(QStringLiteral("fieldOrder")).toList();
  const QList<CustomFieldRow> fields = data.value(QStringLiteral("fields")).value<QList<CustomFieldRow>>();
  const QVariantMap relNames = data.value(QStringLiteral("relNames")).toMap();
  // Indexed once, so each id in the order list is looked up without searching the fields again.
  QHash<qint64, CustomFieldRow> byId;
  for (const CustomFieldRow& field : fields) byId.insert(field.id, field);
  QList<DetailRow> rows;
  for (int i = 0; i < order.size(); ++i) {
    const qint64 id = order.at(i).toLongLong();
    // Negative ids and ids without a definition are skipped, but i still advances. With order [7,
    // -1, 9], field 9 reads the third value; a counter of shown rows would give it the wrong one.
    if (id < 0 || !byId.contains(id)) continue;
    const CustomFieldRow field = byId.value(id);
    const QString kind = fieldTypeName(field.type);
    // These three types are not shown as a line of text here.
    if (kind == QStringLiteral("imagem") || kind == QStringLiteral("estoque") || kind == QStringLiteral("endereco")) continue;
    // value(i) returns an empty string past the end, so a value list shorter than the order only
    // drops rows.
    const QString value = values.value(i);
    if (value.isEmpty()) continue;
    QString shown;
    // A single relation stores the id of the record it points to. A multiple one does not parse as
    // one number and goes through formatValue instead.
    if (kind == QStringLiteral("relacionamento") && !field.isMultiple()) {
      bool ok = false;
      const qint64 ref = value.trimmed().toLongLong(&ok);
      // relNames is keyed by the id as text: " 42 " parses to 42 and is looked up as "42". If the
      // text is no number or the name is not in the map, the stored value is shown as it is.
      shown = ok && relNames.contains(QString::number(ref)) ? relNames.value(QString::number(ref)).toString() : value;
    } else {
      shown = formatValue(kind, value);
    }
    // The last member is `emphasised`, so money values are drawn in bold.
    rows.append({field.name, shown, kind, kind == QStringLiteral("valor")});
  }
  return rows;
}

// Expects entry.data to hold a TransactionRow. The due and release dates have a row in each case;
// the remaining rows depend on what the transaction holds.
QList<DetailRow> transactionDetailRows(const UnifiedCalendarEvent& entry) {
  const TransactionRow t = entry.data.value<TransactionRow>();
  QList<DetailRow> rows;
  // Adds a row for an optional text that is present and not empty. Both cases count as missing,
  // because a cleared field may come back as either.
  auto add = [&rows](const QString& label, const std::optional<QString>& value, const QString& kind) {
    if (value && !value->isEmpty()) rows.append({label, *value, kind});
  };
  // The same field is the customer for income and a more general record for the other types.
  add(t.type == TransactionType::entrada ? QStringLiteral("Cliente") : QStringLiteral("Registro"), t.clientName,
      QStringLiteral("_person"));
  add(QStringLiteral("Descrição"), t.description, QStringLiteral("_text"));
  rows.append({QStringLiteral("Vencimento"), fmtDate(t.dueDate), QStringLiteral("_date")});
  if (t.paymentDate) rows.append({QStringLiteral("Pagamento"), fmtDate(*t.paymentDate), QStringLiteral("_date")});
  rows.append({QStringLiteral("Lançamento"), fmtDate(t.releaseDate), QStringLiteral("_date")});
  add(QStringLiteral("Forma de pagamento"), t.paymentMethod, QStringLiteral("_card"));
  add(QStringLiteral("Nº documento"), t.documentNumber, QStringLiteral("_doc"));
  add(QStringLiteral("Tipo"), t.documentType, QStringLiteral("_doc"));
  add(QStringLiteral("Parcelas"), t.installmentInfo, QStringLiteral("_doc"));
  if (t.isFixed) rows.append({QStringLiteral("Recorrente"), QStringLiteral("Sim"), QStringLiteral("_repeat")});
  if (t.fromAccount) rows.append({QStringLiteral("Conta origem"), t.fromAccount->name, QStringLiteral("_account")});
  if (t.toAccount) rows.append({QStringLiteral("Conta destino"), t.toAccount->name, QStringLiteral("_account")});
  if (t.category) rows.append({QStringLiteral("Categoria"), t.category->name, QStringLiteral("_category")});
  return rows;
}

// Builds and opens the popup, then returns the dialog. The button handlers capture the dialog
// pointer and a copy of onEdit, not `entry`, so the caller's entry need not outlive this call.
QWidget* showEventPopup(QWidget* anchor, CalendarService* store, const UnifiedCalendarEvent& entry,
                        std::function<void()> onEdit) {
  const theme::ThemeData& t = AppTheme::current(anchor);
  const CalendarEventRow event = entry.data.value<CalendarEventRow>();
  Frame f = frame(anchor, QStringLiteral("eventPopup"), AppTheme::withOpacity(entry.color, 0.12), entry.color);
  // Without a store, or with a store that has no categories, the name is empty and the chip is
  // left out.
  const QString calendar = store ? eventCalendarName(entry, store->categories()) : QString();
  if (!calendar.isEmpty()) {
    auto* row = new QHBoxLayout;
    // legibleOn adapts the entry's colour to the theme for the text, while the raw colour tints
    // the chip behind it.
    row->addWidget(chip(calendar, theme::legibleOn(entry.color, t), AppTheme::withOpacity(entry.color, 0.18), f.dialog));
    row->addStretch(1);
    f.header->addLayout(row);
  }
  f.header->addWidget(titleLabel(event.title, f.dialog));
  addRows(f.details, eventDetailRows(entry), f.dialog);
  auto* close = new AppButton(QStringLiteral("Fechar"), AppButton::Variant::Text, f.dialog);
  QObject::connect(close, &QAbstractButton::clicked, f.dialog, [d = f.dialog] { d->done(0); });
  f.footer->addWidget(close);
  AppButton* edit = filledIn(QStringLiteral("Editar"), entry.color, f.dialog);
  edit->setObjectName(QStringLiteral("popupEdit"));
  edit->setIcon(theme::icons::kEdit);
  // The popup is closed with result 1 before the callback runs, so whatever onEdit opens does not
  // have this popup still in front. An empty onEdit just closes it.
  QObject::connect(edit, &QAbstractButton::clicked, f.dialog, [d = f.dialog, onEdit] {
    // The dialog (and this slot) may go as soon as it is done: keep the callback first.
    const std::function<void()> then = onEdit;
    d->done(1);
    if (then) then();
  });
  f.footer->addWidget(edit);
  widgets::ModalHost::open(anchor, f.dialog, true);
  return f.dialog;
}

QWidget* showDocumentPopup(QWidget* anchor, const UnifiedCalendarEvent& entry) {
  const theme::ThemeData& t = AppTheme::current(anchor);
  Frame f = frame(anchor, QStringLiteral("documentPopup"), AppTheme::withOpacity(entry.color, 0.12), entry.color);
  const QVariantMap data = entry.data.toMap();
  // The source is optional in the map; its chip names where the record comes from.
  if (data.contains(QStringLiteral("source"))) {
    const auto source = data.value(QStringLiteral("source")).value<EntityCalendarSourceRow>();
    auto* row = new QHBoxLayout;
    row->addWidget(chip(source.displayName, theme::legibleOn(entry.color, t), AppTheme::withOpacity(entry.color, 0.18),
                        f.dialog, theme::IconMap::iconNameToData(QStringLiteral("link"))));
    row->addStretch(1);
    f.header->addLayout(row);
  }
  f.header->addWidget(titleLabel(entry.title, f.dialog));
  if (!entry.subtitle.isEmpty()) {
    auto* sub = new QLabel(entry.subtitle, f.dialog);
    sub->setForegroundRole(QPalette::Dark);
    f.header->addWidget(sub);
  }
  const QList<DetailRow> rows = documentDetailRows(entry);
  // "Sem campos" only when no field could be shown at all, not when all are empty.
  bool anyField = false;
  {
    const QVariantList order = data.value(QStringLiteral("fieldOrder")).toList();
    QSet<qint64> ids;
    for (const QJsonValue& v : data.value(QStringLiteral("fields")).toJsonArray()) {
      const QString kind = v.toObject().value(QStringLiteral("type")).toString();
      if (kind != QStringLiteral("imagem") && kind != QStringLiteral("estoque") && kind != QStringLiteral("endereco"))
        ids.insert(v.toObject().value(QStringLiteral("id")).toInteger());
    }
    for (const QVariant& id : order)
      if (id.toLongLong() >= 0 && ids.contains(id.toLongLong())) anyField = true;
  }
  if (!anyField) {
    auto* none = new QLabel(QStringLiteral("Sem campos para exibir."), f.dialog);
    none->setObjectName(QStringLiteral("popupNoFields"));
    none->setAlignment(Qt::AlignCenter);
    f.details->addWidget(none);
  }
  addRows(f.details, rows, f.dialog);
  AppButton* close = filledIn(QStringLiteral("Fechar"), entry.color, f.dialog);
  QObject::connect(close, &QAbstractButton::clicked, f.dialog, [d = f.dialog] { d->done(0); });
  f.footer->addWidget(close);
  widgets::ModalHost::open(anchor, f.dialog, true);
  return f.dialog;
}

// Colours, wording and icon follow the transaction's type, while the second chip follows isPaid.
// The two are independent: an expense can be paid or pending.
QWidget* showTransactionPopup(QWidget* anchor, const UnifiedCalendarEvent& entry) {
  const theme::ThemeData& t = AppTheme::current(anchor);
  const TransactionRow tx = entry.data.value<TransactionRow>();
  // Kept as an ARGB value so the half opacity survives. The colours made from it below use
  // fromRgba, since fromRgb would make them opaque.
  const QRgb pendingFill = AppTheme::withOpacity(QColor::fromRgba(theme::kPendingTones.bright), 0.5).rgba();
  // Income is the starting point; the branches below replace all four values for an expense or a
  // transfer.
  QRgb text = theme::kIncomeTones.deep, fill = theme::kIncomeTones.soft;
  QString typeText = QStringLiteral("Entrada");
  QString typeIcon = QStringLiteral("arrow_forward");
  if (tx.type == TransactionType::saida) {
    text = theme::kExpenseTones.deep;
    fill = theme::kExpenseTones.soft;
    typeText = QStringLiteral("Saída");
    typeIcon = QStringLiteral("arrow_back");
  } else if (tx.type == TransactionType::transferencia) {
    text = theme::kPendingTones.deep;
    fill = pendingFill;
    typeText = QStringLiteral("Transferência");
    typeIcon = QStringLiteral("share");
  }
  // The header keeps its light fill in both themes, so its text keeps the dark tones.
  const QColor textColour = QColor::fromRgba(text);
  // No edge colour, so the header has no coloured bar: its fill already tells the type.
  Frame f = frame(anchor, QStringLiteral("transactionPopup"), QColor::fromRgba(fill), QColor());
  auto* chips = new QHBoxLayout;
  chips->addWidget(chip(typeText, textColour, AppTheme::withOpacity(textColour, 0.12), f.dialog,
                        theme::IconMap::iconNameToData(typeIcon)));
  if (tx.isPaid)
    chips->addWidget(chip(QStringLiteral("Efetivado"), QColor::fromRgba(theme::kIncomeTones.deep), QColor::fromRgba(theme::kIncomeTones.soft),
                          f.dialog, theme::icons::kCheckCircle));
  else
    chips->addWidget(chip(QStringLiteral("Pendente"), QColor::fromRgba(theme::kPendingTones.deep), QColor::fromRgba(pendingFill), f.dialog,
                          theme::IconMap::iconNameToData(QStringLiteral("schedule"))));
  chips->addStretch(1);
  f.header->addLayout(chips);
  // Taken from the light scheme in both themes, because the theme's own text colour would be pale
  // on the light fill in dark mode.
  f.header->addWidget(titleLabel(entry.title, f.dialog, AppTheme::lightScheme().onSurface));
  auto* amount = new QLabel(money::formatMoney(tx.amountCents), f.dialog);
  amount->setObjectName(QStringLiteral("popupAmount"));
  QFont af = AppTheme::textTheme().headlineSmall.font();
  af.setWeight(QFont::Bold);
  amount->setFont(af);
  // The amount takes the type's colour, the same as the first chip.
  amount->setStyleSheet(QStringLiteral("color:%1;").arg(textColour.name()));
  f.header->addWidget(amount);
  addRows(f.details, transactionDetailRows(entry), f.dialog);
  AppButton* close = filledIn(QStringLiteral("Fechar"), entry.color, f.dialog);
  QObject::connect(close, &QAbstractButton::clicked, f.dialog, [d = f.dialog] { d->done(0); });
  f.footer->addWidget(close);
  Q_UNUSED(t);
  widgets::ModalHost::open(anchor, f.dialog, true);
  return f.dialog;
}

}  // namespace brivanta::calendar_ui
