#pragma once

#include <QObject>

namespace brivanta {

// Whether the backend answered lately, as the requests leaving through the funnel
// (backend_request.h) found it: one that reached no server marks it lost, the next answer of
// any kind (a refusal too) marks it back. Screens that show data of before the loss reload on
// restored().
class Connectivity : public QObject {
  Q_OBJECT
 public:
  static Connectivity& instance();

  bool reachable() const { return m_reachable; }
  void noteAnswered();
  void noteUnreachable();

 signals:
  void lost();
  void restored();

 private:
  bool m_reachable = true;
};

}  // namespace brivanta
