#pragma once

#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

#include "services/workspace/team_service.h"
#include "theme/app_theme.h"
#include "widgets/action_row_view.h"

class QMenu;

namespace brivanta::screens {

// The workspace's members as a list view: per row the avatar, name, a "Você" chip on the user's
// own row and the role, which an editor changes from a drop-down on every row but the owner's
// and the user's own; the remove button on those rows, the leave button on the user's own
// (unless the owner). Enter or Space opens the role choices of the current row, Delete removes
// it or leaves.
class MemberList : public widgets::ActionRowView {
  Q_OBJECT
 public:
  explicit MemberList(QWidget* parent = nullptr);
  ~MemberList() override;

  // Rows for the members with a profile (the others take no room); `userId` is the reader's own.
  void setMembers(const QList<TeamMember>& members, const QString& userId, bool editing,
                  const theme::ColorScheme& scheme);
  const TeamMember& member(int row) const { return m_members[row]; }
  // What the row shows as the role ("Dono", "Administrador", "Funcionário").
  QString roleText(int row) const;
  // Whether the row's role is a drop-down.
  bool choosesRole(int row) const;
  // Opens the role choices of row `row` under its drop-down; the open menu while it is open.
  void showRoleChoices(int row);
  QMenu* roleMenu() const;

  QList<widgets::RowAction> rowActions(int row) const override;
  QList<QRect> actionRects(int row, const QRect& itemRect) const override;

  QSize sizeHint() const override { return QSize(0, m_height); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void roleChangeRequested(const QString& profileId, const QString& currentRole, const QString& newRole);
  void removeRequested(const QString& profileId);
  void leaveRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void updateGeometries() override;

 private:
  class Delegate;
  struct Row;
  Row& rowAt(int row, const QRect& rect) const;
  void build();
  QFont roleFont() const;

  QList<TeamMember> m_members;  // those shown, in order
  QList<bool> m_ruled;          // whether a row has a rule above it
  QString m_userId;
  bool m_editing = false;
  QList<QColor> m_colours;
  std::vector<std::unique_ptr<Row>> m_rows;
  int m_height = 0;
  QPointer<QMenu> m_menu;
};

}  // namespace brivanta::screens
