#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) into build/fuzz:
# the same localbase_fuzz target every build makes, configured for clang.
#   localbase/fuzz/build.sh && build/fuzz/localbase/localbase_fuzz -max_total_time=300 localbase/fuzz/corpus
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/build/fuzz"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRIVANTA_BUILD_TESTS=OFF -DBRIVANTA_BUILD_FUZZ=ON -DBRIVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j2 --target localbase_fuzz
echo "built $out/localbase/localbase_fuzz"
