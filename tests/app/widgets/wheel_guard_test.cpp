// A wheel notch over a control that does not have the focus, inside a form that scrolls, changes
// nothing and scrolls the form; a control the user focused still takes the wheel.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

#include "test_main.h"
#include "widgets/wheel_guard.h"

using namespace brivanta;

namespace {

// The value a control shows, whatever its kind.
QString valueOf(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* d = qobject_cast<QDateTimeEdit*>(w)) return d->dateTime().toString(Qt::ISODate);
  if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return QString::number(s->value());
  return {};
}

// One notch down, as the window system delivers it (spontaneous: the toolkit may move the focus).
void wheelDown(QWidget* target) {
  const QPoint local = target->rect().center();
  QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(target, &event);
}

}  // namespace

class WheelGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { widgets::installWheelGuard(); }

  void unfocusedControlsScrollTheForm_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"combo box", "spin box", "decimal spin box", "date field", "time field", "slider"})
      QTest::newRow(kind) << QString::fromLatin1(kind);
  }

  void unfocusedControlsScrollTheForm() {
    QFETCH(QString, kind);
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* focused = new QLineEdit(content);
    layout->addWidget(focused);
    QWidget* control = nullptr;
    if (kind == "combo box") {
      auto* c = new QComboBox(content);
      c->addItems({QStringLiteral("Entrega"), QStringLiteral("Retirada na loja")});
      control = c;
    } else if (kind == "spin box") {
      auto* s = new QSpinBox(content);
      s->setValue(5);
      control = s;
    } else if (kind == "decimal spin box") {
      auto* s = new QDoubleSpinBox(content);
      s->setValue(5.5);
      control = s;
    } else if (kind == "date field") {
      control = new QDateEdit(QDate(2026, 3, 7), content);
    } else if (kind == "time field") {
      control = new QTimeEdit(QTime(9, 30), content);
    } else {
      auto* s = new QSlider(Qt::Horizontal, content);
      s->setValue(50);
      control = s;
    }
    layout->addWidget(control);
    layout->addSpacing(3000);  // the form is taller than its window
    area.setWidget(content);
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&area));
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());

    const QString before = valueOf(control);
    QCOMPARE(area.verticalScrollBar()->value(), 0);
    wheelDown(control);
    QCOMPARE(valueOf(control), before);
    QVERIFY(!control->hasFocus());
    QVERIFY(area.verticalScrollBar()->value() > 0);

    // Focused by the user, the control takes the wheel again.
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    const int scrolled = area.verticalScrollBar()->value();
    wheelDown(control);
    QVERIFY2(valueOf(control) != before, qPrintable(valueOf(control)));
    QCOMPARE(area.verticalScrollBar()->value(), scrolled);
  }
};

BRIVANTA_TEST_MAIN(WheelGuardTest)
#include "wheel_guard_test.moc"
