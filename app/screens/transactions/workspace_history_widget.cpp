/*
 * Loads the change history of one workspace and draws it as cards under day headings. The
 * constructor draws a first state and starts load(), which stores either the entries or an error
 * text and then calls rebuild(). rebuild() throws away the current contents and draws from the
 * members alone, so state has to be set before it is called. For a list, groupByDay() splits the
 * entries into days and entryCard() turns an entry into a card, with a folded table of changed
 * fields when there is a diff. The helpers in the history namespace turn stored keys and JSON
 * values into display text and touch no widget.
 */
#include "screens/transactions/workspace_history_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/finance_colors.h"
#include "theme/icon_map.h"
#include "utils/money.h"
#include "widgets/spinner.h"
#include "widgets/themed_text.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace history {

// The colour is a plain number from the theme constants and the icon is a name. entryCard()
// resolves them through QColor::fromRgba and glyph(), so a new action needs an icon name that the
// icon map knows.
ActionConfig actionConfig(TxHistoryAction action) {
  switch (action) {
    case TxHistoryAction::created:
      return {theme::kConfirmColor, "add", u"CRIADA"_s};
    case TxHistoryAction::updated:
      return {theme::kEditedColor, "edit", u"EDITADA"_s};
    case TxHistoryAction::paid:
      return {theme::kSettledColor, "check_circle", u"EFETIVADA"_s};
    case TxHistoryAction::unpaid:
      return {theme::kLeaveColor, "arrow_back", u"REVERTIDA"_s};
    case TxHistoryAction::deleted:
      return {theme::kAuthErrorColor, "delete", u"EXCLUÍDA"_s};
    case TxHistoryAction::imported:
      return {theme::kImportedColor, "download", u"IMPORTADA"_s};
    case TxHistoryAction::batchCreated:
      return {theme::kBatchColor, "copy", u"LOTE"_s};
  }
  // Reached when the value matches no case above, and gives the same badge as an update. With no
  // default label in the switch, compilers can warn about an enum value that was left out.
  return {theme::kEditedColor, "edit", u"EDITADA"_s};
}

// The result is both the grouping key and the heading shown, so two changes share a group exactly
// when their texts are equal. With today at 10/03/2024, a change on 05/03 is 5 days back and gives
// "5 dias atrás", while one on 03/03 is 7 days back and gives "03/03/2024".
QString dayKey(const QDateTime& changedAt, const QDate& today) {
  // The day is taken after the change to local time. A change stored as 01:00 UTC belongs to the
  // previous day for a reader three hours behind UTC.
  const QDate day = changedAt.toLocalTime().date();
  const qint64 days = day.daysTo(today);
  if (days == 0) return u"Hoje"_s;
  if (days == 1) return u"Ontem"_s;
  if (days < 7) return u"%1 dias atrás"_s.arg(days);
  return day.toString(u"dd/MM/yyyy"_s);
}

QString fieldLabel(const QString& key) {
  static const QHash<QString, QString> labels{
      {u"amount"_s, u"Valor"_s},           {u"description"_s, u"Descrição"_s},
      {u"is_paid"_s, u"Status"_s},         {u"due_date"_s, u"Vencimento"_s},
      {u"payment_date"_s, u"Efetivação"_s}, {u"payment_method"_s, u"Método"_s},
      {u"from_account_name"_s, u"Conta"_s}, {u"to_account_name"_s, u"Conta destino"_s},
      {u"type"_s, u"Tipo"_s},              {u"responsible_name"_s, u"Responsável"_s},
      {u"installment_info"_s, u"Parcela"_s}};
  // A column without a label is shown under its raw key, so an unlisted field still appears in the
  // diff table.
  return labels.value(key, key);
}

// Accepts an ISO date alone or followed by a time: "2024-03-05" and "2024-03-05T12:00:00" both
// give "05/03/2024". The date part is used as written, with no time zone shift. Anything else,
// such as "2024-03-05x", comes back unchanged.
QString formatShortDate(const QString& text) {
  const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
  // The order of the tests keeps at(10) in range: a valid date needs ten characters, and a text of
  // exactly ten is accepted before the eleventh is looked at.
  return d.isValid() && (text.size() == 10 || text.at(10) == u'T' || text.at(10) == u' ')
             ? d.toString(u"dd/MM/yyyy"_s)
             : text;
}

namespace {

QString plainText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isBool()) return value.toBool() ? u"true"_s : u"false"_s;
  if (value.isDouble()) {
    const double d = value.toDouble();
    // JSON numbers are doubles, so a whole one is printed through an integer: 3.0 gives "3" and
    // 2.5 stays "2.5".
    return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
  }
  return value.toVariant().toString();
}

// Gives no value when Money cannot read the JSON. formatFieldValue() then shows the raw text
// instead of a made-up amount.
std::optional<qint64> amountCents(const QJsonValue& value) {
  if (const auto amount = money::Money::fromJson(value)) return amount->cents();
  return std::nullopt;
}

}  // namespace

QString formatFieldValue(const QString& key, const QJsonValue& value) {
  // Tested before any key, so a field that was empty before or after a change shows a dash
  // whatever its column, rather than "Pendente" for a null is_paid.
  if (value.isNull() || value.isUndefined()) return u"—"_s;
  if (key == u"amount") {
    if (const auto cents = amountCents(value)) return money::formatMoney(*cents);
    return plainText(value);
  }
  // Only a JSON true reads as paid. The text "true" or the number 1 gives "Pendente".
  if (key == u"is_paid") return value.toBool() && value.isBool() ? u"Pago"_s : u"Pendente"_s;
  if (key == u"due_date" || key == u"payment_date") return formatShortDate(plainText(value));
  if (key == u"type") {
    const QString t = plainText(value);
    if (t == u"entrada") return u"Entrada"_s;
    if (t == u"saida") return u"Saída"_s;
    if (t == u"transferencia") return u"Transferência"_s;
    // An unknown type is shown as stored.
    return t;
  }
  return plainText(value);
}

// Days come out in the order of their first entry, and entries keep their order within a day;
// nothing is sorted here. Entries keyed "Hoje", "Ontem", "Hoje" give two groups, the first holding
// two entries.
QList<DayGroup> groupByDay(const QList<TransactionHistoryEntry>& entries, const QDate& today) {
  QList<DayGroup> groups;
  // Maps a day's text to its index in groups. An index stays right when the list grows and moves
  // its elements, which a pointer to a group would not.
  QHash<QString, int> at;
  for (const TransactionHistoryEntry& e : entries) {
    const QString key = dayKey(e.changedAt, today);
    auto it = at.constFind(key);
    if (it == at.cend()) {
      // The size is read before the append, so it is the index the new group is about to take.
      // Swapping these two lines would point one past it.
      it = at.insert(key, int(groups.size()));
      groups.append({key, {}});
    }
    groups[*it].entries.append(e);
  }
  return groups;
}

}  // namespace history

namespace {

char32_t glyph(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

// A round badge with the action's icon, tinted with its colour.
class ActionCircle : public QWidget {
 public:
  ActionCircle(char32_t glyph, QColor colour, QWidget* parent) : QWidget(parent), m_glyph(glyph), m_colour(colour) {
    setFixedSize(36, 36);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The readable shade is worked out at each paint from the raw colour, so callers pass the
    // colour unadjusted.
    const QColor c = theme::legibleOn(m_colour, AppTheme::current(this));
    p.setPen(QPen(AppTheme::withOpacity(c, 0.4), 1));
    p.setBrush(AppTheme::withOpacity(c, 0.12));
    // A pen one pixel wide is centred on the outline. Moving the 36 pixel circle in by half a
    // pixel on each side keeps the whole stroke inside the widget instead of cutting it at the
    // edges.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    theme::paintIcon(p, rect(), m_glyph, c, 18);
  }

 private:
  char32_t m_glyph;
  QColor m_colour;
};

QLabel* chip(const QString& text, const QColor& fg, const QColor& bg, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = AppTheme::textTheme().labelSmall.font();
  f.setBold(true);
  label->setFont(f);
  // HexArgb writes the alpha channel into the style sheet. The default name() drops it, and the
  // faint 12% backgrounds would turn solid.
  label->setStyleSheet(u"QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 6px; }"_s.arg(
      fg.name(QColor::HexArgb), bg.name(QColor::HexArgb)));
  return label;
}

QLabel* iconLabel(const char* name, const QColor& colour, QWidget* parent) {
  auto* l = theme::decorativeIcon(glyph(name), 14, parent);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  return l;
}

// The paid state and the due date of the row as it was stored.
QHBoxLayout* statusRow(const TransactionSnapshot& snap, QWidget* card) {
  const auto& theme = AppTheme::current(card);
  const auto& text = AppTheme::textTheme();
  const QColor faded = theme.scheme.onSurfaceVariant;
  auto* third = new QHBoxLayout;
  third->setSpacing(8);
  // An unset paid state differs from false: unset draws no chip, false draws "Pendente".
  if (snap.isPaid) {
    if (*snap.isPaid) {
      const QColor paid = theme::legibleOn(QColor::fromRgba(theme::kSettledColor), theme);
      third->addWidget(chip(u"Pago"_s, paid, AppTheme::withOpacity(paid, 0.12), card));
    } else {
      third->addWidget(
          chip(u"Pendente"_s, theme.scheme.error, AppTheme::withOpacity(theme.scheme.errorContainer, 0.4), card));
    }
  }
  if (snap.dueDate)
    third->addWidget(widgets::themedLabel(history::formatShortDate(*snap.dueDate),
                                          text.bodySmall, card, faded));
  third->addStretch(1);
  return third;
}

// "Ver o que mudou": a folded table of each changed field, from its old value to its new one.
void addDiffSection(QWidget* card, QVBoxLayout* outer, const QList<TransactionChange>& diff,
                    const QColor& colour) {
  const auto& theme = AppTheme::current(card);
  const auto& text = AppTheme::textTheme();
  const QColor faded = theme.scheme.onSurfaceVariant;
  auto* divider = new QFrame(card);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(u"color: %1;"_s.arg(theme.scheme.outlineVariant.name(QColor::HexArgb)));
  outer->addWidget(divider);
  auto* toggle = new QLabel(card);
  toggle->setObjectName(u"historyDiffToggle"_s);
  toggle->setCursor(Qt::PointingHandCursor);
  QFont tf = text.labelMedium.font();
  tf.setBold(true);
  toggle->setFont(tf);
  toggle->setStyleSheet(u"color: %1;"_s.arg(colour.name(QColor::HexArgb)));
  outer->addWidget(toggle);

  // The table is built in full at once and then hidden, so the toggle merely shows or hides it and
  // never builds rows.
  auto* table = new QWidget(card);
  table->setObjectName(u"historyDiffTable"_s);
  auto* rows = new QVBoxLayout(table);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  for (const TransactionChange& change : diff) {
    auto* line = new QHBoxLayout;
    auto* label = widgets::themedLabel(history::fieldLabel(change.column), text.bodySmall.withWeight(600), table, faded);
    // Every change is a layout of its own, so nothing else lines the columns up; the fixed label
    // width makes the old values start at the same place in each row.
    label->setFixedWidth(110);
    line->addWidget(label);
    auto* from = widgets::themedLabel(history::formatFieldValue(change.column, change.from), text.bodySmall,
                                      table, AppTheme::withOpacity(faded, 0.7));
    QFont sf = from->font();
    sf.setStrikeOut(true);
    from->setFont(sf);
    line->addWidget(from);
    line->addWidget(iconLabel("arrow_forward", faded, table));
    line->addWidget(widgets::themedLabel(history::formatFieldValue(change.column, change.to),
                                         text.bodySmall.withWeight(600), table, colour));
    line->addStretch(1);
    rows->addLayout(line);
  }
  // Hidden before the first sync(), which picks the toggle's text from this state.
  table->hide();
  outer->addWidget(table);
  auto sync = [toggle, table] {
    // isHidden() reads the table's own flag. isVisible() would also be false while the card itself
    // is not on screen, and the text could then be wrong.
    toggle->setText(table->isHidden() ? u"Ver o que mudou ▾"_s : u"Ocultar detalhes ▴"_s);
  };
  sync();
  // The toggle is a label: a press flips the table.
  struct Clicker : QObject {
    // Set after construction. It must hold a function before the filter is installed, since
    // calling an empty std::function throws.
    std::function<void()> onClick;
    bool eventFilter(QObject*, QEvent* e) override {
      // Acts when the button is released, and returning true keeps that event from the label.
      // Other events pass through.
      if (e->type() == QEvent::MouseButtonRelease) {
        onClick();
        return true;
      }
      return false;
    }
  };
  auto* clicker = new Clicker;
  // Ownership by the label ties the filter's life to the widget it watches, so nobody has to
  // delete it.
  clicker->setParent(toggle);
  clicker->onClick = [table, sync] {
    // Flips the table first, then updates the text, because sync() reads the new state. The lambda
    // holds plain pointers, which is enough as the label and the table are both children of the
    // same card.
    table->setVisible(table->isHidden());
    sync();
  };
  toggle->installEventFilter(clicker);
}

}  // namespace

WorkspaceHistoryWidget::WorkspaceHistoryWidget(AppServices* services, QString workspaceId, int limit, QWidget* parent)
    : QWidget(parent), m_services(services), m_workspaceId(std::move(workspaceId)), m_limit(limit) {
  setObjectName(u"workspaceHistory"_s);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(16, 8, 16, 16);
  m_column->setSpacing(8);
  // Needs m_column in place, and draws the state before any result has come in.
  rebuild();
  // The returned task is not awaited. A QCoro task starts at once and goes on after its handle is
  // dropped, so the constructor does not wait for the read.
  load();
}

QCoro::Task<> WorkspaceHistoryWidget::load() {
  // The widget may be deleted while the read is pending. The pointer then becomes null, and it is
  // tested after the wait, on success and on failure, before any member is touched.
  QPointer<WorkspaceHistoryWidget> self(this);
  try {
    // A local of the coroutine, so the service lives through the wait and is released when this
    // block is left, also by an exception.
    const std::unique_ptr<FinanceService> service(AppServices::create<FinanceService>(m_services));
    QList<TransactionHistoryEntry> entries = co_await service->fetchWorkspaceHistory(m_workspaceId);
    if (!self) co_return;
    // The cut is made here, after the read: with a limit of 50, an answer of 80 entries keeps its
    // first 50. A shorter answer is left as it is.
    if (entries.size() > m_limit) entries.resize(m_limit);
    m_entries = std::move(entries);
  } catch (const AppError& e) {
    if (!self) co_return;
    m_error = brivanta::errorText(e);
  }
  // Success and AppError both end here. The widgets are rebuilt before loaded() is emitted, so a
  // listener finds the final contents.
  m_loading = false;
  rebuild();
  emit loaded();
}

void WorkspaceHistoryWidget::rebuild() {
  // Items are taken from the front until none is left. Deleting a layout item does not delete its
  // widget, hence the separate deleteLater(), which waits for the event loop. Spacings and
  // stretches have no widget. Only widgets and spacers are added straight to this column; a nested
  // layout added here would leave its widgets behind.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const auto& theme = AppTheme::current(this);
  const auto& text = AppTheme::textTheme();
  // The states are tested in a fixed order, loading, error, empty, list, and the first that holds
  // is the one drawn.
  if (m_loading) {
    m_column->addWidget(new widgets::Spinner(this, 24), 0, Qt::AlignHCenter);
    return;
  }
  // Tested before the empty list, since a failed first read also leaves no entries and would
  // otherwise look like a workspace without history.
  if (!m_error.isEmpty()) {
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setAlignment(Qt::AlignHCenter);
    col->addWidget(iconLabel("error", theme.scheme.error, box), 0, Qt::AlignHCenter);
    col->addWidget(widgets::themedLabel(u"Erro ao carregar histórico:"_s, text.titleSmall.withWeight(700), box,
                                        theme.scheme.error),
                   0, Qt::AlignHCenter);
    auto* msg = widgets::themedLabel(m_error, text.bodySmall, box);
    msg->setWordWrap(true);
    msg->setObjectName(u"historyError"_s);
    col->addWidget(msg, 0, Qt::AlignHCenter);
    col->addWidget(widgets::themedLabel(u"workspace_id: "_s + m_workspaceId, text.bodySmall, box,
                                        theme.scheme.onSurfaceVariant),
                   0, Qt::AlignHCenter);
    m_column->addWidget(box);
    return;
  }
  if (m_entries.isEmpty()) {
    m_column->addSpacing(24);
    m_column->addWidget(iconLabel("schedule", theme.scheme.onSurfaceVariant, this), 0, Qt::AlignHCenter);
    auto* none = widgets::themedLabel(u"Nenhuma movimentação registrada"_s, text.bodyMedium, this);
    none->setObjectName(u"historyEmpty"_s);
    m_column->addWidget(none, 0, Qt::AlignHCenter);
    m_column->addWidget(widgets::themedLabel(u"workspace: "_s + m_workspaceId, text.bodySmall, this,
                                             theme.scheme.onSurfaceVariant),
                        0, Qt::AlignHCenter);
    return;
  }
  // currentDate() is the local date, matching the local day that dayKey() computes. It is read at
  // each rebuild, so "Hoje" is relative to the last rebuild.
  for (const history::DayGroup& group : history::groupByDay(m_entries, QDate::currentDate())) {
    auto* header = new QWidget(this);
    header->setObjectName(u"historyDay"_s);
    // Keeps the heading's text on the widget itself, where it can be read without searching the
    // labels inside.
    header->setProperty("label", group.label);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 0);
    row->addWidget(widgets::themedLabel(group.label, text.labelSmall.withWeight(700), header,
                                        theme.scheme.onSurfaceVariant));
    auto* line = new QFrame(header);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color: %1;"_s.arg(theme.scheme.outlineVariant.name(QColor::HexArgb)));
    row->addWidget(line, 1);
    m_column->addWidget(header);
    for (const TransactionHistoryEntry& e : group.entries) m_column->addWidget(entryCard(e));
    m_column->addSpacing(6);
  }
  // Takes up the spare height, so a short list stays at the top.
  m_column->addStretch(1);
}

QWidget* WorkspaceHistoryWidget::entryCard(const TransactionHistoryEntry& entry) {
  const auto& theme = AppTheme::current(this);
  const auto& text = AppTheme::textTheme();
  const history::ActionConfig config = history::actionConfig(entry.action);
  // Adjusted here for the chip and the diff section. The round badge below gets the raw colour
  // instead, because it makes its own adjustment when painting.
  const QColor colour = theme::legibleOn(QColor::fromRgba(config.colour), theme);
  // An entry without a snapshot works on an empty one: the description becomes a dash, and the
  // account, status and amount parts are skipped. The action, user and time come from the entry
  // and still show.
  const TransactionSnapshot snap = entry.snapshot.value_or(TransactionSnapshot());

  auto* card = new QFrame(this);
  card->setObjectName(u"historyEntry"_s);
  // The selector names this one frame. A bare QFrame rule would also reach the labels inside, as
  // QLabel derives from QFrame, and give each a border and fill.
  card->setStyleSheet(u"QFrame#historyEntry { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
      theme.components.cardFill.name(QColor::HexArgb), theme.scheme.outlineVariant.name(QColor::HexArgb)));
  auto* outer = new QVBoxLayout(card);
  outer->setContentsMargins(12, 10, 12, 10);
  outer->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(new ActionCircle(glyph(config.icon), QColor::fromRgba(config.colour), card), 0, Qt::AlignTop);
  auto* middle = new QVBoxLayout;
  middle->setSpacing(4);

  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  first->addWidget(chip(config.label, colour, AppTheme::withOpacity(colour, 0.12), card));
  const QString desc = snap.description.value_or(QString());
  auto* description = widgets::themedLabel(!desc.isEmpty() ? desc : u"—"_s,
                                           text.bodyMedium.withWeight(600), card);
  description->setObjectName(u"historyDescription"_s);
  first->addWidget(description, 1);
  middle->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setSpacing(4);
  const QColor faded = theme.scheme.onSurfaceVariant;
  second->addWidget(iconLabel("person", faded, card));
  second->addWidget(widgets::themedLabel(entry.displayUser(), text.bodySmall, card, faded));
  second->addSpacing(8);
  second->addWidget(iconLabel("schedule", faded, card));
  // The time alone is enough, since the heading above the card carries the day. Both use local
  // time, so they agree.
  second->addWidget(widgets::themedLabel(entry.changedAt.toLocalTime().toString(u"HH:mm"_s), text.bodySmall, card, faded));
  if (snap.fromAccountName) {
    second->addSpacing(8);
    second->addWidget(iconLabel("account_balance_wallet", faded, card));
    second->addWidget(
        widgets::themedLabel(*snap.fromAccountName, text.bodySmall, card, faded));
  }
  second->addStretch(1);
  middle->addLayout(second);

  // Skipped when neither value is known, which would otherwise leave an empty row with its
  // spacing.
  if (snap.isPaid || snap.dueDate) middle->addLayout(statusRow(snap, card));
  top->addLayout(middle, 1);

  if (snap.amount) {
    const QString& type = snap.type;
    // Outgoing amounts take the error colour and incoming ones the settled colour. Any other type,
    // such as "transferencia" or an empty one, stays neutral.
    const QColor c = type == u"saida"     ? theme.scheme.error
                     : type == u"entrada" ? theme::legibleOn(QColor::fromRgba(theme::kSettledColor), theme)
                                          : theme.scheme.onSurface;
    // Goes through the same formatter as the diff table, so an amount reads alike in both places.
    auto* amount =
        widgets::themedLabel(history::formatFieldValue(u"amount"_s, *snap.amount), text.bodyMedium.withWeight(700),
                             card, c);
    amount->setObjectName(u"historyAmount"_s);
    top->addWidget(amount, 0, Qt::AlignTop);
  }
  outer->addLayout(top);

  // The section adds its own divider, so a card without changed fields ends at the row above.
  if (!entry.diff.isEmpty()) addDiffSection(card, outer, entry.diff, colour);
  return card;
}

}  // namespace brivanta::screens
