// The one reading of a failure for people: whatever a screen caught becomes the text it shows.
#include <QtTest>

#include <supabase/backend_error.h>

#include <stdexcept>

#include "models/model_error.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/service_errors.h"
#include "test_main.h"

using namespace brivanta;

// Test data columns travel as meta types, so std::exception_ptr must be declared as one before
// addColumn and QFETCH can carry it. Holding the pointer lets one column take failures of
// unrelated types, even a plain int.
Q_DECLARE_METATYPE(std::exception_ptr)

class ErrorTextTest : public QObject {
  Q_OBJECT

 private slots:
  void readsEachKindOfFailure_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("expected");
    QTest::newRow("app error") << std::make_exception_ptr(
                                      AppError(AppError::Kind::InvalidInput, QStringLiteral("Nome obrigatório.")))
                               << QStringLiteral("Nome obrigatório.");
    // The expected text is the message alone: neither the status 400 nor P0001 may show up in it.
    QTest::newRow("refusal keeps the backend's words, not its code")
        << std::make_exception_ptr(
               supabase::BackendError(400, QStringLiteral("P0001"), QStringLiteral("Conta com pendências.")))
        << QStringLiteral("Conta com pendências.");
    // With an empty message a fixed sentence takes its place; the code XX000 does not stand in for
    // the missing words.
    QTest::newRow("refusal without words")
        << std::make_exception_ptr(supabase::BackendError(500, QStringLiteral("XX000"), QString()))
        << QStringLiteral("O servidor recusou a operação.");
    // Status 0 with network_error reads as no connection. The address comes from the fifth
    // argument, the hint, and lands in parentheses, while the message "refused" is left out.
    QTest::newRow("no connection, the server named")
        << std::make_exception_ptr(supabase::BackendError(0, QStringLiteral("network_error"), QStringLiteral("refused"),
                                                          QString(), QStringLiteral("127.0.0.1:54321")))
        << QStringLiteral("Sem conexão com o servidor (127.0.0.1:54321).");
    QTest::newRow("no connection, no address") << std::make_exception_ptr(
                                                      supabase::BackendError::network(QStringLiteral("refused")))
                                               << QStringLiteral("Sem conexão com o servidor.");
    QTest::newRow("time-out") << std::make_exception_ptr(supabase::BackendError::timeout())
                              << QStringLiteral("O servidor não respondeu a tempo.");
    QTest::newRow("row that does not read") << std::make_exception_ptr(ModelError(QStringLiteral("campo id ausente")))
                                            << QStringLiteral("Resposta inválida do servidor: campo id ausente");
    QTest::newRow("standard exception") << std::make_exception_ptr(std::runtime_error("falhou"))
                                        << QStringLiteral("falhou");
    // An int has no what() to ask, so this row can only get the fallback text.
    QTest::newRow("not an exception class") << std::make_exception_ptr(42) << QStringLiteral("erro desconhecido");
  }

  void readsEachKindOfFailure() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, expected);
    QCOMPARE(errorText(error), expected);
    // Caught by reference, the same failure reads the same.
    try {
      // The int row cannot be caught as std::exception and ends in the empty catch (...), so for
      // it only the comparison through the pointer counts. Failures that derive from
      // std::exception are compared through both overloads.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      QCOMPARE(errorText(e), expected);
    } catch (...) {
    }
  }

  // The services' conversion and the screens' text agree: what a screen shows is the message of
  // the AppError a service throws.
  void conversionKeepsTheBackendDetails() {
    const auto error = std::make_exception_ptr(
        supabase::BackendError(409, QStringLiteral("23505"), QStringLiteral("duplicado"), QStringLiteral("chave")));
    const AppError converted = toAppError(error);
    QCOMPARE(converted.kind(), AppError::Kind::Backend);
    // The pointer is dereferenced two lines down; QVERIFY leaves the test when it is null, so this
    // check has to come first.
    QVERIFY(converted.backendError());
    QCOMPARE(converted.backendCode(), QStringLiteral("23505"));
    QCOMPARE(converted.backendError()->details(), QStringLiteral("chave"));
    // The original failure goes in here, not the converted one, so the two paths are compared with
    // each other instead of with a fixed text.
    QCOMPARE(errorText(error), converted.message());
  }
};

BRIVANTA_TEST_GUILESS_MAIN(ErrorTextTest)
#include "error_text_test.moc"
