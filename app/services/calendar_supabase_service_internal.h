#pragma once

// Shared by the files of CalendarSupabaseService.

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <exception>

namespace supabase {
class Client;
}

namespace brivanta {

// "[CalendarSupabaseService] " + text, to the debug log.
void calendarLog(const QString& text);
QString calendarErrorText(std::exception_ptr error);
// Rows whose `column` is one of `ids`, read in batches (ids quoted by the query builder).
QCoro::Task<QJsonArray> calendarReadByIds(supabase::Client* client, QString table, QString columns, QList<qint64> ids,
                                          QString column);

}  // namespace brivanta
