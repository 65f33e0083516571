#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "services/templates/template_definition.h"

class QAction;
class QBoxLayout;
class QLineEdit;
class QListView;
class QScrollArea;
class QVBoxLayout;

namespace brivanta::widgets {
class IconButton;
}

namespace brivanta::templates {

// What the chooser shows, apart from its widgets: the search text, the host's selection and
// what follows from them.
class TemplateChooserState {
 public:
  explicit TemplateChooserState(QList<WorkspaceTemplate> catalogue) : m_catalogue(std::move(catalogue)) {}

  void setQuery(const QString& query) { m_query = query; }
  const QString& query() const { return m_query; }
  bool showsClear() const { return !m_query.trimmed().isEmpty(); }
  void setSelected(std::optional<WorkspaceTemplate> selected) { m_selected = std::move(selected); }
  const std::optional<WorkspaceTemplate>& selected() const { return m_selected; }

  // The catalogue filtered by the query (name or description, plain lower-case substring).
  QList<WorkspaceTemplate> filtered() const;
  bool isSelected(const WorkspaceTemplate& t) const;
  // The selection, or the catalogue's blank template when nothing is selected.
  std::optional<WorkspaceTemplate> detailTemplate() const;
  // What a tap on `t` reports: nothing for the blank template.
  static std::optional<WorkspaceTemplate> reported(const WorkspaceTemplate& t);

 private:
  QList<WorkspaceTemplate> m_catalogue;
  QString m_query;
  std::optional<WorkspaceTemplate> m_selected;
};

class TemplateListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { SelectedRole = Qt::UserRole + 1, IconRole };
  using QAbstractListModel::QAbstractListModel;
  void reset(QList<WorkspaceTemplate> items, std::function<bool(const WorkspaceTemplate&)> isSelected);
  const WorkspaceTemplate& at(int row) const { return m_items.at(row); }
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<WorkspaceTemplate> m_items;
  QList<bool> m_selected;
};

// The official templates under a search field beside the detail of the one shown. It only
// reports taps; the host keeps the selection and passes it back with setSelected.
class TemplateMasterDetailWidget : public QWidget {
  Q_OBJECT
 public:
  using OnSelected = std::function<void(std::optional<WorkspaceTemplate>)>;
  TemplateMasterDetailWidget(std::optional<WorkspaceTemplate> selected, OnSelected onSelected, bool busy,
                             QWidget* parent = nullptr);

  void setSelected(std::optional<WorkspaceTemplate> selected);
  // The host's busy flag; the chooser shows nothing different for it.
  void setBusy(bool busy) { m_busy = busy; }
  void setOnSelected(OnSelected onSelected) { m_onSelected = std::move(onSelected); }
  const TemplateChooserState& state() const { return m_state; }
  bool isWide() const { return m_wide; }
  QListView* listView() const { return m_list; }
  QLineEdit* searchField() const { return m_search; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void describeCurrent();
  void restyle();
  void rebuildDetail();
  void applyWidth(int width);
  QWidget* buildTemplateDetail(const WorkspaceTemplate& t);
  QWidget* buildBlankDetail();

  TemplateChooserState m_state;
  OnSelected m_onSelected;
  bool m_busy = false;
  bool m_wide = true;
  QBoxLayout* m_row = nullptr;
  QWidget* m_master = nullptr;
  QWidget* m_divider = nullptr;
  QLineEdit* m_search = nullptr;
  QAction* m_searchIcon = nullptr;
  widgets::IconButton* m_clear = nullptr;
  QListView* m_list = nullptr;
  QWidget* m_empty = nullptr;
  TemplateListModel* m_model = nullptr;
  QScrollArea* m_detailScroll = nullptr;
  QWidget* m_detailBox = nullptr;
  QVBoxLayout* m_detailLayout = nullptr;
};

}  // namespace brivanta::templates
