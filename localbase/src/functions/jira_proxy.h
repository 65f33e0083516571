#pragma once
// The support desk proxy `jira-proxy` and, when no outside desk is configured, the small desk
// it keeps in PostgreSQL so every step of filing and following a ticket runs on this machine.
#include "functions_api.h"

namespace lb::functions {

Response jiraProxy(Invocation& call);

}  // namespace lb::functions
