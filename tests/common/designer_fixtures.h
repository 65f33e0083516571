#pragma once

// Shared by the record-type designer's integration tests: records of one type inserted in
// batches, and canvas fields found by name.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <functional>

#include <supabase/client.h>

#include "screens/designer/my_objects_state.h"
#include "task_wait.h"

namespace records_testing {

// `count` records of the type, 500 to a request; `row` gives each one's own columns.
inline void insertInstances(supabase::Client& client, const QString& workspaceId, qint64 typeId, int count,
                            const std::function<QJsonObject(int)>& row) {
  for (int start = 0; start < count; start += 500) {
    QJsonArray rows;
    for (int i = start; i < std::min(count, start + 500); ++i) {
      QJsonObject r = row(i);
      r.insert(QStringLiteral("workspace_id"), workspaceId);
      r.insert(QStringLiteral("template_id"), typeId);
      rows.append(r);
    }
    testing::wait(client.from(QStringLiteral("entity_instances")).insert(rows).execute());
  }
}

// The id of the plain canvas field named `name`, or the unsaved id.
inline qint64 canvasFieldId(const brivanta::screens::MyObjectsState& state, const QString& name) {
  for (const brivanta::screens::CanvasItem& item : state.canvas().fieldItems())
    if (const auto* f = std::get_if<brivanta::CustomField>(&item); f && f->name == name) return f->id;
  return brivanta::kUnsavedId;
}

}  // namespace records_testing
