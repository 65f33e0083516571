#include "widgets/pricing/kit_item_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "services/app_error.h"
#include "support/search_normalization.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/spinner.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace {

constexpr QRgb kServiceColour = 0xFF84D9ED;

QString groupName(const StockItemFacts& item) {
  return item.templateName && !item.templateName->isEmpty() ? *item.templateName : u"Sem template"_s;
}

bool byName(const StockItemFacts& a, const StockItemFacts& b) { return a.name < b.name; }

// A line of the list that picks its item when clicked.
class ItemLine : public QWidget {
 public:
  ItemLine(std::function<void()> onPick, QWidget* parent) : QWidget(parent), m_onPick(std::move(onPick)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onPick();
  }

 private:
  std::function<void()> m_onPick;
};

}  // namespace

KitItemPickerState::KitItemPickerState(QSet<qint64> excludedIds, QString workspaceId, StockItemService* service,
                                       QObject* parent)
    : QObject(parent), m_excluded(std::move(excludedIds)), m_workspaceId(std::move(workspaceId)), m_service(service) {}

QCoro::Task<void> KitItemPickerState::load() {
  QPointer<KitItemPickerState> self(this);
  m_loading = true;
  m_failed = false;
  emit changed();
  try {
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Sem conexão com o servidor."_s);
    QList<StockItemFacts> rows = co_await m_service->readCandidates(m_workspaceId);
    if (!self) co_return;
    setItems(std::move(rows));
  } catch (const AppError& e) {
    if (!self) co_return;
    qWarning().noquote() << u"[KitItemPicker] itens com estoque: "_s + e.message();
    m_failed = true;
  }
  m_loading = false;
  emit changed();
}

void KitItemPickerState::setItems(QList<StockItemFacts> rows) {
  QList<KitItemGroup> groups;
  QList<StockItemFacts> all;
  for (StockItemFacts& item : rows) {
    if (m_excluded.contains(item.id)) continue;
    const qint64 key = item.templateId.value_or(0);
    auto group =
        std::find_if(groups.begin(), groups.end(), [key](const KitItemGroup& g) { return g.templateId == key; });
    if (group == groups.end()) {
      groups.append(KitItemGroup{key, groupName(item), {}});
      group = groups.end() - 1;
    }
    group->items.append(item);
    all.append(std::move(item));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const KitItemGroup& a, const KitItemGroup& b) { return a.name < b.name; });
  for (KitItemGroup& g : groups) std::stable_sort(g.items.begin(), g.items.end(), byName);
  std::stable_sort(all.begin(), all.end(), byName);
  m_groups = std::move(groups);
  m_allItems = std::move(all);
  setQuery(m_query);
}

void KitItemPickerState::setQuery(const QString& text) {
  m_query = text;
  const QString q = SearchNormalization::normalizeForSearch(text);
  m_filtered.clear();
  for (const StockItemFacts& item : std::as_const(m_allItems))
    if (q.isEmpty() || SearchNormalization::normalizeForSearch(item.name).contains(q) ||
        SearchNormalization::normalizeForSearch(groupName(item)).contains(q))
      m_filtered.append(item);
  emit changed();
}

KitItemPickerDialog::KitItemPickerDialog(KitItemPickerState* state, QWidget* parent)
    : AppDialog(u"Selecionar componente"_s, parent), m_state(state) {
  state->setParent(this);
  setPreferredWidth(500);
  setMaximumHeight(580);
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  m_search = new QLineEdit(body);
  m_search->setPlaceholderText(u"Pesquisar por nome ou tipo…"_s);
  m_search->setClearButtonEnabled(true);
  column->addWidget(m_search);
  m_scroll = new QScrollArea(body);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
  m_scroll->setMinimumHeight(380);
  column->addWidget(m_scroll, 1);
  setBody(body);
  addAction(u"Fechar"_s, 0);
  connect(m_search, &QLineEdit::textChanged, state, &KitItemPickerState::setQuery);
  connect(state, &KitItemPickerState::changed, this, &KitItemPickerDialog::rebuild);
  rebuild();
  m_search->setFocus();
}

void KitItemPickerDialog::pick(const StockItemFacts& item) {
  m_picked = item;
  done(1);
}

QWidget* KitItemPickerDialog::itemLine(const StockItemFacts& item, bool flat, QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  const QColor service(kServiceColour);
  auto* line = new ItemLine([this, item] { pick(item); }, parent);
  line->setObjectName(u"pickerItem"_s);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(flat ? 4 : 24, 6, 4, 6);
  if (item.isService) {
    auto* icon = theme::decorativeIcon(icons::kService, 16, line);
    setTextColour(icon, service);
    row->addWidget(icon);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(makeLabel(item.name, line, 13, 500));
  auto* sub = new QHBoxLayout;
  if (flat) {
    auto* pill = makeLabel(groupName(item), line, 10, 500);
    pill->setStyleSheet(u"background: %1; color: %2; border-radius: 6px; padding: 1px 6px;"_s.arg(
        s.secondaryContainer.name(), s.onSecondaryContainer.name()));
    sub->addWidget(pill);
  }
  auto* sale = makeLabel(
      u"Venda: "_s + currencyText(item.saleValue) + (item.isService && !flat ? u" · Serviço"_s : QString()), line, 11);
  setTextColour(sale, item.isService && !flat ? service : s.onSurfaceVariant);
  sub->addWidget(sale);
  if (flat && item.isService) {
    auto* mark = makeLabel(u"· Serviço"_s, line, 11);
    setTextColour(mark, service);
    sub->addWidget(mark);
  }
  sub->addStretch(1);
  texts->addLayout(sub);
  row->addLayout(texts, 1);
  return line;
}

void KitItemPickerDialog::rebuild() {
  const auto& s = AppTheme::current(this).scheme;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  auto centred = [&](const QString& text) {
    auto* label = makeLabel(text, content, 13);
    label->setAlignment(Qt::AlignCenter);
    setTextColour(label, s.onSurfaceVariant);
    column->addStretch(1);
    column->addWidget(label);
    return label;
  };
  if (m_state->isLoading()) {
    column->addStretch(1);
    column->addWidget(new widgets::Spinner(content), 0, Qt::AlignCenter);
  } else if (m_state->loadFailed()) {
    centred(u"Não foi possível carregar os itens com estoque."_s);
    auto* retry = new widgets::AppButton(u"Tentar novamente"_s, widgets::AppButton::Variant::Outlined, content);
    connect(retry, &QAbstractButton::clicked, m_state, [this] { m_state->load(); });
    column->addWidget(retry, 0, Qt::AlignCenter);
  } else if (m_state->allItems().isEmpty()) {
    centred(u"Nenhum item com estoque encontrado."_s);
  } else if (m_state->searching()) {
    if (m_state->filtered().isEmpty()) centred(u"Nenhum resultado."_s);
    for (const StockItemFacts& item : m_state->filtered()) column->addWidget(itemLine(item, true, content));
  } else {
    for (const KitItemGroup& group : m_state->groups()) {
      auto* header = new QWidget(content);
      auto* row = new QHBoxLayout(header);
      row->setContentsMargins(4, 10, 4, 4);
      row->addWidget(theme::decorativeIcon(icons::kFolder, 14, header));
      auto* name = makeLabel(group.name.toUpper(), header, 11, 700);
      name->setObjectName(u"groupHeader"_s);
      row->addWidget(name);
      auto* count = makeLabel(u"%1 item(s)"_s.arg(group.items.size()), header, 11);
      setTextColour(count, s.onSurfaceVariant);
      row->addWidget(count);
      row->addStretch(1);
      column->addWidget(header);
      for (const StockItemFacts& item : group.items) column->addWidget(itemLine(item, false, content));
    }
  }
  column->addStretch(1);
  m_scroll->setWidget(content);
}

QCoro::Task<std::optional<StockItemFacts>> showKitItemPicker(QWidget* anchor, QSet<qint64> excludedIds,
                                                             QString workspaceId, StockItemService* service) {
  auto* state = new KitItemPickerState(std::move(excludedIds), std::move(workspaceId), service);
  auto* dialog = new KitItemPickerDialog(state);
  std::optional<StockItemFacts> picked;
  QObject::connect(dialog, &widgets::AppDialog::finished, [dialog, &picked](int) { picked = dialog->picked(); });
  state->load();
  co_await widgets::showAppDialog(anchor, dialog);
  co_return picked;
}

}  // namespace brivanta::pricing
