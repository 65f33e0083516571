#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include "screens/record_editor/record_list_logic.h"
#include "screens/record_editor/record_type_info.h"

class QLabel;
class QVBoxLayout;

namespace brivanta::record_editor {

// The choices of a filterable field; started once per opening of the dialog.
using FilterOptionLoader = std::function<QCoro::Task<QList<FilterOption>>(CustomField field)>;

// A section of the filter dialog: a header that folds the body, with a count of what is
// selected in it.
class FilterSection : public QWidget {
  Q_OBJECT
 public:
  FilterSection(const QString& title, QWidget* body, bool expanded, QWidget* parent = nullptr);
  void setCount(int count);
  bool isExpanded() const;
  void setExpanded(bool expanded);
  QWidget* header() const { return m_header; }

 signals:
  void toggled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_header;
  QWidget* m_body;
  QLabel* m_badge;
  QLabel* m_chevron;
};

// The body of the filter dialog: edits a working copy of the applied filters; nothing reaches
// the list until the dialog is confirmed.
class FilterDialogBody : public QWidget {
  Q_OBJECT
 public:
  FilterDialogBody(const RecordTypeInfo& info, ListFilters applied, FilterOptionLoader loader,
                   QWidget* parent = nullptr);
  const ListFilters& working() const { return m_working; }
  // "Limpar Filtros": no field selections, no tags, no dates; the dialog stays open.
  void clearAll();
  // Picks a bound of the creation date (false: "De:", true: "Até:").
  QCoro::Task<void> pickBound(bool upper);
  void setBound(bool upper, const std::optional<QDate>& date);
  FilterSection* section(const QString& name) const { return m_sections.value(name); }
  // Whether the field's choices have arrived.
  bool optionsLoaded(qint64 fieldId) const { return m_loaded.contains(fieldId); }

 signals:
  void contentChanged();

 private:
  QWidget* dateBody();
  QWidget* fieldBody(const CustomField& field, FilterOptionLoader loader);
  QWidget* tagsBody(const QList<Tag>& tags);
  void refresh();

  ListFilters m_working;
  QVBoxLayout* m_column;
  QHash<QString, FilterSection*> m_sections;
  QHash<qint64, FilterSection*> m_fieldSections;
  QSet<qint64> m_loaded;
  QList<std::function<void()>> m_refreshers;
};

// Shows the dialog; the new filters on "Aplicar", none on "Cancelar" or when dismissed.
QCoro::Task<std::optional<ListFilters>> showFilterDialog(QWidget* anchor, const RecordTypeInfo& info,
                                                         ListFilters applied, FilterOptionLoader loader);

}  // namespace brivanta::record_editor
