// The what's-new dialog over a window: its size limits, the ways it closes (each completing
// the caller's wait) and its look in both themes.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <QCoroTask>

#include "novelty/whats_new_dialog.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"

using namespace brivanta;

namespace {

struct Window {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  Window(QSize size, bool dark) {
    widgets::markOverlayHost(root.get());
    theme::AppTheme::applyTo(root.get(), theme::AppTheme::of(dark), true);
    root->setAutoFillBackground(true);
    root->resize(size);
    root->show();
  }
  widgets::ModalHost* host() const { return root->findChild<widgets::ModalHost*>(); }
  widgets::AppDialog* dialog() const { return root->findChild<widgets::AppDialog*>("WhatsNewDialog"); }
};

// Starts the dialog and reports when the caller's wait completes.
QCoro::Task<void> openAndFlag(QWidget* anchor, bool* closed) {
  co_await showWhatsNewDialog(anchor);
  *closed = true;
}

}  // namespace

class WhatsNewDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  }

  void closes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << "button";
    QTest::newRow("click outside") << "outside";
    QTest::newRow("escape") << "escape";
  }

  void closes() {
    QFETCH(QString, how);
    Window w(QSize(1280, 720), false);
    bool closed = false;
    openAndFlag(w.root.get(), &closed);
    QTRY_VERIFY(w.dialog());
    QVERIFY(!closed);
    // A click on the panel itself keeps it open.
    QTest::mouseClick(w.dialog(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(w.dialog());
    if (how == "button") QTest::mouseClick(w.dialog()->findChild<QWidget*>("dialogClose"), Qt::LeftButton);
    else if (how == "outside") QTest::mouseClick(w.host(), Qt::LeftButton, {}, QPoint(5, 5));
    else QTest::keyClick(w.host(), Qt::Key_Escape);
    QTRY_VERIFY(closed);
    QTRY_VERIFY(!w.dialog());
  }

  void looks_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("window");
    QTest::newRow("light") << false << QSize(1280, 720);
    QTest::newRow("dark") << true << QSize(1280, 720);
    QTest::newRow("short window scrolls") << false << QSize(900, 420);
  }

  void looks() {
    QFETCH(bool, dark);
    QFETCH(QSize, window);
    Window w(window, dark);
    bool closed = false;
    openAndFlag(w.root.get(), &closed);
    QTRY_VERIFY(w.dialog());
    shelltest::flushLayouts();  // scroll bars show and hide a turn after their range changes
    widgets::AppDialog* d = w.dialog();
    QCOMPARE(d->findChild<QLabel*>("dialogHeaderTitle")->text(), QStringLiteral("O que há de novo"));
    const auto titles = d->findChildren<QLabel*>("entryTitle");
    QCOMPARE(titles.size(), 4);
    QCOMPARE(titles.first()->text(), QStringLiteral("Modelos de Mensagem"));
    QVERIFY(d->width() <= 480);
    QVERIFY(d->height() <= 560);
    auto* list = d->findChild<QScrollArea*>("whatsNewList");
    if (window.height() < 560) {
      QVERIFY(d->height() <= window.height() - 80);
      QVERIFY(list->verticalScrollBar()->maximum() > 0);  // the entries scroll, none is cut off
    } else {
      // With room to spare every entry is shown whole, at the list's full width.
      QCOMPARE(list->verticalScrollBar()->maximum(), 0);
      QVERIFY(!list->verticalScrollBar()->isVisible());
    }
    QCOMPARE(list->widget()->width(), list->viewport()->width());
    QVERIFY(shelltest::saveShot(w.root.get(),
                                QStringLiteral("whats_new_%1").arg(QTest::currentDataTag()).replace(' ', '_')));
    d->done(0);
    QTRY_VERIFY(closed);
  }
};

QTEST_MAIN(WhatsNewDialogTest)
#include "whats_new_dialog_test.moc"
