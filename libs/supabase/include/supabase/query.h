#pragma once

#include "supabase/http.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <type_traits>

namespace supabase {

class Client;

// Row order. The application's convention: a column ordered without a stated direction sorts
// descending, and absent (null) values always come last.
enum Direction { Ascending, Descending };
enum NullsOrder { NullsLast, NullsFirst };

enum class CountMethod { Exact, Planned, Estimated };

struct QueryResponse {
  QJsonValue data;              // array of rows, an object (single), a scalar (rpc) or null
  std::optional<qint64> count;  // total from Content-Range when a count was asked for
  int status = 0;
};

// A request to the data API, built by chaining:
//   client.from("custom_entities").select("*, tags(*)").eq("workspace_id", id)
//         .order("created_at", Ascending).maybeSingle()
// Filter values are given as plain values (text, numbers, bools, null QVariant, dates, JSON);
// the builder writes and quotes them as the server's grammar needs. A Query is a value: the
// terminal calls copy it, so a temporary chain may be awaited directly.
class Query {
 public:
  Query(Client* client, QString path);

  // What the request does. select() after a write asks for the written rows back.
  Query& select(const QString& columns = QStringLiteral("*"));
  // One object or an array of objects. For arrays every key of any row is sent as a column;
  // a row lacking one gets NULL, or the column default when defaultToNull is false.
  Query& insert(const QJsonValue& rows, bool defaultToNull = true);
  // Insert, or on conflict (onConflict: comma-separated columns, empty = primary key) merge
  // the new values into the existing row, or skip it when ignoreDuplicates.
  Query& upsert(const QJsonValue& rows, const QString& onConflict = {}, bool ignoreDuplicates = false,
                bool defaultToNull = true);
  Query& update(const QJsonObject& values);
  Query& remove();  // DELETE; needs a filter

  // Filters (ANDed).
  Query& eq(const QString& column, const QVariant& value);
  Query& neq(const QString& column, const QVariant& value);
  Query& gt(const QString& column, const QVariant& value);
  Query& gte(const QString& column, const QVariant& value);
  Query& lt(const QString& column, const QVariant& value);
  Query& lte(const QString& column, const QVariant& value);
  Query& like(const QString& column, const QString& pattern);  // `*` or `%` as wildcard
  Query& ilike(const QString& column, const QString& pattern);
  Query& is(const QString& column, const QVariant& value);       // null QVariant, true, false
  Query& in(const QString& column, const QVariantList& values);  // empty list matches nothing
  template <typename Container>
  requires(!std::is_same_v<std::remove_cvref_t<Container>, QVariantList> &&
           !std::is_convertible_v<Container, QString>) Query& in(const QString& column, const Container& values) {
    QVariantList list;
    for (const auto& v : values) list.append(QVariant::fromValue(v));
    return in(column, list);
  }
  // Array/JSON/range containment: a QStringList or QVariantList becomes an array literal,
  // a QJsonObject/QJsonArray JSON text, a QString is sent as written (e.g. a range "[1,5)").
  Query& contains(const QString& column, const QVariant& value);
  Query& containedBy(const QString& column, const QVariant& value);
  Query& overlaps(const QString& column, const QVariant& value);
  // column=not.<op>.<value>; op as the server names it ("eq", "is", "in"...).
  Query& not_(const QString& column, const QString& op, const QVariant& value);
  // Any of the comma-separated conditions, e.g. "status.eq.open,amount.gt.10"; build quoted
  // conditions with condition(). referencedTable applies it to an embedded resource.
  Query& or_(const QString& conditions, const QString& referencedTable = {});
  Query& filter(const QString& column, const QString& op, const QVariant& value);
  Query& match(const QJsonObject& equalities);

  // Modifiers.
  Query& order(const QString& column, Direction direction = Descending, NullsOrder nulls = NullsLast,
               const QString& referencedTable = {});
  Query& limit(qint64 count, const QString& referencedTable = {});
  Query& range(qint64 from, qint64 to, const QString& referencedTable = {});  // inclusive
  Query& withCount(CountMethod method = CountMethod::Exact);
  Query& header(const QByteArray& name, const QByteArray& value);
  Query& timeout(std::chrono::milliseconds timeout);
  Query& context(QObject* context);
  Query& options(const CallOptions& options);
  // Parses each answer on a worker thread instead of the caller's: for long reads, whose JSON
  // would otherwise hold the caller's event loop. The result still arrives on the caller's
  // thread.
  Query& parseInBackground(bool on = true);

  // Terminals. Each throws BackendError.
  // Rows as an array (reads, writes with select()), the function's result (rpc) or null.
  QCoro::Task<QJsonValue> execute() const;
  // Exactly one row as an object; otherwise PGRST116 (a write is rolled back by the server).
  QCoro::Task<QJsonValue> single() const;
  // The row as an object, or null when none; PGRST116 when several match.
  QCoro::Task<QJsonValue> maybeSingle() const;
  // Data with status and the total asked for with withCount().
  QCoro::Task<QueryResponse> fetch() const;
  // Number of matching rows without reading them (HEAD with an exact count by default).
  QCoro::Task<qint64> count(CountMethod method = CountMethod::Exact) const;
  // Every matching row past the server's 1000-row cap: pages by key over the query's order
  // plus uniqueColumn ascending, each page asking for the rows after the last one read, until a
  // short page; the leading order column is also bounded by its last value, with its nulls read
  // as a region of their own, so that each page is an index range on the server. Rows present
  // throughout are read once even as others come and go. An order on a
  // JSON path or an embedded column, or key columns left out of the select, page by offset.
  // Any limit()/range() set on the query is replaced.
  QCoro::Task<QJsonArray> selectAll(const QString& uniqueColumn = QStringLiteral("id"), int pageSize = 1000) const;

  // The request as it would be sent, without `apikey`/`Authorization` (tests, diagnostics).
  HttpRequest prepare() const;

  // Value quoting, exposed for conditions of or_().
  static QString valueText(const QVariant& value);          // top-level filter value
  static QString listItem(const QVariant& value);           // element of in.(...)
  static QString arrayLiteral(const QVariantList& values);  // {a,"b c"}
  static QString condition(const QString& column, const QString& op, const QVariant& value);

 private:
  enum class Kind { Read, Insert, Upsert, Update, Delete, Rpc };
  struct Param {
    QString key;
    QString value;
  };

  Query& addFilter(const QString& column, const QString& op, const QString& value);
  void setParam(const QString& key, const QString& value);
  QString paramValue(const QString& key) const;
  HttpRequest prepareWith(const QByteArray& accept, bool head, bool countOnly) const;
  static QCoro::Task<QueryResponse> run(Query query, QByteArray accept, bool head);

  Client* m_client = nullptr;
  QString m_path;
  Kind m_kind = Kind::Read;
  bool m_selected = false;
  QString m_columns;
  QList<Param> m_params;
  QJsonValue m_body;
  QStringList m_prefer;
  std::optional<CountMethod> m_count;
  HeaderList m_headers;
  CallOptions m_options;
  QString m_onConflict;
  bool m_defaultToNull = true;
  bool m_ignoreDuplicates = false;
  bool m_parseInBackground = false;
};

}  // namespace supabase
