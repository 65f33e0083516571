// Backend failures become AppError once, where a request leaves the backend client for the data
// layer (services/backend/backend_request). A service that wraps its body to convert whatever it caught
// repeats that edge by hand and drifts from it; this scan keeps the conversion in one place.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "source_scan.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

QString stripped(const QString& source) {
  static const QRegularExpression noise(QStringLiteral("//[^\\n]*|/\\*.*?\\*/|\"(?:\\\\.|[^\"\\\\\\n])*\""),
                                        QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// The lines that convert a caught failure by hand: the current exception handed to the
// converter, the funnel's own rethrow called from outside, or a catch-all whose first act is to
// throw a conversion of what it caught.
QList<int> handConversionLines(const QString& source) {
  static const QRegularExpression conversion(QStringLiteral(
      "\\btoAppError\\s*\\(\\s*(?:std\\s*::\\s*)?current_exception\\s*\\(\\s*\\)\\s*\\)"
      "|\\brethrowAsAppError\\s*\\("
      // A catch of the client's error whose first act is to convert it for the app.
      "|\\bcatch\\s*\\(\\s*const\\s+(?:::)?supabase::BackendError\\s*&\\s*\\w*\\s*\\)"
      "(?=\\s*\\{\\s*(?:throw\\s+|\\w+\\s*=\\s*)AppError\\s*::\\s*fromBackend\\b)"
      "|\\bcatch\\s*\\(\\s*\\.\\.\\.\\s*\\)(?=\\s*\\{\\s*throw\\s+(?:brivanta\\s*::\\s*)?(?:toAppError|AppError\\s*::\\s*"
      "fromBackend)\\b)"));
  return source_scan::matchLines(stripped(source), conversion);
}

// The funnel itself.
const QStringList kFunnel{QStringLiteral("app/services/backend/backend_request.h"),
                          QStringLiteral("app/services/backend/backend_request.cpp"),
                          QStringLiteral("app/services/backend/service_errors.cpp")};

// Files whose owners move them onto the funnel in their own branches; remove each name once its
// wrappers are gone (the scan says which have gone).
const QStringList kNotYetConverted{
    QStringLiteral("app/services/templates/template_applier.cpp"),
    QStringLiteral("app/templates/template_explorer_screen.cpp"),
};

// The AppError family: AppError and every class of app/ that derives from it (directly or
// through another member), read from `sources`.
QSet<QString> appErrorFamily(const QStringList& sources) {
  static const QRegularExpression derived(
      QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*public\\s+(?:\\w+::)*(\\w+)"));
  QHash<QString, QString> base;
  for (const QString& source : sources)
    for (auto it = derived.globalMatch(source); it.hasNext();) {
      const auto m = it.next();
      base.insert(m.captured(1), m.captured(2));
    }
  QSet<QString> family{QStringLiteral("AppError")};
  for (bool grew = true; grew;) {
    grew = false;
    for (auto it = base.cbegin(); it != base.cend(); ++it)
      if (family.contains(it.value()) && !family.contains(it.key())) {
        family << it.key();
        grew = true;
      }
  }
  return family;
}

// "line: type" of each catch in `source` of a type outside `family`; a catch-all is left to the
// quiet-catches scan (it must tell the user through the funnel or say why not).
QStringList foreignCatches(const QString& source, const QSet<QString>& family) {
  static const QRegularExpression handler(QStringLiteral("\\bcatch\\s*\\(\\s*(?:const\\s+)?((?:\\w+\\s*::\\s*)*\\w+)"));
  const QString code = stripped(source);
  QStringList found;
  for (auto it = handler.globalMatch(code); it.hasNext();) {
    const auto m = it.next();
    const QString type = m.captured(1).section(u':', -1).trimmed();
    if (family.contains(type)) continue;
    found
        << QStringLiteral("%1: %2").arg(code.left(m.capturedStart()).count(u'\n') + 1).arg(m.captured(1).simplified());
  }
  return found;
}

}  // namespace

class ErrorFunnelTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsHandConversions_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("wrapper") << "try {\n  f();\n} catch (...) {\n  throw toAppError(std::current_exception());\n}"
                             << QList<int>{3, 4};
    QTest::newRow("without std, spaced") << "a;\nAppError e = toAppError( current_exception ( ) );" << QList<int>{2};
    QTest::newRow("funnel's rethrow") << "} catch (...) {\n  backend::detail::rethrowAsAppError();\n}"
                                      << QList<int>{2};
    QTest::newRow("catch-all converting the client's error")
        << "} catch (...) {\n  throw AppError::fromBackend(last);\n}" << QList<int>{1};
    QTest::newRow("client's error converted in its catch")
        << "try { co_await q; } catch (const supabase::BackendError& e) {\n  throw AppError::fromBackend(e);\n}"
        << QList<int>{1};
    QTest::newRow("client's error kept for later")
        << "a;\n} catch (const ::supabase::BackendError &e) { failure = AppError::fromBackend(e); }" << QList<int>{2};
    QTest::newRow("client's error read for its code")
        << "} catch (const supabase::BackendError& e) {\n  if (e.code() == x) co_return;\n  throw;\n}"
        << QList<int>{};
    QTest::newRow("a kept failure converted later") << "AppError e = toAppError(failure);" << QList<int>{};
    QTest::newRow("a refusal matched on its code")
        << "} catch (const AppError& e) {\n  if (e.backendCode() != u\"23505\"_s) throw;\n}" << QList<int>{};
    QTest::newRow("catch-all that cleans up") << "} catch (...) {\n  co_await undo();\n  throw;\n}" << QList<int>{};
    QTest::newRow("comments and text")
        << "// throw toAppError(std::current_exception());\nq(\"rethrowAsAppError()\");" << QList<int>{};
  }
  void scannerFindsHandConversions() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(handConversionLines(source), lines);
  }

  void failuresAreConvertedOnlyAtTheEdge() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR) + QLatin1Char('/');
    QStringList found;
    QStringList converted;
    int files = 0;
    QDirIterator it(root + QLatin1String("app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString relative = path.mid(root.size());
      if (kFunnel.contains(relative)) continue;
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      const QList<int> lines = handConversionLines(QString::fromUtf8(file.readAll()));
      if (kNotYetConverted.contains(relative)) {
        if (lines.isEmpty()) converted << relative;
        continue;
      }
      for (int line : lines) found << QStringLiteral("%1:%2").arg(relative).arg(line);
    }
    QVERIFY(files > 100);
    if (!converted.isEmpty())
      qInfo().noquote() << "on the funnel now, to leave the list:" << converted.join(QStringLiteral(", "));
    QVERIFY2(found.isEmpty(),
             qPrintable(QStringLiteral("send the request through services/backend/backend_request (backend::execute, "
                                       "backend::call, backend::parse) instead of converting by hand:\n") +
                        found.join(QLatin1Char('\n'))));
  }

  void foreignCatchesAreFound_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("the family and a catch-all") << "try { a(); } catch (const AppError& e) {}\n"
                                                   "catch (const RecordSaveConflict&) {} catch (...) {}"
                                                << QStringList{};
    QTest::newRow("the standard library's and the client's")
        << "a;\n} catch (const std::exception& e) {\n} catch (supabase::BackendError e) {}"
        << QStringList{QStringLiteral("2: std::exception"), QStringLiteral("3: supabase::BackendError")};
    QTest::newRow("an error of a service outside the family")
        << "} catch (const JiraException& e) {" << QStringList{QStringLiteral("1: JiraException")};
    QTest::newRow("comments and text") << "// catch (const std::exception& e)\nq(\"catch (int)\");" << QStringList{};
  }
  void foreignCatchesAreFound() {
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    const QSet<QString> family = appErrorFamily({QStringLiteral("class RecordSaveConflict : public AppError {")});
    QCOMPARE(foreignCatches(source, family), found);
  }

  void familyFollowsDerivation() {
    const QSet<QString> family =
        appErrorFamily({QStringLiteral("class A : public AppError {};\nclass B final : public A {};"),
                        QStringLiteral("class C : public std::runtime_error {};")});
    QCOMPARE(family, (QSet<QString>{QStringLiteral("AppError"), QStringLiteral("A"), QStringLiteral("B")}));
  }

  // Every failure that reaches a screen is an AppError, shown through its text: a screen that
  // catches anything else (the standard library's error, the client's, a service's own type)
  // reads a failure the data layer should have converted.
  void screensCatchOnlyAppErrors() {
    const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR) + QLatin1Char('/');
    QHash<QString, QString> sources;
    QDirIterator it(root + QLatin1String("app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      sources.insert(path.mid(root.size()), QString::fromUtf8(file.readAll()));
    }
    const QSet<QString> family = appErrorFamily(sources.values());
    QVERIFY2(family.size() > 3, "the AppError family was found");
    QStringList found;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      const QString& path = s.key();
      if (!path.startsWith(u"app/screens/"_s) && !path.startsWith(u"app/templates/"_s) &&
          !path.startsWith(u"app/wiki/"_s) && !path.startsWith(u"app/novelty/"_s))
        continue;
      const QStringList hits = foreignCatches(s.value(), family);
      for (const QString& hit : hits) found << path + u':' + hit;
    }
    found.sort();
    QVERIFY2(found.isEmpty(),
             qPrintable(u"a screen catches a failure that is not an AppError (convert it in the service "
                        "that raises it, and catch AppError):\n"_s +
                        found.join(u'\n')));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(ErrorFunnelTest)
#include "error_funnel_test.moc"
