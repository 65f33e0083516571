/*
 * Keeps a kit's component list, the quantity texts at matching positions, and what has been read
 * of the component records in a cache keyed by id. An edit changes the list first, then emits a
 * signal for the view, then calls notify, which hands the list, its value and the number of kits
 * to the editor's handler. Replies from the service go through applyFacts, which marks each asked
 * id as known or missing. During a co_await the object may be destroyed and rows may move, so the
 * code tests a QPointer afterwards and matches components by id.
 */
#include "widgets/pricing/kit_composition_state.h"

#include <cmath>
#include <limits>

#include "services/backend/app_error.h"
#include "support/unit_converter.h"
#include "utils/money_ops.h"
#include "widgets/pricing/pricing_text.h"
#include "utils/number_input.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;

namespace {
// A component keeps its captured cost in the stored form, a JSON number of reais.
money::Money storedCost(qint64 cents) { return money::Money::fromCents(cents); }
}  // namespace

KitItemInfo KitItemInfo::fromFacts(const StockItemFacts& facts) {
  return KitItemInfo{facts.name, facts.saleValueCents, facts.stock, facts.unit, facts.isService};
}

double neededQuantity(const KitComponent& component) { return component.quantity.value_or(1.0); }

qint64 kitValue(const QList<KitComponent>& components) { return kitCostCents(components); }

// Takes the smallest floor(stock / needed) among the limiting components: stock 10 with 3 needed
// allows 3, stock 4 with 2 needed allows 2, so the kit count is 2.
std::optional<double> computeKitQuantity(const QList<KitComponent>& components,
                                         const QHash<qint64, KitItemInfo>& cache) {
  if (components.isEmpty()) return 0.0;
  std::optional<double> smallest;
  for (const KitComponent& c : components) {
    // This comes before the service test because whether a component is a service is itself read
    // from the cache.
    if (!c.instanceId || !cache.contains(*c.instanceId)) return std::nullopt;
    const KitItemInfo& info = cache.value(*c.instanceId);
    const double needed = neededQuantity(c);
    if (info.isService || needed <= 0) continue;
    const double possible = std::floor(info.stock / needed);
    if (!smallest || possible < *smallest) smallest = possible;
  }
  // When nothing limited the count, as in a kit made of services alone, the result is 0 rather
  // than an open number.
  return smallest.value_or(0.0);
}

QString availabilityText(std::optional<double> kitQuantity, bool componentMissing) {
  if (componentMissing) return u"Componente não encontrado"_s;
  if (!kitQuantity) return u"Calculando…"_s;
  return numbers::formatNumber(*kitQuantity, 0) + u" kit(s) disponíveis"_s;
}

KitCompositionState::KitCompositionState(std::optional<qint64> kitInstanceId, QString workspaceId,
                                         QList<KitComponent> components, ChangeHandler onChanged,
                                         StockItemService* service, QObject* parent)
    : QObject(parent),
      m_kitId(kitInstanceId),
      m_workspaceId(std::move(workspaceId)),
      m_components(std::move(components)),
      m_onChanged(std::move(onChanged)),
      m_service(service) {
  for (const KitComponent& c : m_components) m_qtyTexts.append(quantityText(c.quantity));
}

// Gives nothing for a position out of range, a component without an id, or a record not read yet;
// callers treat these alike as unknown.
std::optional<KitItemInfo> KitCompositionState::info(int index) const {
  if (index < 0 || index >= m_components.size()) return std::nullopt;
  const auto id = m_components.at(index).instanceId;
  if (!id || !m_infoCache.contains(*id)) return std::nullopt;
  return m_infoCache.value(*id);
}

bool KitCompositionState::isMissing(int index) const {
  if (index < 0 || index >= m_components.size()) return false;
  const auto id = m_components.at(index).instanceId;
  return id && m_missing.contains(*id);
}

bool KitCompositionState::anyMissing() const {
  for (int i = 0; i < m_components.size(); ++i)
    if (isMissing(i)) return true;
  return false;
}

std::optional<double> KitCompositionState::kitQuantity() const { return computeKitQuantity(m_components, m_infoCache); }

bool KitCompositionState::rowHasEnoughStock(int index) const {
  const auto i = info(index);
  // A row whose record is unknown counts as having enough, so it is not marked short while its
  // read is pending or after it failed.
  if (!i) return true;
  const double needed = neededQuantity(m_components.at(index));
  return i->isService || needed <= 0 || needed <= i->stock;
}

bool KitCompositionState::canConvert(int index) const {
  const auto i = info(index);
  return i && UnitConverter::offersConversion(i->unit);
}

QSet<qint64> KitCompositionState::excludedIds() const {
  QSet<qint64> ids;
  // Components without an id share the placeholder -1.
  for (const KitComponent& c : m_components) ids.insert(c.instanceId.value_or(-1));
  if (m_kitId) ids.insert(*m_kitId);
  return ids;
}

// An asked id that is absent from the reply is taken as a record that no longer exists. Call this
// after a successful read, as a failed one would mark the whole request missing.
void KitCompositionState::applyFacts(const QHash<qint64, StockItemFacts>& facts, const QList<qint64>& asked) {
  for (qint64 id : asked) {
    if (facts.contains(id)) {
      m_infoCache.insert(id, KitItemInfo::fromFacts(facts.value(id)));
      m_missing.remove(id);
    } else {
      // The cached entry is left in place, so a missing component may still have a name and stock
      // here. That is why notify and the chip's text test for missing components before trusting
      // the count.
      m_missing.insert(id);
    }
  }
}

QCoro::Task<void> KitCompositionState::loadAll() {
  // Duplicates are left out, so two components with the same id cost one lookup.
  QList<qint64> ids;
  for (const KitComponent& c : m_components)
    if (c.instanceId && !m_infoCache.contains(*c.instanceId) && !ids.contains(*c.instanceId)) ids.append(*c.instanceId);
  if (m_components.isEmpty()) co_return;
  QPointer<KitCompositionState> self(this);
  if (!ids.isEmpty() && m_service) {
    m_loading = true;
    emit changed();
    try {
      const auto facts = co_await m_service->readItems(ids);
      if (!self) co_return;
      applyFacts(facts, ids);
    } catch (const AppError& e) {
      // The components show with what the kit stores of them; their current facts are missing.
      if (!self) co_return;
      qWarning().noquote() << u"[KitCompositionWidget] componentes: "_s + e.message();
    }
    // Reached after a failed read too; without it the rows would keep their loading state.
    m_loading = false;
  }
  emit changed();
  notify();
}

// Starts with a quantity of 1 and the item's current sale value as captured cost. It does not look
// for an existing row with the same id; the picker leaves those out through excludedIds.
void KitCompositionState::addComponent(const StockItemFacts& item) {
  m_infoCache.insert(item.id, KitItemInfo::fromFacts(item));
  m_missing.remove(item.id);
  m_components.append(KitComponent{item.id, 1.0, storedCost(item.saleValueCents)});
  // Both lists grow together, because a row's text is found by the component's position.
  m_qtyTexts.append(quantityText(1.0));
  emit changed();
  notify();
}

void KitCompositionState::updateQuantity(int index, const QString& text) {
  if (index < 0 || index >= m_components.size()) return;
  // A refused text never reaches here (the field keeps its refusal); an empty one is 0.
  const std::optional<double> read = numbers::readTypedValue(numbers::Kind::Quantity, text);
  // Leaving here keeps the previous quantity and text, and emits nothing.
  if (!read || *read < 0) return;
  const double quantity = *read;
  // The raw text is stored before the signal because the view rebuilds its fields from these
  // texts; a formatted one would change what the user is typing.
  m_qtyTexts[index] = text;
  KitComponent& c = m_components[index];
  c = KitComponent{c.instanceId, quantity, c.capturedCost};
  emit figuresChanged();
  notify();
}

void KitCompositionState::applyConverted(int index, double quantity) {
  if (index < 0 || index >= m_components.size() || quantity < 0) return;
  KitComponent& c = m_components[index];
  c = KitComponent{c.instanceId, quantity, c.capturedCost};
  m_qtyTexts[index] = UnitConverter::formatDecimal(quantity);
  // Emits changed, not figuresChanged, because the field's own text was replaced.
  emit changed();
  notify();
}

void KitCompositionState::remove(int index) {
  if (index < 0 || index >= m_components.size()) return;
  m_components.removeAt(index);
  m_qtyTexts.removeAt(index);
  emit changed();
  notify();
}

// Brings the text back to the formatted form of the stored quantity. There is no range check, so
// the index must be valid.
void KitCompositionState::syncText(int index) {
  const QString text = quantityText(m_components.at(index).quantity);
  if (m_qtyTexts.at(index) != text) m_qtyTexts[index] = text;
}

QCoro::Task<void> KitCompositionState::refreshRow(int index) {
  if (index < 0 || index >= m_components.size() || !m_service) co_return;
  // The id is taken before the read because the index may point to another row once the reply
  // arrives.
  const auto id = m_components.at(index).instanceId;
  if (!id) co_return;
  QPointer<KitCompositionState> self(this);
  QHash<qint64, StockItemFacts> facts;
  const QList<qint64> asked{*id};  // built outside the co_await: GCC 12 trips over braces in one
  try {
    facts = co_await m_service->readItems(asked);
  } catch (const AppError& e) {
    if (self) qWarning().noquote() << u"[KitCompositionWidget] atualizar componente: "_s + e.message();
    co_return;
  }
  if (!self) co_return;
  // Copied before applyFacts, which replaces the whole cache entry and with it the name, unit and
  // service flag to be restored below.
  const std::optional<KitItemInfo> cached =
      m_infoCache.contains(*id) ? std::optional<KitItemInfo>(m_infoCache.value(*id)) : std::nullopt;
  applyFacts(facts, asked);
  if (facts.contains(*id) && cached) {
    // Only the figures are re-read here; the name and unit shown stay those of the row.
    KitItemInfo& info = m_infoCache[*id];
    info.name = cached->name;
    if (cached->unit) info.unit = cached->unit;
    info.isService = cached->isService;
  }
  // Rows may have been removed or added meanwhile: the reply belongs to its record, not to
  // the position it was asked for.
  if (index >= m_components.size() || m_components.at(index).instanceId != id) {
    index = -1;
    for (int i = 0; i < m_components.size(); ++i)
      if (m_components.at(i).instanceId == id) {
        index = i;
        break;
      }
  }
  if (index >= 0 && facts.contains(*id)) {
    KitComponent& c = m_components[index];
    // The captured cost moves to the current sale value, while the needed quantity stays as the
    // user set it.
    c = KitComponent{c.instanceId, c.quantity, storedCost(facts.value(*id).saleValueCents)};
    syncText(index);
  }
  emit changed();
  notify();
}

// Re-reads known records as well, unlike loadAll. Names and units are also replaced, whereas
// refreshRow keeps those already shown.
QCoro::Task<void> KitCompositionState::refreshAll() {
  QPointer<KitCompositionState> self(this);
  QList<qint64> ids;
  for (const KitComponent& c : m_components)
    if (c.instanceId && !ids.contains(*c.instanceId)) ids.append(*c.instanceId);
  QHash<qint64, StockItemFacts> facts;
  bool read = false;
  if (!ids.isEmpty() && m_service) {
    try {
      facts = co_await m_service->readItems(ids);
      read = true;
    } catch (const AppError& e) {
      if (self) qWarning().noquote() << u"[KitCompositionWidget] atualizar componentes: "_s + e.message();
    }
    if (!self) co_return;
  }
  if (read) applyFacts(facts, ids);
  // Walks the list as it stands after the read and matches by id, so rows added or removed
  // meanwhile do no harm. After a failed read the facts are empty: costs stay, and only the texts
  // are brought back to their formatted form.
  for (int i = 0; i < m_components.size(); ++i) {
    KitComponent& c = m_components[i];
    if (c.instanceId && facts.contains(*c.instanceId))
      c = KitComponent{c.instanceId, c.quantity, storedCost(facts.value(*c.instanceId).saleValueCents)};
    syncText(i);
  }
  emit changed();
  notify();
}

void KitCompositionState::notify() {
  if (!m_onChanged) return;
  // A missing component leaves the count open: the editor keeps its quantity until it goes.
  const std::optional<double> count = anyMissing() ? std::nullopt : kitQuantity();
  m_onChanged(m_components, value(), count);
}

}  // namespace brivanta::pricing
