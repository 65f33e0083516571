#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "services/templates/template_definition.h"

namespace brivanta {
class AppServices;
class WorkspaceCreation;
}

namespace brivanta::screens {

// The state of the first-run wizard (profile, company, template, confirmation) and of the
// creation of a further workspace (the same without the profile step), kept apart from the
// widgets. It keeps the creation sequence, so a retry resumes the failed run.
class WorkspaceSetupState : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Onboarding, Creation };
  // Picks one image file: its path, or nothing when the user cancels.
  using ImagePicker = std::function<QCoro::Task<std::optional<QString>>()>;

  WorkspaceSetupState(Mode mode, AppServices* services, QObject* parent = nullptr);

  Mode mode() const { return m_mode; }
  int stepCount() const { return m_mode == Mode::Onboarding ? 4 : 3; }
  int step() const { return m_step; }
  bool busy() const { return m_busy; }
  QString fullName() const { return m_fullName; }
  QString companyName() const { return m_companyName; }
  const std::optional<QByteArray>& avatar() const { return m_avatar; }
  const std::optional<QByteArray>& logo() const { return m_logo; }
  WorkspaceCreation* creation() const { return m_creation; }

  void setFullName(const QString& text) { m_fullName = text; }
  void setCompanyName(const QString& text) { m_companyName = text; }
  // The chooser's report: a template, or nothing for the blank start.
  void setChosenTemplate(std::optional<templates::WorkspaceTemplate> chosen);
  const std::optional<templates::WorkspaceTemplate>& chosenTemplate() const { return m_template; }
  // The pager settled on `step`.
  void setStep(int step);

  // The step "Continuar" moves to, or -1 when it stays (the creation's company check says why).
  int nextStep();
  int previousStep() const { return m_step > 0 ? m_step - 1 : -1; }

  // Summary values of the last step.
  QString summaryName() const;
  QString summaryCompany() const;
  QString summaryTemplate() const;

  void setImagePicker(ImagePicker picker) { m_picker = std::move(picker); }
  QCoro::Task<void> pickImage(bool avatar);
  QCoro::Task<void> finish();
  QCoro::Task<void> join(QString code);

 signals:
  void changed();
  // A message for a snack bar; `error` selects the error colours.
  void notice(const QString& text, bool error);
  // Created or joined: the workspace's id.
  void completed(const QString& workspaceId);

 private:
  void setBusy(bool busy);

  Mode m_mode;
  QPointer<AppServices> m_services;
  WorkspaceCreation* m_creation;
  ImagePicker m_picker;
  int m_step = 0;
  bool m_busy = false;
  QString m_fullName;
  QString m_companyName;
  std::optional<QByteArray> m_avatar;
  std::optional<QByteArray> m_logo;
  std::optional<templates::WorkspaceTemplate> m_template;
};

}  // namespace brivanta::screens
