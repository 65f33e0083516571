#pragma once

#include <QHash>
#include <QString>

#include <exception>

#include "services/backend/app_error.h"

// The keys of creates a retry may repeat, and how such a create ends when its answer is lost
// (see create_once.h, which sends them). Screens keep one key per user action.
namespace brivanta::backend {

// A fresh key for one user action.
QString newCreateKey();
// The key of row `index` of the action `actionKey`: the same on every attempt.
QString rowCreateKey(const QString& actionKey, qsizetype index);

// The keys of a screen's user actions not yet seen through: the same action (named by what it
// writes) pressed again after a failure gets the same key, until it succeeds.
class PendingCreateKeys {
 public:
  QString keyFor(const QString& action) {
    QString& key = m_keys[action];
    if (key.isEmpty()) key = newCreateKey();
    return key;
  }
  void done(const QString& action) { m_keys.remove(action); }

 private:
  QHash<QString, QString> m_keys;
};

// The write a lost answer left unsettled: saved or not, it could not be found out, because the
// check by key could not reach the server either. The action's key makes pressing again safe.
class CreateUnconfirmed : public AppError {
 public:
  CreateUnconfirmed()
      : AppError(Kind::Network, QStringLiteral("A conexão caiu antes da resposta e não foi possível confirmar se foi "
                                               "salvo. Tente de novo: nada será gravado em dobro.")) {}
};

// The write a lost answer left unsaved: the check by key found nothing and the one retry failed.
class CreateNotSaved : public AppError {
 public:
  explicit CreateNotSaved(const QString& why)
      : AppError(Kind::Network, QStringLiteral("Não salvo: ") + why) {}
};

// Whether a failure already says whether the create was saved: a screen shows its words alone,
// without a prefix such as "Erro ao salvar: " that would read as "not saved".
inline bool saysWhetherSaved(const std::exception& e) {
  return dynamic_cast<const CreateNotSaved*>(&e) || dynamic_cast<const CreateUnconfirmed*>(&e);
}

// A failed create's words for the user: after `prefix` ("Erro ao salvar: "), or alone when they
// already say whether it was saved.
QString createFailureText(const QString& prefix, std::exception_ptr error);

}  // namespace brivanta::backend
