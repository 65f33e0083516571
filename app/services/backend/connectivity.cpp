#include "services/backend/connectivity.h"

namespace brivanta {

Connectivity& Connectivity::instance() {
  static Connectivity connectivity;
  return connectivity;
}

void Connectivity::noteAnswered() {
  if (m_reachable) return;
  m_reachable = true;
  emit restored();
}

void Connectivity::noteUnreachable() {
  if (!m_reachable) return;
  m_reachable = false;
  emit lost();
}

}  // namespace brivanta
