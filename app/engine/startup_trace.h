// Start-up milestones for the start-up benchmark's profile. Header-only, so that the host and
// the application print on one clock without sharing code. Silent unless
// BRIVANTA_STARTUP_T0 (milliseconds since the epoch when the process was launched) is set.
// Each line also carries the processor time used so far (std::clock), which a busy machine
// does not inflate the way it does the elapsed time.
#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

namespace brivanta::engine {

inline void startupMark(const char* label) {
  static const qint64 t0 = qgetenv("BRIVANTA_STARTUP_T0").toLongLong();
  if (t0 <= 0) return;
  std::fprintf(stdout, "startup-trace: %lld %.1f %s\n",
               static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - t0),
               double(std::clock()) * 1000.0 / CLOCKS_PER_SEC, label);
  std::fflush(stdout);
}

}  // namespace brivanta::engine
