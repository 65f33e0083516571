// 300 queries typed letter by letter: every prefix is one call of WikiService::search, as the
// search box runs it on each change. The baseline looks for the same prefix in every raw
// article text with a case-insensitive indexOf. Median and p99 per call, in microseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "bench_stats.h"
#include "wiki/wiki_service.h"

using brivanta::wiki::WikiService;

namespace {

double p99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(v.size() * 0.99))];
}

// Words of the articles, so the queries hit and miss as a reader's would.
QStringList queries(int count) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}]{4,}"));
  QStringList words;
  for (const auto& a : WikiService::articles())
    for (auto it = word.globalMatch(a.content); it.hasNext();) words << it.next().captured(0);
  QRandomGenerator rng(42);
  QStringList out;
  while (out.size() < count) {
    QString q = words[rng.bounded(int(words.size()))];
    if (rng.bounded(4) == 0) q += QLatin1Char(' ') + words[rng.bounded(int(words.size()))];
    out << q;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  WikiService service(QStringLiteral("/dev/null"));
  QStringList texts;
  for (const auto& a : WikiService::articles()) texts << a.content;
  const QStringList all = queries(300);
  std::vector<double> searchUs, baseUs;
  qsizetype sink = 0;
  QElapsedTimer t;
  for (const QString& q : all) {
    for (qsizetype n = 1; n <= q.size(); ++n) {
      const QString prefix = q.left(n);
      t.start();
      sink += service.search(prefix).size();
      searchUs.push_back(t.nsecsElapsed() / 1000.0);
      t.start();
      for (const QString& text : texts) sink += text.indexOf(prefix, 0, Qt::CaseInsensitive) >= 0;
      baseUs.push_back(t.nsecsElapsed() / 1000.0);
    }
  }
  QTextStream out(stdout);
  out << "help_search: " << searchUs.size() << " calls over " << texts.size() << " articles\n";
  out << QStringLiteral("  WikiService::search      median %1 us  p99 %2 us\n")
             .arg(bench::median(searchUs), 0, 'f', 1)
             .arg(p99(searchUs), 0, 'f', 1);
  out << QStringLiteral("  baseline indexOf (ci)    median %1 us  p99 %2 us\n")
             .arg(bench::median(baseUs), 0, 'f', 1)
             .arg(p99(baseUs), 0, 'f', 1);
  out << QStringLiteral("  ratio (median)           %1x  (goal: at most 3x; p99 under 2000 us)\n")
             .arg(bench::median(searchUs) / std::max(0.001, bench::median(baseUs)), 0, 'f', 2);
  out << "  (checksum " << sink << ")\n";
  return 0;
}
