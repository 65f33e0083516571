#!/usr/bin/env bash
# The packages the packaging test checks, made by scripts/package from this build tree:
#   <out>/           this tree as it is (built without a release feed: no appcast.xml)
#   <out>/previous/  the release before it: the same binaries in a tree configured one version
#                    lower and with the release feed, its local backend without the newest
#                    migration, so that installing <out>'s over it is an upgrade with a data
#                    change; its feed is signed with <key>.
#   make_packages.sh <key> <source dir> <build dir> <out>
set -euo pipefail
key="$1" src="$2" build="$3" out="$4"
feed=https://brivanta.com.br/download/appcast.xml

rm -rf "$out"
mkdir -p "$out"
"$src/scripts/package" --build-dir "$build" --out "$out"

version="$(sed -n 's/^project(Brivanta VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
IFS=. read -r major minor patch tweak <<<"$version"
if [ "$tweak" -gt 0 ]; then tweak=$((tweak - 1)); else patch=$((patch - 1)); fi
previous_version="$major.$minor.$patch.$tweak"

# The previous checkout: this one's files, but its own version and migrations.
prev="$out/previous-tree"
mkdir -p "$prev/src/supabase/migrations" "$prev/build"
for entry in scripts packaging assets localbase; do ln -s "$src/$entry" "$prev/src/$entry"; done
sed "s/^project(Brivanta VERSION [0-9.]*/project(Brivanta VERSION $previous_version/" \
  "$src/CMakeLists.txt" >"$prev/src/CMakeLists.txt"
migrations=("$src"/supabase/migrations/*.sql)
for m in "${migrations[@]::${#migrations[@]}-1}"; do ln -s "$m" "$prev/src/supabase/migrations/"; done
# Its build tree: configured as a release is, the binaries this tree built.
printf 'CMAKE_PROJECT_VERSION:STATIC=%s\nBRIVANTA_APPCAST_URL:STRING=%s\n' "$previous_version" "$feed" \
  >"$prev/build/CMakeCache.txt"
ln -s "$build/bin" "$prev/build/bin"
BRIVANTA_RELEASE_SIGNING_KEY="$key" "$prev/src/scripts/package" --build-dir "$prev/build" --out "$out/previous"
