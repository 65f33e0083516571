#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/rows/category.h"

class QIcon;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItem;
class QStandardItemModel;
class QVBoxLayout;

namespace brivanta {

class TransactionDialogState;

namespace widgets {
class AppButton;
}

// A filled circle in a category's colour, for lists and menus.
QIcon colourDot(const QColor& colour, int diameter);

// The entries a search shows: the names that contain the search, case and accents ignored;
// blanks show every entry.
QList<int> matchingNames(const QStringList& names, const QString& search);

// The frame both quick pickers share: a title, a search over the entries, the list or a text
// when nothing matches, a name for a new entry and the "Fechar" / "Criar" actions. A pick
// closes the dialog; a creation keeps it open.
class QuickEntryDialog : public QDialog {
  Q_OBJECT
 public:
  QLineEdit* searchEdit() const { return m_search; }
  QListView* listView() const { return m_list; }
  QLabel* emptyLabel() const { return m_empty; }
  QLineEdit* nameEdit() const { return m_name; }
  widgets::AppButton* createButton() const { return m_create; }
  widgets::AppButton* closeButton() const { return m_close; }
  bool isCreating() const { return m_creating; }

  virtual void activateRow(int row) = 0;
  // Creates an entry of the typed name, one creation at a time (a second tap while one runs
  // would store a duplicate); the dialog stays open.
  QCoro::Task<> doCreate();

 protected:
  struct Texts {
    QString search, empty, createCaption, namePlaceholder;
    QString created;      // "... \"%1\" criada", with the stored name
    QString createError;  // put before the reason a creation failed
  };
  QuickEntryDialog(TransactionDialogState* state, QWidget* parent);
  // Lays out the title and the search, list and name parts; the caller adds what goes between
  // the name and the actions, then calls finishFrame().
  QVBoxLayout* buildFrame(QLabel* title, const Texts& texts);
  void finishFrame(QVBoxLayout* column);
  virtual void rebuild() = 0;
  // Adds an entry to the list; the transaction's current choice stands out.
  void appendEntry(QStandardItem* item, bool chosen);
  // Shows the list or the empty text, and the create button's state.
  void showListState(bool anyShown);
  // Stores an entry of that name and gives back the name stored.
  virtual QCoro::Task<QString> storeEntry(QString name) = 0;

  TransactionDialogState* m_state;
  QLineEdit* m_search = nullptr;
  QListView* m_list = nullptr;
  QStandardItemModel* m_model = nullptr;
  QLabel* m_empty = nullptr;
  QLineEdit* m_name = nullptr;
  widgets::AppButton* m_close = nullptr;
  widgets::AppButton* m_create = nullptr;
  bool m_creating = false;
  QString m_createdText;
  QString m_createErrorText;
};

// "Categorias": search, pick (closes) or create (stays open) a category of the transaction's
// kind; a created one becomes the transaction's choice at once.
class QuickCategoryDialog : public QuickEntryDialog {
  Q_OBJECT
 public:
  QuickCategoryDialog(TransactionDialogState* state, QWidget* parent);

  QString chosenColor() const { return m_colour; }
  void chooseColor(const QString& colour);
  // The categories listed now, in order.
  QList<CategoryRow> shown() const { return m_shown; }
  void activateRow(int row) override;

 private:
  void rebuild() override;
  QCoro::Task<QString> storeEntry(QString name) override;

  QWidget* m_palette;
  QString m_colour;
  QList<CategoryRow> m_shown;
};

// "Subcategorias de "<name>"": the same over the chosen category's subcategories.
class QuickSubcategoryDialog : public QuickEntryDialog {
  Q_OBJECT
 public:
  QuickSubcategoryDialog(TransactionDialogState* state, QWidget* parent);

  QLabel* titleLabel() const { return m_title; }
  QList<SubcategoryRow> shown() const { return m_shown; }
  void activateRow(int row) override;

 private:
  void rebuild() override;
  QCoro::Task<QString> storeEntry(QString name) override;

  CategoryRow m_category;
  QLabel* m_title;
  QList<SubcategoryRow> m_shown;
};

}  // namespace brivanta
