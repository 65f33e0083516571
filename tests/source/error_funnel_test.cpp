// Backend failures become AppError once, where a request leaves the backend client for the data
// layer (services/backend/backend_request). A service that wraps its body to convert whatever it caught
// repeats that edge by hand and drifts from it; this scan keeps the conversion in one place.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "cpp_source.h"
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

// The qualified name that starts at tokens[i] (`std::exception`, `::supabase::BackendError`);
// `i` is left past it.
QString qualifiedName(const QList<cpp_source::Token>& tokens, qsizetype& i) {
  QString name;
  while (i < tokens.size()) {
    const cpp_source::Token& t = tokens[i];
    if (t.kind == cpp_source::Token::Punct && t.text == u"::"_s) name += t.text;
    else if (t.kind == cpp_source::Token::Word && (name.isEmpty() || name.endsWith(u"::"_s))) name += t.text;
    else break;
    ++i;
  }
  return name;
}

QString lastPart(const QString& name) { return name.section(u"::"_s, -1); }

// What the sources say of classes: each one's bases, and each alias's target (`using E = X;`,
// `typedef X E;`), by unqualified name.
struct Classes {
  QHash<QString, QStringList> bases;
  QHash<QString, QString> aliases;
};
Classes readClasses(const QStringList& sources) {
  Classes out;
  for (const QString& source : sources) {
    const QList<cpp_source::Token> tokens = cpp_source::tokenize(source);
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
      const cpp_source::Token& t = tokens[i];
      if (t.kind != cpp_source::Token::Word) continue;
      if ((t.text == u"class"_s || t.text == u"struct"_s) && tokens[i + 1].kind == cpp_source::Token::Word) {
        qsizetype k = i + 1;
        const QString name = lastPart(qualifiedName(tokens, k));
        if (k < tokens.size() && tokens[k].text == u"final"_s) ++k;
        if (k >= tokens.size() || tokens[k].text != u":"_s) continue;
        for (++k; k < tokens.size() && tokens[k].text != u"{"_s && tokens[k].text != u";"_s; ++k) {
          if (tokens[k].kind != cpp_source::Token::Word && tokens[k].text != u"::"_s) continue;
          static const QSet<QString> keywords{u"public"_s, u"protected"_s, u"private"_s, u"virtual"_s};
          if (keywords.contains(tokens[k].text)) continue;
          out.bases[name] << lastPart(qualifiedName(tokens, k));
          --k;
        }
      } else if (t.text == u"using"_s && i + 2 < tokens.size() && tokens[i + 1].kind == cpp_source::Token::Word &&
                 tokens[i + 2].text == u"="_s) {
        qsizetype k = i + 3;
        out.aliases.insert(tokens[i + 1].text, lastPart(qualifiedName(tokens, k)));
      } else if (t.text == u"typedef"_s) {
        qsizetype k = i + 1;
        const QString target = lastPart(qualifiedName(tokens, k));
        if (k < tokens.size() && tokens[k].kind == cpp_source::Token::Word) out.aliases.insert(tokens[k].text, target);
      }
    }
  }
  return out;
}

// The families of `roots`: each root and every class derived from one (directly or through others).
QSet<QString> family(const Classes& classes, const QSet<QString>& roots) {
  QSet<QString> members = roots;
  for (bool grew = true; grew;) {
    grew = false;
    for (auto it = classes.bases.cbegin(); it != classes.bases.cend(); ++it) {
      if (members.contains(it.key())) continue;
      for (const QString& base : it.value())
        if (members.contains(base)) {
          members << it.key();
          grew = true;
          break;
        }
    }
  }
  return members;
}

// The errors a screen or shared widget may catch: AppError, whatever the services raise, and
// ModelError, which the core's codecs raise for a stored value a view reads itself.
QSet<QString> appErrorFamily(const QStringList& sources) {
  return family(readClasses(sources), {u"AppError"_s, u"ModelError"_s});
}

// "line: type" of each catch in `source` of a type outside `family` (through the aliases of
// `classes`); a catch-all is left to the quiet-catches check (it must tell the user through the
// funnel or say why not).
QStringList foreignCatches(const QString& source, const QSet<QString>& family, const Classes& classes = {}) {
  const QList<cpp_source::Token> tokens = cpp_source::tokenize(source);
  Classes local = classes;
  const Classes own = readClasses({source});
  for (auto a = own.aliases.cbegin(); a != own.aliases.cend(); ++a) local.aliases.insert(a.key(), a.value());
  QStringList found;
  for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i].kind != cpp_source::Token::Word || tokens[i].text != u"catch"_s || tokens[i + 1].text != u"("_s)
      continue;
    qsizetype k = i + 2;
    while (k < tokens.size() && (tokens[k].text == u"const"_s || tokens[k].text == u"volatile"_s)) ++k;
    if (k < tokens.size() && tokens[k].text == u"..."_s) continue;
    const QString spelled = qualifiedName(tokens, k);
    QString type = lastPart(spelled);
    for (int hops = 0; hops < 8 && local.aliases.contains(type); ++hops) type = local.aliases.value(type);
    if (family.contains(type)) continue;
    found << u"%1: %2"_s.arg(tokens[i].line).arg(spelled);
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
    QVERIFY2(converted.isEmpty(), qPrintable(u"on the funnel now: take these off the list of files not yet "
                                             "converted:\n"_s +
                                             converted.join(u'\n')));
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
    QTest::newRow("the standard library's, unqualified, over lines")
        << "using namespace std;\ntry { a(); }\ncatch (\n  exception &) {}" << QStringList{u"3: exception"_s};
    QTest::newRow("through an alias") << "using Failure = std::exception;\ntry {} catch (const Failure& f) {}"
                                      << QStringList{u"2: Failure"_s};
    QTest::newRow("through a typedef") << "typedef std::runtime_error Oops;\ntry {} catch (Oops&) {}"
                                       << QStringList{u"2: Oops"_s};
    QTest::newRow("an alias of the family")
        << "using Failure = brivanta::AppError;\ntry {} catch (const Failure&) {}" << QStringList{};
    QTest::newRow("the core's model error") << "try {} catch (const ModelError&) {}" << QStringList{};
  }
  void foreignCatchesAreFound() {
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    const QSet<QString> family = appErrorFamily({QStringLiteral("class RecordSaveConflict : public AppError {")});
    QCOMPARE(foreignCatches(source, family), found);
  }

  void familyFollowsDerivation() {
    const QSet<QString> family = appErrorFamily(
        {QStringLiteral("class A : public AppError {};\nclass B final : public A {};\nstruct D : B {};"),
         QStringLiteral(
             "class C : public std::runtime_error {};\nclass E : public QObject, public brivanta::AppError {};"),
         QStringLiteral("// class F : public AppError {};")});
    QCOMPARE(family, (QSet<QString>{u"AppError"_s, u"ModelError"_s, u"A"_s, u"B"_s, u"D"_s, u"E"_s}));
  }

  // Every failure that reaches a screen or a shared widget is an AppError, shown through its
  // text: one that catches anything else (the standard library's error, the client's, a
  // service's own type) reads a failure the data layer should have converted.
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
    const Classes classes = readClasses(sources.values());
    const QSet<QString> family = appErrorFamily(sources.values());
    QVERIFY2(family.size() > 3, "the AppError family was found");
    QStringList found;
    for (auto s = sources.cbegin(); s != sources.cend(); ++s) {
      const QString& path = s.key();
      if (!path.startsWith(u"app/screens/"_s) && !path.startsWith(u"app/templates/"_s) &&
          !path.startsWith(u"app/wiki/"_s) && !path.startsWith(u"app/novelty/"_s) &&
          !path.startsWith(u"app/widgets/"_s))
        continue;
      const QStringList hits = foreignCatches(s.value(), family, classes);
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
