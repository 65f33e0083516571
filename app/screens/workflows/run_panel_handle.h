#pragma once

#include <QObject>

#include <QCoroTask>

#include <optional>

#include "models/rows/workflow.h"

namespace brivanta::workflows {

// What the executions screen drives of a run panel, the one beside the list and the one it
// builds off-screen for the kanban actions. The panel says when it became ready (its run
// loaded and its embedded editor holding the step's record) through `readyChanged`.
class RunPanelHandle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual QCoro::Task<bool> concludeCurrentStep() = 0;
  virtual QCoro::Task<bool> reopenCurrentStep() = 0;
  virtual QCoro::Task<bool> finalizeFlowEarly() = 0;
  // Starts a save of unsaved edits and does not wait.
  virtual void flushAutoSave() = 0;
  virtual bool loading() const = 0;
  virtual std::optional<WorkflowExecutionRow> execution() const = 0;
  // The step the panel shows.
  virtual int displayStep() const = 0;
  // Loaded, with its run and the editor's record open.
  virtual bool isReady() const = 0;

 signals:
  void readyChanged();
};

// Completes once the panel is ready, or after `timeoutMs`; `ready()` says which.
class PanelReadyWait : public QObject {
  Q_OBJECT
 public:
  PanelReadyWait(RunPanelHandle* panel, int timeoutMs, QObject* parent = nullptr);
  bool ready() const { return m_ready; }
  bool isDone() const { return m_done; }

 signals:
  void done();

 private:
  void finish(bool ready);
  bool m_ready = false;
  bool m_done = false;
};

}  // namespace brivanta::workflows
