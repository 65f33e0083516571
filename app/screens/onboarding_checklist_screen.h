#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "services/onboarding_provider.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace brivanta::widgets {
class Spinner;
}

namespace brivanta::screens {

// What the checklist page shows for a provider's state; the page only draws it.
struct ChecklistPage {
  QList<ResolvedOnboardingTask> pending;
  QList<ResolvedOnboardingTask> done;
  bool allDone = false;       // the all-done card instead of the pending tasks
  bool finishBanner = false;  // only optional tasks remain
  QString subtitle;
  QString countLine;    // "3 de 8 etapas concluídas"
  QString percentText;  // "43%"
  qreal progress = 0;

  static ChecklistPage of(const OnboardingProvider& provider);
  bool operator==(const ChecklistPage&) const = default;
};

// A circular progress ring with the percentage in its centre.
class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressRing(QWidget* parent = nullptr);
  void setProgress(qreal progress, const QString& text);
  QString text() const { return m_text; }
  QSize sizeHint() const override { return QSize(76, 76); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  qreal m_progress = 0;
  QString m_text;
};

// The workspace's set-up tasks: progress, pending tasks with their way to the screen that
// does them, the tasks done, and the controls to skip, undo and hide.
class OnboardingChecklistScreen : public QWidget {
  Q_OBJECT
 public:
  // `onTask` opens the screen that fulfils a task, given its key.
  OnboardingChecklistScreen(OnboardingProvider* provider, std::function<void(QString)> onTask,
                            QWidget* parent = nullptr);

  OnboardingProvider* provider() const { return m_provider; }
  bool isPullRefreshing() const { return m_pullRefreshing; }
  // Pull-to-refresh (a drag or a scroll past the top, or F5): the indicator shows until the
  // provider's refresh completes.
  QCoro::Task<void> pullToRefresh();
  // Asks first; hides the checklist only when the user confirms.
  QCoro::Task<void> confirmFinish();

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Redraws the page when what it shows differs from what was last drawn.
  void showState();
  void rebuild(const ChecklistPage& page);
  QWidget* header(const ChecklistPage& page, QWidget* parent);
  QWidget* sectionLabel(const QString& title, int count, QWidget* parent);
  QWidget* taskGroup(const QList<ResolvedOnboardingTask>& tasks, QWidget* parent);
  QWidget* taskTile(const ResolvedOnboardingTask& task, QWidget* parent);
  QWidget* finishBanner(QWidget* parent);
  QWidget* allDoneCard(QWidget* parent);

  QPointer<OnboardingProvider> m_provider;
  std::function<void(QString)> m_onTask;
  QStackedWidget* m_stack = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_pullIndicator = nullptr;
  QVBoxLayout* m_column = nullptr;
  // What the page's parts were built from; none forces the next drawing.
  std::optional<ChecklistPage> m_built;
  bool m_pullRefreshing = false;
  bool m_firstShown = false;
  int m_dragStartY = -1;
};

}  // namespace brivanta::screens
