#pragma once
// What the REST API knows of the database: tables and views with their columns and keys,
// foreign keys (relationships) and functions of the exposed schemas. A loaded cache is
// immutable; SchemaCacheHolder swaps in a new one when the catalogue changes.
#include "../pg_pool.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lb::rest {

struct Column {
  std::string name;
  std::string type;  // format_type()
  unsigned typeOid = 0;
  int attnum = 0;
  std::string defaultExpr;  // pg_get_expr of the default, "" if none
  bool identity = false;
  bool notNull = false;  // NOT NULL on a table column (a view's columns never say so)
};

struct Table {
  std::string schema, name;
  unsigned oid = 0;
  char kind = 'r';
  // False for a table of an unexposed schema, loaded only because an exposed view shows it:
  // its keys and foreign keys carry over to the view, but it is never a target itself.
  bool exposed = true;
  std::vector<Column> columns;
  std::vector<std::string> primaryKey;
  std::vector<std::vector<std::string>> uniques;  // PK and unique constraints
  const Column* column(const std::string& n) const;
  bool isUnique(const std::vector<std::string>& cols) const;  // some unique key ⊆ cols
};

struct ForeignKey {
  std::string name;
  const Table* from = nullptr;
  std::vector<std::string> fromColumns;
  const Table* to = nullptr;
  std::vector<std::string> toColumns;
};

struct Relationship {
  enum class Kind { ManyToOne, OneToMany, OneToOne, ManyToMany };
  Kind kind = Kind::ManyToOne;
  const Table* origin = nullptr;
  const Table* target = nullptr;
  const ForeignKey* fk = nullptr;  // ManyToMany: the junction → origin key
  // origin.originColumns[i] = target.targetColumns[i] (direct kinds)
  std::vector<std::string> originColumns, targetColumns;
  // ManyToMany: junction.junctionOrigin[i] = origin.originColumns[i] and
  //             junction.junctionTarget[i] = target.targetColumns[i]
  const Table* junction = nullptr;
  const ForeignKey* fkTarget = nullptr;
  std::vector<std::string> junctionOrigin, junctionTarget;
  bool toOne() const { return kind == Kind::ManyToOne || kind == Kind::OneToOne; }
  std::string cardinality() const;
  std::string constraintName() const;
};

struct FunctionArg {
  std::string name;
  std::string type;
  char mode = 'i';
};

struct Function {
  std::string schema, name;
  std::vector<FunctionArg> inputs;
  std::vector<FunctionArg> outputs;  // OUT / TABLE columns
  int defaults = 0;                  // trailing inputs with defaults
  bool returnsSet = false;
  char volatility = 'v';
  std::string returnType;              // format_type of prorettype
  char returnTypeType = 'b';           // pg_type.typtype
  const Table* returnTable = nullptr;  // composite of a table/view
  bool returnsVoid() const { return returnType == "void"; }
  bool returnsRows() const { return returnTable || !outputs.empty() || returnType == "record"; }
  bool singleUnnamedJson() const;
};

class SchemaCache {
 public:
  static std::shared_ptr<const SchemaCache> load(PgConnection& conn, const std::vector<std::string>& schemas);
  // From the JSON the catalogue queries return (tables, constraints, functions and the views'
  // query trees, [{"view": oid, "action": pg_rewrite.ev_action text}]).
  static std::shared_ptr<const SchemaCache> fromCatalogue(const nlohmann::json& tables,
                                                          const nlohmann::json& constraints,
                                                          const nlohmann::json& functions,
                                                          const nlohmann::json& views = nlohmann::json::array());
  const Table* table(const std::string& schema, const std::string& name) const;
  std::vector<const Function*> functions(const std::string& schema, const std::string& name) const;
  std::vector<Relationship> relationships(const Table& origin) const;

 private:
  void inferViewKeys(const nlohmann::json& views);

  std::map<std::pair<std::string, std::string>, std::unique_ptr<Table>> m_tables;
  std::map<unsigned, const Table*> m_byOid;
  std::vector<std::unique_ptr<ForeignKey>> m_fks;
  std::multimap<std::pair<std::string, std::string>, std::unique_ptr<Function>> m_functions;
};

// Holds the current cache; reload() is called when the catalogue has changed.
class SchemaCacheHolder {
 public:
  SchemaCacheHolder(PgPool& pool, std::vector<std::string> schemas);
  std::shared_ptr<const SchemaCache> get() const;
  void reload();
  // On a lookup miss: reloads when the catalogue holds the relation (or function) after all.
  // The notification of a change can trail a client that made it and asked at once; a name the
  // catalogue lacks too costs one small query instead of a reload.
  bool reloadIfCatalogueHas(const std::string& schema, const std::string& name, bool function);
  const std::vector<std::string>& schemas() const { return m_schemas; }

 private:
  PgPool& m_pool;
  std::vector<std::string> m_schemas;
  mutable std::mutex m_mutex;
  std::mutex m_reloadMutex;
  std::shared_ptr<const SchemaCache> m_cache;
};

}  // namespace lb::rest
