#pragma once

#include <QList>

#include <QCoroTask>

#include <functional>

namespace brivanta {

// How to take back a write made of several requests. Each gateway that writes a step adds the
// step's inverse in its own terms (delete what it inserted, put back what it replaced); a caller
// that fails midway runs them, newest first, so later writes go before what they depend on.
class WriteUndo {
 public:
  using Step = std::function<QCoro::Task<void>()>;

  void add(Step step) { m_steps.prepend(std::move(step)); }
  bool isEmpty() const { return m_steps.isEmpty(); }

  // Runs the inverses newest first and forgets them; stops at the first that fails and throws
  // its error (what was not taken back stays listed, so the caller may try again).
  QCoro::Task<void> run() {
    while (!m_steps.isEmpty()) {
      const Step step = m_steps.first();
      co_await step();
      m_steps.removeFirst();
    }
  }

 private:
  QList<Step> m_steps;
};

}  // namespace brivanta
