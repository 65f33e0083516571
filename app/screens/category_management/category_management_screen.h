/*
 * Declares the categories page and the two dialogs that edit one category or one subcategory. The
 * page and the dialogs work through a CategoryManagementState, which holds the lists, does the
 * writes, reloads after them and emits changed(). The page keeps a plain pointer to the state,
 * while the dialogs keep a QPointer, so a dialog still open when the state is destroyed sees null.
 */
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "screens/category_management/category_management_state.h"

class QLabel;
class QTabWidget;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class InputField;
}  // namespace brivanta::widgets

namespace brivanta::categories {

// The workspace settings' "Categorias" page: income and expense categories on two tabs, their
// subcategories, and the dialogs that create, edit and delete them.
class CategoryManagementScreen : public QWidget {
  Q_OBJECT
 public:
  CategoryManagementScreen(QString workspaceId, AppServices* services, QWidget* parent = nullptr);

  CategoryManagementState* state() const { return m_state; }
  QTabWidget* tabs() const { return m_tabs; }

  // The dialogs and confirmations, as the buttons open them.
  QCoro::Task<void> showCategoryDialog(std::optional<CategoryRow> editing);
  // The rows are taken by value because these are coroutines: a reference into the state's lists
  // would dangle once a reload replaces them during an await.
  QCoro::Task<void> showSubcategoryDialog(CategoryRow parent, std::optional<SubcategoryRow> editing);
  QCoro::Task<void> confirmDeleteCategory(CategoryRow category);
  QCoro::Task<void> confirmDeleteSubcategory(SubcategoryRow subcategory);

 private:
  void rebuild();
  void fillList(QVBoxLayout* layout, QWidget* parent, const QList<CategoryRow>& list);
  QWidget* buildCategoryTile(const CategoryRow& category, QWidget* parent);

  CategoryManagementState* m_state;
  QTabWidget* m_tabs = nullptr;
  QLabel* m_error = nullptr;
  QWidget* m_spinner = nullptr;
  QVBoxLayout* m_lists[2] = {nullptr, nullptr};
  QWidget* m_pages[2] = {nullptr, nullptr};
};

// "Nova Categoria" / "Editar Categoria": name, colour and icon.
class CategoryDialog : public QDialog {
  Q_OBJECT
 public:
  // An empty editing stands for a new category, a filled one for a change to that row. The state's
  // saveCategory makes the same distinction by the row's id, where 0 means create.
  CategoryDialog(CategoryManagementState* state, std::optional<CategoryRow> editing, QWidget* parent = nullptr);

  widgets::InputField* nameField() const { return m_name; }
  widgets::AppButton* saveButton() const { return m_save; }
  QString colour() const { return m_colour; }
  QString icon() const { return m_icon; }
  void chooseColour(const QString& colour);
  void chooseIcon(const QString& icon);
  QCoro::Task<void> save();

 private:
  void refresh();

  QPointer<CategoryManagementState> m_state;
  std::optional<CategoryRow> m_editing;
  QString m_type;
  QString m_colour;
  QString m_icon;
  widgets::InputField* m_name;
  QList<QWidget*> m_swatches;
  QList<QWidget*> m_icons;
  QLabel* m_error;
  widgets::AppButton* m_cancel;
  widgets::AppButton* m_save;
};

// "Nova Subcategoria" / "Editar Subcategoria".
class SubcategoryDialog : public QDialog {
  Q_OBJECT
 public:
  SubcategoryDialog(CategoryManagementState* state, CategoryRow parentCategory, std::optional<SubcategoryRow> editing,
                    QWidget* parent = nullptr);

  widgets::InputField* nameField() const { return m_name; }
  widgets::AppButton* saveButton() const { return m_save; }
  QCoro::Task<void> save();

 private:
  QPointer<CategoryManagementState> m_state;
  // A copy of the parent row, so the dialog does not depend on the state's list, which a
  // successful load replaces.
  CategoryRow m_parent;
  std::optional<SubcategoryRow> m_editing;
  widgets::InputField* m_name;
  QLabel* m_error;
  widgets::AppButton* m_cancel;
  widgets::AppButton* m_save;
};

}  // namespace brivanta::categories
