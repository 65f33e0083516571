#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include "models/rows/record_rows.h"

namespace brivanta {

class RecordsGateway;

// The workspace's record types as typed rows, oldest first, read through `gateway` (which must
// outlive the read). Throws AppError, a row that does not read included.
namespace record_type_lists {

// With their fields and tags.
QCoro::Task<QList<CustomEntityRow>> all(RecordsGateway* gateway, QString workspaceId);
// Only what lists and menus show: id, name, template_type, entity_category, system_code and
// icon_name.
QCoro::Task<QList<CustomEntityRow>> headers(RecordsGateway* gateway, QString workspaceId);

}  // namespace record_type_lists

}  // namespace brivanta
