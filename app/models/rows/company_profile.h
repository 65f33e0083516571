#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// A letterhead of the workspace (`company_profiles` row): the one type the settings that edit
// it and the documents that print it share. Texts the row holds as null are absent.
struct CompanyProfile {
  QString id;
  QString workspaceId;
  std::optional<QString> headerName;
  std::optional<QString> logoUrl;
  std::optional<QString> companyName;
  std::optional<QString> cnpj;
  std::optional<QString> city;
  std::optional<QString> state;
  std::optional<QString> email;
  std::optional<QString> phone;
  bool isDefault = false;

  // The logo's address, empty without one.
  QString logoAddress() const { return logoUrl.value_or(QString()); }

  // Missing or null texts read as empty (required) or absent (optional); a value of the wrong
  // type throws ModelError.
  static CompanyProfile fromJson(const QJsonObject& row);
  // The whole row.
  QJsonObject toJson() const;
  // The columns a save writes: neither the id nor the default flag; the texts the settings
  // edit as written (empty rather than null), an empty logo as none.
  QJsonObject saveColumns() const;
  bool operator==(const CompanyProfile&) const = default;
};

}  // namespace brivanta
