#pragma once
// The errors the data API raises itself (not the database's SQLSTATEs): one name each, and
// one table of the HTTP status and code a client sees for it.
#include "router.h"

#include <nlohmann/json.hpp>

#include <string>

namespace lb {

enum class ApiError {
  DatabaseUnavailable,  // lost or unreachable database
  InvalidQuery,         // a query parameter, name or value that does not parse
  UnsupportedMethod,
  InvalidBody,  // not JSON, or not the JSON the request needs
  RangeNotSatisfiable,
  SchemaNotExposed,  // Accept-Profile / Content-Profile
  NotAcceptable,     // Accept names nothing the API produces
  NotEmbedded,       // a filter or order names an embed missing from select
  NotSingular,       // one object asked for, another count of rows found
  RelatedOrderNotToOne,
  BadEmbedFilter,      // only is.null / not.is.null apply to an embed
  InvalidPreferences,  // handling=strict with unknown preferences
  AggregatesDisabled,
  MaxAffectedExceeded,
  RelationshipNotFound,
  AmbiguousRelationship,
  FunctionNotFound,
  AmbiguousFunction,
  ColumnNotFound,  // a written column the table lacks
  TableNotFound,
  InvalidToken,  // bearer malformed, forged or expired
  PayloadTooLarge,
  UriTooLong,
  HeaderTooLarge,
  TooManyConnections,
  UnfilteredWrite,  // UPDATE or DELETE without a filter
  UndefinedColumn,  // a read column the table lacks
  DuplicateAlias,   // two embeds under one output name
  MaxAffectedRpcViolation,  // strict max-affected on a function answering one value
};

struct ApiErrorInfo {
  ApiError error;
  unsigned status;
  const char* code;
};

// Ordered like the enum; apiErrorInfo() checks it.
inline constexpr ApiErrorInfo kApiErrors[] = {
    {ApiError::DatabaseUnavailable, 503, "PGRST001"},   {ApiError::InvalidQuery, 400, "PGRST100"},
    {ApiError::UnsupportedMethod, 405, "PGRST101"},     {ApiError::InvalidBody, 400, "PGRST102"},
    {ApiError::RangeNotSatisfiable, 416, "PGRST103"},   {ApiError::SchemaNotExposed, 406, "PGRST106"},
    {ApiError::NotAcceptable, 406, "PGRST107"},         {ApiError::NotEmbedded, 400, "PGRST108"},
    {ApiError::NotSingular, 406, "PGRST116"},           {ApiError::RelatedOrderNotToOne, 400, "PGRST118"},
    {ApiError::BadEmbedFilter, 400, "PGRST120"},
    {ApiError::InvalidPreferences, 400, "PGRST122"},    {ApiError::AggregatesDisabled, 400, "PGRST123"},
    {ApiError::MaxAffectedExceeded, 400, "PGRST124"},   {ApiError::RelationshipNotFound, 400, "PGRST200"},
    {ApiError::AmbiguousRelationship, 300, "PGRST201"}, {ApiError::FunctionNotFound, 404, "PGRST202"},
    {ApiError::AmbiguousFunction, 300, "PGRST203"},     {ApiError::ColumnNotFound, 400, "PGRST204"},
    {ApiError::TableNotFound, 404, "PGRST205"},         {ApiError::InvalidToken, 401, "PGRST301"},
    {ApiError::PayloadTooLarge, 413, "PGRST413"},       {ApiError::UriTooLong, 414, "PGRST414"},
    {ApiError::HeaderTooLarge, 431, "PGRST431"},        {ApiError::TooManyConnections, 503, "PGRST503"},
    {ApiError::UnfilteredWrite, 400, "21000"},          {ApiError::UndefinedColumn, 400, "42703"},
    {ApiError::DuplicateAlias, 400, "42712"},          {ApiError::MaxAffectedRpcViolation, 400, "PGRST128"},
};

constexpr const ApiErrorInfo& apiErrorInfo(ApiError e) { return kApiErrors[static_cast<std::size_t>(e)]; }

namespace detail {
constexpr bool tableFollowsEnum() {
  for (std::size_t i = 0; i < std::size(kApiErrors); ++i)
    if (static_cast<std::size_t>(kApiErrors[i].error) != i) return false;
  return static_cast<std::size_t>(ApiError::MaxAffectedRpcViolation) + 1 == std::size(kApiErrors);
}
static_assert(tableFollowsEnum(), "kApiErrors must list every ApiError once, in the enum's order");
}  // namespace detail

// The API's error body: code, message, details and hint (null when not given).
inline nlohmann::json apiErrorBody(ApiError e, const std::string& message, const nlohmann::json& details = nullptr,
                                   const nlohmann::json& hint = nullptr) {
  return {{"code", apiErrorInfo(e).code}, {"details", details}, {"hint", hint}, {"message", message}};
}

inline Response apiErrorResponse(ApiError e, const std::string& message, const nlohmann::json& details = nullptr,
                                 const nlohmann::json& hint = nullptr) {
  return Response::json(apiErrorInfo(e).status, apiErrorBody(e, message, details, hint));
}

[[noreturn]] inline void fail(ApiError e, const std::string& message, const nlohmann::json& details = nullptr,
                              const nlohmann::json& hint = nullptr) {
  throw HttpError(apiErrorResponse(e, message, details, hint));
}

}  // namespace lb
