// The baseline: a minimal Qt Widgets program showing one window with a label. It prints a
// line when its first frame has been painted and flushed, and quits.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

class Probe : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0xF0, 0xF1, 0xF2));
    if (m_done) return;
    m_done = true;
    // Reported once the paint pass has ended with the frame flushed, as Brivanta reports it.
    QTimer::singleShot(0, qApp, [] {
      // Its resident memory then, as Brivanta prints its own.
      QFile status(QStringLiteral("/proc/self/status"));
      if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
          if (line.startsWith("VmRSS:")) std::fprintf(stdout, "startup-rss: %s\n", line.mid(6).trimmed().constData());
      std::fputs("startup-probe: painted\n", stdout);
      std::fflush(stdout);
      QApplication::quit();
    });
  }

 private:
  bool m_done = false;
};

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  Probe window;
  window.setWindowTitle(QStringLiteral("Baseline"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Olá"), &window));
  window.resize(1280, 720);
  window.show();
  return app.exec();
}
