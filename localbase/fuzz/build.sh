#!/usr/bin/env bash
# Builds the fuzz target with clang (libFuzzer + AddressSanitizer + UBSan) into build/fuzz.
#   localbase/fuzz/build.sh && build/fuzz/grammar_fuzz -max_total_time=300 localbase/fuzz/corpus
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/build/fuzz"
mkdir -p "$out"
src="$root/localbase/src"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" -isystem /usr/include/postgresql \
  "$root/localbase/fuzz/grammar_fuzz.cpp" "$src/rest/grammar.cpp" "$src/rest/schema_cache.cpp" \
  "$src/router.cpp" "$src/pg_pool.cpp" "$src/jwt.cpp" "$src/util.cpp" \
  -lpq -lcrypto -lpthread -o "$out/grammar_fuzz"
echo "built $out/grammar_fuzz"
