#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "models/rows/record_rows.h"

class QWidget;

namespace brivanta {
class CalendarService;
class RecordInstanceScreenState;
}  // namespace brivanta

namespace brivanta::record_editor {

// The two calendar operations the link dialog uses.
class CalendarLinkStore {
 public:
  virtual ~CalendarLinkStore() = default;
  // The type's fields (id, name, type), id descending. Throws on failure.
  virtual QCoro::Task<QList<CustomFieldRow>> getTemplateFields(qint64 recordTypeId) = 0;
  // Throws on failure.
  virtual QCoro::Task<void> createEntitySource(QColor color, qint64 dateFieldId, QString displayName,
                                               std::optional<qint64> endDateFieldId, std::optional<QString> recurrence,
                                               qint64 recordTypeId, std::optional<qint64> timeFieldId,
                                               QString workspaceId) = 0;
};

// The store over the app's calendar service.
std::shared_ptr<CalendarLinkStore> calendarLinkStore(CalendarService* calendar);

// "Vincular ao Calendário": makes one of the type's date fields feed a calendar.
QCoro::Task<void> showLinkToCalendarDialog(QWidget* anchor, RecordInstanceScreenState* state,
                                           std::shared_ptr<CalendarLinkStore> store);

}  // namespace brivanta::record_editor
