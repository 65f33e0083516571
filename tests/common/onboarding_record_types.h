#pragma once

// The record types the onboarding tasks look at: the workspace's client type (its system
// code), a general type and a document type, as rows to insert into custom_entities.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace onboarding_test {

inline QJsonArray onboardingRecordTypes(const QString& workspaceId) {
  return QJsonArray{QJsonObject{{"workspace_id", workspaceId},
                                {"name", "Cliente"},
                                {"template_type", "entidade"},
                                {"entity_category", "contato"},
                                {"system_code", "CLIENTE_PADRAO"}},
                    QJsonObject{{"workspace_id", workspaceId}, {"name", "Equipamentos"}, {"template_type", "entidade"}},
                    QJsonObject{{"workspace_id", workspaceId}, {"name", "Orçamento"}, {"template_type", "documento"}}};
}

}  // namespace onboarding_test
