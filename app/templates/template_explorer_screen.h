#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "services/app_services.h"
#include "services/backend/create_key.h"
#include "services/templates/template_definition.h"

namespace brivanta::widgets {
class AppButton;
class Spinner;
}  // namespace brivanta::widgets

namespace brivanta::templates {

class TemplateMasterDetailWidget;

// The explorer's state apart from its widgets: the chosen template, the user's role and
// whether an add is running.
class TemplateExplorerState : public QObject {
  Q_OBJECT
 public:
  TemplateExplorerState(AppServices* services, QString workspaceId, QObject* parent = nullptr);

  const QString& workspaceId() const { return m_workspaceId; }
  const std::optional<WorkspaceTemplate>& selected() const { return m_selected; }
  const QString& role() const { return m_role; }
  bool busy() const { return m_busy; }
  bool canApply() const { return m_role == u"owner" || m_role == u"admin"; }
  bool canAdd() const { return canApply() && !m_busy && m_selected && !m_selected->isBlank(); }
  AppServices* services() const { return m_services; }

  // Ignored while an add runs.
  void select(std::optional<WorkspaceTemplate> picked);
  void setBusy(bool busy);
  // Reads the role once; a failure leaves "employee".
  QCoro::Task<void> loadRole();

 signals:
  void changed();

 private:
  QPointer<AppServices> m_services;
  QString m_workspaceId;
  std::optional<WorkspaceTemplate> m_selected;
  QString m_role = QStringLiteral("employee");
  bool m_busy = false;

 public:
  // The key of each template's add not yet seen through: added again after a lost answer, the
  // server answers what the first add did.
  backend::PendingCreateKeys applyKeys;
};

// Adds an official template's pages to the current workspace, merged with what it has.
class TemplateExplorerScreen : public QWidget {
  Q_OBJECT
 public:
  TemplateExplorerScreen(AppServices* services, QString workspaceId, std::function<void()> onTemplateAdded,
                         QWidget* parent = nullptr);

  TemplateExplorerState* state() const { return m_state; }
  TemplateMasterDetailWidget* chooser() const { return m_chooser; }
  widgets::AppButton* addButton() const { return m_add; }

  QCoro::Task<void> startAddFlow();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void sync();
  void buildHeader();

  TemplateExplorerState* m_state;
  std::function<void()> m_onTemplateAdded;
  QWidget* m_page = nullptr;
  QWidget* m_header = nullptr;
  bool m_builtDark = false;
  QWidget* m_warning = nullptr;
  TemplateMasterDetailWidget* m_chooser = nullptr;
  widgets::AppButton* m_add = nullptr;
  widgets::Spinner* m_spinner = nullptr;
};

}  // namespace brivanta::templates
