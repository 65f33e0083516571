// Studio layout benchmark: a document with a client, two related cards and 200 item lines in
// the studio canvas (1280 x 900, zoom 1.0). A layout edit is a font-scale step carried to the
// repainted canvas (hash, measure, paginate, paint); the baseline is a zoom step carried to
// the repainted canvas (paint only), measured in the same run. Prints the median of 30 runs of
// each and their ratio (goal: at most 4). The machine is shared: medians, read the ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <vector>

#include "bench_stats.h"
#include "screens/document_studio/studio_canvas.h"
#include "services/pdf/pdf_fonts.h"
#include "studio_fixtures.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace studio_fixtures;

namespace {

constexpr int kRuns = 30;

// The canvas as the screen shows it: the visible part of the pages view painted.
void repaint(StudioCanvas& canvas, QImage& target) {
  QPainter p(&target);
  canvas.pagesView()->render(&p, QPoint(), QRegion(QRect(QPoint(), target.size())));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  pdf::registerDocumentFonts();

  auto [doc, records] = document(Options{.itemLines = 200});
  StudioState state(doc, QStringLiteral("ws"), nullptr);
  state.applyLoad(load(records));
  state.layout()->toggleRelatedField(kDocVehicle, kVehiclePlate, true);
  StudioCanvas canvas(&state);
  canvas.resize(1280, 900);
  canvas.show();
  canvas.flush();
  QImage target(1280, 900, QImage::Format_ARGB32_Premultiplied);
  repaint(canvas, target);

  std::vector<double> edit, zoom;
  QElapsedTimer t;
  for (int i = 0; i < kRuns; ++i) {
    t.start();
    state.layout()->setFontScale(i % 2 ? 1.0 : 1.1);
    canvas.flush();
    repaint(canvas, target);
    edit.push_back(t.nsecsElapsed() / 1e6);

    t.start();
    state.view()->setZoom(i % 2 ? 1.0 : 0.95);
    canvas.flush();
    repaint(canvas, target);
    zoom.push_back(t.nsecsElapsed() / 1e6);
  }
  const double e = bench::median(edit);
  const double z = bench::median(zoom);
  QTextStream out(stdout);
  out << "studio_layout: " << canvas.pages().size() << " pages, " << canvas.measureCount() << " measurements\n"
      << "  font-scale step to repainted canvas: median " << QString::number(e, 'f', 2) << " ms\n"
      << "  zoom step to repainted canvas (baseline): median " << QString::number(z, 'f', 2) << " ms\n"
      << "  ratio: " << QString::number(e / z, 'f', 2) << " (goal <= 4)\n";
  return 0;
}
