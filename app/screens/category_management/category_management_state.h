#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <utility>

#include "models/rows/category.h"
#include "services/backend/create_key.h"

namespace brivanta {
class AppServices;

class FinancialCategoryService;

namespace categories {

// Icon names a category may store, with their glyphs, in the picker's order.
const QList<std::pair<QString, char32_t>>& iconTable();
// The glyph of a stored icon name; names outside the table show "category".
char32_t iconGlyph(const QString& name);
// "0 subcategorias", "1 subcategoria", "2 subcategorias".
QString subcategoryCountText(int count);
// The confirmation text of a category's deletion, with the count line when it has any.
QString deleteCategoryText(const QString& name, int subcategoryCount);

// The workspace's categories and subcategories, loaded after the default categories are
// seeded; which ones are expanded and which tab is current survive reloads.
class CategoryManagementState : public QObject {
  Q_OBJECT
 public:
  CategoryManagementState(QString workspaceId, AppServices* services, QObject* parent = nullptr);
  ~CategoryManagementState() override;

  QString workspaceId() const { return m_workspaceId; }

  // A failed load keeps the previous lists and sets error().
  QCoro::Task<void> loadAll();
  bool isLoading() const { return m_loading; }
  QString error() const { return m_error; }

  const QList<CategoryRow>& categories() const { return m_categories; }
  QList<CategoryRow> incomeCategories() const;
  QList<CategoryRow> expenseCategories() const;
  QList<SubcategoryRow> subcategoriesOf(qint64 categoryId) const { return m_subcategories.value(categoryId); }

  bool isExpanded(qint64 categoryId) const { return m_expanded.contains(categoryId); }
  void toggleExpanded(qint64 categoryId);
  int currentTab() const { return m_tab; }  // 0 Receitas, 1 Despesas
  void setCurrentTab(int tab);
  // The type a new category takes on the current tab.
  QString newCategoryType() const { return m_tab == 1 ? QStringLiteral("expense") : QStringLiteral("income"); }

  // Writes; each throws AppError and reloads after success.
  QCoro::Task<void> saveCategory(CategoryRow category);
  QCoro::Task<void> saveSubcategory(SubcategoryRow subcategory);
  QCoro::Task<void> deleteCategory(qint64 categoryId);
  QCoro::Task<void> deleteSubcategory(qint64 subcategoryId);
  // A failed delete's message, shown by the screen.
  void setError(const QString& error);

 signals:
  void changed();

 private:
  QString m_workspaceId;
  backend::PendingCreateKeys m_createKeys;  // a create pressed again after a failure is made once
  std::unique_ptr<FinancialCategoryService> m_service;
  bool m_loading = true;
  QString m_error;
  quint64 m_generation = 0;
  QList<CategoryRow> m_categories;
  QHash<qint64, QList<SubcategoryRow>> m_subcategories;
  QSet<qint64> m_expanded;
  int m_tab = 0;
};

}  // namespace categories
}  // namespace brivanta
