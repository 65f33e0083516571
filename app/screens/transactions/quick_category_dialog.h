#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/supabase/sb_category.h"

class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace brivanta {

class TransactionDialogState;

namespace widgets {
class AppButton;
}

// The entries a search shows: the names that contain the search, case and accents ignored;
// blanks show every entry.
QList<int> matchingNames(const QStringList& names, const QString& search);

// "Categorias": search, pick (closes) or create (stays open) a category of the transaction's
// kind; a created one becomes the transaction's choice at once.
class QuickCategoryDialog : public QDialog {
  Q_OBJECT
 public:
  QuickCategoryDialog(TransactionDialogState* state, QWidget* parent);

  QLineEdit* searchEdit() const { return m_search; }
  QListView* listView() const { return m_list; }
  QLabel* emptyLabel() const { return m_empty; }
  QLineEdit* nameEdit() const { return m_name; }
  widgets::AppButton* createButton() const { return m_create; }
  widgets::AppButton* closeButton() const { return m_close; }
  QString chosenColor() const { return m_colour; }
  void chooseColor(const QString& colour);
  // The categories listed now, in order.
  QList<SbCategory> shown() const { return m_shown; }
  void activateRow(int row);
  bool isCreating() const { return m_creating; }

  QCoro::Task<> doCreate();

 private:
  void rebuild();

  TransactionDialogState* m_state;
  QLineEdit* m_search;
  QListView* m_list;
  QStandardItemModel* m_model;
  QLabel* m_empty;
  QLineEdit* m_name;
  QWidget* m_palette;
  widgets::AppButton* m_close;
  widgets::AppButton* m_create;
  QString m_colour;
  QList<SbCategory> m_shown;
  bool m_creating = false;
};

// "Subcategorias de "<name>"": the same over the chosen category's subcategories.
class QuickSubcategoryDialog : public QDialog {
  Q_OBJECT
 public:
  QuickSubcategoryDialog(TransactionDialogState* state, QWidget* parent);

  QLabel* titleLabel() const { return m_title; }
  QLineEdit* searchEdit() const { return m_search; }
  QListView* listView() const { return m_list; }
  QLabel* emptyLabel() const { return m_empty; }
  QLineEdit* nameEdit() const { return m_name; }
  widgets::AppButton* createButton() const { return m_create; }
  QList<SbSubcategory> shown() const { return m_shown; }
  void activateRow(int row);
  bool isCreating() const { return m_creating; }

  QCoro::Task<> doCreate();

 private:
  void rebuild();

  TransactionDialogState* m_state;
  SbCategory m_category;
  QLabel* m_title;
  QLineEdit* m_search;
  QListView* m_list;
  QStandardItemModel* m_model;
  QLabel* m_empty;
  QLineEdit* m_name;
  widgets::AppButton* m_close;
  widgets::AppButton* m_create;
  QList<SbSubcategory> m_shown;
  bool m_creating = false;
};

}  // namespace brivanta
