#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace brivanta {

// How a read of the records tables narrows, orders and pages its rows, built by chaining:
//   RowsRead(u"id, field_values"_s).where(u"template_id"_s, id).newestFirst().everyRow()
// The records gateway turns it into one request (or one per page with everyRow()).
struct RowsRead {
  enum class Test { Equal, In, NotNull };
  struct Filter {
    QString column;
    Test test = Test::Equal;
    QVariant value;
  };
  struct Order {
    QString column;
    bool descending = false;  // nulls come last either way
  };

  explicit RowsRead(QString selected) : columns(std::move(selected)) {}

  RowsRead& where(const QString& column, const QVariant& value) {
    filters.append({column, Test::Equal, value});
    return *this;
  }
  RowsRead& whereIn(const QString& column, const QVariantList& values) {
    filters.append({column, Test::In, values});
    return *this;
  }
  RowsRead& whereIn(const QString& column, const QList<qint64>& ids) {
    QVariantList values;
    for (qint64 id : ids) values.append(QVariant::fromValue(id));
    return whereIn(column, values);
  }
  RowsRead& whereNotNull(const QString& column) {
    filters.append({column, Test::NotNull, QVariant()});
    return *this;
  }
  RowsRead& orderBy(const QString& column, bool descendingOrder) {
    order = Order{column, descendingOrder};
    return *this;
  }
  RowsRead& first(qint64 count) {
    limit = count;
    return *this;
  }
  // Every matching row past the backend's row cap, paged by `key`.
  RowsRead& everyRow(const QString& key = QStringLiteral("id"), int rowsPerPage = 1000) {
    pageKey = key;
    pageSize = rowsPerPage;
    return *this;
  }

  QString columns;
  QList<Filter> filters;
  std::optional<Order> order;
  std::optional<qint64> limit;
  QString pageKey;  // empty: one request
  int pageSize = 1000;
};

// The gateway's rows as one JSON array, for callers that hand rows on as such.
inline QJsonArray jsonArray(const QList<QJsonObject>& rows) {
  QJsonArray out;
  for (const QJsonObject& row : rows) out.append(row);
  return out;
}

}  // namespace brivanta
