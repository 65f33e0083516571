#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "screens/workspace_setup_state.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace brivanta::widgets {
class AppButton;
class IconButton;
class ImagePickTile;
class SlidingPages;
class StepFrame;
class StepIndicatorRow;
class StepList;
}  // namespace brivanta::widgets

namespace brivanta::screens {

// The pages shared by the first-run wizard and the creation of a further workspace: a dark
// side panel with the step list (wide) or a top bar with the step bars (700 px and narrower),
// and the step pages sliding beside it.
class WorkspaceSetupView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    bool leavingForbidden = false;
    bool joiningOffered = true;
  };
  WorkspaceSetupView(WorkspaceSetupState::Mode mode, AppServices* services, Options options, QWidget* parent = nullptr);

  WorkspaceSetupState* state() const { return m_state; }
  bool isNarrow() const { return m_narrow; }
  widgets::SlidingPages* pages() const { return m_pages; }
  widgets::StepFrame* frame(int step) const { return m_frames.value(step); }

  // Step navigation as the buttons do it.
  void nextPage();
  void previousPage();
  QCoro::Task<void> joinWithInviteCode();

 signals:
  // The screen asks to be closed (after a creation or a join, or by the user when allowed).
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void paintEvent(QPaintEvent*) override;

  virtual void onCompleted(const QString& workspaceId) = 0;

 private:
  QWidget* buildSidePanel();
  QWidget* buildTopBar();
  QWidget* buildProfileStep();
  QWidget* buildCompanyStep();
  QWidget* buildTemplateStep();
  QWidget* buildFinishStep();
  widgets::StepFrame* addStep(widgets::StepFrame* frame);
  QWidget* inviteButton(QWidget* parent);
  // The picture to tap, its hint and the name field that the profile and company steps share.
  QVBoxLayout* identityColumn(QWidget* content, widgets::ImagePickTile* tile, bool avatar, const QString& hint,
                              const QString& fieldLabel, const char* fieldName,
                              void (WorkspaceSetupState::*store)(const QString&));
  void sync();
  void applyWidth();

  WorkspaceSetupState* m_state;
  Options m_options;
  bool m_narrow = false;
  QWidget* m_sidePanel = nullptr;
  QWidget* m_topBar = nullptr;
  widgets::StepList* m_stepList = nullptr;
  widgets::StepIndicatorRow* m_indicator = nullptr;
  widgets::SlidingPages* m_pages = nullptr;
  QList<widgets::StepFrame*> m_frames;
  widgets::ImagePickTile* m_avatarTile = nullptr;
  widgets::ImagePickTile* m_logoTile = nullptr;
  QList<widgets::AppButton*> m_inviteButtons;
  QList<QLabel*> m_summaryValues;
  QWidget* m_summaryBox = nullptr;
};

}  // namespace brivanta::screens
