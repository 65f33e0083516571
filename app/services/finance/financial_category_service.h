#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "models/rows/category.h"

namespace supabase {
class Client;
}

namespace brivanta {

// The workspace's financial categories and subcategories. Holds only the backend client.
// Failures come back as AppError, except seeding, which only logs.
class FinancialCategoryService {
 public:
  explicit FinancialCategoryService(supabase::Client* client);

  // By name descending.
  QCoro::Task<QList<CategoryRow>> getCategories(QString workspaceId);
  QCoro::Task<QList<SubcategoryRow>> getSubcategories(QString workspaceId);

  // Creates are made once per `createKey` (see backend::insertOnce; a fresh one when empty).
  QCoro::Task<CategoryRow> createCategory(CategoryRow category, QString createKey = {});
  // The row with the category's id and workspace; fails when there is none.
  QCoro::Task<CategoryRow> updateCategory(CategoryRow category);
  // Its subcategories go with it.
  QCoro::Task<void> deleteCategory(qint64 categoryId, QString workspaceId);

  QCoro::Task<SubcategoryRow> createSubcategory(SubcategoryRow subcategory, QString createKey = {});
  QCoro::Task<SubcategoryRow> updateSubcategory(SubcategoryRow subcategory);
  QCoro::Task<void> deleteSubcategory(qint64 subcategoryId, QString workspaceId);

  // Creates the default categories once per workspace; later calls change nothing. Never fails.
  QCoro::Task<void> seedDefaultCategories(QString workspaceId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
