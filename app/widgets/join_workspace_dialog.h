#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "widgets/dialog_host.h"

class QLabel;
class QLineEdit;

namespace brivanta {
class AppServices;
}

namespace brivanta::widgets {

// What the join dialog knows while it is open, apart from its widgets.
class JoinDialogState : public QObject {
  Q_OBJECT
 public:
  QString text() const { return m_text; }
  bool busy() const { return m_busy; }
  QString error() const { return m_error; }

  // The field's text, upper-cased; typing clears a shown error.
  void setText(const QString& text);
  // The code to send, or nothing (with the length message set) when it is too short. The
  // length is taken after trimming, so blanks cannot pass for a code.
  std::optional<QString> begin();
  void fail(const QString& message);

 signals:
  void changed();

 private:
  QString m_text;
  QString m_error;
  bool m_busy = false;
};

// The "Entrar em Empresa" dialog. `join` sends a code and gives the joined workspace's id.
class JoinWorkspaceDialog : public AppDialog {
  Q_OBJECT
 public:
  using Joiner = std::function<QCoro::Task<QString>(QString code)>;
  explicit JoinWorkspaceDialog(Joiner join, QWidget* parent = nullptr);

  JoinDialogState* state() const { return m_state; }
  QLineEdit* codeField() const { return m_field; }
  AppButton* enterButton() const { return m_enter; }
  QString joinedId() const { return m_joinedId; }

  QCoro::Task<void> submit();

 private:
  void sync();

  Joiner m_join;
  JoinDialogState* m_state;
  QLineEdit* m_field;
  QWidget* m_errorRow;
  QLabel* m_errorText;
  AppButton* m_enter;
  QString m_joinedId;
};

// Opens the dialog over `anchor`; completes with the joined workspace's id, or nothing when
// the user cancels (a join still running then changes nothing).
QCoro::Task<std::optional<QString>> showJoinWorkspaceDialog(QWidget* anchor, JoinWorkspaceDialog::Joiner join);
// Joins as the signed-in user of `services`.
QCoro::Task<std::optional<QString>> showJoinWorkspaceDialog(QWidget* anchor, AppServices* services);

// The set-up pages' own code prompt ("Código de convite"): the text typed, trimmed and upper-
// cased, or nothing when cancelled. It checks nothing else; the backend decides.
QCoro::Task<std::optional<QString>> promptInviteCode(QWidget* anchor);

}  // namespace brivanta::widgets
