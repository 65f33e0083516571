// The workspace gateway against localbase: a change writes only the columns it sets, a row the
// caller may not see reads as none and writes nothing, headers keep one default and their
// orders, fees keep the backend's range, and the owner's export sees only owned workspaces.
#include <QtTest>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/workspace/workspace_gateway.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// Reduces a failure to a text that can be compared. Empty means nothing was thrown; an AppError
// without a backend code gives the fixed text "app error", so a test for "not empty" still notices
// it. Exceptions of other types pass through.
QString errorCode(const std::function<void()>& run) {
  try {
    run();
  } catch (const AppError& e) {
    return e.backendCode().isEmpty() ? QStringLiteral("app error") : e.backendCode();
  }
  return {};
}

// The name is optional so that a header without one can be stored too; the ordering test needs
// such a row.
CompanyProfile header(const QString& workspaceId, const std::optional<QString>& name) {
  CompanyProfile p;
  p.workspaceId = workspaceId;
  p.headerName = name;
  p.companyName = QStringLiteral("Empresa");
  return p;
}

WorkspaceFee percentFee(const QString& workspaceId, const QString& name, double percent) {
  WorkspaceFee fee;
  fee.workspaceId = workspaceId;
  fee.name = name;
  fee.setPercent(percent);
  return fee;
}

}  // namespace

// The backend connection is shared by the whole class, the data is not: each test that talks to
// the backend signs up its own users and makes its own workspaces.
class WorkspaceGatewayIntegrationTest : public QObject {
  Q_OBJECT
  std::optional<Backend> m_backend;

 private slots:
  // Qt Test runs this before the other slots and skips them when it fails, so the tests
  // dereference m_backend without checking it.
  void initTestCase() {
    QString problem;
    m_backend = Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
  }

  // The number picks which members the test sets; the object is the exact set of columns that may
  // then be sent.
  void changeWritesOnlyWhatItSets_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QJsonObject>("columns");
    QTest::newRow("nothing") << 0 << QJsonObject();
    QTest::newRow("name") << 1 << QJsonObject{{"name", "Novo"}};
    // A cleared logo is written as null, while an untouched one has no key at all. Leaving the key
    // out would keep the old logo; sending null on every change would wipe it.
    QTest::newRow("logo cleared") << 2 << QJsonObject{{"logo_url", QJsonValue::Null}};
    QTest::newRow("logo set") << 3 << QJsonObject{{"logo_url", "https://x/logo.png"}};
    QTest::newRow("strategy and rate") << 4
                                       << QJsonObject{{"acquisition_cost_strategy", "manual"},
                                                      {"hourly_rate_config", QJsonObject{{"salary", 10}}}};
  }
  void changeWritesOnlyWhatItSets() {
    QFETCH(int, which);
    QFETCH(QJsonObject, columns);
    WorkspaceChange change;
    if (which == 1) change.name = QStringLiteral("Novo");
    if (which == 2) change.logoUrl.emplace(std::nullopt);
    if (which == 3) change.logoUrl.emplace(QStringLiteral("https://x/logo.png"));
    if (which == 4) {
      change.acquisitionCostStrategy = QStringLiteral("manual");
      change.hourlyRateConfig = QJsonObject{{"salary", 10}};
    }
    QCOMPARE(change.toJson(), columns);
  }

  void workspaceRowIsReadAndChangedByItsOwnerOnly() {
    User owner = await(signUp(*m_backend));
    WorkspaceGateway gateway(owner.client.get());
    const QString ws = await(gateway.insertWorkspace(owner.id, "Oficina", QString("https://x/a.png")));
    QVERIFY(!ws.isEmpty());

    WorkspaceChange rename;
    rename.name = QStringLiteral("Oficina Nova");
    // True means that a row was changed. The outsider's attempt below gets false for the same
    // call.
    QVERIFY(await(gateway.updateWorkspace(ws, rename)));
    WorkspaceRow row = await(gateway.workspace(ws));
    QCOMPARE(row.id, ws);
    QCOMPARE(row.ownerId, owner.id);
    QCOMPARE(row.name, std::optional<QString>("Oficina Nova"));
    QCOMPARE(row.logoUrl, QString("https://x/a.png"));  // not part of the change
    QVERIFY(row.acquisitionCostStrategy.isEmpty());
    QVERIFY(!row.hourlyRateConfig);

    WorkspaceChange settings;
    settings.logoUrl.emplace(std::nullopt);
    settings.hourlyRateConfig = QJsonObject{{"salary", 4200}, {"margin", 30}};
    QVERIFY(await(gateway.updateWorkspace(ws, settings)));
    row = await(gateway.workspace(ws));
    // The null column is read back as an empty text. The name, which this second change does not
    // set, keeps the value of the first.
    QVERIFY(row.logoUrl.isEmpty());
    QCOMPARE(row.hourlyRateConfig->value("salary").toInt(), 4200);
    QCOMPARE(row.name, std::optional<QString>("Oficina Nova"));

    // Someone outside the workspace neither sees nor changes it.
    User outsider = await(signUp(*m_backend));
    WorkspaceGateway theirs(outsider.client.get());
    // The two reads differ on a row that cannot be seen: findWorkspace() returns nothing,
    // workspace() throws.
    QVERIFY(!await(theirs.findWorkspace(ws)));
    QVERIFY(!errorCode([&] { await(theirs.workspace(ws)); }).isEmpty());
    WorkspaceChange takeover;
    takeover.name = QStringLiteral("Tomado");
    // A write to a row that is hidden from the caller is no error, it just hits no row. The result
    // must therefore be checked, and the owner's read below proves that the name is unchanged.
    QVERIFY(!await(theirs.updateWorkspace(ws, takeover)));
    QCOMPARE(await(gateway.workspace(ws)).name, std::optional<QString>("Oficina Nova"));
  }

  // The owner is also a member of a third workspace that belongs to someone else; it must not
  // appear in the result.
  void ownedRowsLeaveOutMemberships() {
    User owner = await(signUp(*m_backend));
    User other = await(signUp(*m_backend));
    const QString first = await(createWorkspace(owner, "Primeiro"));
    const QString second = await(createWorkspace(owner, "Segundo"));
    const QString joined = await(createWorkspace(other, "Alheio"));
    await(join(other, owner, joined));
    // The temporary gateway lives until the end of the full expression, so it outlasts the awaited
    // task.
    const QJsonArray rows = await(WorkspaceGateway(owner.client.get()).ownedWorkspaceRows(owner.id));
    QStringList ids;
    for (const QJsonValue& r : rows) ids << r.toObject().value("id").toString();
    // Compared without sorting, so the rows also have to come in the order in which the workspaces
    // were made.
    QCOMPARE(ids, (QStringList{first, second}));
    // Whole rows: the export writes every column.
    QVERIFY(rows.first().toObject().contains("created_at"));
  }

  void headersKeepOneDefaultAndTheirOrders() {
    User owner = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(owner, "Cabeçalhos"));
    WorkspaceGateway gateway(owner.client.get());
    QVERIFY(!await(gateway.hasCompanyProfile(ws)));
    const CompanyProfile matriz = await(gateway.insertCompanyProfile(header(ws, QString("Matriz")), true));
    QVERIFY(matriz.isDefault);
    QCOMPARE(matriz.headerName, std::optional<QString>("Matriz"));
    QVERIFY(await(gateway.hasCompanyProfile(ws)));
    // A second default clashes with the first: the caller tells that from other failures.
    QCOMPARE(errorCode([&] { await(gateway.insertCompanyProfile(header(ws, QString("Filial")), true)); }),
             QString("23505"));
    const CompanyProfile filial = await(gateway.insertCompanyProfile(header(ws, QString("Filial")), false));
    const CompanyProfile unnamed = await(gateway.insertCompanyProfile(header(ws, std::nullopt), false));

    // Reads the headers in the given order and reduces them to names, with "-" for a header that
    // has none.
    auto names = [&](WorkspaceGateway::HeaderOrder order) {
      QStringList out;
      for (const QJsonObject& row : await(gateway.companyProfileRows(ws, order)))
        out << CompanyProfile::fromJson(row).headerName.value_or("-");
      return out;
    };
    // The header without a name comes last. PostgreSQL puts nulls first in a descending sort
    // unless told otherwise, so this position has to be asked for.
    QCOMPARE(names(WorkspaceGateway::HeaderOrder::ByNameDescending), (QStringList{"Matriz", "Filial", "-"}));
    await(gateway.makeDefaultCompanyProfile(filial.id));
    // Only the first place is checked, as this order is about the default header: Filial leads now
    // and Matriz has lost the flag.
    QCOMPARE(names(WorkspaceGateway::HeaderOrder::DefaultFirst).first(), QString("Filial"));

    // This copy was taken when Filial was inserted without the default flag, so it still says
    // false although the header has become the default since. Saving it must not write that stale
    // value, which the check on the stored row shows.
    CompanyProfile edited = filial;
    edited.city = QStringLiteral("Recife");
    const std::optional<CompanyProfile> stored = await(gateway.updateCompanyProfile(edited));
    QVERIFY(stored);
    QCOMPARE(stored->city, QString("Recife"));
    QVERIFY(stored->isDefault);  // a save does not touch the default flag

    QVERIFY(await(gateway.deleteCompanyProfile(unnamed.id)));
    // Deleting a row that is gone returns false and does not throw; updating it, below, returns no
    // row and does not insert it again.
    QVERIFY(!await(gateway.deleteCompanyProfile(unnamed.id)));
    CompanyProfile gone = unnamed;
    gone.city = QStringLiteral("Natal");
    QVERIFY(!await(gateway.updateCompanyProfile(gone)));
  }

  void feesKeepTheBackendsRange() {
    User owner = await(signUp(*m_backend));
    const QString ws = await(createWorkspace(owner, "Taxas"));
    WorkspaceGateway gateway(owner.client.get());
    const WorkspaceFee cartao = await(gateway.insertFee(percentFee(ws, "Cartão", 3.5)));
    QVERIFY(!cartao.id.isEmpty());
    QCOMPARE(cartao.percent, 3.5);
    WorkspaceFee entrega;
    entrega.workspaceId = ws;
    entrega.name = QStringLiteral("Entrega");
    // 1250 cents are 12.50; the amount is kept as whole cents, and setFixed() also makes the fee
    // one of the fixed type.
    entrega.setFixed(money::Money::fromCents(1250));
    const WorkspaceFee stored = await(gateway.insertFee(entrega));
    QCOMPARE(stored.fixedCents, qint64(1250));
    QCOMPARE(stored.feeType, FeeType::fixo);

    // The upper bound is exclusive: 100 percent itself is refused. 23514 is PostgreSQL's code for
    // a violated check constraint, so the limit is kept by the database and not only by the form.
    QCOMPARE(errorCode([&] { await(gateway.insertFee(percentFee(ws, "Demais", 100))); }), QString("23514"));

    // The copy carries the stored id, which is how the update finds its row.
    WorkspaceFee changed = cartao;
    changed.setPercent(4);
    QVERIFY(await(gateway.updateFee(changed)));
    QStringList names;
    // Starts at a value the test does not expect, so a fee missing from the list fails the
    // comparison below.
    double cartaoPercent = 0;
    for (const WorkspaceFee& fee : await(gateway.fees(ws))) {
      names << fee.name;
      if (fee.name == "Cartão") cartaoPercent = fee.percent;
    }
    // The list is neither in insertion order nor in ascending name order, since Cartão was stored
    // first and comes last. The refused fee is absent.
    QCOMPARE(names, (QStringList{"Entrega", "Cartão"}));
    QCOMPARE(cartaoPercent, 4.0);

    QVERIFY(await(gateway.deleteFee(changed.id)));
    QVERIFY(!await(gateway.deleteFee(changed.id)));
    QVERIFY(!await(gateway.updateFee(changed)));
  }
};

QTEST_GUILESS_MAIN(WorkspaceGatewayIntegrationTest)
#include "workspace_gateway_integration_test.moc"
