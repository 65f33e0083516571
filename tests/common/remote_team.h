#pragma once

// Two signed-in members of one workspace in one test process: the one whose screen is open
// follows the realtime feed of its own client, the other changes data through theirs.

#include <QSignalSpy>

#include <memory>

#include "backend_fixture.h"
#include "services/backend/realtime_sync_service.h"

namespace sync_test {

struct RemoteTeam {
  User viewer;
  User other;
  QString workspaceId;
  std::unique_ptr<brivanta::RealtimeSyncService> feed;
};

// Fails the calling test (returns false) when the feed does not subscribe. The viewer reaches
// the backend through `viewerVia` when given (a relay a test can take down), the other directly.
inline bool makeRemoteTeam(const Backend& backend, const QString& name, RemoteTeam& team,
                           const Backend* viewerVia = nullptr) {
  team.viewer = await(signUp(viewerVia ? *viewerVia : backend));
  team.other = await(signUp(backend));
  team.workspaceId = await(createWorkspace(team.viewer, name));
  await(join(team.viewer, team.other, team.workspaceId));
  team.feed = std::make_unique<brivanta::RealtimeSyncService>(team.viewer.client.get());
  QSignalSpy subscribed(team.feed.get(), &brivanta::RealtimeSyncService::subscribed);
  team.feed->start(team.workspaceId);
  return subscribed.count() > 0 || subscribed.wait(10000);
}

}  // namespace sync_test
