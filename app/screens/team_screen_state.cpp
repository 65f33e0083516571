/*
 * Holds one workspace's members and the signed-in user's role, and derives from them the texts and
 * permissions for the team screen. fetchMembers() alone fills both: on request, on a change of
 * workspace and, quietly, on a Members refresh. Reads can overlap, so each takes a number and only
 * the newest may store its result and emit the closing changed signal.
 */
#include "screens/team_screen_state.h"

#include <QDebug>

#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/workspace/team_service.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

TeamScreenState::TeamScreenState(TeamService* service, QString workspaceId, QObject* parent)
    : QObject(parent), m_service(service), m_workspaceId(std::move(workspaceId)) {
  m_service->setParent(this);
  m_userId = m_service->currentUserId();
  // Members who join, leave or change role elsewhere show on the open screen.
  new RealtimeRefreshMixin(this, {DataKind::Members},
                           [self = QPointer<TeamScreenState>(this)]() -> QCoro::Task<void> {
                             if (self) co_await self->fetchMembers(true);
                           });
}

bool TeamScreenState::canManage() const { return m_role == u"owner"_s || m_role == u"admin"_s; }

QString TeamScreenState::heading() const { return u"Membros (%1/%2)"_s.arg(m_members.size()).arg(kMemberLimit); }

QString TeamScreenState::accessLine() const {
  // The role is tested before the count, so an employee in a full workspace gets the view-only
  // line.
  if (!canManage()) return u"Você tem acesso de visualização a esta empresa."_s;
  if (atLimit()) return u"Limite de 5 membros atingido. Remova um membro para liberar uma vaga."_s;
  return u"Como administrador, você pode convidar e gerenciar o acesso da equipe."_s;
}

QString TeamScreenState::profileId(const TeamMember& member) { return member.profileId; }

QString TeamScreenState::displayName(const TeamMember& member) { return member.fullName.value_or(u"Usuário"_s); }

QString TeamScreenState::roleLabel(const QString& role) {
  if (role == u"owner"_s) return u"Dono"_s;
  if (role == u"admin"_s) return u"Administrador"_s;
  return u"Funcionário"_s;
}

bool TeamScreenState::isSelf(const TeamMember& member) const {
  // Without the first test, an empty user id would match a member whose profile id is empty.
  return !m_userId.isEmpty() && profileId(member) == m_userId;
}

bool TeamScreenState::canRemove(const TeamMember& member) const {
  return canManage() && !isSelf(member) && member.role != u"owner"_s;
}

bool TeamScreenState::canLeave(const TeamMember& member) const { return isSelf(member) && member.role != u"owner"_s; }

void TeamScreenState::setWorkspaceId(const QString& workspaceId) {
  if (workspaceId == m_workspaceId) return;
  m_workspaceId = workspaceId;
  fetchMembers();
}

QCoro::Task<void> TeamScreenState::fetchMembers(bool quietly) {
  QPointer<TeamScreenState> self(this);
  // If read 1 still waits when read 2 starts, read 1 later finds 1 != 2 and drops its rows.
  const int generation = ++m_generation;
  if (!quietly) {
    m_loading = true;
    emit changed();
  }
  try {
    const QList<TeamMember> rows = co_await m_service->listMembers(m_workspaceId);
    if (!self) co_return;
    // A read of a workspace left meanwhile gives way to the newer read.
    if (generation != m_generation) co_return;
    m_members = rows;
    // The role with the fewest rights applies when no row is the user's own.
    m_role = u"employee"_s;
    for (const TeamMember& row : rows)
      if (isSelf(row)) m_role = row.role;
  } catch (const AppError& e) {
    if (!self) co_return;
    qDebug().noquote() << u"Erro ao buscar equipe: "_s + errorText(e);
    if (generation != m_generation) co_return;
  }
  // Also reached after a failure of the newest read: the spinner ends and the earlier list stays.
  m_loading = false;
  emit changed();
}

}  // namespace brivanta::screens
