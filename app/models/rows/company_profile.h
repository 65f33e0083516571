#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// A letterhead of the workspace (`company_profiles` row).
struct CompanyProfileRow {
  QString id;
  QString workspaceId;
  QString headerName;
  std::optional<QString> logoUrl;
  std::optional<QString> companyName;
  std::optional<QString> cnpj;
  std::optional<QString> city;
  std::optional<QString> state;
  std::optional<QString> email;
  std::optional<QString> phone;
  bool isDefault = false;

  // Missing or null texts read as empty (required) or absent (optional); a value of the wrong
  // type throws ModelError.
  static CompanyProfileRow fromJson(const QJsonObject& row);
  QJsonObject toJson() const;
  bool operator==(const CompanyProfileRow&) const = default;
};

}  // namespace brivanta
