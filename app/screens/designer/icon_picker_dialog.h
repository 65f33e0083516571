#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "widgets/dialog_host.h"

class QListView;
class QScrollArea;
class QLabel;
class QStandardItemModel;

namespace brivanta::widgets {
class InputField;
class Chip;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// The icon table filtered by category ("Todos" or a picker group) and search text, in table
// order: a name matches when it contains the search text, both lower-cased.
QList<std::pair<QString, char32_t>> filterIcons(const QString& category, const QString& search);

// The picker's state, apart from its widgets.
class IconPickerState {
 public:
  static const QString kAll;  // "Todos"
  // "Todos" and the named groups, in order.
  static QStringList categories();

  const QString& category() const { return m_category; }
  const QString& search() const { return m_search; }
  const QList<std::pair<QString, char32_t>>& filteredIcons() const { return m_filtered; }
  void setCategory(const QString& category);
  void setSearch(const QString& search);

 private:
  void filter() { m_filtered = filterIcons(m_category, m_search); }

  QString m_category = kAll;
  QString m_search;
  QList<std::pair<QString, char32_t>> m_filtered = filterIcons(kAll, QString());
};

// "Selecionar Ícone": search, category chips and the grid; finishes with 1 and a chosen name,
// or 0 with none.
class IconPickerDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  explicit IconPickerDialog(const QString& currentIconName, QWidget* parent = nullptr);

  IconPickerState& state() { return m_state; }
  QString chosenName() const { return m_chosen; }
  widgets::InputField* searchInput() const { return m_search; }
  QListView* grid() const { return m_grid; }
  QString footerText() const;
  void setCategory(const QString& category);
  // Closes with the name (a cell's click).
  void choose(const QString& name);

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void fitCells();

  IconPickerState m_state;
  QString m_current;
  QString m_chosen;
  widgets::InputField* m_search;
  QList<widgets::Chip*> m_chips;
  QScrollArea* m_strip = nullptr;
  QListView* m_grid;
  QStandardItemModel* m_model;
  QWidget* m_empty;
  QLabel* m_footer;
};

}  // namespace brivanta::screens
