// Start-up milestones for the start-up benchmark's profile. Header-only, so that the host and
// the application print on one clock without sharing code. Silent unless
// BRIVANTA_STARTUP_T0 (milliseconds since the epoch when the process was launched) is set.
#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <cstdio>

namespace brivanta::engine {

inline void startupMark(const char* label) {
  static const qint64 t0 = qgetenv("BRIVANTA_STARTUP_T0").toLongLong();
  if (t0 <= 0) return;
  std::fprintf(stdout, "startup-trace: %lld %s\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch() - t0),
               label);
  std::fflush(stdout);
}

}  // namespace brivanta::engine
