#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>

namespace supabase {
class Client;
}

namespace brivanta {

// The 31 characters an invite code is made of: no I, L, O, 0 or 1, which read alike.
inline constexpr char kInviteCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr int kInviteCodeLength = 8;

// A new code of 8 characters drawn from the system's secure random source. Uniqueness is
// the backend's concern.
QString generateInviteCode();

// The Portuguese message for a failed join. Takes the error as thrown: a BackendError, an
// AppError (its backend error when it has one) or anything else.
QString friendlyInviteJoinError(std::exception_ptr error);

// Joins the workspace behind `code` through `join_workspace_by_code`; gives the joined
// workspace's id. Failures are AppError carrying the backend's error, for
// friendlyInviteJoinError.
// (Over a window's registry: services/registry_lookups.h.)
QCoro::Task<QString> joinWorkspaceByCode(QPointer<supabase::Client> client, QString code);

}  // namespace brivanta
