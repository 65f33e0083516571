// The settings menu and its sections by role, the security tab's PIN decisions and field.
#include <QtTest>

#include "screens/settings/settings_state.h"
#include "screens/settings/user_settings_state.h"
#include "services/backend/app_error.h"
#include "task_wait.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::screens;
using Kind = PinDecision::Kind;

Q_DECLARE_METATYPE(brivanta::screens::SettingsSection)

namespace {

// The role is captured by value because the reader runs after this function has returned.
std::function<QCoro::Task<QString>()> roleIs(QString role) {
  return [role]() -> QCoro::Task<QString> { co_return role; };
}

// Flattens the menu so one list comparison covers order, headings and the destructive mark: a
// heading becomes "#Conta", a destructive entry "Excluir conta!". Rows of another kind add nothing
// to the list.
QStringList menuLabels(const SettingsState& state) {
  QStringList labels;
  for (const SettingsMenuRow& row : state.buildMenuList()) {
    if (row.kind == SettingsMenuRow::Kind::Heading) labels << "#" + row.label;
    else if (row.kind == SettingsMenuRow::Kind::Entry) labels << row.label + (row.destructive ? "!" : "");
  }
  return labels;
}

}  // namespace

class SettingsStateTest : public QObject {
  Q_OBJECT

 private slots:
  void initialSectionChoosesTheTabOfItsGroup_data() {
    QTest::addColumn<SettingsSection>("section");
    QTest::addColumn<int>("accountTab");
    QTest::addColumn<int>("wsTab");
    QTest::newRow("profile") << SettingsSection::profile << 0 << 0;
    QTest::newRow("security") << SettingsSection::security << 1 << 0;
    // Tab numbers do not follow the menu order: privacy stands third in the menu but is tab 3,
    // while account deletion is tab 2.
    QTest::newRow("privacy") << SettingsSection::privacy << 3 << 0;
    QTest::newRow("account danger") << SettingsSection::accountDanger << 2 << 0;
    QTest::newRow("ws general") << SettingsSection::wsGeneral << 0 << 0;
    QTest::newRow("ws categories") << SettingsSection::wsCategories << 0 << 1;
    QTest::newRow("ws danger") << SettingsSection::wsDanger << 0 << 2;
  }
  void initialSectionChoosesTheTabOfItsGroup() {
    QFETCH(SettingsSection, section);
    QFETCH(int, accountTab);
    QFETCH(int, wsTab);
    // Choosing a section never asks for the role here, so the role reader can be null.
    SettingsState state(section, nullptr);
    QCOMPARE(state.selected(), section);
    QCOMPARE(state.accountTab(), accountTab);
    QCOMPARE(state.wsTab(), wsTab);
  }

  void choosingKeepsTheOtherGroupsTab() {
    // The two groups remember their tabs apart: wsCategories sets wsTab to 1, and privacy then
    // moves accountTab to 3 without touching it.
    SettingsState state(SettingsSection::wsCategories, nullptr);
    state.select(SettingsSection::privacy);
    QCOMPARE(state.accountTab(), 3);
    QCOMPARE(state.wsTab(), 1);
    state.select(SettingsSection::wsCategories);
    QCOMPARE(state.selected(), SettingsSection::wsCategories);
    QCOMPARE(state.accountTab(), 3);
  }

  void onlyOwnersSeeWorkspaceDeletion_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("wsDanger");
    QTest::newRow("owner") << "owner" << false << true;
    QTest::newRow("admin") << "admin" << false << false;
    QTest::newRow("employee") << "employee" << false << false;
    QTest::newRow("read fails") << "owner" << true << false;
  }
  void onlyOwnersSeeWorkspaceDeletion() {
    QFETCH(QString, role);
    QFETCH(bool, fails);
    QFETCH(bool, wsDanger);
    // The failing branch is wrapped in std::function so both sides of the conditional have one
    // type. The co_return after the throw is never reached, but it makes the lambda a coroutine,
    // so the error comes out when the task is awaited and not at the call.
    auto read = fails ? std::function<QCoro::Task<QString>()>([]() -> QCoro::Task<QString> {
      throw AppError(AppError::Kind::Network, "sem rede");
      co_return QString();
    })
                      : roleIs(role);
    SettingsState state(SettingsSection::profile, read);
    testing::wait(state.loadRole());
    // The danger heading is expected for every role, since deleting one's own account sits under
    // it; the workspace entry comes last.
    QStringList expected{"#Conta",        "Perfil Público", "Segurança & Acesso", "Privacidade",   "#Workspace",
                         "Configurações", "Categorias",     "#Zona de Perigo",    "Excluir conta!"};
    if (wsDanger) expected << "Excluir workspace!";
    QCOMPARE(menuLabels(state), expected);
    // A failed read falls back to the role with the fewest rights, even though this row names
    // "owner".
    QCOMPARE(state.role(), fails ? QString("employee") : role);
  }

  void pinDecision_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("untouched");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("digits");
    QTest::newRow("off") << false << false << "1234" << int(Kind::Clear) << "";
    QTest::newRow("off, placeholder") << false << true << "" << int(Kind::Clear) << "";
    // An empty field means two things: untouched it keeps the stored PIN, edited it clears it.
    QTest::newRow("on, placeholder") << true << true << "" << int(Kind::Keep) << "";
    QTest::newRow("on, cleared") << true << false << "" << int(Kind::Clear) << "";
    QTest::newRow("on, blanks") << true << false << "   " << int(Kind::Clear) << "";
    // Digits stay text, so the leading zeros of "0042" survive.
    QTest::newRow("on, digits") << true << false << "0042" << int(Kind::Hash) << "0042";
    QTest::newRow("on, padded digits") << true << false << " 987 " << int(Kind::Hash) << "987";
  }
  void pinDecision() {
    QFETCH(bool, on);
    QFETCH(bool, untouched);
    QFETCH(QString, field);
    QFETCH(int, kind);
    QFETCH(QString, digits);
    const PinDecision d = LockSettings::decidePin(on, untouched, field);
    QCOMPARE(int(d.kind), kind);
    QCOMPARE(d.digits, digits);
  }

  void pinFieldReplacesThePlaceholderOnTheFirstEdit_data() {
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("shown");
    const QString dots = LockSettings::kPinPlaceholder;
    QTest::newRow("digit typed at the end") << dots + "7"
                                            << "7";
    QTest::newRow("digit typed inside") << dots.left(3) + "5" + dots.mid(3) << "5";
    QTest::newRow("one deleted") << dots.left(5) << "";
    QTest::newRow("all selected, digit") << "9"
                                         << "9";
    // Dots and letters are dropped first and the rest is cut to six: "12ab34567" gives "1234567",
    // then "123456".
    QTest::newRow("pasted text") << dots + "12ab34567"
                                 << "123456";
    QTest::newRow("letter typed") << dots + "x"
                                  << "";
  }
  void pinFieldReplacesThePlaceholderOnTheFirstEdit() {
    QFETCH(QString, edited);
    QFETCH(QString, shown);
    UserSettingsState state(nullptr, nullptr, 1);
    // The first edit gives back the text the field should now show. From then on the placeholder
    // no longer counts as untouched, even when nothing is left, as after deleting one dot.
    QCOMPARE(state.lock()->editPin(edited), shown);
    QVERIFY(!state.lock()->pinUntouched());
    QCOMPARE(state.lock()->pinField(), shown);
  }
};

BRIVANTA_TEST_MAIN(SettingsStateTest)
#include "settings_state_test.moc"
