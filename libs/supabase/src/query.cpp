/*
 * Builds a database request through chained calls, sends it over HTTP and decodes the JSON reply.
 * Filters and modifiers gather as key and value pairs in m_params, which prepareWith joins with
 * the kind, columns and body into one request. run sends that request, turns error replies into
 * exceptions and reads the rows and the count. The awaitable calls from fetch to selectAll go
 * through run with their own copy of the query, so the builder may change while they wait, but the
 * client must stay alive.
 */
#include "supabase/query.h"

#include "json_util.h"
#include "supabase/backend_error.h"
#include "supabase/client.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>

#include <QCoroFuture>

#include <memory>

namespace supabase {

namespace {

const QByteArray kJsonAccept = QByteArrayLiteral("application/json");
const QByteArray kObjectAccept = QByteArrayLiteral("application/vnd.pgrst.object+json");

// Query-string encoding: everything but unreserved characters and the punctuation of the
// filter grammar is percent-encoded. `+` must be encoded: the server reads a bare + as space.
QByteArray encodeComponent(const QString& s) { return QUrl::toPercentEncoding(s, QByteArrayLiteral(",()*:!")); }

// Tells whether a text would be misread inside a parenthesised list. Unquoted, a,b would count as
// two items, and an empty text would leave no visible item.
bool needsQuotes(const QString& s) {
  if (s.isEmpty()) return true;
  if (s.front().isSpace() || s.back().isSpace()) return true;
  for (const QChar c : s) {
    if (c == QLatin1Char(',') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('"') ||
        c == QLatin1Char('\\'))
      return true;
  }
  return false;
}

QString quoted(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : s) {
    // One pass adds the escapes, so a backslash put in here is not escaped again: a"b becomes
    // "a\"b".
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    out += c;
  }
  out += QLatin1Char('"');
  return out;
}

bool isListLike(const QVariant& v) {
  const int t = v.metaType().id();
  return t == QMetaType::QVariantList || t == QMetaType::QStringList || t == QMetaType::QJsonArray;
}

QVariantList toList(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QJsonArray) {
    QVariantList out;
    // Elements stay QJsonValue, so valueText can still write a nested object or array as JSON
    // text.
    for (const QJsonValue e : v.toJsonArray()) out.append(QVariant::fromValue(e));
    return out;
  }
  return v.toList();
}

QString stripWhitespace(const QString& columns) {
  // Whitespace outside double-quoted names carries no meaning in the column list.
  QString out;
  bool inQuotes = false;
  for (const QChar c : columns) {
    // Toggled before the space test, so id, "full name" becomes id,"full name" and the quoted
    // space survives.
    if (c == QLatin1Char('"')) inQuotes = !inQuotes;
    if (!inQuotes && c.isSpace()) continue;
    out += c;
  }
  return out;
}

// Picks the text form by operator: a list for in becomes (1,2), a list for cs, cd or ov becomes
// {1,2}, and other values are written plainly. Callers pass the bare operator, without a not.
// prefix.
QString valueForOperator(const QString& op, const QVariant& value) {
  if (op == QLatin1String("in")) {
    QStringList items;
    for (const QVariant& v : toList(value)) items << Query::listItem(v);
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  // A QJsonArray does not match here and goes out as JSON text, ["a"] rather than {a}.
  if ((op == QLatin1String("cs") || op == QLatin1String("cd") || op == QLatin1String("ov")) &&
      (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList))
    return Query::arrayLiteral(value.toList());
  return Query::valueText(value);
}

}  // namespace

Query::Query(Client* client, QString path) : m_client(client), m_path(std::move(path)) {
  // The path alone marks a function call; insert later keeps this kind.
  if (m_path.startsWith(QLatin1String("rpc/"))) m_kind = Kind::Rpc;
}

// ---- value quoting ----

QString Query::valueText(const QVariant& value) {
  // Tested before the switch, since a null of a typed variant would otherwise be written as that
  // type's default or empty text.
  if (!value.isValid() || value.isNull()) {
    // A null QString is still text; only a null of another type means SQL null.
    if (value.metaType().id() == QMetaType::QString) return QString();
    return QStringLiteral("null");
  }
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
      // Shortest digits that read back as the same double, so 0.1 is sent as 0.1 and not with
      // rounding noise.
      return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
      return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
      // Converted to UTC so the text names its zone: 10:00 at +02:00 goes out as 08:00:00.000Z.
      return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QUuid:
      return value.toUuid().toString(QUuid::WithoutBraces);
    case QMetaType::QByteArray:
      return QString::fromUtf8(value.toByteArray());
    case QMetaType::QJsonValue: {
      const QJsonValue j = value.toJsonValue();
      if (j.isObject() || j.isArray()) return json::compact(j);
      if (j.isNull() || j.isUndefined()) return QStringLiteral("null");
      // The recursion goes one level deep, because what is left here is a scalar that converts to
      // a bool, number or string.
      return valueText(j.toVariant());
    }
    case QMetaType::QJsonObject:
      return json::compact(QJsonValue(value.toJsonObject()));
    case QMetaType::QJsonArray:
      return json::compact(QJsonValue(value.toJsonArray()));
    default:
      return value.toString();
  }
}

// Text of one item in a comma-separated list: 5 stays 5, while a,b becomes "a,b".
QString Query::listItem(const QVariant& value) {
  const QString text = valueText(value);
  return needsQuotes(text) ? quoted(text) : text;
}

// Writes a PostgreSQL array literal. The values 1, an invalid variant, the text null and the text
// a b give {1,NULL,"null","a b"}.
QString Query::arrayLiteral(const QVariantList& values) {
  QStringList items;
  for (const QVariant& v : values) {
    if (!v.isValid() || (v.isNull() && v.metaType().id() != QMetaType::QString)) {
      items << QStringLiteral("NULL");
      continue;
    }
    const QString text = valueText(v);
    // Without quotes the word null would be read as SQL NULL, and an empty element would be
    // malformed.
    bool quote = text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
    for (const QChar c : text) {
      if (c == QLatin1Char(',') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('"') ||
          c == QLatin1Char('\\') || c.isSpace())
        quote = true;
    }
    items << (quote ? quoted(text) : text);
  }
  return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Writes one condition for use inside or_, such as name.eq."a,b". Unlike filter, it quotes plain
// values, because there a comma separates conditions.
QString Query::condition(const QString& column, const QString& op, const QVariant& value) {
  QString v;
  // The suffix test lets not.in take the parenthesised form as well.
  if (op == QLatin1String("in") || op.endsWith(QLatin1String(".in"))) v = valueForOperator(QStringLiteral("in"), value);
  else if (isListLike(value)) v = valueForOperator(QStringLiteral("cs"), value);
  else v = listItem(value);
  return column + QLatin1Char('.') + op + QLatin1Char('.') + v;
}

// ---- shape ----

Query& Query::select(const QString& columns) {
  // Remembered apart from the columns, as a write returns its rows only when select was called.
  m_selected = true;
  m_columns = stripWhitespace(columns.isEmpty() ? QStringLiteral("*") : columns);
  return *this;
}

Query& Query::insert(const QJsonValue& rows, bool defaultToNull) {
  // On an rpc/ path the kind stays Rpc, so the given value becomes the arguments of the function
  // call.
  if (m_kind != Kind::Rpc) m_kind = Kind::Insert;
  m_body = rows;
  m_defaultToNull = defaultToNull;
  return *this;
}

Query& Query::upsert(const QJsonValue& rows, const QString& onConflict, bool ignoreDuplicates, bool defaultToNull) {
  m_kind = Kind::Upsert;
  m_body = rows;
  // The column list follows the same whitespace rule as select, so "a, b" is sent as a,b.
  m_onConflict = stripWhitespace(onConflict);
  m_ignoreDuplicates = ignoreDuplicates;
  m_defaultToNull = defaultToNull;
  return *this;
}

Query& Query::update(const QJsonObject& values) {
  m_kind = Kind::Update;
  m_body = values;
  return *this;
}

Query& Query::remove() {
  m_kind = Kind::Delete;
  m_body = QJsonValue();
  return *this;
}

// ---- filters ----

Query& Query::addFilter(const QString& column, const QString& op, const QString& value) {
  // Appended and never merged, so two filters on one column both apply: age=gte.18 and age=lt.65
  // make a range.
  m_params.append({column, op + QLatin1Char('.') + value});
  return *this;
}

Query& Query::filter(const QString& column, const QString& op, const QVariant& value) {
  return addFilter(column, op, valueForOperator(op, value));
}

Query& Query::eq(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("eq"), v); }
Query& Query::neq(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("neq"), v); }
Query& Query::gt(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("gt"), v); }
Query& Query::gte(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("gte"), v); }
Query& Query::lt(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("lt"), v); }
Query& Query::lte(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("lte"), v); }

Query& Query::like(const QString& c, const QString& pattern) { return addFilter(c, QStringLiteral("like"), pattern); }

Query& Query::ilike(const QString& c, const QString& pattern) { return addFilter(c, QStringLiteral("ilike"), pattern); }

// A null variant gives is.null and a bool gives is.true or is.false, by way of valueText.
Query& Query::is(const QString& c, const QVariant& v) { return addFilter(c, QStringLiteral("is"), valueText(v)); }

Query& Query::in(const QString& c, const QVariantList& values) { return filter(c, QStringLiteral("in"), values); }

Query& Query::contains(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("cs"), v); }

Query& Query::containedBy(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("cd"), v); }

Query& Query::overlaps(const QString& c, const QVariant& v) { return filter(c, QStringLiteral("ov"), v); }

Query& Query::not_(const QString& column, const QString& op, const QVariant& value) {
  // The prefix is added only to the operator sent; the value is formatted for the bare one, so
  // negating in still yields not.in.(1,2).
  return addFilter(column, QStringLiteral("not.") + op, valueForOperator(op, value));
}

// The conditions are inserted as they stand, so values in them must already be quoted, as
// condition does. With a referenced table items the key becomes items.or.
Query& Query::or_(const QString& conditions, const QString& referencedTable) {
  const QString key = referencedTable.isEmpty() ? QStringLiteral("or") : referencedTable + QStringLiteral(".or");
  m_params.append({key, QLatin1Char('(') + conditions + QLatin1Char(')')});
  return *this;
}

Query& Query::match(const QJsonObject& equalities) {
  // Each pair becomes a separate eq filter, so a row has to meet them together.
  for (auto it = equalities.constBegin(); it != equalities.constEnd(); ++it)
    eq(it.key(), QVariant::fromValue(QJsonValue(it.value())));
  return *this;
}

// ---- modifiers ----

void Query::setParam(const QString& key, const QString& value) {
  // Replaces instead of adding, so of two limit calls the later one counts. Filters must not use
  // this, as a second one on the same column would erase the first.
  for (Param& p : m_params) {
    if (p.key == key) {
      p.value = value;
      return;
    }
  }
  m_params.append({key, value});
}

// Returns the first match, or an empty string when the key is absent, which order takes to mean
// that no term exists yet.
QString Query::paramValue(const QString& key) const {
  for (const Param& p : m_params)
    if (p.key == key) return p.value;
  return {};
}

Query& Query::order(const QString& column, Direction direction, NullsOrder nulls, const QString& referencedTable) {
  const QString key = referencedTable.isEmpty() ? QStringLiteral("order") : referencedTable + QStringLiteral(".order");
  QString term = column + (direction == Ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                 (nulls == NullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
  // Later calls add lower-ranking terms to the same parameter: ordering by a and then by b
  // descending gives a.asc.nullslast,b.desc.nullslast, if those null placements are passed.
  const QString existing = paramValue(key);
  setParam(key, existing.isEmpty() ? term : existing + QLatin1Char(',') + term);
  return *this;
}

Query& Query::limit(qint64 count, const QString& referencedTable) {
  setParam(referencedTable.isEmpty() ? QStringLiteral("limit") : referencedTable + QStringLiteral(".limit"),
           QString::number(count));
  return *this;
}

Query& Query::range(qint64 from, qint64 to, const QString& referencedTable) {
  const QString prefix = referencedTable.isEmpty() ? QString() : referencedTable + QLatin1Char('.');
  setParam(prefix + QStringLiteral("offset"), QString::number(from));
  // Both ends are included, so rows 10 to 19 become offset 10 and limit 10.
  setParam(prefix + QStringLiteral("limit"), QString::number(to - from + 1));
  return *this;
}

Query& Query::withCount(CountMethod method) {
  m_count = method;
  return *this;
}

Query& Query::header(const QByteArray& name, const QByteArray& value) {
  // Kept apart until the request is built, where these headers override the computed ones.
  m_headers.append({name, value});
  return *this;
}

Query& Query::timeout(std::chrono::milliseconds timeout) {
  m_options.timeout = timeout;
  return *this;
}

Query& Query::context(QObject* context) {
  m_options.context = context;
  return *this;
}

Query& Query::options(const CallOptions& options) {
  // Replaces the whole set, so an earlier timeout or context call is lost; call those afterwards.
  m_options = options;
  return *this;
}

// ---- request ----

HttpRequest Query::prepare() const { return prepareWith(QByteArrayLiteral("application/json"), false, false); }

// Builds the request without sending it, which also works without a client by using a localhost
// address and the public schema. The parameters go into the URL in the order they were added.
HttpRequest Query::prepareWith(const QByteArray& accept, bool head, bool countOnly) const {
  HttpRequest r;
  const bool write = m_kind != Kind::Read;

  QStringList query;
  auto add = [&query](const QString& key, const QString& value) {
    query << QString::fromLatin1(encodeComponent(key) + '=' + encodeComponent(value));
  };
  // A write leaves out the column list unless select was called, since no rows are asked back.
  if (!m_columns.isEmpty() && (m_kind == Kind::Read || m_kind == Kind::Rpc || m_selected))
    add(QStringLiteral("select"), m_columns);
  if ((m_kind == Kind::Insert || m_kind == Kind::Upsert) && m_body.isArray()) {
    // Every key of any row, so rows lacking one get NULL (or the default) rather than failing.
    QStringList columns;
    // The rows {a:1} and {a:2,b:3} give the list "a","b"; the names are quoted so that a comma in
    // one does not split it.
    for (const QJsonValue row : m_body.toArray())
      for (const QString& key : row.toObject().keys())
        if (!columns.contains(key)) columns << key;
    QStringList quotedColumns;
    for (const QString& c : columns) quotedColumns << quoted(c);
    if (!columns.isEmpty()) add(QStringLiteral("columns"), quotedColumns.join(QLatin1Char(',')));
  }
  if (m_kind == Kind::Upsert && !m_onConflict.isEmpty()) add(QStringLiteral("on_conflict"), m_onConflict);
  for (const Param& p : m_params) add(p.key, p.value);

  QStringList prefer = m_prefer;
  // count asks for a HEAD only on a plain read, so writes and function calls keep the method that
  // makes them run.
  if (head && countOnly) {
    r.method = "HEAD";
  } else {
    switch (m_kind) {
      case Kind::Read:
        r.method = head ? "HEAD" : "GET";
        break;
      case Kind::Insert:
      case Kind::Upsert:
      case Kind::Rpc:
        r.method = "POST";
        break;
      case Kind::Update:
        r.method = "PATCH";
        break;
      case Kind::Delete:
        r.method = "DELETE";
        break;
    }
  }
  // Asks the server to send the written rows back; a function call returns its result without
  // this.
  if (write && m_kind != Kind::Rpc && m_selected) prefer << QStringLiteral("return=representation");
  if (m_kind == Kind::Upsert)
    prefer << (m_ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                  : QStringLiteral("resolution=merge-duplicates"));
  // Makes the server fill keys missing from a row with the column default instead of NULL.
  if ((m_kind == Kind::Insert || m_kind == Kind::Upsert) && !m_defaultToNull)
    prefer << QStringLiteral("missing=default");
  // A count-only request needs some count method, so it falls back to an exact one when none was
  // set.
  const std::optional<CountMethod> count = countOnly && !m_count ? CountMethod::Exact : m_count;
  if (count) {
    switch (*count) {
      case CountMethod::Exact:
        prefer << QStringLiteral("count=exact");
        break;
      case CountMethod::Planned:
        prefer << QStringLiteral("count=planned");
        break;
      case CountMethod::Estimated:
        prefer << QStringLiteral("count=estimated");
        break;
    }
  }

  QStringList segments;
  // Encoded piece by piece, so the slash in rpc/name stays a separator while special characters
  // within a piece are escaped.
  for (const QString& s : m_path.split(QLatin1Char('/'))) segments << QString::fromLatin1(QUrl::toPercentEncoding(s));
  QUrl url = m_client ? m_client->serviceUrl(QStringLiteral("rest/v1/") + segments.join(QLatin1Char('/')))
                      : QUrl(QStringLiteral("http://localhost/rest/v1/") + segments.join(QLatin1Char('/')));
  // The pairs are already percent-encoded, so strict mode takes them without trying to repair
  // them.
  if (!query.isEmpty()) url.setQuery(query.join(QLatin1Char('&')), QUrl::StrictMode);
  r.url = url;

  const QByteArray schema = (m_client ? m_client->options().schema : QStringLiteral("public")).toUtf8();
  r.setHeader("Accept", accept);
  // PostgREST reads the schema from Accept-Profile for GET and HEAD, and from Content-Profile for
  // the other methods.
  if (r.method == "GET" || r.method == "HEAD") {
    r.setHeader("Accept-Profile", schema);
  } else {
    r.setHeader("Content-Profile", schema);
    r.setHeader("Content-Type", "application/json");
  }
  if (!prefer.isEmpty()) r.setHeader("Prefer", prefer.join(QStringLiteral(", ")).toUtf8());
  // Last on purpose of order: setHeader replaces, so a caller's header wins over Accept, Prefer or
  // the profile set above.
  for (const auto& h : m_headers) r.setHeader(h.first, h.second);

  if (r.method != "GET" && r.method != "HEAD") {
    // A function call without arguments still sends an empty object, and a delete sends no body.
    if (m_kind == Kind::Rpc)
      r.body = json::compact(m_body.isUndefined() || m_body.isNull() ? QJsonValue(QJsonObject()) : m_body).toUtf8();
    else if (m_kind != Kind::Delete) r.body = json::compact(m_body).toUtf8();
  }
  return r;
}

namespace {

std::optional<qint64> totalFromContentRange(const QByteArray& header) {
  const int slash = header.indexOf('/');
  if (slash < 0) return std::nullopt;
  bool ok = false;
  const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(total) : std::nullopt;
}

}  // namespace

namespace {

// json::parse on the global thread pool, awaited on the caller's thread.
QCoro::Task<std::optional<QJsonValue>> parseOnWorker(QByteArray body) {
  // QPromise cannot be copied, so a shared pointer lets the worker's callable hold it, and keeps
  // it alive until the result is delivered.
  auto promise = std::make_shared<QPromise<std::optional<QJsonValue>>>();
  QFuture<std::optional<QJsonValue>> future = promise->future();
  // Started before the task is queued, so the worker cannot report a result to a promise that has
  // not begun.
  promise->start();
  QThreadPool::globalInstance()->start([promise, body = std::move(body)] {
    promise->addResult(json::parse(body));
    promise->finish();
  });
  co_return co_await future;
}

}  // namespace

Query& Query::parseInBackground(bool on) {
  m_parseInBackground = on;
  return *this;
}

// Takes the query by value, so the coroutine frame owns it across each suspension. Failures reach
// the caller as exceptions when the task is awaited.
QCoro::Task<QueryResponse> Query::run(Query query, QByteArray accept, bool head) {
  if (!query.m_client) throw BackendError(0, QStringLiteral("invalid_request"), QStringLiteral("Consulta sem cliente"));
  // The same flag asks for HEAD and for a count, as a reply without a body is useful only for its
  // total.
  HttpRequest request = query.prepareWith(accept, head, head);
  const HttpResponse response = co_await query.m_client->send(std::move(request), query.m_options);

  QueryResponse result;
  result.status = response.status;
  if (!response.ok()) {
    // A 404 whose body is an array is an empty result, not an error.
    if (response.status == 404 && response.body.trimmed().startsWith('[')) {
      result.data = QJsonArray();
      co_return result;
    }
    throw BackendError::fromReply(response.status, response.body, response.headers);
  }
  // Stays unset when the header is missing or has no number; count treats that as an error, other
  // callers simply see no total.
  if (query.m_count || head) result.count = totalFromContentRange(response.header("Content-Range"));
  if (!head) {
    // Not a conditional expression: GCC 12 mishandles a co_await inside one.
    std::optional<QJsonValue> data;
    if (query.m_parseInBackground) data = co_await parseOnWorker(response.body);
    else data = json::parse(response.body);
    // Only malformed text gives nullopt. An empty body, as after a write that returns no rows,
    // parses as null and passes.
    if (!data)
      throw BackendError(response.status, QStringLiteral("invalid_response"),
                         QStringLiteral("Resposta inválida do servidor"));
    result.data = *data;
  }
  co_return result;
}

QCoro::Task<QueryResponse> Query::fetch() const { return run(*this, kJsonAccept, false); }

QCoro::Task<QJsonValue> Query::execute() const {
  Query copy = *this;
  // The lambda captures nothing and takes the query as a parameter, because the coroutine frame
  // keeps parameters while captures would die with the temporary lambda.
  return [](Query q) -> QCoro::Task<QJsonValue> {
    QueryResponse r = co_await run(std::move(q), kJsonAccept, false);
    co_return r.data;
  }(std::move(copy));
}

QCoro::Task<QJsonValue> Query::single() const {
  return [](Query q) -> QCoro::Task<QJsonValue> {
    // With this media type the server itself insists on exactly one row, so none or several come
    // back as an error status and run throws.
    QueryResponse r = co_await run(std::move(q), kObjectAccept, false);
    co_return r.data;
  }(*this);
}

QCoro::Task<QJsonValue> Query::maybeSingle() const {
  return [](Query q) -> QCoro::Task<QJsonValue> {
    // Asks for an ordinary array and checks the number of rows here, so that no row can become
    // null instead of an error.
    QueryResponse r = co_await run(std::move(q), kJsonAccept, false);
    // A reply that is not an array, such as an object returned by a function, is passed on
    // unchanged.
    if (!r.data.isArray()) co_return r.data;
    const QJsonArray rows = r.data.toArray();
    if (rows.isEmpty()) co_return QJsonValue(QJsonValue::Null);
    if (rows.size() == 1) co_return rows.first();
    // Uses the status and code that PostgREST gives for the same case, so callers can handle this
    // and single alike.
    throw BackendError(
        406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
        QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row").arg(rows.size()));
  }(*this);
}

QCoro::Task<qint64> Query::count(CountMethod method) const {
  Query copy = *this;
  copy.m_count = method;
  return [](Query q) -> QCoro::Task<qint64> {
    // Read before q is moved into run. Only a plain read can skip the body; a write or function
    // call has to be executed to be counted.
    const bool head = q.m_kind == Kind::Read;
    QueryResponse r = co_await run(std::move(q), kJsonAccept, head);
    if (!r.count)
      throw BackendError(r.status, QStringLiteral("invalid_response"),
                         QStringLiteral("O servidor não informou a contagem"));
    co_return *r.count;
  }(std::move(copy));
}

namespace {

// One term of an order parameter: "created_at.desc.nullslast".
struct KeyTerm {
  QString column;
  bool descending = false;
  bool nullsFirst = false;
};

// The order as keyset terms, up to and including the unique column; empty when a term orders
// by something a filter cannot compare (a JSON path, an embedded resource).
QList<KeyTerm> keyTerms(const QString& order, const QString& uniqueColumn) {
  QList<KeyTerm> terms;
  for (const QString& text : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList parts = text.split(QLatin1Char('.'));
    KeyTerm t;
    t.column = parts.value(0);
    // Giving up with an empty list makes selectAll page by offset instead.
    if (t.column.contains(QLatin1String("->")) || t.column.contains(QLatin1Char('('))) return {};
    t.descending = parts.contains(QLatin1String("desc"));
    // The server's default: nulls sort as the largest value.
    t.nullsFirst = parts.contains(QLatin1String("nullsfirst")) ||
                   (t.descending && !parts.contains(QLatin1String("nullslast")));
    terms.append(t);
    // Terms after the unique column cannot change the order, so they are dropped:
    // created_at.desc,id.asc,name.asc with id unique yields two terms.
    if (t.column == uniqueColumn) return terms;
  }
  // The unique column never appeared, so these terms could not tell tied rows apart.
  return {};
}

// A single condition stays bare, while several become and(a.eq.5,id.gt.9).
QString andOf(const QStringList& items) {
  return items.size() == 1 ? items.first() : QStringLiteral("and(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

// The rows after `last` in the order of `terms`, as or= conditions; empty when `last` lacks a
// key column or has no unique key.
QString afterRow(const QList<KeyTerm>& terms, const QJsonObject& last) {
  // Each disjunct keeps the earlier columns equal and moves past the current one. For a and id
  // ascending with nulls last, and a last row of a=5, id=9, the result is
  // or(a.gt.5,a.is.null),and(a.eq.5,id.gt.9).
  QStringList disjuncts;
  QStringList equalSoFar;
  for (const KeyTerm& t : terms) {
    if (!last.contains(t.column)) return {};
    const QJsonValue v = last.value(t.column);
    const bool isNull = v.isNull();
    // Compares addresses, so t has to remain a reference into terms; a copy would never match.
    const bool key = &t == &terms.last();  // the unique column: never null when it can page
    if (isNull && key) return {};
    QString after;
    if (isNull) {
      // Nulls first: every non-null value follows; nulls last: nothing does.
      if (t.nullsFirst) after = t.column + QStringLiteral(".not.is.null");
    } else {
      const QString step = Query::condition(t.column, t.descending ? QStringLiteral("lt") : QStringLiteral("gt"),
                                            v.toVariant());
      // Nulls still to come must be let in explicitly, since a comparison with null is not true.
      // With nulls first they have already been read, and the unique column has none.
      after = t.nullsFirst || key ? step : QStringLiteral("or(%1,%2.is.null)").arg(step, t.column);
    }
    if (!after.isEmpty()) disjuncts << andOf(QStringList(equalSoFar) << after);
    // A null needs is.null here, because eq would not match it.
    equalSoFar << (isNull ? t.column + QStringLiteral(".is.null")
                          : Query::condition(t.column, QStringLiteral("eq"), v.toVariant()));
  }
  return disjuncts.join(QLatin1Char(','));
}

}  // namespace

QCoro::Task<QJsonArray> Query::selectAll(const QString& uniqueColumn, int pageSize) const {
  Query base = *this;
  // The server never returns more than 1000 rows: a larger page would look short and stop early.
  pageSize = std::clamp(pageSize, 1, 1000);
  // The loop sets its own limit and offset, so any left by the caller would cut the result short
  // or shift it.
  base.m_params.removeIf(
      [](const Param& p) { return p.key == QLatin1String("limit") || p.key == QLatin1String("offset"); });
  bool unique = false;
  for (const QString& term : base.paramValue(QStringLiteral("order")).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (term.section(QLatin1Char('.'), 0, 0) == uniqueColumn) unique = true;
  // Rows that tie on the order could otherwise change places between pages. An order of
  // name.asc.nullslast gets id.asc.nullslast added when id is the unique column.
  if (!unique) base.order(uniqueColumn, Ascending, NullsLast);
  const QList<KeyTerm> terms = keyTerms(base.paramValue(QStringLiteral("order")), uniqueColumn);
  // Pages by key: each page starts after the last row read, so a page costs the same at any
  // depth and rows added or removed meanwhile neither repeat nor hide others. Offsets remain
  // only for an order no filter can follow.
  //
  // With a leading column that repeats, the tie-break alone is an OR the database cannot read
  // as an index range, so every page would filter from the first row. Each page therefore
  // also bounds that column (>= or <= the last value), and its nulls, which no bound reaches,
  // are read as a region of their own before or after the values.
  return [](Query q, QList<KeyTerm> terms, int size) -> QCoro::Task<QJsonArray> {
    // Start has no bound on the leading column. The first full page decides, by its last row,
    // whether reading goes on among the values or the nulls.
    enum class Region { Start, Values, Nulls };
    QJsonArray all;
    QList<Param> next;  // the conditions of the next page
    Region region = Region::Start;
    // Turns false for good once a row lacks a key column; the total read so far then serves as the
    // offset.
    bool byKey = !terms.isEmpty();
    // With the unique column alone there are neither ties nor nulls, so its own comparison is
    // enough of a bound.
    const bool regions = terms.size() > 1;
    const KeyTerm lead = terms.value(0);
    // Among values the nulls' place is moot, so the leading term takes the database's default
    // (nulls first descending, last ascending): the order an index on the column keeps.
    QStringList valuesOrder = q.paramValue(QStringLiteral("order")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Only the leading term changes; the tie-break terms must keep their order, or afterRow would
    // no longer match it.
    if (regions)
      valuesOrder.first() = lead.column + (lead.descending ? QStringLiteral(".desc") : QStringLiteral(".asc"));
    for (;;) {
      // Each page starts from the untouched query, so conditions of earlier pages do not pile up.
      Query page = q;
      page.limit(size);
      // An offset counts from the start of the result, so the key conditions are left out with it.
      if (!byKey && !all.isEmpty()) page.setParam(QStringLiteral("offset"), QString::number(all.size()));
      else page.m_params.append(next);
      if (region == Region::Values) page.setParam(QStringLiteral("order"), valuesOrder.join(QLatin1Char(',')));
      // Pages are awaited one at a time, because the next conditions depend on the last row of
      // this one.
      QueryResponse r = co_await run(std::move(page), kJsonAccept, false);
      const QJsonArray rows = r.data.toArray();
      for (const QJsonValue row : rows) all.append(row);
      // A short page means nothing is left under the current conditions. When 200 rows are read by
      // 100, a third, empty page is needed to find that out.
      if (rows.size() < size) {
        // The region is read to its end; the leading column's other region may follow.
        if (!byKey || !regions) break;
        // With nulls last, the nulls follow the values. The new condition has no key bound, so
        // that region is read from its first row.
        if (region == Region::Values && !lead.nullsFirst) {
          region = Region::Nulls;
          next = {{lead.column, QStringLiteral("is.null")}};
        } else if (region == Region::Nulls && lead.nullsFirst) {
          region = Region::Values;
          next = {{lead.column, QStringLiteral("not.is.null")}};
        } else {
          // Either the last region is finished, or a short Start page already covered both.
          break;
        }
        continue;
      }
      if (!byKey) continue;
      // The page is full and the size is at least 1, so there is a last row.
      const QJsonObject last = rows.last().toObject();
      const QString after = afterRow(terms, last);
      // A row without its key columns (not selected) leaves only offsets from here on.
      if (after.isEmpty()) {
        byKey = false;
        continue;
      }
      // Replaces the conditions of the previous page, as this row lies further on than the last
      // one did.
      next = {{QStringLiteral("or"), QLatin1Char('(') + after + QLatin1Char(')')}};
      if (!regions) continue;
      const QJsonValue value = last.value(lead.column);
      // The null check uses the same row that afterRow used, so the region and the key condition
      // agree.
      if (value.isNull()) {
        region = Region::Nulls;
        next.prepend({lead.column, QStringLiteral("is.null")});
      } else {
        region = Region::Values;
        // The bound includes the last value, because more rows may share it. After a=5, id=9
        // ascending the page asks for a=gte.5 together with the or condition, which then skips ids
        // up to 9.
        const QString bound = lead.descending ? QStringLiteral("lte.") : QStringLiteral("gte.");
        next.prepend({lead.column, bound + valueText(value.toVariant())});
      }
    }
    co_return all;
  }(std::move(base), terms, pageSize);
}

}  // namespace supabase
