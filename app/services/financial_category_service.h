#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "models/supabase/sb_category.h"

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
  QCoro::Task<QList<SbCategory>> getCategories(QString workspaceId);
  QCoro::Task<QList<SbSubcategory>> getSubcategories(QString workspaceId);

  QCoro::Task<SbCategory> createCategory(SbCategory category);
  // The row with the category's id and workspace; fails when there is none.
  QCoro::Task<SbCategory> updateCategory(SbCategory category);
  // Its subcategories go with it.
  QCoro::Task<void> deleteCategory(qint64 categoryId, QString workspaceId);

  QCoro::Task<SbSubcategory> createSubcategory(SbSubcategory subcategory);
  QCoro::Task<SbSubcategory> updateSubcategory(SbSubcategory subcategory);
  QCoro::Task<void> deleteSubcategory(qint64 subcategoryId, QString workspaceId);

  // Creates the default categories once per workspace; later calls change nothing. Never fails.
  QCoro::Task<void> seedDefaultCategories(QString workspaceId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
