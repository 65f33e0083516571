// Idle-lock filter benchmark: 200,000 synthetic mouse moves with the left button held, sent to
// a content widget deep in a layout, timed without the application-wide filter and with it
// (the lock's countdown running, so every move counts as activity). Alternating rounds, the
// median of each printed with their ratio. Goal: at most 1.1x. The machine is shared: the
// medians smooth its load out, not away.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

#include "bench_stats.h"
#include "screens/settings/screen_lock.h"

using namespace brivanta::screens;

namespace {

constexpr int kMoves = 200'000;
constexpr int kRounds = 7;

double deliver(QWidget* target) {
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kMoves; ++i) {
    const QPointF at(10 + i % 50, 10 + i % 30);
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A layout a few levels deep, as the main layout's content sits.
  QWidget layout;
  QWidget* parent = &layout;
  for (int depth = 0; depth < 6; ++depth) {
    auto* child = new QWidget(parent);
    (new QVBoxLayout(parent))->addWidget(child);
    parent = child;
  }
  QWidget* content = parent;
  layout.resize(800, 600);
  layout.show();
  QApplication::processEvents();

  IdleCountdown countdown;
  countdown.restart(60'000);
  int activity = 0;
  std::vector<double> without, with;
  for (int round = 0; round < kRounds; ++round) {
    without.push_back(deliver(content));
    {
      IdleActivityFilter filter(&layout, [&] {
        ++activity;
        if (countdown.isRunning()) countdown.touch();
      });
      with.push_back(deliver(content));
    }
  }
  const double base = bench::median(without);
  const double filtered = bench::median(with);
  QTextStream out(stdout);
  out << "idle_filter: " << kMoves << " moves with a button held, median of " << kRounds << " rounds\n";
  out << "  without filter: " << base << " ms\n";
  out << "  with filter:    " << filtered << " ms (" << activity << " activity calls)\n";
  out << "  ratio:          " << filtered / base << "x (goal <= 1.1x)\n";
  return 0;
}
