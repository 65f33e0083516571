// Start-up milestones for the start-up benchmark's profile. Header-only, so that the host and
// the application print on one clock without sharing code. Silent unless
// BRIVANTA_STARTUP_T0 (milliseconds since the epoch when the process was launched) is set.
// Each line also carries the processor time used so far (std::clock), which a busy machine
// does not inflate the way it does the elapsed time.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace brivanta::engine {

inline void startupMark(const char* label) {
  static const qint64 t0 = qgetenv("BRIVANTA_STARTUP_T0").toLongLong();
  if (t0 <= 0) return;
  // Fractions of a millisecond: several steps take less than one.
  const double now =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::fprintf(stdout, "startup-trace: %.2f %.1f %s\n", now - double(t0),
               double(std::clock()) * 1000.0 / CLOCKS_PER_SEC, label);
  std::fflush(stdout);
}

}  // namespace brivanta::engine
