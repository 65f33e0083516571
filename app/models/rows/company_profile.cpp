/*
 * Converts a letterhead between its database row and CompanyProfile, in one reading and two
 * writing forms. fromJson and toJson cover the same eleven columns, and toJson keeps an absent
 * text as null. saveColumns is the narrower form for a save and treats absent texts differently
 * from column to column. A new column has to be added to the struct and to whichever of these
 * three methods should carry it.
 */
#include "models/rows/company_profile.h"

#include "models/json_read.h"

namespace brivanta {

// The two ids fall back to an empty text, so an incomplete row still loads; the other texts stay
// absent, which keeps a missing value apart from an empty one. A missing is_default reads as
// false.
CompanyProfile CompanyProfile::fromJson(const QJsonObject& o) {
  CompanyProfile p;
  p.id = json::stringOr(o, QStringLiteral("id"));
  p.workspaceId = json::stringOr(o, QStringLiteral("workspace_id"));
  p.headerName = json::optString(o, QStringLiteral("header_name"));
  p.logoUrl = json::optString(o, QStringLiteral("logo_url"));
  p.companyName = json::optString(o, QStringLiteral("company_name"));
  p.cnpj = json::optString(o, QStringLiteral("cnpj"));
  p.city = json::optString(o, QStringLiteral("city"));
  p.state = json::optString(o, QStringLiteral("state"));
  p.email = json::optString(o, QStringLiteral("email"));
  p.phone = json::optString(o, QStringLiteral("phone"));
  p.isDefault = json::boolOr(o, QStringLiteral("is_default"), false);
  return p;
}

QJsonObject CompanyProfile::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id},
                     {QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("header_name"), json::orNull(headerName)},
                     {QStringLiteral("logo_url"), json::orNull(logoUrl)},
                     {QStringLiteral("company_name"), json::orNull(companyName)},
                     {QStringLiteral("cnpj"), json::orNull(cnpj)},
                     {QStringLiteral("city"), json::orNull(city)},
                     {QStringLiteral("state"), json::orNull(state)},
                     {QStringLiteral("email"), json::orNull(email)},
                     {QStringLiteral("phone"), json::orNull(phone)},
                     {QStringLiteral("is_default"), isDefault}};
}

// An absent companyName or city is written as "", while an absent headerName is written as null.
// For the logo, both an absent and an empty address become null.
QJsonObject CompanyProfile::saveColumns() const {
  // QJsonValue makes a string of a null QString, so the column receives "" and not a JSON null.
  const auto text = [](const std::optional<QString>& t) { return t.value_or(QString()); };
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("header_name"), json::orNull(headerName)},
                     {QStringLiteral("company_name"), text(companyName)},
                     {QStringLiteral("cnpj"), text(cnpj)},
                     {QStringLiteral("city"), text(city)},
                     {QStringLiteral("state"), text(state)},
                     {QStringLiteral("email"), text(email)},
                     {QStringLiteral("phone"), text(phone)},
                     {QStringLiteral("logo_url"), logoAddress().isEmpty() ? QJsonValue() : QJsonValue(*logoUrl)}};
}

}  // namespace brivanta
