/*
 * Decides which settings sections exist, where each is shown and which rows the menu offers. A
 * fixed table ties a section to its group and tab; the constructor and select() copy that tab into
 * the group's own member, and buildMenuList() combines the table with the role. loadRole()
 * supplies the role later, and changed() tells the view to read everything again.
 */
#include "screens/settings/settings_state.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"

#include <QDebug>
#include <QPointer>

namespace brivanta::screens {

using namespace Qt::StringLiterals;

const SettingsSectionInfo& settingsSectionInfo(SettingsSection section) {
  // Static, so the returned references stay valid. The last number indexes the group's tabs and
  // must match the order of m_tabs in UserSettingsScreen::sync(), where danger is 2 and privacy 3.
  // An unlisted section falls back to the first entry.
  static const QList<SettingsSectionInfo> sections{
      {SettingsSection::profile, u"Perfil Público"_s, u"Perfil Público"_s, false, 0},
      {SettingsSection::security, u"Segurança & Acesso"_s, u"Segurança & Acesso"_s, false, 1},
      {SettingsSection::privacy, u"Privacidade"_s, u"Privacidade"_s, false, 3},
      {SettingsSection::accountDanger, u"Excluir conta"_s, u"Excluir conta"_s, false, 2},
      {SettingsSection::wsGeneral, u"Configurações"_s, u"Configurações do Workspace"_s, true, 0},
      {SettingsSection::wsCategories, u"Categorias"_s, u"Categorias"_s, true, 1},
      {SettingsSection::wsDanger, u"Excluir workspace"_s, u"Excluir workspace"_s, true, 2},
  };
  for (const SettingsSectionInfo& info : sections)
    if (info.section == section) return info;
  return sections.first();
}

SettingsState::SettingsState(SettingsSection initial, std::function<QCoro::Task<QString>()> readRole, QObject* parent)
    : QObject(parent), m_readRole(std::move(readRole)), m_selected(initial) {
  // Only the tab of the section's own group is set: wsCategories gives m_wsTab 1 and leaves
  // m_accountTab at 0.
  const SettingsSectionInfo& info = settingsSectionInfo(initial);
  (info.workspaceGroup ? m_wsTab : m_accountTab) = info.tab;
}

QCoro::Task<void> SettingsState::loadRole() {
  if (!m_readRole) co_return;
  QPointer<SettingsState> self(this);
  try {
    const auto readRole = m_readRole;  // outlives the state if it goes mid-read
    const QString role = co_await readRole();
    // The state may have been deleted during the wait, so no member is touched before this check.
    if (!self) co_return;
    m_role = role.isEmpty() ? u"employee"_s : role;
    emit changed();
  } catch (const AppError& e) {
    // The role stays "employee": the menu then offers no workspace deletion.
    qDebug().noquote() << "[Settings] role not read:" << errorText(e);
  }
}

// Emits even when the section is already selected. The other group keeps its last tab.
void SettingsState::select(SettingsSection section) {
  m_selected = section;
  const SettingsSectionInfo& info = settingsSectionInfo(section);
  (info.workspaceGroup ? m_wsTab : m_accountTab) = info.tab;
  emit changed();
}

QList<SettingsMenuRow> SettingsState::buildMenuList() const {
  using K = SettingsMenuRow::Kind;
  auto entry = [](SettingsSection s, bool destructive = false) {
    return SettingsMenuRow{K::Entry, settingsSectionInfo(s).menuLabel, s, destructive};
  };
  QList<SettingsMenuRow> rows{
      {K::Heading, u"Conta"_s},
      entry(SettingsSection::profile),
      entry(SettingsSection::security),
      entry(SettingsSection::privacy),
      {K::Gap, QString()},
      {K::Heading, u"Workspace"_s},
      entry(SettingsSection::wsGeneral),
      entry(SettingsSection::wsCategories),
      {K::Gap, QString()},
      {K::Heading, u"Zona de Perigo"_s},
      entry(SettingsSection::accountDanger, true),
  };
  // An exact match: any other role gets the menu without this row.
  if (m_role == u"owner"_s) rows.append(entry(SettingsSection::wsDanger, true));
  return rows;
}

}  // namespace brivanta::screens
