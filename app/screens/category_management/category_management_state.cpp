/*
 * Keeps one workspace's categories and subcategories in memory and passes reads and writes to the
 * category service. A write goes to the service first and then through loadAll, so the lists come
 * from a fresh read and are not patched in place. Loads may overlap, as the realtime helper starts
 * its own; a generation number lets just the newest one store its result. Listeners redraw on
 * changed(). The coroutines check a QPointer to the state after an await before touching members
 * again, since the state may be destroyed meanwhile.
 */
#include "screens/category_management/category_management_state.h"

#include <QDebug>
#include <QPointer>

#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/finance/financial_category_service.h"
#include "theme/icons.h"

namespace brivanta::categories {

using namespace Qt::StringLiterals;

const QList<std::pair<QString, char32_t>>& iconTable() {
  static const QList<std::pair<QString, char32_t>> table{
      {u"category"_s, theme::icons::kCategory},
      {u"work_outline"_s, theme::icons::kBriefcase},
      {u"shopping_cart_outlined"_s, theme::icons::kShoppingCart},
      {u"trending_up"_s, theme::icons::kTrendingUp},
      {u"attach_money"_s, theme::icons::kMoney},
      {u"people_outline"_s, theme::icons::kGroup},
      {u"business_outlined"_s, theme::icons::kBuildings},
      {u"campaign_outlined"_s, theme::icons::kCampaign},
      {u"computer_outlined"_s, theme::icons::kComputer},
      {u"account_balance_outlined"_s, theme::icons::kBank},
      {u"more_horiz"_s, theme::icons::kMoreHorizontal},
      {u"restaurant_outlined"_s, theme::icons::kRestaurant},
      {u"directions_car_outlined"_s, theme::icons::kCar},
      {u"school_outlined"_s, theme::icons::kSchool},
      {u"favorite_outline"_s, theme::icons::kFavorite},
      {u"home_outlined"_s, theme::icons::kHome},
      {u"flight_outlined"_s, theme::icons::kFlight},
      {u"local_hospital_outlined"_s, theme::icons::kHospital},
  };
  return table;
}

char32_t iconGlyph(const QString& name) {
  for (const auto& [n, glyph] : iconTable())
    if (n == name) return glyph;
  // The first entry is the fallback, so "category" has to stay at the head of the table.
  return iconTable().first().second;
}

QString subcategoryCountText(int count) {
  return QString::number(count) + u" subcategoria"_s + (count == 1 ? QString() : u"s"_s);
}

QString deleteCategoryText(const QString& name, int subcategoryCount) {
  QString text = u"Excluir \""_s + name + u"\"?"_s;
  if (subcategoryCount >= 1)
    text += u"\n\n"_s + QString::number(subcategoryCount) + u" subcategoria(s) também serão excluídas."_s;
  return text;
}

CategoryManagementState::CategoryManagementState(QString workspaceId, AppServices* services, QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_service(AppServices::create<FinancialCategoryService>(services)) {
  // Categories another member adds, renames or removes show on the open lists.
  new RealtimeRefreshMixin(this, {DataKind::FinanceCategories},
                           [self = QPointer<CategoryManagementState>(this)]() -> QCoro::Task<void> {
                             // The quiet reload sets no loading flag and puts no failure on the
                             // screen, so a change by someone else does not interrupt the user.
                             if (self) co_await self->loadAll(true);
                           });
}

CategoryManagementState::~CategoryManagementState() = default;

QCoro::Task<void> CategoryManagementState::loadAll(bool quietly) {
  QPointer self(this);
  // Each load takes a new number and compares it before storing. If load 1 is still waiting when
  // load 2 starts, m_generation is 2, so load 1 drops its result whichever finishes first.
  const quint64 generation = ++m_generation;
  FinancialCategoryService* service = m_service.get();
  const QString workspace = m_workspaceId;
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  // Results gather in locals first, so a failure halfway leaves the shown lists whole.
  QList<CategoryRow> categories;
  QHash<qint64, QList<SubcategoryRow>> groups;
  QString failure;
  try {
    // The service goes with this state: each step first checks the state is still there.
    co_await service->seedDefaultCategories(workspace);
    if (!self) co_return;
    categories = co_await service->getCategories(workspace);
    if (!self) co_return;
    const QList<SubcategoryRow> subs = co_await service->getSubcategories(workspace);
    // Groups by category id. A category without subcategories gets no entry, and subcategoriesOf
    // returns an empty list for it.
    for (const SubcategoryRow& s : subs) groups[s.categoryId].append(s);
  } catch (const AppError& e) {
    failure = u"Erro ao carregar categorias: "_s + e.message();
  }
  if (!self || generation != m_generation) co_return;
  if (failure.isEmpty()) {
    m_categories = categories;
    m_subcategories = groups;
    m_error.clear();
  } else if (quietly) {
    // Another member's change could not be read: the lists shown stay, the next change reads.
    qWarning().noquote() << failure;
  } else {
    m_error = failure;
  }
  m_loading = false;
  emit changed();
}

QList<CategoryRow> CategoryManagementState::incomeCategories() const {
  QList<CategoryRow> out;
  for (const CategoryRow& c : m_categories)
    if (c.type == u"income"_s) out.append(c);
  return out;
}

QList<CategoryRow> CategoryManagementState::expenseCategories() const {
  QList<CategoryRow> out;
  for (const CategoryRow& c : m_categories)
    if (c.type == u"expense"_s) out.append(c);
  return out;
}

void CategoryManagementState::toggleExpanded(qint64 categoryId) {
  // remove() returns false when the id was not in the set, so one call both collapses an expanded
  // category and tells when to expand it.
  if (!m_expanded.remove(categoryId)) m_expanded.insert(categoryId);
  emit changed();
}

void CategoryManagementState::setCurrentTab(int tab) {
  // Setting the current tab again emits nothing, so a listener that sets the tab in answer to
  // changed() cannot loop.
  if (m_tab == tab) return;
  m_tab = tab;
  emit changed();
}

void CategoryManagementState::setError(const QString& error) {
  m_error = error;
  emit changed();
}

QCoro::Task<void> CategoryManagementState::saveCategory(CategoryRow category) {
  QPointer self(this);
  FinancialCategoryService* service = m_service.get();
  if (category.id == 0) {
    category.workspaceId = m_workspaceId;
    // The action text names this create by type and name, as in "category|income|Vendas", so
    // pressing save again after a failure asks for the key of the same action. done() is skipped
    // when createCategory throws, which leaves the key in place for that retry.
    const QString action = QStringLiteral("category|") + category.type + QLatin1Char('|') + category.name;
    const auto createKey = m_createKeys.keyFor(action);
    co_await service->createCategory(category, createKey);
    if (self) m_createKeys.done(action);
  } else {
    co_await service->updateCategory(category);
  }
  if (self) co_await loadAll();
}

QCoro::Task<void> CategoryManagementState::saveSubcategory(SubcategoryRow subcategory) {
  QPointer self(this);
  FinancialCategoryService* service = m_service.get();
  if (subcategory.id == 0) {
    subcategory.workspaceId = m_workspaceId;
    // The parent's id is part of the action, so the same name under categories 3 and 4 gives
    // "subcategory|3|Luz" and "subcategory|4|Luz", two separate creates.
    const QString action = QStringLiteral("subcategory|%1|").arg(subcategory.categoryId) + subcategory.name;
    const auto createKey = m_createKeys.keyFor(action);
    co_await service->createSubcategory(subcategory, createKey);
    if (self) m_createKeys.done(action);
  } else {
    co_await service->updateSubcategory(subcategory);
  }
  if (self) co_await loadAll();
}

QCoro::Task<void> CategoryManagementState::deleteCategory(qint64 categoryId) {
  QPointer self(this);
  // A throw leaves here before loadAll, so the caller gets the error and the lists stay as they
  // were.
  co_await m_service->deleteCategory(categoryId, m_workspaceId);
  if (self) co_await loadAll();
}

QCoro::Task<void> CategoryManagementState::deleteSubcategory(qint64 subcategoryId) {
  QPointer self(this);
  co_await m_service->deleteSubcategory(subcategoryId, m_workspaceId);
  if (self) co_await loadAll();
}

}  // namespace brivanta::categories
