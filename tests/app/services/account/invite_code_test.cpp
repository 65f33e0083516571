// Invite codes and the messages for a failed join.
#include <QtTest>

#include <supabase/backend_error.h>

#include "services/backend/app_error.h"
#include "services/account/invite_code.h"
#include "test_main.h"

using namespace brivanta;

// Samples the invite code generator many times, and separately checks which message a failed join
// produces. The errors travel as std::exception_ptr, so backend errors, wrapped ones, plain
// exceptions and even a thrown int fit one table column. Together the rows fix an order of
// precedence: wording recognised in the error's text wins, then the backend code decides, and the
// connection message is the fallback.
Q_DECLARE_METATYPE(std::exception_ptr)

class InviteCodeTest : public QObject {
  Q_OBJECT

 private slots:
  void codesUseOnlyTheUnambiguousAlphabet() {
    const QString alphabet = QString::fromLatin1(kInviteCodeAlphabet);
    // The same 31 is expected of the distinct characters seen below, so a character repeated in
    // the alphabet would make that later check fail.
    QCOMPARE(alphabet.size(), 31);
    QSet<QChar> seen;
    QSet<QString> codes;
    // 10000 codes of 8 characters give 80000 draws, about 2580 for each of the 31 characters, so
    // an even generator has practically no chance of missing one.
    for (int i = 0; i < 10000; ++i) {
      const QString code = generateInviteCode();
      QCOMPARE(code.size(), 8);
      for (QChar c : code) {
        QVERIFY2(alphabet.contains(c), qPrintable(code));
        // Kept apart from the check above so that it still fails if one of these characters is
        // added to the alphabet itself.
        QVERIFY2(!QStringLiteral("ILO01").contains(c), qPrintable(code));
        seen.insert(c);
      }
      codes.insert(code);
    }
    // Every character is reachable and the codes are not a short cycle.
    QCOMPARE(seen.size(), 31);
    // With 31^8, about 8.5e11, possible codes, a repeat among 10000 even draws is very unlikely;
    // the bound still tolerates up to nine.
    QVERIFY(codes.size() > 9990);
  }

  void joinErrorMessages_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");
    const QString invalid = QStringLiteral(
        "Código de convite inválido ou expirado. Confira o código com quem enviou o convite e tente novamente.");
    const QString session = QStringLiteral("Sua sessão expirou. Faça login novamente para entrar no workspace.");
    const QString full = QStringLiteral(
        "Este workspace já atingiu o limite máximo de 5 membros. Peça ao administrador para liberar uma vaga antes "
        "de tentar novamente.");
    const QString other =
        QStringLiteral("Não foi possível entrar com este convite. Verifique sua conexão e tente novamente.");
    auto backend = [](int status, const char* code, const char* message) {
      return std::make_exception_ptr(
          supabase::BackendError(status, QString::fromLatin1(code), QString::fromUtf8(message)));
    };
    // The same error as a service passes it on. It must give the same message as the bare one, so
    // the code has to stay readable through the wrapper.
    auto wrapped = [](int status, const char* code, const char* message) {
      return std::make_exception_ptr(
          AppError::fromBackend(supabase::BackendError(status, QString::fromLatin1(code), QString::fromUtf8(message))));
    };
    // Carries text and no backend code, so these rows depend on the wording alone.
    auto plain = [](const char* text) { return std::make_exception_ptr(std::runtime_error(text)); };

    QTest::newRow("P0001 any message") << backend(400, "P0001", "xyz") << invalid;
    QTest::newRow("P0001 wrapped by a service") << wrapped(400, "P0001", "xyz") << invalid;
    QTest::newRow("P0002 unmatched message") << backend(500, "P0002", "something else") << full;
    QTest::newRow("P0002 wrapped") << wrapped(500, "P0002", "") << full;
    QTest::newRow("28000 plain") << backend(401, "28000", "nope") << session;
    // Code 28000 alone gives the session message, as in the row above; here "EXPIRED" matches
    // "expir" regardless of case and overrides it.
    QTest::newRow("28000 whose message says expir") << backend(401, "28000", "Token EXPIRED") << invalid;
    QTest::newRow("P0002 whose message says autenticado") << backend(500, "P0002", "não autenticado") << session;
    // The capital Á lies outside ASCII, so ignoring case has to work on Unicode text, not on
    // bytes.
    QTest::newRow("text inválido") << plain("Código INVÁLIDO") << invalid;
    QTest::newRow("text invalido") << plain("codigo invalido") << invalid;
    QTest::newRow("text invalid") << plain("Invalid code") << invalid;
    QTest::newRow("text not found") << plain("Workspace Not Found") << invalid;
    QTest::newRow("text no rows") << plain("no rows returned") << invalid;
    QTest::newRow("autenticado any case") << plain("Usuário não AUTENTICADO") << session;
    QTest::newRow("text limite") << plain("limite atingido") << full;
    QTest::newRow("text máximo de membros") << plain("Máximo de membros") << full;
    QTest::newRow("lost connection") << backend(0, "network_error", "Connection refused") << other;
    QTest::newRow("lost connection wrapped") << wrapped(0, "network_error", "Connection reset") << other;
    // An int is not caught by a std::exception handler, so the function needs a catch-all to reach
    // the fallback.
    QTest::newRow("not a std exception") << std::make_exception_ptr(42) << other;
    QTest::newRow("app error without backend")
        << std::make_exception_ptr(AppError(AppError::Kind::NotSignedIn, QStringLiteral("Usuário não autenticado.")))
        << session;
  }

  void joinErrorMessages() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    QCOMPARE(friendlyInviteJoinError(error), expected);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(InviteCodeTest)
#include "invite_code_test.moc"
