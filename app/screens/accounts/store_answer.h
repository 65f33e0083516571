#pragma once

#include "services/backend/connectivity.h"
#include "services/backend/load_status.h"

namespace brivanta::screens {

// A view's read answered from the finance store, told to the view's status. The store drops
// what any change touches, so while the backend answers what it holds is current and nothing
// needs reading (true). While the backend does not answer, no change can reach the store: the
// answer shows at once and the backend is read all the same (false), its failure keeping the
// answer under the stale line ("Sem conexão — dados de 14:05").
inline bool storeAnswerIsCurrent(LoadStatus* status) {
  status->succeeded();
  return Connectivity::instance().reachable();
}

}  // namespace brivanta::screens
