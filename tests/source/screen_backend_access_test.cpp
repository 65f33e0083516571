// Screens and shared widgets reach the backend through app/services: they never take the raw
// client out of AppServices, never name any of the client's types or include its headers (they
// receive the services they use and the data layer's own types), nor drive its sign-in API
// themselves. This scan holds the line; the build refuses the client's headers as well.
#include <QtTest>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include "source_scan.h"
#include "test_main.h"

namespace {

// Comments and string literals blanked so their text cannot match.
QString stripped(const QString& source) {
  static const QRegularExpression noise(QStringLiteral("//[^\\n]*|/\\*.*?\\*/|\"(?:\\\\.|[^\"\\\\\\n])*\""),
                                        QRegularExpression::DotMatchesEverythingOption);
  return source_scan::blanked(source, noise);
}

// The lines that take the raw client (`backend()`), name anything of the client's
// (`supabase::Session`, `supabase::Client`, ...), call into it (`client->auth().user()`; the app's
// AuthService comes as a pointer, `services->auth()->...`) or include one of its headers.
QList<int> rawClientLines(const QString& source) {
  static const QRegularExpression raw(
      QStringLiteral("\\bbackend\\s*\\(\\s*\\)|(?<!\\w)supabase::|\\bauth\\s*\\(\\s*\\)\\s*\\."));
  static const QRegularExpression include(QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*[<\"]supabase/"),
                                          QRegularExpression::MultilineOption);
  QList<int> lines = source_scan::matchLines(stripped(source), raw);
  // Before the blanking, which would hide the quoted form.
  for (int line : source_scan::matchLines(source, include))
    if (!lines.contains(line)) lines << line;
  // A line naming the client twice is reported once.
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

}  // namespace

class ScreenBackendAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void scannerFindsRawClientUse_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("backend call") << "auto* c = services ? services->backend() : nullptr;" << QList<int>{1};
    QTest::newRow("client auth") << "a;\nconst auto u = m_client->auth().user();" << QList<int>{2};
    QTest::newRow("auth type") << "supabase::Auth& a = x;" << QList<int>{1};
    QTest::newRow("auth service") << "new LoginState(services->auth(), this); s->auth()->currentUser();"
                                  << QList<int>{};
    QTest::newRow("auth event and session")
        << "a;\nvoid f(supabase::AuthEvent e, const supabase::Session& s);" << QList<int>{2};
    QTest::newRow("any client type")
        << "supabase::OtpType t;\nb;\nif (dynamic_cast<const ::supabase::BackendError*>(&e))" << QList<int>{1, 3};
    QTest::newRow("data-layer names") << "#include \"models/rows/record_rows.h\"\n#include "
                                         "\"services/finance/finance_service.h\"\nmy_supabase::X x; AuthSession s;"
                                      << QList<int>{};
    QTest::newRow("client type") << "a;\nWidget(supabase::Client* client);\nQPointer<supabase::Client> m;"
                                 << QList<int>{2, 3};
    QTest::newRow("client header") << "#include <supabase/client.h>\n#include \"supabase/auth.h\"\n#include "
                                      "<QWidget>\n\n  #include <supabase/realtime.h>"
                                   << QList<int>{1, 2, 5};
    QTest::newRow("services") << "new X(services, this); AppServices::create<TeamService>(services);" << QList<int>{};
    QTest::newRow("comments and text") << "// services->backend()\nq(\"auth().user\"); /* backend() */"
                                       << QList<int>{};
  }
  void scannerFindsRawClientUse() {
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QCOMPARE(rawClientLines(source), lines);
  }

  void screensAndWidgetsUseServices() {
    QStringList found;
    int files = 0;
    for (const char* folder : {"/app/screens/", "/app/widgets/", "/app/templates/", "/app/wiki/", "/app/novelty/"}) {
      const QString root = QStringLiteral(BRIVANTA_SOURCE_DIR) + QLatin1String(folder);
      QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ++files;
        for (int line : rawClientLines(QString::fromUtf8(file.readAll())))
          found << QStringLiteral("%1:%2").arg(path.mid(QStringLiteral(BRIVANTA_SOURCE_DIR).size() + 1)).arg(line);
      }
    }
    QVERIFY(files > 40);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("reach the backend through a service in app/services:\n") +
                                         found.join(QLatin1Char('\n'))));
  }
};

BRIVANTA_TEST_MAIN(ScreenBackendAccessTest)
#include "screen_backend_access_test.moc"
