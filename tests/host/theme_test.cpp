// The title bar follows the desktop's light or dark setting, read from the desktop's
// colour-scheme setting through a stand-in `gsettings` on PATH.
#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "platform/desktop_theme.h"
#include "platform/platform.h"
#include "win32_window.h"

using namespace brivanta::host;

namespace {
// The setting as the window would get it, waiting for the desktop's tool to answer.
std::optional<std::uint32_t> readSetting() {
  bool answered = false;
  std::optional<std::uint32_t> result;
  platform::ReadAppsUseLightTheme([&](std::optional<std::uint32_t> light) {
    answered = true;
    result = light;
  });
  if (!QTest::qWaitFor([&] { return answered; }, 5000)) qWarning("the setting was never answered");
  return result;
}

// Waits until every read of the setting a window may have started has been answered: each read
// runs the settings tool as a child process of the application, gone once its answer is in.
void settingsToolsDone() {
  QCoreApplication::processEvents();
  if (!QTest::qWaitFor([] { return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(); }, 5000))
    qWarning("a read of the setting never ended");
}
}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QByteArray m_path;

  // The stand-in prints the setting, or fails with `exitCode`.
  void setDesktopScheme(const QByteArray& printed, int exitCode = 0) {
    QFile script(m_dir.filePath(QStringLiteral("gsettings")));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n");
    script.write("[ \"$1 $2 $3\" = \"get org.gnome.desktop.interface color-scheme\" ] || exit 2\n");
    script.write("printf '%s\\n' '" + printed + "'\n");
    script.write("exit " + QByteArray::number(exitCode) + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    m_path = qgetenv("PATH");
    qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_path);
  }
  void cleanupTestCase() { qputenv("PATH", m_path); }
  void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

  void colorSchemeSetting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("expected");  // -1: unreadable
    QTest::newRow("dark") << "'prefer-dark'\n" << 0;
    QTest::newRow("light") << "'prefer-light'\n" << 1;
    QTest::newRow("no preference is light") << "'default'" << 1;
    QTest::newRow("unquoted") << "prefer-dark" << 0;
    QTest::newRow("unknown value") << "'solarized'" << -1;
    QTest::newRow("nothing") << "" << -1;
  }
  void colorSchemeSetting() {
    QFETCH(QString, setting);
    QFETCH(int, expected);
    const auto light = platform::LightThemeFromColorScheme(setting);
    QCOMPARE(light ? int(*light) : -1, expected);
  }

  void readsTheDesktopSetting() {
    setDesktopScheme("'prefer-dark'");
    QCOMPARE(readSetting(), std::optional<std::uint32_t>(0));
    setDesktopScheme("'prefer-light'");
    QCOMPARE(readSetting(), std::optional<std::uint32_t>(1));
  }

  void fallsBackToThePaletteWithoutTheSetting() {
    setDesktopScheme("", 1);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    QCOMPARE(readSetting(), std::optional<std::uint32_t>(0));
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
    light.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    QApplication::setPalette(light);
    QCOMPARE(readSetting(), std::optional<std::uint32_t>(1));
  }

  void titleBarFollowsTheSettingWhenItChanges() {
    setDesktopScheme("'prefer-dark'");
    Win32Window window;
    QVERIFY(window.Create(QStringLiteral("Brivanta"), QPoint(10, 10), QSize(400, 300)));
    QWidget* handle = window.GetHandle();
    // Here the desktop draws the title bar: the setting is read only once the first frame
    // is on screen, so its child process costs the start nothing.
    settingsToolsDone();
    QVERIFY(!handle->property("darkTitleBar").isValid());
    window.ShowNormal();
    QTRY_COMPARE(handle->property("darkTitleBar").toBool(), true);

    setDesktopScheme("'prefer-light'");
    settingsToolsDone();
    QCOMPARE(handle->property("darkTitleBar").toBool(), true);  // nothing changes until told
    QEvent themeChange(QEvent::ThemeChange);
    QApplication::sendEvent(handle, &themeChange);
    QTRY_COMPARE(handle->property("darkTitleBar").toBool(), false);
  }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
